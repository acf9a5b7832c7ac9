/*
 * Runs a sales function so that its documents and its recorded answer commit together, and gives
 * function bodies the helpers they use inside that transaction. runFiscalFunction checks the
 * arguments, runFiscalOnce admits the operator and queues calls with the same opId, runRecorded
 * answers from the record or queues on the business unit, and attemptOnce runs the body and writes
 * the record. Both queues are futures kept by key in FiscalCalls: a call adds its own entry, and
 * removes it before completing the future.
 */
#include "cloud/server/fiscal_calls.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include "cloud/server/call_status.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/documents.h"
#include "cloud/server/fiscal_args.h"

namespace cloud {

// Returns a copy of the future, so a waiter still holds it after finish() has removed the entry.
std::optional<async::Future<void>> FiscalCalls::running(const QString& opId) const {
    const auto it = running_.constFind(opId);
    if (it == running_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<async::Future<void>> FiscalCalls::issuing(const QString& unitKey) const {
    const auto it = issuing_.constFind(unitKey);
    if (it == issuing_.constEnd()) return std::nullopt;
    return *it;
}

namespace fiscal {
namespace {

// The documents here are named by opId alone, not by company or unit, so the fingerprint has to
// tell two calls with the same opId apart.
const QString kOperations = QStringLiteral("_fiscalOperations");

// Hashes the function name and the compact JSON of the arguments. QJsonObject keeps its keys
// sorted, so a retry that sends the same members in another order still matches, while a changed
// value does not.
QString fingerprintOf(const QString& functionName, const CallArgs& args) {
    const QByteArray text = functionName.toUtf8() + '\n' + QJsonDocument(args.object()).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// The recorded result, or CallError INVALID_ARGUMENT when opId was used for another call.
QJsonObject recordedResult(const store::Map& record, const QString& fingerprint) {
    if (record.value(QStringLiteral("fingerprint")).toString() != fingerprint)
        throw CallError(Status::InvalidArgument,
                        QStringLiteral("This opId was already used for another call."));
    // The result was stored as JSON text by attemptOnce and is parsed back here; the two forms
    // must stay in step.
    return QJsonDocument::fromJson(record.value(QStringLiteral("result")).toString().toUtf8()).object();
}

async::Future<Seller> requireFiscalUnit(store::Database db, QString companyId, QString businessUnitId) {
    const store::DocumentSnapshot company = co_await requireCompany(db, companyId);
    const store::DocumentSnapshot unit = co_await requireBusinessUnit(db, companyId, businessUnitId);
    // Compares with the boolean true, so a missing field or a text such as "true" counts as not
    // configured.
    if (unit.data().value(QStringLiteral("fiscalTokenConfigured")) != store::Value(true))
        throw CallError(Status::FailedPrecondition,
                        QStringLiteral("This business unit is not set up for fiscalisation."));
    Seller seller;
    seller.nipt = textOr(company.data(), QStringLiteral("nipt"), QString()).trimmed();
    seller.businessUnitCode = textOr(unit.data(), QStringLiteral("fiscalBusinessUnitCode"),
                                     textOr(unit.data(), QStringLiteral("code"), QString()))
                                  .trimmed();
    // The number was trimmed above, so one made of blanks counts as missing too.
    if (seller.nipt.isEmpty())
        throw CallError(Status::FailedPrecondition, QStringLiteral("The company has no tax number (\"nipt\")."));
    co_return seller;
}

// One attempt of the transaction. The record is read again here because the read in runRecorded is
// not part of the transaction; if it exists by now, the body does not run and nothing is written.
async::Future<QJsonObject> attemptOnce(store::Transaction& tx, store::DocumentReference record,
                                       QString fingerprint, FiscalContext ctx, FiscalBody body) {
    const store::DocumentSnapshot done = co_await tx.get(record);
    if (done.exists()) co_return recordedResult(done.data(), fingerprint);
    const QJsonObject result = co_await body(tx, ctx);
    // Set after the body, since a body does its reads before its writes and the result is known
    // only now. Being in the same transaction, the record and the body's documents commit together
    // or not at all.
    tx.set(record, {{"functionName", ctx.functionName},
                    {"companyId", ctx.companyId},
                    {"businessUnitId", ctx.businessUnitId},
                    {"uid", ctx.uid},
                    {"fingerprint", fingerprint},
                    {"result", QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))},
                    {"createdAt", store::Value::serverTimestamp()}});
    co_return result;
}

// Answers from the record, or checks the unit, waits for its turn and runs the transaction. What
// can fail before startIssuing leaves no entry behind, so the cleanup further down need not cover
// it.
async::Future<QJsonObject> runRecorded(store::DocumentReference record, QString fingerprint, FiscalContext ctx,
                                       FiscalBody body) {
    CloudServices& services = *ctx.services;
    const store::DocumentSnapshot done = co_await record.get(store::Source::Server);
    // Answered from the record even while the service is away: it was issued already.
    if (done.exists()) co_return recordedResult(done.data(), fingerprint);
    ctx.seller = co_await requireFiscalUnit(services.db(), ctx.companyId, ctx.businessUnitId);
    co_await services.einvoicing().reach();
    // Held in a variable: a lambda temporary inside the co_await is destroyed twice by g++ 12.
    const auto attempt = [record, fingerprint, ctx, body](store::Transaction& tx) {
        // Each attempt is handed copies of the captured values, so a retried transaction starts
        // from the same context and body as the first.
        return attemptOnce(tx, record, fingerprint, ctx, body);
    };
    // One transaction of the business unit at a time: what it issues are the last numbers,
    // which can be given back without a gap.
    FiscalCalls& calls = services.fiscalCalls();
    const QString unitKey = ctx.companyId + QLatin1Char('/') + ctx.businessUnitId;
    while (const auto earlier = calls.issuing(unitKey)) co_await *earlier;  // never fails
    // There must be no co_await between the loop's last look and startIssuing: a suspension there
    // could let a second call find the unit free as well. The loop looks again after each wait
    // because another waiter may have taken the turn first.
    async::Promise<void> issued;
    calls.startIssuing(unitKey, issued.future());
    std::exception_ptr failure;
    QJsonObject result;
    try {
        const async::Future<QJsonObject> committed = services.db().runTransaction(attempt);
        result = co_await committed;
    } catch (...) {
        // The exception is kept for later because C++ does not allow co_await inside a catch
        // handler, and giving the numbers back needs a read first.
        failure = std::current_exception();
    }
    if (failure) {
        try {
            // Unless an earlier call under this opId committed them, its numbers go back.
            const store::DocumentSnapshot recorded = co_await record.get(store::Source::Server);
            // Runs before finishIssuing, so no other transaction of this unit can take numbers
            // while these are being returned. A record found here means the numbers stand in
            // committed documents and must stay taken.
            if (!recorded.exists()) services.einvoicing().giveBack(ctx.opId);
        } catch (...) {
            // Kept with the opId: a retry gets them again.
        }
    }
    // The entry goes before the future completes: a waiter woken by setValue looks the key up
    // again and must not find this finished call.
    calls.finishIssuing(unitKey);
    issued.setValue();
    // The failure reaches the caller even when a record was found; a retry with the same opId is
    // then answered from that record.
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

// Needs call.user to be set. A second call with the same opId waits for the first, then goes
// through the whole path itself: if the first committed it finds the record, if the first failed
// it does the work.
async::Future<QJsonObject> runFiscalOnce(Call call, QString functionName, QString companyId,
                                         QString businessUnitId, QString opId, FiscalBody body) {
    CloudServices& services = *call.services;
    // Comes before the record is looked up, so a recorded result is also given only to an operator
    // of the unit.
    co_await requireOperatorOf(services, call.user->uid, companyId, businessUnitId);

    FiscalCalls& calls = services.fiscalCalls();
    while (const auto earlier = calls.running(opId)) co_await *earlier;  // never fails
    async::Promise<void> finished;
    calls.start(opId, finished.future());

    // The seller stays empty here; runRecorded fills it in once it knows the call is not already
    // recorded.
    FiscalContext ctx{&services, functionName, opId, companyId, businessUnitId, call.user->uid, {}};
    const store::DocumentReference record = services.db().collection(kOperations).doc(opId);
    std::exception_ptr failure;
    QJsonObject result;
    try {
        result = co_await runRecorded(record, fingerprintOf(functionName, call.args), ctx, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and on failure alike, since the exception is held in failure. Without it,
    // later calls with this opId would wait for ever.
    calls.finish(opId);
    finished.setValue();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

}  // namespace

async::Future<void> requireOperatorOf(CloudServices& services, QString uid, QString companyId,
                                      QString businessUnitId) {
    // Reads from the server rather than a cached copy, so a change to the operator's units counts
    // at the next call.
    const store::DocumentSnapshot user =
        co_await usersCollection(services.db(), companyId).doc(uid).get(store::Source::Server);
    const store::Value& units = user.data().value(QStringLiteral("businessUnitIds"));
    if (units.isList())
        for (const store::Value& unit : units.toList())
            if (unit.isString() && unit.toString() == businessUnitId) co_return;
    throw CallError(Status::PermissionDenied, QStringLiteral("The signed-in operator does not work in this business unit."));
}

async::Future<QJsonObject> runFiscalFunction(Call call, QString functionName, ReadFiscalArgs readArgs) {
    const QString companyId = requireId(call.args, QStringLiteral("companyId"));
    const QString businessUnitId = requireId(call.args, QStringLiteral("businessUnitId"));
    // Only builds the body; it runs later, inside the transaction, and possibly more than once.
    const FiscalBody body = readArgs(call.args);
    const QString opId = requireOpId(call.args);
    const async::Future<QJsonObject> done = runFiscalOnce(call, functionName, companyId, businessUnitId, opId, body);
    co_return co_await done;
}

store::CollectionReference unitCollection(const FiscalContext& ctx, const QString& name) {
    return businessUnitDoc(ctx.services->db(), ctx.companyId, ctx.businessUnitId).collection(name);
}

async::Future<std::optional<PayingOperator>> payingOperator(store::Transaction& tx, const FiscalContext& ctx,
                                                            const QString& shiftId) {
    const store::DocumentSnapshot shift = co_await tx.get(unitCollection(ctx, QStringLiteral("shifts")).doc(shiftId));
    const QString uid = shift.data().value(QStringLiteral("operatorUid")).toString();
    // A shift without an operatorUid is treated like a missing one; an empty name is let through.
    if (!shift.exists() || uid.isEmpty()) co_return std::nullopt;
    co_return PayingOperator{uid, shift.data().value(QStringLiteral("operatorName")).toString()};
}

// The opId and seq together identify the invoice, so a body that runs again must give the same
// invoice the same seq. Two invoices in one call need different ones.
IssuedEInvoice issueFor(const FiscalContext& ctx, EInvoiceKind kind, int seq, double total,
                        const store::Map& corrected) {
    EInvoiceRequest request;
    request.opId = ctx.opId;
    request.seq = seq;
    request.companyId = ctx.companyId;
    request.businessUnitId = ctx.businessUnitId;
    request.kind = kind;
    request.sellerNipt = ctx.seller.nipt;
    request.businessUnitCode = ctx.seller.businessUnitCode;
    request.total = total;
    request.correctsIic = corrected.value(QStringLiteral("iic")).toString();
    request.correctsInvoiceNumber = corrected.value(QStringLiteral("invoiceNumber")).toString();
    return ctx.services->einvoicing().issue(request);
}

store::Map fiscalMap(const IssuedEInvoice& issued) {
    return {{"invoiceNumber", issued.invoiceNumber},
            {"iic", issued.iic},
            {"fic", issued.fic},
            {"link", issued.link},
            {"totalPrice", issued.total},
            {"issuedAt", store::Timestamp::fromMillis(issued.issuedAtMs)}};
}

// Leaves out issuedAt, which is only in the stored map.
QJsonObject fiscalResult(const IssuedEInvoice& issued) {
    return {{QStringLiteral("invoiceNumber"), issued.invoiceNumber},
            {QStringLiteral("iic"), issued.iic},
            {QStringLiteral("fic"), issued.fic},
            {QStringLiteral("link"), issued.link},
            {QStringLiteral("totalPrice"), issued.total}};
}

// The order's document id is the table id, so a table has at most one open order.
async::Future<store::DocumentSnapshot> requireOrder(store::Transaction& tx, const FiscalContext& ctx,
                                                    const QString& tableId) {
    store::DocumentSnapshot order = co_await tx.get(unitCollection(ctx, QStringLiteral("orders")).doc(tableId));
    if (!order.exists())
        throw CallError(Status::NotFound, QStringLiteral("S'ka porosi aktive për tavolinën %1.").arg(tableId));
    co_return order;
}

async::Future<store::DocumentSnapshot> requireOpenTicket(store::Transaction& tx, const FiscalContext& ctx,
                                                         const QString& ticketId) {
    store::DocumentSnapshot ticket = co_await tx.get(unitCollection(ctx, QStringLiteral("tickets")).doc(ticketId));
    if (!ticket.exists()) throw CallError(Status::NotFound, QStringLiteral("Ticket %1 does not exist.").arg(ticketId));
    const QString status = ticket.data().value(QStringLiteral("status")).toString();
    // Only these two statuses close a ticket; any other, or none at all, counts as open.
    if (status == QLatin1String("completed") || status == QLatin1String("cancelled"))
        throw CallError(Status::FailedPrecondition, QStringLiteral("Ticket %1 is already %2.").arg(ticketId, status));
    co_return ticket;
}

// Without a buyer the sale keeps the values it had. With one, customerCode is emptied so that the
// sale does not carry both.
void setBuyer(store::Map& sale, const std::optional<store::Map>& buyer) {
    if (!buyer) return;
    sale.insert(QStringLiteral("buyer"), *buyer);
    sale.insert(QStringLiteral("customerCode"), QString());
}

}  // namespace fiscal
}  // namespace cloud

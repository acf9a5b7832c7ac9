// "fiscalizeCancelInvoice" {"companyId", "businessUnitId", "sourceCollection",
// "sourceId", "shiftId", "returnId", "reasonCode", "note", "operatorName", "opId"}:
// cancels a fiscal invoice (an invoice or a completed counter ticket) in full with a
// correction invoice. The return is written under the "returnId" the till chose, with
// its own "fiscal" map; the source is marked so that it cannot be cancelled twice.
#include <cmath>

#include "cloud/server/call_status.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

// Runs the whole reversal of a sale inside one store transaction. run hands readArgs and cancel to
// fiscal::runFiscalFunction; readArgs turns the call into Args, and cancel does the work with the
// transaction and context it is given. cancel first reads the sale and the return document, then
// refuses what cannot be cancelled, then issues the correction, and only after that writes the
// return and the mark on the sale. Keep that order: a refused call must not have issued an
// invoice.
const QString kName = QStringLiteral("fiscalizeCancelInvoice");

struct Args {
    QString sourceCollection;
    QString sourceId;
    QString shiftId;
    QString returnId;
    QString reasonCode;
    QString note;
    QString operatorName;
};

// Takes Args by value because the coroutine suspends at each co_await and still needs them
// afterwards.
async::Future<QJsonObject> cancel(store::Transaction& tx, fiscal::FiscalContext ctx, Args args) {
    const store::DocumentSnapshot source =
        co_await tx.get(fiscal::unitCollection(ctx, args.sourceCollection).doc(args.sourceId));
    const store::DocumentReference returnRef = fiscal::unitCollection(ctx, QStringLiteral("returns")).doc(args.returnId);
    const store::DocumentSnapshot existing = co_await tx.get(returnRef);
    if (!source.exists())
        throw CallError(Status::NotFound, QStringLiteral("%1/%2 does not exist.").arg(args.sourceCollection, args.sourceId));
    const store::Map& sale = source.data();
    const store::Value& original = sale.value(QStringLiteral("fiscal"));
    // The correction refers to the original by its "iic", so a sale whose "fiscal" map lacks a
    // string there has nothing to be linked to.
    if (!original.isMap() || !original.toMap().value(QStringLiteral("iic")).isString())
        throw CallError(Status::FailedPrecondition, QStringLiteral("%1 has no fiscal invoice to cancel.").arg(args.sourceId));
    // The presence of the key alone decides, whatever it holds. The update further down sets it,
    // so a second call fails here even when it brings a different "returnId".
    if (sale.contains(QStringLiteral("fiscalCancellation")))
        throw CallError(Status::FailedPrecondition, QStringLiteral("%1 has already been cancelled.").arg(args.sourceId));
    // The caller picks this id, so it may be taken already; stopping here keeps the set below away
    // from an earlier return.
    if (existing.exists())
        throw CallError(Status::AlreadyExists, QStringLiteral("Return %1 already exists.").arg(args.returnId));

    // The total stored with the fiscal invoice wins over one recomputed from the sale. Its sign is
    // dropped first, so the negation below always goes the right way: a stored 12.50 gives a total
    // of 12.50 and a correction of -12.50. Without a number there, saleTotal works it out.
    const store::Value& printed = original.toMap().value(QStringLiteral("totalPrice"));
    const double total = printed.isNumber() ? fiscal::checkedTotal(std::fabs(printed.toDouble()), QStringLiteral("totalPrice"))
                                            : fiscal::saleTotal(sale);
    // The correction reverses the invoice: issued, linked and printed for minus its total.
    const IssuedEInvoice issued = fiscal::issueFor(ctx, EInvoiceKind::Correction, 0, -total, original.toMap());
    // Describes the correction, not the original; the two "corrects" fields added below point back
    // to the invoice it reverses.
    store::Map fiscalDoc = fiscal::fiscalMap(issued);
    const QString correctsIic = original.toMap().value(QStringLiteral("iic")).toString();
    const QString correctsNumber = original.toMap().value(QStringLiteral("invoiceNumber")).toString();
    fiscalDoc.insert(QStringLiteral("correctsIic"), correctsIic);
    fiscalDoc.insert(QStringLiteral("correctsInvoiceNumber"), correctsNumber);

    // "total" stays positive here although the correction was issued for the negative amount, so
    // readers of a return must not negate it twice. The uid comes from the call's context, while
    // the operator's name is an argument.
    store::Map ret{{"sourceCollection", args.sourceCollection},
                   {"sourceId", args.sourceId},
                   {"shiftId", args.shiftId},
                   {"operatorUid", ctx.uid},
                   {"operatorName", args.operatorName},
                   {"lines", fiscal::linesOf(sale)},
                   {"total", total},
                   {"isFullReturn", true},
                   {"reasonCode", args.reasonCode},
                   {"note", args.note},
                   {"createdAt", store::Value::serverTimestamp()},
                   {"fiscal", fiscalDoc}};
    // What the correction invoice prints besides the lines.
    for (const char* key : {"label", "tableId", "paymentMethod", "discountType", "discountValue", "buyer"})
        if (const store::Value* v = sale.find(QString::fromLatin1(key))) ret.insert(QString::fromLatin1(key), *v);
    tx.set(returnRef, ret);
    // Belongs in the same transaction as the return: a return without this mark would let the sale
    // be cancelled again. "cancelledAt" is the correction's own issue time, whereas "updatedAt" is
    // set by the server.
    tx.update(source.reference(),
              {{"fiscalCancellation",
                store::Map{{"returnId", args.returnId},
                           {"invoiceNumber", issued.invoiceNumber},
                           {"iic", issued.iic},
                           {"cancelledAt", store::Timestamp::fromMillis(issued.issuedAtMs)}}},
               {"updatedAt", store::Value::serverTimestamp()}});
    QJsonObject result = fiscal::fiscalResult(issued);
    result.insert(QStringLiteral("returnId"), args.returnId);
    result.insert(QStringLiteral("correctsIic"), correctsIic);
    result.insert(QStringLiteral("correctsInvoiceNumber"), correctsNumber);
    co_return result;
}

Args readArgs(const CallArgs& call) {
    Args args;
    // cancel uses this value as a collection name, so it is held to the two kinds of sale that can
    // be cancelled.
    args.sourceCollection = fiscal::requireOneOf(call, QStringLiteral("sourceCollection"), {"invoices", "tickets"});
    args.sourceId = fiscal::requireId(call, QStringLiteral("sourceId"));
    args.shiftId = fiscal::requireId(call, QStringLiteral("shiftId"));
    args.returnId = fiscal::requireId(call, QStringLiteral("returnId"));
    args.reasonCode = fiscal::requireOneOf(call, QStringLiteral("reasonCode"), fiscal::returnReasonCodes());
    args.note = fiscal::requireText(call, QStringLiteral("note"));
    args.operatorName = fiscal::requireText(call, QStringLiteral("operatorName"), 200);
    return args;
}

async::Future<QJsonObject> run(Call call) { return fiscal::runFiscalFunction(std::move(call), kName, &readArgs, &cancel); }

}  // namespace

void register_fiscalize_cancel_invoice(FunctionRegistry& registry) {
    registry.add({kName, Access::SignedInUser, &run});
}

}  // namespace cloud::functions

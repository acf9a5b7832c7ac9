// Returns, the fiscal cancellation of an invoice, the opening-cash declaration, the shift
// reads and the B2B buyers.
#include <QDebug>
#include <QJsonArray>

#include "core/errors/failure_text.h"
#include "features/sales/data/sale_document_fields.h"
#include "features/sales/data/sales_repository.h"
#include "platform/store/field_path.h"

namespace tolv {

namespace {

using namespace sale_fields;

// Written on returns, sent as an argument of the cancellation and matched by the queries of both
// shift reads, so a changed value would no longer find the documents already stored.
const QString kShiftId = QStringLiteral("shiftId");

// Debug-log prefix of an opening-cash declaration the service refused.
const QString kBalanceFailurePrefix = QStringLiteral("Opening balance declaration failed: ");

// Awaits the fiscal call and narrows its outcomes to two. A declaration that was accepted or put
// in the queue completes normally, so the caller can't tell these apart; any other failure is
// logged and passed on. The future is taken by value, which keeps it alive in the coroutine while
// it is suspended.
async::Future<void> declareBalance(async::Future<void> call) {
    try {
        co_await call;
    } catch (const FiscalQueuedException&) {
        // Waits in the queue like any other fiscal call.
    } catch (...) {
        // Logging does not consume the error: the bare throw below passes the same exception on,
        // so the caller can still react to its type.
        qWarning().noquote() << kBalanceFailurePrefix + failureText(std::current_exception());
        throw;
    }
}

// Joins the two reads of fetchShiftSales into one list, all invoices first and then all tickets.
// Nothing is sorted by time across the two groups, so a caller that needs one timeline has to
// order the result itself.
async::Future<std::vector<ShiftSale>> shiftSales(async::Future<store::QuerySnapshot> invoices,
                                                 async::Future<store::QuerySnapshot> tickets) {
    store::QuerySnapshot inv;
    try {
        inv = co_await invoices;
    } catch (...) {
        // With the invoices failed, the tickets will never be awaited, so that future is given up
        // explicitly before the invoice error goes to the caller. A failed ticket read likewise
        // fails the whole result; half a shift is never returned.
        tickets.ignore();
        throw;
    }
    const store::QuerySnapshot tix = co_await tickets;
    std::vector<ShiftSale> out;
    out.reserve(inv.docs.size() + tix.docs.size());
    // Both kinds of document are parsed as a Ticket, so the collection name stored beside it tells
    // them apart. A later return needs that name with the id, as recordReturn and
    // cancelFiscalInvoice take both.
    for (const auto& d : inv.docs) out.push_back({Ticket::fromDoc(d.id(), d.data()), sales_layout::kInvoices});
    for (const auto& d : tix.docs) out.push_back({Ticket::fromDoc(d.id(), d.data()), sales_layout::kTickets});
    co_return out;
}

// A missing key, a null or a value that is not a string gives an empty string, as
// QJsonValue::toString does not convert: a number 123 under the key reads as empty, not as "123".
QString textOf(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

}  // namespace

// Adds one document under a new id, so calling it twice records two returns. The sale itself is
// neither read nor changed here, and the lines and total are stored as the caller passes them.
async::Future<void> SalesRepository::recordReturn(const SalesScope& scope, const QString& sourceCollection,
                                                  const QString& sourceId,
                                                  const QString& shiftId, const QString& operatorUid,
                                                  const QString& operatorName, const std::vector<TicketLine>& lines,
                                                  double total, bool isFullReturn, const QString& reasonCode,
                                                  const QString& note) const {
    return failedOnThrow([&] {
        return _collection(scope, SalesCollection::returns)
            .doc()
            .set({{QStringLiteral("sourceCollection"), sourceCollection},
                  {QStringLiteral("sourceId"), sourceId},
                  {kShiftId, shiftId},
                  {QStringLiteral("operatorUid"), operatorUid},
                  {QStringLiteral("operatorName"), operatorName},
                  {QStringLiteral("lines"), lineMaps(lines)},
                  {QStringLiteral("total"), total},
                  {QStringLiteral("isFullReturn"), isFullReturn},
                  {QStringLiteral("reasonCode"), reasonCode},
                  {QStringLiteral("note"), note},
                  {QStringLiteral("createdAt"), store::Value::serverTimestamp()}});
    });
}

async::Future<void> SalesRepository::cancelFiscalInvoice(const SalesScope& scope, const QString& sourceCollection,
                                                         const QString& sourceId,
                                                         const QString& shiftId, const QString& reasonCode,
                                                         const QString& note, const QString& operatorName) const {
    return failedOnThrow([&] {
        // The function writes the return under this id; nothing is written here.
        const QString returnId = _collection(scope, SalesCollection::returns).doc().id();
        // The return id is fixed before the call and travels in the arguments, so the call names
        // the same return document whether it goes out now or waits in the queue.
        const store::Map args = fiscalArguments(scope,
                                                {{QStringLiteral("sourceCollection"), sourceCollection},
                                                 {QStringLiteral("sourceId"), sourceId},
                                                 {kShiftId, shiftId},
                                                 {QStringLiteral("returnId"), returnId},
                                                 {QStringLiteral("reasonCode"), reasonCode},
                                                 {QStringLiteral("note"), note},
                                                 {QStringLiteral("operatorName"), operatorName}});
        // A call that was queued surfaces as FiscalQueuedException, which is not caught here,
        // unlike in initiateDailyBalance. Callers have to tell "waiting" from "failed" themselves.
        return _callFiscalOrQueue(fiscal_functions::kCancelInvoice, args, scope.businessUnitId,
                                  fiscal_functions::cancelInvoiceLabel(sourceId));
    });
}

async::Future<void> SalesRepository::initiateDailyBalance(const SalesScope& scope, double amount) const {
    return declareBalance(_callFiscalOrQueue(
        fiscal_functions::kBalanceInitiate, fiscalArguments(scope, {{QStringLiteral("amount"), amount}}),
        scope.businessUnitId, fiscal_functions::balanceInitiateLabel(scope.businessUnitId)));
}

async::Future<std::vector<ShiftSale>> SalesRepository::fetchShiftSales(const SalesScope& scope,
                                                                       const QString& shiftId) const {
    return failedOnThrow([&] {
        // Both queries are issued before either is awaited, so the second need not wait for the
        // first. No status is filtered: createTicket stores no shiftId, and
        // completeTicketNonFiscal and splitTicketNonFiscal add it, so an open ticket does not show
        // up.
        auto invoices = _collection(scope, SalesCollection::invoices).where(kShiftId, store::Op::Equal, shiftId).get();
        auto tickets = _collection(scope, SalesCollection::tickets).where(kShiftId, store::Op::Equal, shiftId).get();
        return shiftSales(std::move(invoices), std::move(tickets));
    });
}

async::Future<std::vector<TicketReturn>> SalesRepository::fetchShiftReturns(const SalesScope& scope,
                                                                            const QString& shiftId) const {
    return failedOnThrow([&] {
        return _collection(scope, SalesCollection::returns)
            .where(kShiftId, store::Op::Equal, shiftId)
            .get()
            .then([](const store::QuerySnapshot& snap) {
                std::vector<TicketReturn> out;
                out.reserve(snap.docs.size());
                // Only the data is handed over, not the document id, so a TicketReturn can't be
                // traced back to its own document. A shift without returns gives an empty list.
                for (const auto& d : snap.docs) out.push_back(TicketReturn::fromDoc(d.data()));
                return out;
            });
    });
}

// Goes straight to the callable and not through _callFiscalOrQueue, so a failed call is not kept
// for later and the caller has to repeat it. The reply is returned unparsed.
async::Future<QJsonObject> SalesRepository::upsertB2bCustomer(const SalesScope& scope, const B2bBuyer& buyer) const {
    return failedOnThrow([&] {
        const QJsonObject args{{QStringLiteral("companyId"), scope.companyId},
                               {QStringLiteral("businessUnitId"), scope.businessUnitId},
                               {QStringLiteral("nipt"), buyer.nipt},       {QStringLiteral("name"), buyer.name},
                               {QStringLiteral("address"), buyer.address}, {QStringLiteral("town"), buyer.town},
                               {QStringLiteral("country"), buyer.country}};
        return _callables()->httpsCallable(fiscal_functions::kUpsertB2bCustomer).call(args).then([](const CallResult& r) {
            return r.data;
        });
    });
}

async::Future<std::vector<B2bBuyer>> SalesRepository::searchB2bCustomers(const QString& companyId,
                                                                         const QString& searchText) const {
    // An empty text names no prefix, so the answer is an empty list without a read. The text is
    // not trimmed, so a single blank still runs the query.
    if (searchText.isEmpty()) return async::makeReady(std::vector<B2bBuyer>{});
    return failedOnThrow([&] {
        // A prefix search over document ids, not over names. U+F8FF sorts after ordinary letters
        // and digits, so "L12" spans "L12" to "L12" plus that character: "L123" is inside, "L2" is
        // not. Only the ten lowest ids are returned, and the match is case-sensitive.
        return _companyCollection(companyId, sales_layout::kB2bCustomers)
            .orderBy(store::FieldPath::documentId())
            .startAt({store::Value(searchText)})
            .endAt({store::Value(searchText + QChar(0xF8FF))})
            .limit(10)
            .get()
            .then([](const store::QuerySnapshot& snap) {
                std::vector<B2bBuyer> out;
                out.reserve(snap.docs.size());
                // fromMap throws on a malformed record, which ends the loop, so one bad record
                // fails the search and no partial list comes back.
                for (const auto& d : snap.docs) out.push_back(B2bBuyer::fromMap(d.data()));
                return out;
            });
    });
}

async::Future<std::vector<B2bBuyer>> SalesRepository::fetchTaxpayers(const SalesScope& scope,
                                                                     const QString& searchTerm) const {
    return failedOnThrow([&] {
        const QJsonObject args{{QStringLiteral("companyId"), scope.companyId},
                               {QStringLiteral("businessUnitId"), scope.businessUnitId},
                               {QStringLiteral("searchTerm"), searchTerm}};
        return _callables()->httpsCallable(fiscal_functions::kGetTaxpayers).call(args).then([](const CallResult& r) {
            std::vector<B2bBuyer> out;
            // A reply without "taxpayers", or with something other than an array there, reads as
            // an empty array and looks the same as a search without matches.
            for (const QJsonValue& v : r.data.value(QStringLiteral("taxpayers")).toArray()) {
                if (!v.isObject()) continue;
                const QJsonObject o = v.toObject();
                // The values are matched to B2bBuyer by position: nipt, name, address, town,
                // country. All five are strings, so reordering the struct's fields would still
                // compile and mix them up.
                out.push_back({textOf(o, "Tin"), textOf(o, "Name"), textOf(o, "Address"), textOf(o, "Town"),
                               textOf(o, "Country")});
            }
            return out;
        });
    });
}

}  // namespace tolv

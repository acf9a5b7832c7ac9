// Table orders: the first item occupies the table, rounds go to the kitchen and bar, and
// the order is invoiced, split, merged, moved or cancelled.
#include <algorithm>

#include "core/i18n/tr.h"
#include "features/sales/data/sale_document_fields.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/sale_state_error.h"
#include "platform/store/store_exception.h"

namespace tolv {

namespace {

using namespace sale_fields;

const QString kLines = QStringLiteral("lines");
// The number of the last round sent: 0 on a new order, and raised in the same write that stamps
// the lines.
const QString kCurrentRound = QStringLiteral("currentRound");

// Builds the complete first document of an order. A buyer takes precedence over the customer code,
// which is then stored empty, so the two are not both set. The buyer and nonFiscal keys are left
// out altogether when they do not apply.
store::Map newOrderDoc(const SalesRepository::NewOrder& o, const QString& tableId, const std::vector<TicketLine>& lines) {
    store::Map doc{{QStringLiteral("label"), o.label},
                   {QStringLiteral("customerCode"), o.buyer ? QString() : o.customerCode}};
    if (o.buyer) doc.insert(QStringLiteral("buyer"), o.buyer->toMap());
    doc.insert(QStringLiteral("locationCode"), o.locationCode);
    doc.insert(kLines, lineMaps(lines));
    doc.insert(QStringLiteral("operatorUid"), o.operatorUid);
    doc.insert(QStringLiteral("operatorName"), o.operatorName);
    doc.insert(QStringLiteral("tableId"), tableId);
    doc.insert(QStringLiteral("zoneId"), o.zoneId);
    doc.insert(kCurrentRound, 0);
    if (o.nonFiscal) doc.insert(QStringLiteral("nonFiscal"), true);
    // Both times are server timestamps, so they do not depend on the clock of the till that opened
    // the table.
    doc.insert(QStringLiteral("createdAt"), store::Value::serverTimestamp());
    doc.insert(kUpdatedAt, store::Value::serverTimestamp());
    return doc;
}

// The item added to the order as stored (a stale screen's empty lines never replace it).
store::Map itemAddedTo(const store::Map& stored, const ItemToAdd& item, const Pricer& priceFor) {
    // The id is left blank because only the parsed lines are used from this Ticket.
    const Ticket order = Ticket::fromDoc(QString(), stored);
    // LineMatch::pendingOnly asks for a match among the lines not yet sent. The returned map holds
    // just the lines and what touched adds, so the order's other fields are not rewritten.
    return touched({{kLines, lineMaps(addOrIncrementLine(order.lines, item, priceFor, LineMatch::pendingOnly))}});
}

// An exception_ptr can only be inspected by rethrowing it. It must not be null, which holds for
// the one caller, as it passes an exception it has just caught. Anything other than a
// StoreException counts as not unavailable.
bool isUnavailable(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const store::StoreException& s) {
        return s.code() == QLatin1String("unavailable");
    } catch (...) {
        return false;
    }
}

// Creates the order only when none is stored. Online a transaction decides; offline
// (transactions need the server) the local copy does.
async::Future<void> createOrderOnce(store::Database db, store::DocumentReference ref, store::Map doc, ItemToAdd item,
                                    Pricer priceFor) {
    // Built outside the co_await: g++ 12 destroys a lambda temporary of an awaited
    // expression twice.
    async::Future<void> transaction =
        db.runTransaction([ref, doc, item, priceFor](store::Transaction& tx) -> async::Future<void> {
            // The existence check is made inside the transaction, so the choice between update and
            // set rests on the same view as the write. If another till has opened the table in the
            // meantime, the item joins the stored lines instead of replacing that order.
            const store::DocumentSnapshot snap = co_await tx.get(ref);
            if (snap.exists())
                tx.update(ref, itemAddedTo(snap.data(), item, priceFor));
            else
                tx.set(ref, doc);
        });
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and the
    // offline path, which has to await, runs after the handler has ended.
    std::exception_ptr failure;
    try {
        co_await transaction;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only an unreachable server leads to the local copy. Any other failure, such as an error
    // thrown while adding the item, goes on to the caller and nothing is written.
    if (!isUnavailable(failure)) std::rethrow_exception(failure);
    // Stays empty both when the cache reports that the document does not exist and when the cache
    // read throws; either way a new order is written below.
    std::optional<store::Map> cached;
    try {
        const store::DocumentSnapshot snap = co_await ref.get(store::Source::Cache);
        if (snap.exists()) cached = snap.data();
    } catch (const std::exception&) {
        // Not in the cache: the table is free as far as this till knows.
    }
    // doc already contains the item, because the caller built it from the lines after adding. It
    // is therefore set as it stands, while an existing order needs the item added to its own
    // lines.
    if (cached)
        co_await ref.update(itemAddedTo(*cached, item, priceFor));
    else
        co_await ref.set(doc);
}

// Round 0 marks a line that has not been sent. Only those lines get the new number: rounds 1, 0,
// 2, 0 stamped with 3 become 1, 3, 2, 3. The vector is a copy, so the caller's lines stay
// unchanged.
std::vector<TicketLine> stampedRound(std::vector<TicketLine> lines, int round) {
    for (auto& l : lines)
        if (l.roundNumber == 0) l.roundNumber = round;
    return lines;
}

// The order's data, or SaleStateError "This table has no active order".
async::Future<store::Map> requireOrder(async::Future<std::optional<store::Map>> read) {
    // Taking a started read instead of a reference leaves the choice of where to read from to the
    // caller.
    const std::optional<store::Map> data = co_await read;
    if (!data) throw SaleStateError(tolv::tr("This table has no active order"));
    co_return *data;
}

using Written = std::vector<store::DocumentReference>;

// refs is filled before the commit.
async::Future<void> invoiceOrder(store::Database db, async::Future<std::optional<store::Map>> read,
                                 store::DocumentReference order, store::CollectionReference invoices,
                                 std::vector<SplitGroup> groups, QString shiftId, std::shared_ptr<Written> written) {
    // Without an order this throws before a batch exists, so no invoice is written and written
    // stays empty.
    const store::Map data = co_await requireOrder(std::move(read));
    store::WriteBatch batch = db.batch();
    // The list is shared because the caller hands the same pointer to _settleThenNotify while this
    // coroutine may still be waiting for its commit.
    Written& refs = *written;
    const int n = static_cast<int>(groups.size());
    // Takes the map by value, so each invoice is stamped on its own copy and the order's data
    // stays unchanged for the next group.
    const auto addInvoice = [&](store::Map invoice) {
        invoice.insert(QStringLiteral("nonFiscal"), true);
        invoice.insert(QStringLiteral("shiftId"), shiftId);
        invoice.insert(QStringLiteral("invoicedAt"), store::Value::serverTimestamp());
        // The new reference is recorded and then used for the write, so the caller's list names
        // exactly the documents in the batch.
        refs.push_back(invoices.doc());
        batch.set(refs.back(), invoice);
    };
    // No groups means one invoice for everything, keeping the order's stored lines, payment method
    // and discount and getting no splitGroup. Callers that mean a split must rule out an empty
    // list themselves.
    if (groups.empty()) {
        addInvoice(data);  // the whole order
    } else {
        for (int i = 1; i <= n; ++i) {
            const SplitGroup& g = groups[static_cast<std::size_t>(i - 1)];
            // Each invoice starts as a full copy of the order, so fields such as the label, table
            // and buyer carry over to every part.
            store::Map invoice = data;
            invoice.insert(kLines, lineMaps(g.lines));
            invoice.insert(QStringLiteral("paymentMethod"), g.paymentMethod);
            // The group's own discount type and share replace the order's, which would otherwise
            // be repeated in full on each part.
            invoice.insert(QStringLiteral("discountType"), splitDiscountType(g));
            invoice.insert(QStringLiteral("discountValue"), g.discountShare);
            // Numbering starts at 1, hence the i - 1 index above: three groups give 1/3, 2/3 and
            // 3/3.
            invoice.insert(QStringLiteral("splitGroup"), QStringLiteral("%1/%2").arg(i).arg(n));
            addInvoice(std::move(invoice));
        }
    }
    // The order is removed in the same batch that writes the invoices, so the table is not freed
    // without them and the order does not stay open once they exist.
    batch.remove(order);
    co_await batch.commit();
}

}  // namespace

async::Future<void> SalesRepository::addOrIncrementOrderItem(const SalesScope& scope, const QString& tableId,
                                                             const std::vector<TicketLine>& currentLines,
                                                             const ItemToAdd& item, const Pricer& priceFor,
                                                             const OptimisticLines& onLines,
                                                             const NewOrder& newOrder) const {
    return failedOnThrow([&]() -> async::Future<void> {
        const store::DocumentReference ref =
            sales_layout::document(_collection(scope, SalesCollection::orders), tableId);
        // Computed from the lines on the screen. This result is what the screen shows and what a
        // new order starts with; an order that turns out to exist already is recomputed from its
        // stored lines.
        const auto lines = addOrIncrementLine(currentLines, item, priceFor, LineMatch::pendingOnly);
        // The callback is optional and runs before any write is started, so the screen can change
        // without waiting for the store.
        if (onLines) onLines(lines);
        // Lines on the screen mean that the order exists, so a plain update is enough. An empty
        // list proves nothing, as the screen may be behind, so createOrderOnce looks at the store
        // before it creates anything.
        if (!currentLines.empty()) return ref.update(touched({{kLines, lineMaps(lines)}}));
        return createOrderOnce(_db(), ref, newOrderDoc(newOrder, tableId, lines), item, priceFor);
    });
}

async::Future<void> SalesRepository::setOrderItemQty(const SalesScope& scope, const QString& tableId,
                                                     const std::vector<TicketLine>& currentLines,
                                                     const QString& itemCode, double qty,
                                                     const OptimisticLines& onLines, const Pricer& priceFor) const {
    return failedOnThrow([&] {
        // The quantity change is also asked for among pending lines only, and the callback again
        // gets the result before the write starts. The whole new list is then stored, based on the
        // caller's currentLines and not on a fresh read.
        const auto lines = setLineQty(currentLines, itemCode, qty, priceFor, LineMatch::pendingOnly);
        if (onLines) onLines(lines);
        return _updateSale(SalesCollection::orders, scope, tableId, {{kLines, lineMaps(lines)}});
    });
}

namespace {

// The round's lines are stamped before its fiscal call is queued: the call names the round,
// so it fiscalises exactly those lines whenever it runs.
async::Future<void> stampThenQueue(async::Future<void> stamped, std::function<async::Future<void>()> enqueue) {
    // A failed stamp throws here, so no fiscal call is queued for a round whose lines were not
    // marked.
    co_await stamped;
    co_await enqueue();
}

}  // namespace

async::Future<void> SalesRepository::sendOrderRound(const SalesScope& scope, const QString& tableId,
                                                    const std::vector<TicketLine>& currentLines,
                                                    int currentRound) const {
    return failedOnThrow([&]() -> async::Future<void> {
        const bool pending = std::any_of(currentLines.begin(), currentLines.end(),
                                         [](const TicketLine& l) { return l.roundNumber == 0; });
        // Without this check an empty round would raise the counter and queue a fiscal call for a
        // round number that no line carries.
        if (!pending) throw SaleStateError(tolv::tr("Nothing new to send"));
        // With currentRound 2 and lines in rounds 1, 2 and 0, next is 3: the lines become 1, 2 and
        // 3, and the stored counter becomes 3. Lines and counter go in one update so that they
        // cannot disagree.
        const int next = currentRound + 1;
        async::Future<void> stamped =
            _settle(_updateSale(SalesCollection::orders, scope, tableId,
                                {{kLines, lineMaps(stampedRound(currentLines, next))}, {kCurrentRound, next}}));
        const store::Map args =
            fiscalArguments(scope, {{QStringLiteral("tableId"), tableId}, {QStringLiteral("roundNumber"), next}});
        // The lambda runs after the stamp has completed, when the parameters may be gone, so it
        // copies all it needs. The repository itself is held by plain pointer and has to be alive
        // until then.
        const SalesRepository* self = this;
        return stampThenQueue(std::move(stamped), [self, args, businessUnitId = scope.businessUnitId, tableId] {
            return self->_enqueueFiscal(fiscal_functions::kOrderRound, args, businessUnitId,
                                        fiscal_functions::orderRoundLabel(tableId));
        });
    });
}

// The round ends with the store write; no fiscal call follows. With currentRound 2 and nothing
// pending, the lines stay as they are and the counter still becomes 3, so the round numbers found
// on lines can have gaps.
async::Future<void> SalesRepository::sendOrderRoundNonFiscal(const SalesScope& scope, const QString& tableId,
                                                             const std::vector<TicketLine>& currentLines,
                                                             int currentRound) const {
    const int next = currentRound + 1;  // advances even when nothing was pending
    return _settle(_updateSale(SalesCollection::orders, scope, tableId,
                               {{kLines, lineMaps(stampedRound(currentLines, next))}, {kCurrentRound, next}}));
}

// Nothing is written to the order or the invoices here: the table, shift and buyer go into the
// arguments of a queued fiscal call. createInvoiceNonFiscal is the variant that writes the invoice
// itself.
async::Future<void> SalesRepository::createInvoice(const SalesScope& scope, const QString& tableId,
                                                   const QString& shiftId,
                                                   const std::optional<B2bBuyer>& buyer) const {
    store::Map args = fiscalArguments(scope,
                                      {{QStringLiteral("tableId"), tableId}, {QStringLiteral("shiftId"), shiftId}});
    addVantriBuyer(args, buyer);
    return _enqueueFiscal(fiscal_functions::kTableInvoice, args, scope.businessUnitId,
                          fiscal_functions::tableInvoiceLabel(tableId), true);
}

async::Future<void> SalesRepository::createInvoiceNonFiscal(const SalesScope& scope, const QString& tableId,
                                                            const QString& shiftId) const {
    return failedOnThrow([&] {
        const store::DocumentReference order =
            sales_layout::document(_collection(scope, SalesCollection::orders), tableId);
        auto written = std::make_shared<Written>();
        // The empty group list selects the whole-order branch of invoiceOrder. The order's
        // reference is used twice, once to start the read and once as the document to remove.
        auto write = invoiceOrder(_db(), _readLocalFirst(order), order, _collection(scope, SalesCollection::invoices),
                                  {}, shiftId, written);
        return _settleThenNotify(std::move(write), written);
    });
}

async::Future<void> SalesRepository::splitOrderIntoInvoices(const SalesScope& scope, const QString& tableId,
                                                             const std::vector<SplitGroup>& groups,
                                                             const QString& shiftId,
                                                             const std::optional<B2bBuyer>& buyer) const {
    // No groups means nothing to split, which counts as success, and no fiscal call is made.
    if (groups.empty()) return async::makeReady();
    store::Map args = fiscalArguments(scope,
                                      {{QStringLiteral("tableId"), tableId},
                                       {QStringLiteral("shiftId"), shiftId},
                                       {QStringLiteral("groups"), groupArguments(groups)}});
    addVantriBuyer(args, buyer);
    return _callFiscalOrQueue(fiscal_functions::kSplitOrder, args, scope.businessUnitId,
                              fiscal_functions::splitOrderLabel(tableId));
}

async::Future<void> SalesRepository::splitOrderNonFiscal(const SalesScope& scope, const QString& tableId,
                                                         const std::vector<SplitGroup>& groups,
                                                         const QString& shiftId) const {
    // This guard must stay ahead of invoiceOrder, which takes an empty list to mean the whole
    // order and would invoice and close the table.
    if (groups.empty()) return async::makeReady();
    return failedOnThrow([&] {
        const store::DocumentReference order =
            sales_layout::document(_collection(scope, SalesCollection::orders), tableId);
        auto written = std::make_shared<Written>();
        auto write = invoiceOrder(_db(), _readLocalFirst(order), order, _collection(scope, SalesCollection::invoices),
                                  groups, shiftId, written);
        return _settleThenNotify(std::move(write), written);
    });
}

async::Future<void> SalesRepository::mergeOrders(const SalesScope& scope, const QString& sourceTableId,
                                                 const QString& targetTableId) const {
    // With equal ids, source and target would be one document: its lines would be doubled and the
    // order then removed.
    if (sourceTableId == targetTableId)
        return async::makeFailed<void>(SaleStateError(tolv::tr("A table cannot be merged into itself")));
    return failedOnThrow([&] {
        const store::CollectionReference orders = _collection(scope, SalesCollection::orders);
        const store::DocumentReference source = sales_layout::document(orders, sourceTableId);
        const store::DocumentReference target = sales_layout::document(orders, targetTableId);
        return _db().runTransaction([source, target](store::Transaction& tx) -> async::Future<void> {
            // Both orders are read before anything is written, and if either is missing the throw
            // leaves both tables as they were.
            const store::DocumentSnapshot t = co_await tx.get(target);
            const store::DocumentSnapshot s = co_await tx.get(source);
            if (!t.exists() || !s.exists())
                throw SaleStateError(tolv::tr("Both tables must have an active order to merge"));
            const Ticket into = Ticket::fromDoc(t.id(), t.data());
            const Ticket from = Ticket::fromDoc(s.id(), s.data());
            const int r = into.currentRound;
            // The highest round found on the source's lines, not its stored counter, which can be
            // ahead of the lines after an empty non-fiscal round. It stays 0 when the source has
            // sent nothing, so the target's counter is then unchanged.
            int highest = 0;
            std::vector<TicketLine> lines = into.lines;
            for (TicketLine l : from.lines) {
                // Sent rounds move up behind the target's own so that numbers do not collide. With
                // the target at round 2, source lines in rounds 1, 3 and 0 become 3, 5 and 0, and
                // the counter becomes 2 + 3 = 5. Pending lines keep 0 and go out with the target's
                // next round.
                if (l.roundNumber != 0) {
                    highest = std::max(highest, l.roundNumber);
                    l.roundNumber += r;
                }
                lines.push_back(std::move(l));
            }
            // Only the lines and the counter come over. The target keeps its own label, customer
            // and discount, and the source's are lost with its document.
            tx.update(target, touched({{kLines, lineMaps(lines)}, {kCurrentRound, r + highest}}));
            tx.remove(source);
        });
    });
}

async::Future<void> SalesRepository::transferOrder(const SalesScope& scope, const QString& sourceTableId,
                                                   const QString& targetTableId,
                                                   const std::optional<QString>& label,
                                                   const std::optional<QString>& zoneId) const {
    return failedOnThrow([&] {
        const store::CollectionReference orders = _collection(scope, SalesCollection::orders);
        const store::DocumentReference source = sales_layout::document(orders, sourceTableId);
        const store::DocumentReference target = sales_layout::document(orders, targetTableId);
        return _db().runTransaction(
            [source, target, targetTableId, label, zoneId](store::Transaction& tx) -> async::Future<void> {
                const store::DocumentSnapshot s = co_await tx.get(source);
                if (!s.exists()) throw SaleStateError(tolv::tr("Source table has no order to transfer"));
                const store::DocumentSnapshot t = co_await tx.get(target);
                // The target is set as a whole below, so an order already there would be
                // overwritten without this check. Transferring a table to itself also stops here,
                // as its own order is found.
                if (t.exists()) throw SaleStateError(tolv::tr("Target table already has an order"));
                // The order moves as a full copy, so its rounds, lines and creation time are kept.
                // The tableId field has to be changed as well as the document id, since the order
                // stores both.
                store::Map moved = s.data();
                moved.insert(QStringLiteral("tableId"), targetTableId);
                // Without a given zone or label the source's stored value stays in the copy.
                if (zoneId) moved.insert(QStringLiteral("zoneId"), *zoneId);
                if (label) moved.insert(QStringLiteral("label"), *label);
                moved.insert(kUpdatedAt, store::Value::serverTimestamp());
                tx.set(target, moved);
                // Removal and copy share the transaction, so the order does not end up on both
                // tables or on neither.
                tx.remove(source);
            });
    });
}

namespace {

async::Future<void> archiveOrder(store::Database db, store::DocumentReference order,
                                 store::CollectionReference cancelled, store::CollectionReference auditLog,
                                 QString businessUnitId, QString operatorName, QString operatorUid,
                                 std::function<store::Map(const AuditEntry&)> auditRecord,
                                 std::function<QString(const QString&)> summary) {
    const store::DocumentSnapshot snap = co_await order.get();
    // Cancelling a table that has no order succeeds quietly, with no archive copy and no audit
    // entry, so repeating a cancellation adds no second record.
    if (!snap.exists()) co_return;
    const store::Value& storedLabel = snap.data().value(QStringLiteral("label"));
    // Falls back to the order's document id, which is the table id, when the label is missing, is
    // not a string or is empty, so the audit entry always has something to name the table by.
    const QString label =
        storedLabel.isString() && !storedLabel.toString().isEmpty() ? storedLabel.toString() : order.id();
    store::Map copy = snap.data();
    copy.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
    // The archive copy gets an id of its own, so the table id is kept as a field. Several
    // cancelled orders of one table can then exist side by side.
    copy.insert(QStringLiteral("originalTableId"), order.id());
    copy.insert(QStringLiteral("cancelledAt"), store::Value::serverTimestamp());
    copy.insert(QStringLiteral("cancelledByUid"), operatorUid);
    copy.insert(QStringLiteral("cancelledByName"), operatorName);
    // Created ahead of the batch because the audit entry has to carry the id of the archived copy.
    const store::DocumentReference archived = cancelled.doc();
    // The copy, the removal and the audit record are committed together, so an order does not
    // disappear without its archive and its trace.
    store::WriteBatch batch = db.batch();
    batch.set(archived, copy);
    batch.remove(order);
    batch.set(auditLog.doc(),
              auditRecord(AuditEntry{operatorName, operatorUid, businessUnitId, summary(label), archived.id(), label}));
    co_await batch.commit();
}

}  // namespace

async::Future<void> SalesRepository::cancelOrder(const SalesScope& scope, const QString& tableId,
                                                 const QString& operatorName,
                                                 const QString& operatorUid) const {
    // The summary lambda copies operatorName because archiveOrder calls it only after its read has
    // completed, when this function's parameters may be gone. The label is not known before that
    // read, so the text cannot be built here.
    return failedOnThrow([&] {
        return archiveOrder(
            _db(), sales_layout::document(_collection(scope, SalesCollection::orders), tableId),
            _collection(scope, SalesCollection::cancelledOrders),
            _companyCollection(scope.companyId, sales_layout::kAuditLog),
            scope.businessUnitId, operatorName, operatorUid,
            [](const AuditEntry& e) { return _auditRecord(AuditKind::orderCancelled, e); },
            [operatorName](const QString& label) {
                return _cancellationSummary(AuditKind::orderCancelled, operatorName, label);
            });
    });
}

// No filter on status is needed: invoicing, merging, transferring and cancelling all remove the
// order's document, so what is left in the collection is open.
async::Stream<std::vector<Ticket>> SalesRepository::watchOpenOrders(const SalesScope& scope) const {
    return _collection(scope, SalesCollection::orders).snapshots().map(ticketsOf);
}

}  // namespace tolv

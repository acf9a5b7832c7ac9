// Counter tickets: create, edit, switch fiscal and non-fiscal, cancel, complete and split.
#include <algorithm>

#include "core/i18n/tr.h"
#include "features/sales/data/sale_document_fields.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/sale_state_error.h"
#include "platform/store/snapshot.h"

namespace tolv {

namespace {

using namespace sale_fields;

// This field drives the ticket's life: createTicket writes "open", and the other methods here move
// it to "completed" or "cancelled", with none leading back.
const QString kStatus = QStringLiteral("status");
using Written = std::vector<store::DocumentReference>;

// Finishes normally when the ticket may be changed and throws SaleStateError when it may not, so a
// write chained behind it runs only after a pass. The id is taken by value because the coroutine
// can outlive the caller's string.
async::Future<void> checkEditable(async::Future<std::optional<store::Map>> read,
                                  async::Future<std::vector<PendingFiscalOp>> queued, QString ticketId,
                                  bool refuseQueued) {
    std::optional<store::Map> data;
    try {
        data = co_await read;
    } catch (...) {
        // The queue's answer is no longer wanted once the ticket read has failed, so its future is
        // given up before the read error is passed on.
        queued.ignore();
        throw;
    }
    // Awaited even when refuseQueued is false, so a queue that can't be listed blocks the change
    // in both modes.
    const std::vector<PendingFiscalOp> ops = co_await queued;
    // Without data there is no status to refuse, and the check moves on to the queue. A status
    // that is absent or not a string is not refused either.
    if (data) {
        const store::Value& status = data->value(kStatus);
        if (status.isString() && status.toString() == QLatin1String("completed"))
            throw SaleStateError(tolv::tr("This ticket is already completed and can no longer be changed"));
        if (status.isString() && status.toString() == QLatin1String("cancelled"))
            throw SaleStateError(tolv::tr("This ticket was cancelled and can no longer be changed"));
    }
    // completeTicket stops here: it accepts a ticket whose completion is already waiting, while
    // cancelling and splitting must not touch one.
    if (!refuseQueued) co_return;
    for (const PendingFiscalOp& op : ops) {
        // The list covers the whole business unit, so both tests are needed: the operation must be
        // one that completes a ticket, and it must concern this ticket. Another waiting operation,
        // such as an opening balance, does not block it.
        const bool completes = op.functionName == fiscal_functions::kSimpleTicket ||
                               op.functionName == fiscal_functions::kSplitTicket;
        if (completes && op.entityId() == ticketId)
            throw SaleStateError(tolv::tr("This ticket is waiting for fiscalization and can no longer be changed"));
    }
}

// The numbers are filled into the suffix before it is joined to the label, so a "%1" typed in a
// label stays as it is. "Table 4" with 2 and 3 gives "Table 4 · 2/3".
QString partLabel(const QString& label, int i, int n) {
    return label + QStringLiteral(" · %1/%2").arg(i).arg(n);
}

}  // namespace

// The strict form of the check, used before cancelling and before both kinds of split. It looks at
// the stored status and at the queue, because a completion still waiting there may not show in the
// status yet.
async::Future<void> SalesRepository::_requireEditableTicket(const SalesScope& scope, const QString& ticketId) const {
    return failedOnThrow([&] {
        auto read = _readLocalFirst(sales_layout::document(_collection(scope, SalesCollection::tickets), ticketId));
        return checkEditable(std::move(read), _fiscalQueue()->list(scope.businessUnitId), ticketId, true);
    });
}

async::Future<QString> SalesRepository::createTicket(const SalesScope& scope, const QString& label,
                                                     const QString& customerCode, const QString& locationCode,
                                                     const QString& operatorUid, const QString& operatorName) const {
    return failedOnThrow([&] {
        // The id exists before anything is written, so it can be returned without reading the
        // document back. The caller gets it only once the write succeeds; a failed write gives the
        // error instead.
        const store::DocumentReference ref = _collection(scope, SalesCollection::tickets).doc();
        const store::Map doc{
            {kStatus, QStringLiteral("open")},
            {QStringLiteral("label"), label},
            {QStringLiteral("customerCode"), customerCode},
            {QStringLiteral("locationCode"), locationCode},
            {QStringLiteral("lines"), store::List{}},
            {QStringLiteral("operatorUid"), operatorUid},
            {QStringLiteral("operatorName"), operatorName},
            {QStringLiteral("createdAt"), store::Value::serverTimestamp()},
            {kUpdatedAt, store::Value::serverTimestamp()},
        };
        return ref.set(doc).then([id = ref.id()] { return id; });
    });
}

// The new lines are worked out from currentLines and replace the whole "lines" field. The caller
// must therefore pass the ticket's present lines: one missing from currentLines is gone from the
// ticket after the write.
async::Future<void> SalesRepository::addOrIncrementItem(const SalesScope& scope, const QString& ticketId,
                                                        const std::vector<TicketLine>& currentLines,
                                                        const ItemToAdd& item, const Pricer& priceFor) const {
    const auto lines = addOrIncrementLine(currentLines, item, priceFor, LineMatch::anyRound);
    return _updateSale(SalesCollection::tickets, scope, ticketId, {{QStringLiteral("lines"), lineMaps(lines)}});
}

// Replaces the whole "lines" field like addOrIncrementItem, so the same demand on currentLines
// holds.
async::Future<void> SalesRepository::setItemQty(const SalesScope& scope, const QString& ticketId,
                                                const std::vector<TicketLine>& currentLines, const QString& itemCode,
                                                double qty, const Pricer& priceFor) const {
    const auto lines = setLineQty(currentLines, itemCode, qty, priceFor, LineMatch::anyRound);
    return _updateSale(SalesCollection::tickets, scope, ticketId, {{QStringLiteral("lines"), lineMaps(lines)}});
}

async::Future<void> SalesRepository::cancelTicket(const SalesScope& scope, const QString& ticketId,
                                                  const QString& operatorName, const QString& operatorUid,
                                                  const QString& ticketLabel) const {
    return failedOnThrow([&] {
        const store::DocumentReference ticket =
            sales_layout::document(_collection(scope, SalesCollection::tickets), ticketId);
        const store::DocumentReference audit = _companyCollection(scope.companyId, sales_layout::kAuditLog).doc();
        // The audit record is completed before the check starts, so the chained write needs only
        // copies and no reference to the caller's strings, which may be gone by then.
        const AuditEntry entry{operatorName, operatorUid, scope.businessUnitId,
                               _cancellationSummary(AuditKind::ticketCancelled, operatorName, ticketLabel), ticketId,
                               ticketLabel};
        const store::Map record = _auditRecord(AuditKind::ticketCancelled, entry);
        const store::Database db = _db();
        // One batch: the ticket is never cancelled without its audit record, nor the reverse.
        return thenWrite(_requireEditableTicket(scope, ticketId), [db, ticket, audit, record] {
            // The batch is created only after the check has passed; a refused cancellation leaves
            // both the ticket and the audit log untouched.
            store::WriteBatch batch = db.batch();
            batch.update(ticket, touched({{kStatus, QStringLiteral("cancelled")}}));
            batch.set(audit, record);
            return batch.commit();
        });
    });
}

// Puts the completion in the fiscal queue after the check. No status is written here, so the
// ticket is not marked completed by this method itself.
async::Future<void> SalesRepository::completeTicket(const SalesScope& scope, const QString& ticketId,
                                                    const std::optional<B2bBuyer>& buyer,
                                                    const QString& shiftId) const {
    return failedOnThrow([&] {
        store::Map args =
            fiscalArguments(scope, {{QStringLiteral("ticketId"), ticketId}, {QStringLiteral("shiftId"), shiftId}});
        addVantriBuyer(args, buyer);
        // Completing again while the first completion waits queues nothing (dedupe), so
        // only a completed or cancelled ticket is refused here.
        auto read = _readLocalFirst(sales_layout::document(_collection(scope, SalesCollection::tickets), ticketId));
        auto guard = checkEditable(std::move(read), _fiscalQueue()->list(scope.businessUnitId), ticketId, false);
        // This step runs after the function has returned, so the arguments and ids are copied into
        // it. The repository is held by a plain pointer and must stay alive until the check has
        // settled.
        return thenWrite(std::move(guard), [this, args, businessUnitId = scope.businessUnitId, ticketId] {
            return _enqueueFiscal(fiscal_functions::kSimpleTicket, args, businessUnitId,
                                  fiscal_functions::simpleTicketLabel(ticketId), true);
        });
    });
}

// Completes the ticket by a direct write, without a fiscal call or a queue entry. The shiftId
// stored here is what lets fetchShiftSales find the ticket.
async::Future<void> SalesRepository::completeTicketNonFiscal(const SalesScope& scope, const QString& ticketId,
                                                             const QString& shiftId, const QString& operatorUid,
                                                             const QString& operatorName) const {
    return failedOnThrow([&] {
        const store::DocumentReference ref =
            sales_layout::document(_collection(scope, SalesCollection::tickets), ticketId);
        store::Map fields{{kStatus, QStringLiteral("completed")},
                          {QStringLiteral("shiftId"), shiftId},
                          {QStringLiteral("completedAt"), store::Value::serverTimestamp()}};
        // An empty uid keeps the operator stored by createTicket. Uid and name are replaced
        // together, so the name never belongs to a different uid.
        if (!operatorUid.isEmpty()) {
            fields.insert(QStringLiteral("operatorUid"), operatorUid);
            fields.insert(QStringLiteral("operatorName"), operatorName);
        }
        auto write = _updateSale(SalesCollection::tickets, scope, ticketId, std::move(fields));
        return _settleThenNotify(std::move(write), std::make_shared<const Written>(Written{ref}));
    });
}

async::Future<void> SalesRepository::splitTicket(const SalesScope& scope, const std::vector<SplitGroup>& groups,
                                                 const Ticket& ticket, const QString& shiftId) const {
    // Nothing to split counts as done: the ticket stays open, and neither the check nor a call is
    // made.
    if (groups.empty()) return async::makeReady();
    return failedOnThrow([&] {
        store::Map args = fiscalArguments(scope,
                                          {{QStringLiteral("ticketId"), ticket.id},
                                           {QStringLiteral("shiftId"), shiftId},
                                           {QStringLiteral("groups"), groupArguments(groups)}});
        addVantriBuyer(args, ticket.buyer);
        // Uses the strict check, so a ticket with a simple completion or an earlier split still
        // waiting is refused, and the same sale is not queued in two forms.
        return thenWrite(_requireEditableTicket(scope, ticket.id),
                         [this, args, businessUnitId = scope.businessUnitId, id = ticket.id] {
                             return _callFiscalOrQueue(fiscal_functions::kSplitTicket, args, businessUnitId,
                                                       fiscal_functions::splitTicketLabel(id));
                         });
    });
}

// The first group takes over the existing ticket and each further group becomes a new completed
// ticket. All go into one batch, so the bill can't end up with some of its parts stored and others
// missing.
async::Future<void> SalesRepository::splitTicketNonFiscal(const SalesScope& scope,
                                                          const std::vector<SplitGroup>& groups,
                                                          const Ticket& ticket, const QString& shiftId) const {
    // This guard is also what makes groups.front() below valid.
    if (groups.empty()) return async::makeReady();
    return failedOnThrow([&] {
        const int n = static_cast<int>(groups.size());
        const store::CollectionReference tickets = _collection(scope, SalesCollection::tickets);
        std::vector<store::DocumentReference> refs{sales_layout::document(tickets, ticket.id)};
        const SplitGroup& first = groups.front();
        store::WriteBatch batch = _db().batch();
        // Overwrites the lines with the first group's share, as the other groups' items now live
        // in their own tickets. With one group the label stays unchanged; with three, "Table 4"
        // becomes "Table 4 · 1/3".
        batch.update(refs.front(),
                     touched({{QStringLiteral("label"), n == 1 ? ticket.label : partLabel(ticket.label, 1, n)},
                              {kStatus, QStringLiteral("completed")},
                              {QStringLiteral("lines"), lineMaps(first.lines)},
                              {QStringLiteral("paymentMethod"), first.paymentMethod},
                              {QStringLiteral("discountType"), splitDiscountType(first)},
                              {QStringLiteral("discountValue"), first.discountShare},
                              {QStringLiteral("shiftId"), shiftId},
                              {QStringLiteral("completedAt"), store::Value::serverTimestamp()}}));
        // Counts parts from 1 as the labels do, and part 1 is already written above. For n = 3, i
        // = 2 takes groups[1] with "2/3" and i = 3 takes groups[2] with "3/3"; for n = 1 the loop
        // does not run.
        for (int i = 2; i <= n; ++i) {
            const SplitGroup& g = groups[static_cast<std::size_t>(i - 1)];
            store::Map doc{
                {QStringLiteral("label"), partLabel(ticket.label, i, n)},
                {kStatus, QStringLiteral("completed")},
                {QStringLiteral("customerCode"), ticket.customerCode},
                {QStringLiteral("locationCode"), ticket.locationCode},
                {QStringLiteral("lines"), lineMaps(g.lines)},
                {QStringLiteral("paymentMethod"), g.paymentMethod},
                {QStringLiteral("discountType"), splitDiscountType(g)},
                {QStringLiteral("discountValue"), g.discountShare},
            };
            // Written only when set, so parts of other tickets lack the field instead of holding
            // false.
            if (ticket.nonFiscal) doc.insert(QStringLiteral("nonFiscal"), true);
            doc.insert(QStringLiteral("operatorUid"), ticket.operatorUid);
            doc.insert(QStringLiteral("operatorName"), ticket.operatorName);
            doc.insert(QStringLiteral("shiftId"), shiftId);
            // Links each new part to the ticket it came from. The first part is that ticket, so it
            // carries no such link.
            doc.insert(QStringLiteral("splitFromTicketId"), ticket.id);
            doc.insert(QStringLiteral("createdAt"), store::Value::serverTimestamp());
            doc.insert(QStringLiteral("completedAt"), store::Value::serverTimestamp());
            doc.insert(kUpdatedAt, store::Value::serverTimestamp());
            // The reference is kept before it is used, so that refs ends up naming each document
            // of the batch, the original first, for the notification below.
            refs.push_back(tickets.doc());
            batch.set(refs.back(), doc);
        }
        // The batch is filled beforehand but committed only after the check passes; if the check
        // refuses, it is dropped unsent. The lambda is mutable because it commits its own copy.
        auto write = thenWrite(_requireEditableTicket(scope, ticket.id),
                               [batch]() mutable { return batch.commit(); });
        return _settleThenNotify(std::move(write), std::make_shared<const Written>(std::move(refs)));
    });
}

// A live query: a ticket leaves the list once its status is no longer "open". Sorting relies on
// createdAt, which createTicket sets for each new ticket.
async::Stream<std::vector<Ticket>> SalesRepository::watchOpenTickets(const SalesScope& scope) const {
    return _collection(scope, SalesCollection::tickets)
        .where(kStatus, store::Op::Equal, QStringLiteral("open"))
        .orderBy(QStringLiteral("createdAt"))
        .snapshots()
        .map(ticketsOf);
}

}  // namespace tolv

#pragma once
// The one gateway of the sales subsystem to the cloud database and the callable
// functions: every read and write of tickets, orders, invoices, cancelled orders,
// returns, audit records and B2B customers, and every fiscal call, goes through it.
//
// It keeps no pairing, operator or shift state: every operation takes its SalesScope (or
// only the company id for company data), and callers pass the operator's uid and name
// where a document records them. All members are set at construction.
//
// Fiscal calls take one of two paths: always queued on the till (_enqueueFiscal), or
// called directly with a 9 s limit and queued only when the service cannot be reached
// (_callFiscalOrQueue, which then raises FiscalQueuedException). Non-fiscal writes wait
// at most 3 s (_settle) and are then left to the offline cache.
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/errors/failure_text.h"
#include "core/functions/callables.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "features/fiscal_queue/domain/fiscal_queued_exception.h"
#include "features/fiscal_queue/domain/pending_fiscal_op.h"
#include "features/sales/domain/fiscal_functions.h"
#include "features/sales/data/master_data_reads.h"
#include "features/sales/data/sales_document_layout.h"
#include "features/sales/domain/b2b_buyer.h"
#include "features/sales/domain/business_unit_defaults.h"
#include "features/sales/domain/line_edits.h"
#include "features/sales/domain/sales_scope.h"
#include "features/sales/domain/shift_sale.h"
#include "features/sales/domain/split_group.h"
#include "features/sales/domain/ticket.h"
#include "features/sales/domain/ticket_line.h"
#include "features/sales/domain/ticket_return.h"
#include "platform/async/future.h"
#include "platform/async/stream.h"
#include "platform/store/database.h"
#include "platform/store/reference.h"

namespace tolv {

// The documents a non-fiscal sale has just written (one invoice or ticket, or one per
// split group), in order.
using AfterNonFiscalHook = std::function<void(const std::vector<store::DocumentReference>& written)>;
// A fiscal call that succeeded on the direct path: the function name, the arguments as
// sent ("opId" included) and the result.
using AfterFiscalHook =
    std::function<void(const QString& functionName, const store::Map& arguments, const QJsonObject& result)>;

inline constexpr async::Duration kDirectFiscalTimeout = std::chrono::seconds(9);
inline constexpr async::Duration kSettleTimeout = std::chrono::seconds(3);

// Debug-log prefix of a non-fiscal write that failed after _settle stopped waiting.
inline const QString kLateWriteFailurePrefix = QStringLiteral("Non-fiscal write failed later: ");

enum class AuditKind { ticketCancelled, orderCancelled };


// One cancellation's audit record, apart from its action and target type (AuditKind).
struct AuditEntry {
    QString actorName;
    QString actorUid;
    QString businessUnitId;
    QString summary;      // _cancellationSummary
    QString targetId;     // the ticket id; for an order the new cancelled-order document's id
    QString targetLabel;  // the ticket's label; for an order its label, else the table id
};

class SalesRepository {
public:
    struct Dependencies {
        store::Database database;
        std::shared_ptr<Callables> callables;  // bound to the functions' region
        std::shared_ptr<FiscalQueueRepository> fiscalQueue;
        AfterNonFiscalHook afterNonFiscal;  // required
        AfterFiscalHook afterFiscal;        // required
        async::Scheduler* scheduler = nullptr;  // nullptr: Scheduler::instance() at each use
    };

    // Throws std::invalid_argument when the callables, the queue or a hook is missing.
    explicit SalesRepository(Dependencies deps);
    virtual ~SalesRepository() = default;
    SalesRepository(const SalesRepository&) = delete;
    SalesRepository& operator=(const SalesRepository&) = delete;

    // The sale operations (counter tickets, table orders, returns and shift reads, B2B
    // buyers, master-data reads) are members of this class, each group implemented in a
    // file of its own beside this one, on the frame below.

    // --- master data and the business unit (sales_repository_master_data.cpp)
    async::Stream<store::DocumentSnapshot> watchBusinessUnit(const SalesScope& scope) const;
    async::Stream<store::QuerySnapshot> watchSyncMeta(const QString& companyId) const;
    // Live: the collection's documents whose "syncedAt" is after t.
    async::Stream<store::QuerySnapshot> watchMasterDataChangedAfter(const QString& companyId,
                                                                    const QString& collection,
                                                                    store::Timestamp t) const;
    // The collection's documents by the delta rules of readMasterData.
    async::Future<MasterDataDocs> fetchMasterData(const QString& companyId, const QString& collection,
                                                  MasterDataSource source) const;
    // The server's count of the collection; fails while the server cannot be reached.
    async::Future<std::optional<std::int64_t>> countMasterData(const QString& companyId,
                                                               const QString& collection) const;
    // None when the document does not exist; a cache-only read of a document the cache
    // does not hold fails.
    async::Future<std::optional<store::Map>> fetchBusinessUnitDoc(const SalesScope& scope,
                                                                  MasterDataSource source) const;
    static BusinessUnitDefaults parseBusinessUnitDefaults(const std::optional<store::Map>& data) {
        return tolv::parseBusinessUnitDefaults(data);
    }

    // --- counter tickets (sales_repository_tickets.cpp)
    // A ticket that is completed or cancelled, or whose fiscal completion or split waits in
    // the queue, is not changed again: every ticket operation but createTicket,
    // completeTicket (which queues nothing twice) and watchOpenTickets fails with
    // SaleStateError for it (the shared edits below included).
    // The new ticket's id, once the database has confirmed it.
    async::Future<QString> createTicket(const SalesScope& scope, const QString& label, const QString& customerCode,
                                        const QString& locationCode, const QString& operatorUid,
                                        const QString& operatorName) const;
    // Raises the first line of the item by 1 (repriced when it has no line discount), else
    // appends a new line of quantity 1.
    async::Future<void> addOrIncrementItem(const SalesScope& scope, const QString& ticketId,
                                           const std::vector<TicketLine>& currentLines, const ItemToAdd& item,
                                           const Pricer& priceFor) const;
    // 0 or less removes every line of the item; otherwise the first line takes the quantity.
    async::Future<void> setItemQty(const SalesScope& scope, const QString& ticketId,
                                   const std::vector<TicketLine>& currentLines, const QString& itemCode, double qty,
                                   const Pricer& priceFor) const;
    // The status and the audit record in one batch; completes when the database confirms it.
    async::Future<void> cancelTicket(const SalesScope& scope, const QString& ticketId, const QString& operatorName,
                                     const QString& operatorUid, const QString& ticketLabel) const;
    // Queues "fiscalizeSimpleTicket" (with dedupe); completes when the queue is stored.
    async::Future<void> completeTicket(const SalesScope& scope, const QString& ticketId,
                                       const std::optional<B2bBuyer>& buyer, const QString& shiftId) const;
    // Bounded, then afterNonFiscal with the ticket. With an operator, the sale is in that
    // operator's name: the one who took the payment into her shift.
    async::Future<void> completeTicketNonFiscal(const SalesScope& scope, const QString& ticketId,
                                                const QString& shiftId, const QString& operatorUid = {},
                                                const QString& operatorName = {}) const;
    // Direct "fiscalizeSplitTicket", queued when unreachable (FiscalQueuedException). No
    // groups: nothing.
    async::Future<void> splitTicket(const SalesScope& scope, const std::vector<SplitGroup>& groups,
                                    const Ticket& ticket, const QString& shiftId) const;
    // The ticket becomes group 1, each further group a new completed ticket, in one batch
    // (bounded); then afterNonFiscal with all of them in group order. No groups: nothing.
    async::Future<void> splitTicketNonFiscal(const SalesScope& scope, const std::vector<SplitGroup>& groups,
                                             const Ticket& ticket, const QString& shiftId) const;
    // The open tickets, oldest first.
    async::Stream<std::vector<Ticket>> watchOpenTickets(const SalesScope& scope) const;

    // --- edits of a ticket (by its id) or an order (by its table id) that write the same
    //     fields (sales_repository_edits.cpp)
    async::Future<void> updateTicketLines(const SalesScope& scope, const QString& ticketId,
                                          const std::vector<TicketLine>& lines) const;
    async::Future<void> updateOrderLines(const SalesScope& scope, const QString& tableId,
                                         const std::vector<TicketLine>& lines) const;
    async::Future<void> updateTicketNote(const SalesScope& scope, const QString& ticketId, const QString& note) const;
    async::Future<void> updateOrderNote(const SalesScope& scope, const QString& tableId, const QString& note) const;
    async::Future<void> updateTicketDiscount(const SalesScope& scope, const QString& ticketId,
                                             const QString& discountType, double discountValue) const;
    async::Future<void> updateOrderDiscount(const SalesScope& scope, const QString& tableId,
                                            const QString& discountType, double discountValue) const;
    async::Future<void> updateTicketPaymentMethod(const SalesScope& scope, const QString& ticketId,
                                                  const QString& paymentMethod) const;
    async::Future<void> updateOrderPaymentMethod(const SalesScope& scope, const QString& tableId,
                                                 const QString& paymentMethod) const;
    // No buyer deletes "buyer"; "customerCode" becomes empty either way.
    async::Future<void> updateTicketBuyer(const SalesScope& scope, const QString& ticketId,
                                          const std::optional<B2bBuyer>& buyer) const;
    async::Future<void> updateOrderBuyer(const SalesScope& scope, const QString& tableId,
                                         const std::optional<B2bBuyer>& buyer) const;
    // lines: already repriced by the caller for the new customer; "buyer" is deleted.
    async::Future<void> updateTicketCustomer(const SalesScope& scope, const QString& ticketId,
                                             const QString& customerCode, const std::vector<TicketLine>& lines) const;
    async::Future<void> updateOrderCustomer(const SalesScope& scope, const QString& tableId,
                                            const QString& customerCode, const std::vector<TicketLine>& lines) const;
    // Bounded (3 s).
    async::Future<void> setTicketNonFiscal(const SalesScope& scope, const QString& ticketId, bool nonFiscal) const;
    async::Future<void> setOrderNonFiscal(const SalesScope& scope, const QString& tableId, bool nonFiscal) const;

    // --- table orders (sales_repository_orders.cpp); an order's id is its table's id
    // Called with the new lines before anything is written, so the screen shows them at once.
    using OptimisticLines = std::function<void(const std::vector<TicketLine>& lines)>;
    // What the first item of a free table writes besides its lines.
    struct NewOrder {
        QString label;
        QString customerCode;
        std::optional<B2bBuyer> buyer;
        QString locationCode;
        QString operatorUid;
        QString operatorName;
        QString zoneId;
        bool nonFiscal = false;
    };
    // With current lines, updates "lines". Without, the first item creates the order, but
    // only when the table has none: a stored order (the screen was stale) gets the item
    // added to its own lines instead of being replaced.
    async::Future<void> addOrIncrementOrderItem(const SalesScope& scope, const QString& tableId,
                                                const std::vector<TicketLine>& currentLines, const ItemToAdd& item,
                                                const Pricer& priceFor, const OptimisticLines& onLines,
                                                const NewOrder& newOrder) const;
    // Only the item's pending line changes (0 or less removes the pending lines).
    async::Future<void> setOrderItemQty(const SalesScope& scope, const QString& tableId,
                                        const std::vector<TicketLine>& currentLines, const QString& itemCode,
                                        double qty, const OptimisticLines& onLines, const Pricer& priceFor) const;
    // Stamps the pending lines with the next round (bounded), then queues
    // "fiscalizeOrderRound" for that "roundNumber" (every call one operation), so the table
    // takes the next round while this one waits in the queue. SaleStateError when nothing
    // is pending: nothing is written or queued.
    async::Future<void> sendOrderRound(const SalesScope& scope, const QString& tableId,
                                       const std::vector<TicketLine>& currentLines, int currentRound) const;
    // Stamps the pending lines with the next round; bounded.
    async::Future<void> sendOrderRoundNonFiscal(const SalesScope& scope, const QString& tableId,
                                                const std::vector<TicketLine>& currentLines, int currentRound) const;
    // Queues "fiscalizeTableInvoice" with dedupe.
    async::Future<void> createInvoice(const SalesScope& scope, const QString& tableId, const QString& shiftId,
                                      const std::optional<B2bBuyer>& buyer) const;
    // The order becomes one invoice and is deleted, in one batch (bounded); then afterNonFiscal.
    async::Future<void> createInvoiceNonFiscal(const SalesScope& scope, const QString& tableId,
                                               const QString& shiftId) const;
    // Direct "fiscalizeSplitOrder", queued when unreachable. No groups: nothing.
    async::Future<void> splitOrderIntoInvoices(const SalesScope& scope, const QString& tableId,
                                               const std::vector<SplitGroup>& groups, const QString& shiftId,
                                               const std::optional<B2bBuyer>& buyer) const;
    // One invoice per group and the order deleted, in one batch (bounded); then afterNonFiscal.
    async::Future<void> splitOrderNonFiscal(const SalesScope& scope, const QString& tableId,
                                            const std::vector<SplitGroup>& groups, const QString& shiftId) const;
    // Transaction: the source's lines appended to the target's (sent rounds shifted past
    // the target's), the source deleted. A table is never merged into itself.
    async::Future<void> mergeOrders(const SalesScope& scope, const QString& sourceTableId,
                                    const QString& targetTableId) const;
    // Transaction: the order moved to a free table.
    async::Future<void> transferOrder(const SalesScope& scope, const QString& sourceTableId,
                                      const QString& targetTableId, const std::optional<QString>& label,
                                      const std::optional<QString>& zoneId) const;
    // Archived in "cancelledOrders", deleted, and audited, in one batch. No order: nothing.
    async::Future<void> cancelOrder(const SalesScope& scope, const QString& tableId, const QString& operatorName,
                                    const QString& operatorUid) const;
    async::Stream<std::vector<Ticket>> watchOpenOrders(const SalesScope& scope) const;

    // --- returns, fiscal cancellation, opening cash, shift reads, B2B buyers
    //     (sales_repository_returns.cpp)
    // A return of a sale without a fiscal invoice; completes with the write.
    async::Future<void> recordReturn(const SalesScope& scope, const QString& sourceCollection,
                                     const QString& sourceId, const QString& shiftId,
                                     const QString& operatorUid, const QString& operatorName,
                                     const std::vector<TicketLine>& lines, double total, bool isFullReturn,
                                     const QString& reasonCode, const QString& note) const;
    // "fiscalizeCancelInvoice" with a "returnId" chosen here, so a queued retry records the
    // return under the same id. FiscalQueuedException when it was queued.
    async::Future<void> cancelFiscalInvoice(const SalesScope& scope, const QString& sourceCollection,
                                            const QString& sourceId, const QString& shiftId,
                                            const QString& reasonCode, const QString& note,
                                            const QString& operatorName) const;
    // Declares the opening cash. Completes normally on success and when the service could
    // not be reached (the declaration then waits in the queue); any other failure is
    // written to the debug log and fails the result, so the caller can tell the operator.
    async::Future<void> initiateDailyBalance(const SalesScope& scope, double amount) const;
    // The shift's invoices (collection "invoices") followed by its completed tickets ("tickets").
    async::Future<std::vector<ShiftSale>> fetchShiftSales(const SalesScope& scope, const QString& shiftId) const;
    async::Future<std::vector<TicketReturn>> fetchShiftReturns(const SalesScope& scope, const QString& shiftId) const;
    // Stores the buyer through the "upsertB2bCustomer" function; its result.
    async::Future<QJsonObject> upsertB2bCustomer(const SalesScope& scope, const B2bBuyer& buyer) const;
    // Stored buyers whose tax number starts with the text (case-sensitive), at most 10, in
    // tax-number order; an empty text reads nothing.
    async::Future<std::vector<B2bBuyer>> searchB2bCustomers(const QString& companyId, const QString& searchText) const;
    // The fiscal service's taxpayer register, through "vantriGetTaxpayers".
    async::Future<std::vector<B2bBuyer>> fetchTaxpayers(const SalesScope& scope, const QString& searchTerm) const;

protected:
    // --- dependencies
    const store::Database& _db() const { return db_; }
    const std::shared_ptr<Callables>& _callables() const { return callables_; }
    const std::shared_ptr<FiscalQueueRepository>& _fiscalQueue() const { return fiscalQueue_; }
    async::Scheduler& _scheduler() const { return scheduler_ ? *scheduler_ : async::Scheduler::instance(); }

    // --- document layout (see sales_document_layout.h)
    store::CollectionReference _collection(const SalesScope& scope, SalesCollection c) const;
    store::CollectionReference _companyCollection(const QString& companyId, const QString& name) const;
    store::DocumentReference _businessUnitRef(const SalesScope& scope) const;

    // --- fiscal calls
    // A fresh automatic id, taken from a reference in the root collection "_" (nothing is
    // written there).
    QString _freshOpId() const;
    // A new queue operation: fresh id, the arguments with "opId" = that id appended,
    // created now, attempt count 0.
    PendingFiscalOp _newPendingOp(const QString& functionName, const store::Map& arguments,
                                  const QString& label) const;
    // Queues one fiscal call; completes when the queue is stored. With dedupe nothing is
    // queued while an operation of the same function for the same table, ticket or sale
    // waits (the caller still sees success); the test and the append are one change.
    async::Future<void> _enqueueFiscal(const QString& functionName, const store::Map& arguments,
                                       const QString& businessUnitId, const QString& label,
                                       bool dedupe = false) const;
    // Calls directly with a 9 s limit. Success: afterFiscal, then completes. A connectivity
    // failure: queued (no dedupe) and FiscalQueuedException(label) raised. Any other
    // failure is raised unchanged and nothing is queued.
    async::Future<void> _callFiscalOrQueue(const QString& functionName, const store::Map& arguments,
                                           const QString& businessUnitId, const QString& label) const;
    // True for anything but a CallableException, and for one with code "unavailable" or
    // "deadline-exceeded".
    static bool _isConnectivityFailure(const std::exception_ptr& failure);

    // --- writes and reads
    // Waits for a write at most 3 s: its failure within that time is raised; after it the
    // result completes normally and a later failure is only written to the debug log.
    async::Future<void> _settle(async::Future<void> write) const;
    // The document's data from the local cache, else from the default source; none when
    // it exists nowhere.
    async::Future<std::optional<store::Map>> _readLocalFirst(const store::DocumentReference& ref) const;

    // --- audit log
    // The record's keys in stored order, "createdAt" a server timestamp.
    static store::Map _auditRecord(AuditKind kind, const AuditEntry& entry);
    // The actor's name, " cancelled ticket " or " cancelled order ", the label in quotes.
    static QString _cancellationSummary(AuditKind kind, const QString& actorName, const QString& label);
    // Adds the ticket cancellation's record to the company's audit log; completes when the
    // database confirms it. (The order cancellation puts _auditRecord into its own batch.)
    async::Future<void> _writeAuditLog(const QString& companyId, const AuditEntry& entry) const;

    // Fails with SaleStateError when the ticket is completed or cancelled, or when its
    // fiscal completion or split is queued; a ticket that does not exist passes (the write
    // then fails with the database's error).
    async::Future<void> _requireEditableTicket(const SalesScope& scope, const QString& ticketId) const;
    // One update of a ticket (c tickets, after the guard above) or of an order (c orders,
    // by its table id), "updatedAt" added: the twin operations of the two differ only here.
    async::Future<void> _updateSale(SalesCollection c, const SalesScope& scope, const QString& id,
                                    store::Map fields) const;

    // --- hooks: started, never awaited; a throwing hook is logged and never reaches the sale
    // A copy of afterNonFiscal (logging its failures) for work that completes later.
    AfterNonFiscalHook _nonFiscalNotifier() const;
    // Waits for the write at most 3 s (_settle), then hands the documents it writes to
    // afterNonFiscal. written is filled before the write is committed, so a write left to
    // the cache still prints from the cached documents.
    async::Future<void> _settleThenNotify(async::Future<void> write,
                                          std::shared_ptr<const std::vector<store::DocumentReference>> written) const;
    void _afterNonFiscal(const std::vector<store::DocumentReference>& written) const;
    void _afterFiscal(const QString& functionName, const store::Map& arguments, const QJsonObject& result) const;

private:
    store::Database db_;
    std::shared_ptr<Callables> callables_;
    std::shared_ptr<FiscalQueueRepository> fiscalQueue_;
    AfterNonFiscalHook afterNonFiscal_;
    AfterFiscalHook afterFiscal_;
    async::Scheduler* scheduler_;
};

}  // namespace tolv

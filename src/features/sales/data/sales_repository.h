#pragma once
// The one gateway of the sales subsystem to the cloud database and the callable
// functions: every read and write of tickets, orders, invoices, cancelled orders,
// returns, audit records and B2B customers, and every fiscal call, goes through it.
//
// It keeps no pairing, operator or shift state: every operation takes the company id
// (and the business unit id for business-unit data), and callers pass the operator's uid
// and name where a document records them. All members are set at construction.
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

#include "core/functions/callables.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "features/fiscal_queue/domain/fiscal_queued_exception.h"
#include "features/fiscal_queue/domain/pending_fiscal_op.h"
#include "features/sales/data/fiscal_functions.h"
#include "features/sales/data/sales_document_layout.h"
#include "platform/async/future.h"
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

protected:
    // --- dependencies
    const store::Database& _db() const { return db_; }
    const std::shared_ptr<Callables>& _callables() const { return callables_; }
    const std::shared_ptr<FiscalQueueRepository>& _fiscalQueue() const { return fiscalQueue_; }
    async::Scheduler& _scheduler() const { return scheduler_ ? *scheduler_ : async::Scheduler::instance(); }

    // --- document layout (see sales_document_layout.h)
    store::CollectionReference _ticketsRef(const QString& companyId, const QString& businessUnitId) const;
    store::CollectionReference _ordersRef(const QString& companyId, const QString& businessUnitId) const;
    store::CollectionReference _invoicesRef(const QString& companyId, const QString& businessUnitId) const;
    store::CollectionReference _cancelledOrdersRef(const QString& companyId, const QString& businessUnitId) const;
    store::CollectionReference _returnsRef(const QString& companyId, const QString& businessUnitId) const;
    store::CollectionReference _companyCollection(const QString& companyId, const QString& name) const;
    store::DocumentReference _businessUnitRef(const QString& companyId, const QString& businessUnitId) const;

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

    // --- hooks: started, never awaited; a throwing hook is logged and never reaches the sale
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

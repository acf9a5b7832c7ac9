/*
 * Builds the shared frame under the sale operations: document references, fiscal calls,
 * time-limited writes, cache-first reads, audit records and hook calls. A fiscal call becomes a
 * pending operation with its own id, then goes either straight into the queue or to the service
 * first and into the queue only on a connectivity failure. Work that outlives the calling function
 * runs on copied handles instead of the repository object, so those copies have to stay complete
 * when a step is added. Hook failures end in the log, because by then the sale itself has been
 * decided.
 */
#include "features/sales/data/sales_repository.h"

#include <QDebug>
#include <stdexcept>

#include "core/errors/failure_text.h"
#include "core/json/json_text.h"
#include "platform/store/store_exception.h"

namespace tolv {

namespace {

using Written = std::vector<store::DocumentReference>;

void logHookFailure(const char* hook, const std::exception_ptr& e) {
    qWarning().noquote() << QStringLiteral("Sales repository: the %1 hook failed: %2")
                                .arg(QString::fromLatin1(hook), failureText(e));
}

// Rethrowing is the way to learn the type behind an exception_ptr. The result decides whether a
// fiscal call may be queued: code "unavailable" gives true, "invalid-argument" gives false, and a
// std::runtime_error gives true through the catch-all. A null pointer means nothing failed and
// gives false.
bool connectivityFailure(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CallableException& e) {
        return e.code() == QLatin1String("unavailable") || e.code() == QLatin1String("deadline-exceeded");
    } catch (...) {
        // Not the callable client's own failure: no answer came from the service at all
        // (an ID token that could not be had, say).
        return true;
    }
}

// The coroutines take what they need by value, so a call outlives nothing it borrows.
async::Future<void> enqueueFiscal(std::shared_ptr<FiscalQueueRepository> queue, QString businessUnitId,
                                  PendingFiscalOp op, bool dedupe) {
    if (dedupe)
        co_await queue->enqueueUnlessQueued(businessUnitId, std::move(op));
    else
        co_await queue->enqueue(businessUnitId, std::move(op));
}

async::Future<std::optional<store::Map>> readLocalFirst(store::DocumentReference ref) {
    bool cached = false;
    store::DocumentSnapshot snap;
    try {
        snap = co_await ref.get(store::Source::Cache);
        // A cached snapshot of a document that does not exist counts as a miss too, so absence is
        // reported only after the default source has been asked. A cached document is returned
        // without comparing it with the server, so it can be older.
        cached = snap.exists();
    } catch (const std::exception&) {
        // Not in the cache (or the cache refused): the default source decides below.
    }
    // This read is outside the try, so its failure reaches the caller and is not turned into "no
    // document".
    if (!cached) snap = co_await ref.get(store::Source::Default);
    if (!snap.exists()) co_return std::nullopt;
    co_return snap.data();
}

}  // namespace

SalesRepository::SalesRepository(Dependencies deps)
    : db_(std::move(deps.database)),
      callables_(std::move(deps.callables)),
      fiscalQueue_(std::move(deps.fiscalQueue)),
      afterNonFiscal_(std::move(deps.afterNonFiscal)),
      afterFiscal_(std::move(deps.afterFiscal)),
      scheduler_(deps.scheduler) {
    // The checks read the members because deps has already been moved from.
    if (!callables_) throw std::invalid_argument("SalesRepository needs a Callables client");
    if (!fiscalQueue_) throw std::invalid_argument("SalesRepository needs the fiscal queue");
    if (!afterNonFiscal_ || !afterFiscal_) throw std::invalid_argument("SalesRepository needs both hooks");
}

// --- layout

store::CollectionReference SalesRepository::_collection(const SalesScope& scope, SalesCollection c) const {
    return sales_layout::businessUnitCollection(db_, scope.companyId, scope.businessUnitId, c);
}

store::CollectionReference SalesRepository::_companyCollection(const QString& companyId, const QString& name) const {
    return sales_layout::companyCollection(db_, companyId, name);
}

store::DocumentReference SalesRepository::_businessUnitRef(const SalesScope& scope) const {
    return sales_layout::businessUnit(db_, scope.companyId, scope.businessUnitId);
}

// --- fiscal calls

QString SalesRepository::_freshOpId() const { return sales_layout::freshIds(db_).doc().id(); }

// The id is stored twice, as op.id and inside the arguments, and the two must stay equal: a direct
// call and its queued retry are then recognisable as one operation.
PendingFiscalOp SalesRepository::_newPendingOp(const QString& functionName, const store::Map& arguments,
                                               const QString& label) const {
    PendingFiscalOp op;
    op.id = _freshOpId();
    op.functionName = functionName;
    op.data = arguments;
    op.data.insert(kFiscalOpIdArgument, op.id);
    op.label = label;
    op.createdAt = _scheduler().nowDateTime();
    return op;
}

async::Future<void> SalesRepository::_enqueueFiscal(const QString& functionName, const store::Map& arguments,
                                                    const QString& businessUnitId, const QString& label,
                                                    bool dedupe) const {
    PendingFiscalOp op;
    // This function is not a coroutine, so an exception would leave it directly; turning it into a
    // failed future gives callers one place to handle errors.
    try {
        op = _newPendingOp(functionName, arguments, label);
        toQJsonObject(op.data);  // arguments without a JSON form fail here, not in the queue
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }
    return enqueueFiscal(fiscalQueue_, businessUnitId, std::move(op), dedupe);
}

namespace {

// What a direct call needs from the repository, copied so that the coroutine never touches the
// repository after it has started. The scheduler is only borrowed, and null selects the shared
// instance.
struct DirectCall {
    std::shared_ptr<Callables> callables;
    std::shared_ptr<FiscalQueueRepository> queue;
    AfterFiscalHook afterFiscal;
    async::Scheduler* scheduler;
};

async::Future<void> callFiscalOrQueue(DirectCall ctx, QString businessUnitId, PendingFiscalOp op) {
    // Arguments without a JSON form fail here, before the call and never into the queue.
    const QJsonObject json = toQJsonObject(op.data);
    // The failure is carried out of the handler because C++ forbids co_await inside a catch block,
    // and queuing has to await.
    std::exception_ptr failure;
    QJsonObject result;
    try {
        // The functions client is not held across the call: its HTTP client holds what this
        // frame waits for, and would keep both alive when the till closes during a call.
        auto calling = ctx.callables->httpsCallable(op.functionName, kDirectFiscalTimeout).call(json);
        ctx.callables.reset();
        result = (co_await calling).data;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The hook has a try of its own: inside the one above, its exception would pass for a
        // connectivity failure and queue an operation the service has already carried out.
        try {
            ctx.afterFiscal(op.functionName, op.data, result);
        } catch (...) {
            logHookFailure("afterFiscal", std::current_exception());
        }
        co_return;
    }
    // A refusal by the service, such as code "invalid-argument", ends here with its original
    // exception and leaves the queue untouched.
    if (!connectivityFailure(failure)) std::rethrow_exception(failure);
    // The same id goes into the queue, so the retry carries the "opId" the server saw.
    op.createdAt = (ctx.scheduler ? *ctx.scheduler : async::Scheduler::instance()).nowDateTime();
    // Copied before op is moved into the queue, since the exception below still needs it.
    const QString label = op.label;
    // If storing fails, that error is raised instead, so FiscalQueuedException is thrown only
    // after the queue has taken the operation.
    co_await ctx.queue->enqueue(businessUnitId, std::move(op));
    throw FiscalQueuedException(label);
}

}  // namespace

async::Future<void> SalesRepository::_callFiscalOrQueue(const QString& functionName, const store::Map& arguments,
                                                        const QString& businessUnitId, const QString& label) const {
    PendingFiscalOp op;
    try {
        op = _newPendingOp(functionName, arguments, label);
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }
    return callFiscalOrQueue(DirectCall{callables_, fiscalQueue_, afterFiscal_, scheduler_}, businessUnitId,
                             std::move(op));
}

bool SalesRepository::_isConnectivityFailure(const std::exception_ptr& failure) {
    return connectivityFailure(failure);
}

// --- writes and reads

async::Future<void> SalesRepository::_settle(async::Future<void> write) const {
    // The timer and the write race, and whichever comes first sets the shared flag and completes
    // the result. A write that fails after 1 s fails the result; one that fails after 5 s finds it
    // completed at 3 s and is only logged. The flag has no lock, so the two callbacks must not run
    // at the same time.
    async::Promise<void> result;
    auto decided = std::make_shared<bool>(false);
    async::Scheduler* scheduler = &_scheduler();
    const async::TimerId timer = scheduler->start(kSettleTimeout, [result, write, decided]() mutable {
        if (*decided) return;
        *decided = true;
        // The offline cache keeps the write and delivers it when the connection returns.
        write.onComplete([](const async::Future<void>& late) {
            if (late.isFailed()) qWarning().noquote() << kLateWriteFailurePrefix + failureText(late.error());
        });
        result.setValue();
    });
    // Attached after the timer is started, because the handler needs the timer's id to cancel it.
    write.onComplete([result, decided, scheduler, timer](const async::Future<void>& done) mutable {
        if (*decided) return;  // the late handler reports it
        *decided = true;
        scheduler->cancel(timer);
        if (done.isFailed())
            result.setError(done.error());
        else
            result.setValue();
    });
    return result.future();
}

async::Future<std::optional<store::Map>> SalesRepository::_readLocalFirst(const store::DocumentReference& ref) const {
    return readLocalFirst(ref);
}

// --- audit log

store::Map SalesRepository::_auditRecord(AuditKind kind, const AuditEntry& e) {
    // One flag picks both "action" and "targetType", so the two cannot disagree: a ticket gives
    // "ticket.cancelled" with "ticket", and otherwise "order.cancelled" with "order".
    const bool ticket = kind == AuditKind::ticketCancelled;
    return {
        {QStringLiteral("action"), ticket ? QStringLiteral("ticket.cancelled") : QStringLiteral("order.cancelled")},
        {QStringLiteral("actorUid"), e.actorUid},
        {QStringLiteral("actorName"), e.actorName},
        {QStringLiteral("actorRole"), QStringLiteral("operator")},
        {QStringLiteral("businessUnitId"), e.businessUnitId},
        {QStringLiteral("targetType"), ticket ? QStringLiteral("ticket") : QStringLiteral("order")},
        {QStringLiteral("targetId"), e.targetId},
        {QStringLiteral("targetLabel"), e.targetLabel},
        {QStringLiteral("summary"), e.summary},
        {QStringLiteral("createdAt"), store::Value::serverTimestamp()},
    };
}

// For actor "Till 2" and label "Table 4", an order gives: Till 2 cancelled order "Table 4". Quotes
// within the label are not escaped.
QString SalesRepository::_cancellationSummary(AuditKind kind, const QString& actorName, const QString& label) {
    const QString verb =
        kind == AuditKind::ticketCancelled ? QStringLiteral(" cancelled ticket ") : QStringLiteral(" cancelled order ");
    return actorName + verb + QLatin1Char('"') + label + QLatin1Char('"');
}

// The write does not go through _settle, so it has no 3 s limit. The action is fixed to the ticket
// kind, and an exception while building the reference or record becomes a failed future.
async::Future<void> SalesRepository::_writeAuditLog(const QString& companyId, const AuditEntry& entry) const {
    try {
        return _companyCollection(companyId, sales_layout::kAuditLog).doc().set(_auditRecord(AuditKind::ticketCancelled, entry));
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }
}

// --- hooks

AfterNonFiscalHook SalesRepository::_nonFiscalNotifier() const {
    // Captures the hook and not the repository, so the returned function stays usable after the
    // repository is gone.
    return [hook = afterNonFiscal_](const Written& written) {
        try {
            hook(written);
        } catch (...) {
            logHookFailure("afterNonFiscal", std::current_exception());
        }
    };
}

async::Future<void> SalesRepository::_settleThenNotify(async::Future<void> write,
                                                    std::shared_ptr<const Written> written) const {
    // A write still pending after 3 s is also announced, since _settle then completes normally.
    // The shared pointer keeps the list alive until the hook has run.
    return _settle(std::move(write)).then([notify = _nonFiscalNotifier(), written] { notify(*written); });
}

// Runs the hook immediately on the caller's stack, for callers that have nothing left to wait for.
void SalesRepository::_afterNonFiscal(const std::vector<store::DocumentReference>& written) const {
    try {
        afterNonFiscal_(written);
    } catch (...) {
        logHookFailure("afterNonFiscal", std::current_exception());
    }
}

// The direct call path runs its own copy of this hook with the same logging, so a change in
// failure handling belongs in both places.
void SalesRepository::_afterFiscal(const QString& functionName, const store::Map& arguments,
                                   const QJsonObject& result) const {
    try {
        afterFiscal_(functionName, arguments, result);
    } catch (...) {
        logHookFailure("afterFiscal", std::current_exception());
    }
}

}  // namespace tolv

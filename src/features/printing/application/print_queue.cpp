/*
 * Prints documents and keeps the database record of each one, which the tills share. submit sends
 * first and then writes a job that is either done or pending with its bytes; discard and retryNow
 * change an existing job on an operator's decision, and retryNow also wakes this till's worker.
 * The two stream providers at the end read the same collection back, one for the open jobs and one
 * for the latest. All of it depends on a print scope: without one nothing is recorded or changed,
 * and the streams give an empty list.
 */
#include "features/printing/application/print_queue.h"

#include <QRandomGenerator>
#include <algorithm>

#include "core/services/core_providers.h"
#include "core/services/database_provider.h"
#include "features/printing/application/print_queue_worker.h"
#include "features/printing/application/print_scope.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/data/print_failure.h"
#include "platform/prefs/preferences.h"

namespace tolv {

namespace {

// Only finished jobs get this time, on printing or on discard; a pending job is written without an
// expiry. The constant is in seconds, the clock in milliseconds.
store::Timestamp keepUntil(const async::Scheduler& clock) {
    return store::Timestamp::fromMillis(clock.nowMs() + kPrintJobKeepSeconds * 1000);
}

store::Value userOrNull(const QString& uid) { return uid.isEmpty() ? store::Value() : store::Value(uid); }

// One reading of the clock serves the whole snapshot, so its jobs are all parsed against the same
// moment.
std::vector<PrintJob> jobsOf(const store::QuerySnapshot& snap) {
    const QDateTime now = async::Scheduler::instance().nowDateTime();
    std::vector<PrintJob> jobs;
    jobs.reserve(snap.docs.size());
    for (const store::DocumentSnapshot& d : snap.docs) jobs.push_back(PrintJob::fromDoc(d.id(), d.data(), now));
    return jobs;
}

// Delivers one empty list, so that a listener gets a value even when there is no queue to read.
// The list is posted rather than sent during the subscribe call, and the shared flag stops it when
// the subscription is cancelled before the posted task runs.
async::Stream<std::vector<PrintJob>> noJobs() {
    return async::Stream<std::vector<PrintJob>>([](async::Handlers<std::vector<PrintJob>> h) {
        auto live = std::make_shared<bool>(true);
        async::post([live, h] {
            if (*live && h.onData) h.onData({});
        });
        return async::Subscription([live] { *live = false; });
    });
}

store::DocumentReference jobRef(state::ProviderContainer& c, const PrintScope& scope, const QString& id) {
    return printCollection(c.read(databaseProvider), scope, QStringLiteral("printJobs")).doc(id);
}

}  // namespace

// Turns an exception into a value, because C++ allows no co_await inside a catch handler and the
// callers have more to wait for after a failed send.
async::Future<std::exception_ptr> failureOf(async::Future<void> f) {
    try {
        co_await f;
    } catch (...) {
        co_return std::current_exception();
    }
    co_return std::exception_ptr();
}

const state::FutureProvider<QString> printDeviceIdProvider("printDeviceId", [](state::Ref& ref) -> async::Future<QString> {
    std::shared_ptr<prefs::Preferences> prefs = ref.read(preferencesProvider);
    const QString label = thisDeviceLabel();
    try {
        const std::optional<QString> stored = co_await prefs->get(kPrintDeviceIdKey);
        // An empty stored value counts as none, and a new name is made and stored.
        if (stored && !stored->isEmpty()) co_return *stored;
        const quint32 n = QRandomGenerator::system()->bounded(65535u);
        // The number is padded to four hex digits: 255 becomes 00ff. If storing the name fails,
        // the handler below gives the bare label instead of this id, so no name is used that the
        // next start would not find.
        const QString id = label + QChar(0x00B7) + QStringLiteral("%1").arg(n, 4, 16, QLatin1Char('0'));
        co_await prefs->set(kPrintDeviceIdKey, id);
        co_return id;
    } catch (...) {
        co_return label;
    }
});

// The parameters are taken by value because the coroutine is suspended several times and may
// outlive the caller's arguments. The send comes before any record and takes place without a scope
// too; scope and device are fetched first, so no wait for them lies between the print and its
// record.
async::Future<PrintOutcome> PrintQueue::submit(QByteArray bytes, QString kind, PrinterConfig printer, QString title) {
    const std::optional<PrintScope> scope = co_await resolvePrintScope(container_);
    const QString device = co_await container_.future(printDeviceIdProvider);
    std::shared_ptr<PrinterTransport> transport = container_.read(printerTransportProvider);

    const std::exception_ptr failed = co_await failureOf(transport->sendToPrinter(printer, bytes));
    const PrintOutcome outcome{!failed, failed ? printFailureText(failed) : QString()};
    // The failure itself, not one wrapped in another prefix.
    if (!scope) {
        if (failed) std::rethrow_exception(failed);
        co_return outcome;
    }
    // The limit concerns failed sends, as a printed job is recorded without its bytes. It is
    // inclusive: 524288 bytes may still wait, 524289 may not.
    if (failed && bytes.size() > kMaxQueuedPayloadBytes)
        throw PrinterStateError(
            QStringLiteral("Not printed (%1), and at %2 bytes too large to wait in the print queue (at most %3).")
                .arg(outcome.failure, QString::number(bytes.size()), QString::number(kMaxQueuedPayloadBytes)));
    const async::Scheduler& clock = async::Scheduler::instance();
    store::Map job{
        {QStringLiteral("printerId"), printer.id},
        {QStringLiteral("printerName"), printer.name},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("title"), title},
        {QStringLiteral("status"), outcome.printed ? QStringLiteral("done") : QStringLiteral("pending")},
    };
    if (failed) job.insert(QStringLiteral("payload"), bytes);
    job.insert(QStringLiteral("createdAt"), store::Value::serverTimestamp());
    job.insert(QStringLiteral("createdBy"), userOrNull(scope->uid));
    job.insert(QStringLiteral("createdByDevice"), device);
    job.insert(QStringLiteral("attempts"), 1);
    // The failed send counts as this till's first try. Its own worker therefore keeps the pause of
    // round 0, 20 seconds, while a till not in the list may try at once.
    job.insert(QStringLiteral("triedBy"), failed ? store::List{device} : store::List{});
    if (failed) {
        job.insert(QStringLiteral("lastError"), device + QStringLiteral(": ") + outcome.failure);
        // The database's time, like every time the tills compare with each other.
        job.insert(QStringLiteral("lastTriedAt"), store::Value::serverTimestamp());
    } else {
        job.insert(QStringLiteral("printedBy"), device);
        job.insert(QStringLiteral("printedByUser"), scope->userName);
        job.insert(QStringLiteral("printedAt"), store::Value::serverTimestamp());
        job.insert(QStringLiteral("expireAt"), keepUntil(clock));
    }
    // The database is not held across a wait: it holds this offline record, and would
    // keep this frame with it.
    async::Future<store::DocumentReference> add =
        printCollection(container_.read(databaseProvider), *scope, QStringLiteral("printJobs")).add(job);
    try {
        // The wait for the database is limited, so a slow or absent connection does not hold up
        // the caller. A refusal within that time is not caught here and reaches the caller; after
        // a time-out the outcome of the print is returned as usual.
        co_await async::withTimeout(add, kPrintJobRecordWait);
    } catch (const async::TimeoutError&) {
        add.ignore();  // left to the offline cache
    }
    co_return outcome;
}

// Ends the job whatever its state. A till that is just failing to print it finds the status
// changed in its give-back transaction and leaves the job discarded.
async::Future<void> PrintQueue::discard(PrintJob job) {
    const std::optional<PrintScope> scope = co_await resolvePrintScope(container_);
    if (!scope) co_return;
    const QString device = co_await container_.future(printDeviceIdProvider);
    const store::Map changes{{QStringLiteral("status"), QStringLiteral("discarded")},
                             {QStringLiteral("discarded"), true},
                             {QStringLiteral("payload"), store::Value::deleteField()},
                             {QStringLiteral("printedBy"), device},
                             {QStringLiteral("printedByUser"), scope->userName},
                             {QStringLiteral("printedAt"), store::Value::serverTimestamp()},
                             {QStringLiteral("expireAt"), keepUntil(async::Scheduler::instance())}};
    const store::DocumentReference ref = jobRef(container_, *scope, job.id);
    co_await ref.update(changes);
}

async::Future<void> PrintQueue::retryNow(PrintJob job) {
    const std::optional<PrintScope> scope = co_await resolvePrintScope(container_);
    if (!scope) co_return;
    // An empty triedBy makes every till eligible at once, and rounds back at 0 makes the pauses
    // start again at their shortest.
    store::Map changes{{QStringLiteral("triedBy"), store::List{}},
                       {QStringLiteral("rounds"), 0},
                       {QStringLiteral("lastTriedAt"), store::Value::deleteField()}};
    // The worker refuses a job with this flag, so the flag has to go, and with it what is left of
    // the old claim.
    if (job.outcomeUnknown) {
        changes.insert(QStringLiteral("outcomeUnknown"), store::Value::deleteField());
        changes.insert(QStringLiteral("status"), QStringLiteral("pending"));
        changes.insert(QStringLiteral("claimedBy"), store::Value::deleteField());
        changes.insert(QStringLiteral("claimedAt"), store::Value::deleteField());
        changes.insert(QStringLiteral("leaseUntil"), store::Value::deleteField());
    }
    const store::DocumentReference ref = jobRef(container_, *scope, job.id);
    co_await ref.update(changes);
    // Starts on this till without waiting for its timer. The update is awaited first, so that the
    // scan does not run ahead of the change.
    container_.read(printQueueWorkerProvider)->scan();
}

const state::Provider<std::shared_ptr<PrintQueue>> printQueueProvider(
    "printQueue", [](state::Ref& ref) { return std::make_shared<PrintQueue>(ref.container()); });

const state::StreamProvider<std::vector<PrintJob>> printJobsProvider("printJobs", [](state::Ref& ref) {
    const std::optional<PrintScope>& scope = ref.watch(printScopeProvider);
    if (!scope) return noJobs();
    return printCollection(ref.read(databaseProvider), *scope, QStringLiteral("printJobs"))
        .where(QStringLiteral("status"), store::Op::In, store::List{"pending", "printing"})
        .snapshots()
        .map([](const store::QuerySnapshot& snap) {
            std::vector<PrintJob> jobs = jobsOf(snap);
            // The query has no order of its own, so the sorting is done here; jobs with equal
            // times keep the order of the snapshot.
            std::stable_sort(jobs.begin(), jobs.end(),
                             [](const PrintJob& a, const PrintJob& b) { return a.createdAt < b.createdAt; });
            return jobs;
        });
});

const state::StreamProvider<std::vector<PrintJob>> recentPrintJobsProvider("recentPrintJobs", [](state::Ref& ref) {
    const std::optional<PrintScope>& scope = ref.watch(printScopeProvider);
    if (!scope) return noJobs();
    return printCollection(ref.read(databaseProvider), *scope, QStringLiteral("printJobs"))
        .orderBy(QStringLiteral("createdAt"), true)
        .limit(40)
        .snapshots()
        .map(jobsOf);
});

}  // namespace tolv

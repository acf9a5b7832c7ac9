/*
 * Prints the shared queue's waiting jobs from this till. Job updates, a timer and answering
 * printers all call scan, which runs one pass at a time; a pass measures the server's clock, then
 * goes through the open jobs, and run claims a job in a transaction, sends it and reports the
 * result. A claim whose lease ran out becomes an unknown outcome for an operator to settle, not a
 * second print. A second timer probes network printers whose jobs are in a pause, so that these
 * can go earlier. Coroutines may outlast the worker, so they hold a weak pointer to alive_ and
 * test it after waits before they go on with members.
 */
#include "features/printing/application/print_queue_worker.h"

#include <QDebug>
#include <algorithm>
#include <utility>

#include "core/services/database_provider.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/application/print_scope.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/data/print_failure.h"
#include "features/sales/data/sales_repository.h"

namespace tolv {

namespace {

store::Timestamp timestampOf(const QDateTime& t) { return store::Timestamp::fromDateTime(t); }

void logFailure(const QString& prefix, const std::exception_ptr& e) {
    qWarning().noquote() << prefix + printFailureText(e);
}

// Waits for a job update at most the report limit; a late one stays in the offline cache.
async::Future<void> bounded(async::Future<void> update, async::Scheduler& clock) {
    co_await async::withTimeout(update, kPrintReportTimeout, clock, "the job update timed out");
}

}  // namespace

// The timers are built with clock(), which reads clock_, so clock_ has to be declared before them
// in the class: members are initialised in order of declaration.
PrintQueueWorker::PrintQueueWorker(state::ProviderContainer& container, async::Scheduler* clock)
    : container_(container),
      clock_(clock),
      timer_(std::make_unique<async::Timer>(this->clock())),
      probeTimer_(std::make_unique<async::Timer>(this->clock())) {
    printers_ = container_.listen(printersProvider, [](const auto&) {});
    jobs_ = container_.listen(
        printJobsProvider,
        [this](const state::AsyncValue<std::vector<PrintJob>>& jobs) {
            // A loading or failed state without a value starts no pass.
            if (jobs.hasValue()) scan();
        },
        true);
    timer_->startPeriodic(kPrintScanInterval, [this] { scan(); });
    probeTimer_->startPeriodic(kPrinterBackProbeInterval, [this] { probePausedPrinters(); });
}

PrintQueueWorker::~PrintQueueWorker() { dispose(); }

// Runs on the provider's disposal and again from the destructor. Clearing the flag stops
// coroutines that are still suspended when the worker object itself lives on through another
// shared pointer; when the object is gone, their weak pointer has expired.
void PrintQueueWorker::dispose() {
    *alive_ = false;
    jobs_.cancel();
    printers_.cancel();
    timer_->cancel();
    probeTimer_->cancel();
}

async::Scheduler& PrintQueueWorker::clock() const { return clock_ ? *clock_ : async::Scheduler::instance(); }

// This till's clock corrected by the offset from probeServerClock. Leases and last tries are
// compared with this time, since other tills with other clocks take part in them.
QDateTime PrintQueueWorker::serverNow() const {
    return QDateTime::fromMSecsSinceEpoch(clock().nowMs() + serverOffsetMs_);
}

void PrintQueueWorker::scan() {
    if (!*alive_) return;
    // Requests during a pass are merged: however many arrive, the running pass sees again_ and
    // goes through the jobs once more.
    if (busy_) {
        again_ = true;
        return;
    }
    // While passes fail (the database down), they are spaced out instead of logged each time.
    if (failedPasses_ > 0 && clock().now() < retryAt_) return;
    busy_ = true;
    running_ = pass();
}

// Completes with the latest pass started, or at once when there was none.
async::Future<void> PrintQueueWorker::idle() const {
    if (!running_) return async::makeReady();
    return running_->then([] {});
}

// Says whether this till may try the job now. Done and discarded are not tested here, so a caller
// that may meet them has to check for them itself, as the claim in run does.
bool PrintQueueWorker::eligible(const PrintJob& job, const QString& deviceId, const QDateTime& now) {
    if (job.outcomeUnknown) return false;
    // A claimed job belongs to its till: while the lease runs, and after it, when its
    // outcome is unknown.
    if (job.status == PrintJobStatus::printing) return false;
    // The pause binds only tills that have already tried in this round; another till may reach the
    // printer where this one could not.
    if (!job.triedBy.contains(deviceId)) return true;
    if (!job.lastTriedAt) return true;
    return job.lastTriedAt->msecsTo(now) >= pauseAfter(job).count();
}

async::Duration PrintQueueWorker::pauseAfter(const PrintJob& job) {
    // Rounds 0 to 3 give 20, 40, 80 and 160 seconds; round 4 would give 320 and is cut to 300. The
    // clamp keeps the shift within range for any stored number, a negative one included.
    const int r = std::clamp(job.rounds, 0, 8);
    return std::min<async::Duration>(std::chrono::seconds(20) * (1 << r), std::chrono::seconds(300));
}

// Writes a server time to this till's own document and reads it back. A failure or time-out is
// thrown on and ends the pass as failed, so no job is judged with an offset that could not be
// measured.
async::Future<void> PrintQueueWorker::probeServerClock(QString device) {
    const std::optional<PrintScope> scope = co_await resolvePrintScope(container_);
    if (!scope) co_return;
    const store::DocumentReference probe =
        printCollection(container_.read(databaseProvider), *scope, QStringLiteral("printDevices")).doc(device);
    const QString field = QStringLiteral("seenAt");
    const store::Map stamp{{field, store::Value::serverTimestamp()}};
    const qint64 before = clock().nowMs();
    co_await async::withTimeout(probe.set(stamp), kPrintClaimTimeout, clock());
    const store::DocumentSnapshot snap = co_await probe.get();
    const qint64 after = clock().nowMs();
    const store::Value* seen = snap.get(field);
    // The stamp is taken to lie midway between the two local readings. With before 1000, after
    // 1200 and a stamp of 5100 the offset is 5100 - 1100 = 4000 ms.
    if (seen && seen->isTimestamp()) serverOffsetMs_ = seen->toTimestamp().toMillis() - (before + after) / 2;
}

// Goes through the jobs one after the other, and again while scans were requested meanwhile. An
// exception from any step ends the whole pass and goes to passFailed, which sets the time before
// which scan starts no new one.
async::Future<void> PrintQueueWorker::pass() {
    std::weak_ptr<bool> alive = alive_;
    try {
        do {
            // Cleared before the jobs are read, so a request that comes in later leads to another
            // round with a newer list.
            again_ = false;
            const auto& value = container_.read(printJobsProvider);
            const std::vector<PrintJob> jobs = value.value() ? *value.value() : std::vector<PrintJob>{};
            // Without jobs the clock is not probed, so an idle queue costs no database writes. It
            // counts as a successful pass.
            if (jobs.empty()) break;
            const QString device = co_await container_.future(printDeviceIdProvider);
            if (alive.expired() || !*alive.lock()) co_return;
            device_ = device;
            const std::vector<PrinterConfig> printers = co_await container_.future(printersProvider);
            if (alive.expired() || !*alive.lock()) co_return;
            co_await probeServerClock(device);
            if (alive.expired() || !*alive.lock()) co_return;
            // Takes the set and leaves an empty one, so a printer that answers during this round
            // is kept for the next. This comes after the clock probe: if that throws, the answers
            // collected so far are not lost.
            const QSet<QString> back = std::exchange(back_, {});
            for (const PrintJob& job : jobs) {
                const QDateTime now = serverNow();
                // A printer that answered again takes its waiting jobs now, each at most
                // once per pause: one that answers but drops documents keeps its pauses.
                const auto lastPast = pastPauseAt_.constFind(job.id);
                const bool pastPause = back.contains(job.printerId) && job.status == PrintJobStatus::pending &&
                                       !job.outcomeUnknown &&
                                       (lastPast == pastPauseAt_.cend() || clock().now() - *lastPast >= pauseAfter(job));
                // The till that held the lease may have printed before it went silent, so the job
                // is not simply tried again.
                if (job.status == PrintJobStatus::printing && !job.outcomeUnknown && job.leaseEnd() &&
                    *job.leaseEnd() <= now) {
                    co_await markOutcomeUnknown(job);
                } else if (eligible(job, device, now) || pastPause) {
                    const auto printer = std::find_if(printers.begin(), printers.end(),
                                                      [&](const PrinterConfig& p) { return p.id == job.printerId; });
                    // A job for a printer missing from this till's list, or without bytes, stays
                    // as it is and the others go on.
                    if (printer == printers.end() || job.payload.isEmpty()) continue;
                    const bool reachable = co_await canReach(*printer);
                    if (alive.expired() || !*alive.lock()) co_return;
                    if (reachable) {
                        // True when only the printer's answer let the job through. The time noted
                        // then bars another such skip for the job's own pause: at rounds 2 the
                        // next is possible after 80 seconds.
                        const bool skipsPause = !eligible(job, device, now);
                        if (skipsPause) pastPauseAt_.insert(job.id, clock().now());
                        co_await run(job, *printer, device, skipsPause);
                    }
                }
                if (alive.expired() || !*alive.lock()) co_return;
            }
        } while (again_);
        passSucceeded();
    } catch (...) {
        passFailed(std::current_exception());
    }
    // Past the last wait the worker may be gone, and then even busy_ must not be written.
    if (alive.expired() || !*alive.lock()) co_return;
    busy_ = false;
}

void PrintQueueWorker::passFailed(const std::exception_ptr& e) {
    // One line when passes start failing; the next passes wait a growing pause.
    if (failedPasses_ == 0) logFailure(kPrintScanFailurePrefix, e);
    // Counted before the pause is worked out: the first failure waits one scan interval, the
    // second two, the third four, up to the maximum. The bound of 8 keeps the shift small however
    // long the failures last.
    ++failedPasses_;
    const int doublings = std::min(failedPasses_ - 1, 8);
    const async::Duration pause = std::min<async::Duration>(kPrintScanInterval * (1 << doublings), kPrintScanMaxBackoff);
    retryAt_ = clock().now() + pause;
}

void PrintQueueWorker::passSucceeded() {
    if (failedPasses_ > 0)
        qInfo().noquote() << kPrintScanRecoveredText + QStringLiteral(" after %1 failed passes").arg(failedPasses_);
    failedPasses_ = 0;
}

// Looks for printers that are back before their jobs' pauses are over. It needs device_, which a
// pass sets once it has found jobs; until then there is no try of this till to judge.
void PrintQueueWorker::probePausedPrinters() {
    if (!*alive_ || !device_) return;
    const auto& jobsValue = container_.read(printJobsProvider);
    const auto& printersValue = container_.read(printersProvider);
    if (!jobsValue.value() || !printersValue.value()) return;
    const QDateTime now = serverNow();
    QSet<QString> waiting;
    // Collects printers with a job that could be printed but for its pause. A job that is eligible
    // anyway needs no probe, the next pass takes it.
    for (const PrintJob& job : *jobsValue.value())
        if (job.status == PrintJobStatus::pending && !job.outcomeUnknown && !job.payload.isEmpty() &&
            !eligible(job, *device_, now))
            waiting.insert(job.printerId);
    for (const PrinterConfig& printer : *printersValue.value()) {
        // One probe at a time per printer: the id stays in probing_ until the answer is in, even
        // if the timer fires again. Windows printers are left to canReach.
        if (!waiting.contains(printer.id) || printer.connection != PrinterConnection::network ||
            probing_.contains(printer.id))
            continue;
        probing_.insert(printer.id);
        probe(printer).ignore();
    }
}

// The printer is a copy, as the coroutine can outlast the provider's list it was taken from.
async::Future<void> PrintQueueWorker::probe(PrinterConfig printer) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<PrinterTransport> transport = container_.read(printerTransportProvider);
    const bool answers = co_await transport->takesDocuments(printer);
    if (alive.expired() || !*alive.lock()) co_return;
    probing_.remove(printer.id);
    if (!answers) co_return;
    // Noted before the scan, as the pass takes its printers from back_. If scan holds back after
    // failed passes, the entry stays for the next pass that gets that far.
    back_.insert(printer.id);
    scan();
}

// A network printer counts as reachable without a test; the send itself shows whether it is. A
// Windows printer has to be in this till's list of installed printers, compared without regard to
// case or outer blanks.
async::Future<bool> PrintQueueWorker::canReach(PrinterConfig printer) {
    if (printer.connection == PrinterConnection::network) co_return true;
    const async::TimePoint now = clock().now();
    if (!windowsNames_ || now - windowsReadAt_ > kWindowsPrintersCacheAge) {
        windowsReadAt_ = now;
        try {
            windowsNames_ = co_await container_.read(printerTransportProvider)->listWindowsPrinters();
        } catch (...) {
            // A failed listing is cached like an empty one, so Windows printers count as out of
            // reach until the cache is too old.
            windowsNames_ = QStringList{};
        }
    }
    const QString wanted = printer.windowsName.trimmed().toLower();
    for (const QString& name : *windowsNames_)
        if (name.trimmed().toLower() == wanted) co_return true;
    co_return false;
}

async::Future<void> PrintQueueWorker::run(PrintJob job, PrinterConfig printer, QString device, bool pastPause) {
    // The worker may go while this waits (sign-out, shut-down): past the first wait only
    // what is held here is used, so a job that reached the printer is still reported.
    const std::weak_ptr<bool> alive = alive_;
    async::Scheduler& clock = this->clock();
    const std::optional<PrintScope> scope = co_await resolvePrintScope(container_);
    if (!scope || alive.expired() || !*alive.lock()) co_return;
    const store::Database db = container_.read(databaseProvider);
    const std::shared_ptr<PrinterTransport> transport = container_.read(printerTransportProvider);
    const QString jobs = QStringLiteral("printJobs");
    const store::DocumentReference ref = printCollection(db, *scope, jobs).doc(job.id);
    const QDateTime now = serverNow();

    // The claim: the attempt is on record before the printer gets a byte.
    std::optional<PrintJob> claimed;
    try {
        // Reads the job afresh, since the list of the pass may be behind. If two tills see the
        // same pending job, the first to commit sets it to printing, and the other then finds it
        // not eligible and gets nothing.
        auto claim = db.runTransaction([ref, device, now, pastPause](store::Transaction& tx) -> async::Future<std::optional<PrintJob>> {
            const store::DocumentSnapshot snap = co_await tx.get(ref);
            if (!snap.exists()) co_return std::nullopt;
            const PrintJob fresh = PrintJob::fromDoc(snap.id(), snap.data(), now);
            const bool mayPrint = eligible(fresh, device, now) ||
                                  (pastPause && fresh.status == PrintJobStatus::pending && !fresh.outcomeUnknown);
            // A skipped pause excuses the job from the pause alone; it still has to be pending
            // with a known outcome.
            if (fresh.status == PrintJobStatus::done || fresh.status == PrintJobStatus::discarded || !mayPrint)
                co_return std::nullopt;
            store::Map update{{QStringLiteral("status"), QStringLiteral("printing")},
                              {QStringLiteral("claimedBy"), device},
                              {QStringLiteral("claimedAt"), store::Value::serverTimestamp()},
                              {QStringLiteral("leaseUntil"), timestampOf(now.addSecs(kPrintLeaseSeconds))}};
            // A second try by the same till opens a new round. Say A and B both failed in round 0:
            // after 20 seconds A claims, the list is emptied and rounds becomes 1. If A fails
            // again the list is just A, so B may try at once while A waits 40 seconds.
            if (fresh.triedBy.contains(device)) {
                update.insert(QStringLiteral("triedBy"), store::List{});
                update.insert(QStringLiteral("rounds"), store::Value::increment(1));
            }
            tx.update(ref, update);
            co_return fresh;
        });
        claimed = co_await async::withTimeout(claim, kPrintClaimTimeout, clock);
    } catch (...) {
        // Without a confirmed claim nothing is sent, as another till might be printing the same
        // job.
        co_return;  // contention, time-out or offline: skipped for this pass
    }
    if (!claimed) co_return;

    // Sends the bytes read in the claim, not those of the older list. From here the result is
    // reported even if the worker has been disposed meanwhile.
    const std::exception_ptr failed = co_await failureOf(transport->sendToPrinter(printer, claimed->payload));
    // A printed job loses its bytes and its claim, and gets an expiry time.
    if (!failed) {
        const QString doneFailurePrefix = QStringLiteral("Print job %1 printed but not marked done: ").arg(job.id);
        const store::Map done{{QStringLiteral("status"), QStringLiteral("done")},
                              {QStringLiteral("payload"), store::Value::deleteField()},
                              {QStringLiteral("printedBy"), device},
                              {QStringLiteral("printedByUser"), scope->userName},
                              {QStringLiteral("printedAt"), store::Value::serverTimestamp()},
                              {QStringLiteral("claimedBy"), store::Value::deleteField()},
                              {QStringLiteral("claimedAt"), store::Value::deleteField()},
                              {QStringLiteral("leaseUntil"), store::Value::deleteField()},
                              {QStringLiteral("expireAt"),
                               store::Timestamp::fromMillis(clock.nowMs() + kPrintJobKeepSeconds * 1000)}};
        const std::exception_ptr unreported = co_await failureOf(bounded(ref.update(done), clock));
        // Not marked done: the job stays claimed and, after its lease, waits for an operator.
        if (unreported) logFailure(doneFailurePrefix, unreported);
        co_return;
    }
    // Puts the job back for all tills. arrayUnion adds this till without a duplicate and keeps the
    // names others have put there.
    const store::Map back{{QStringLiteral("status"), QStringLiteral("pending")},
                          {QStringLiteral("claimedBy"), store::Value::deleteField()},
                          {QStringLiteral("claimedAt"), store::Value::deleteField()},
                          {QStringLiteral("leaseUntil"), store::Value::deleteField()},
                          {QStringLiteral("triedBy"), store::Value::arrayUnion({device})},
                          {QStringLiteral("attempts"), store::Value::increment(1)},
                          {QStringLiteral("lastError"), device + QStringLiteral(": ") + printFailureText(failed)},
                          {QStringLiteral("lastTriedAt"), store::Value::serverTimestamp()}};
    // Only while the job is still this till's: one discarded (or taken over) meanwhile
    // stays as it is.
    auto giveBack = db.runTransaction([ref, device, now, back](store::Transaction& tx) -> async::Future<void> {
        const store::DocumentSnapshot snap = co_await tx.get(ref);
        if (!snap.exists()) co_return;
        const PrintJob fresh = PrintJob::fromDoc(snap.id(), snap.data(), now);
        if (fresh.status != PrintJobStatus::printing || fresh.claimedBy != device) co_return;
        tx.update(ref, back);
    });
    // If the give-back fails, the job stays in printing, and once its lease is over a pass marks
    // its outcome unknown.
    const std::exception_ptr unreported = co_await failureOf(async::withTimeout(giveBack, kPrintReportTimeout, clock));
    if (unreported) logFailure(QStringLiteral("Print job %1 failed and could not be given back: ").arg(job.id), unreported);
}

// Every till can notice the same expired lease, so the state is checked again inside the
// transaction and a job that was reported, marked or claimed anew in the meantime is left alone.
async::Future<void> PrintQueueWorker::markOutcomeUnknown(PrintJob job) {
    const std::weak_ptr<bool> alive = alive_;
    async::Scheduler& clock = this->clock();
    const std::optional<PrintScope> scope = co_await resolvePrintScope(container_);
    if (!scope || alive.expired() || !*alive.lock()) co_return;
    const store::Database db = container_.read(databaseProvider);
    const QString jobs = QStringLiteral("printJobs");
    const store::DocumentReference ref = printCollection(db, *scope, jobs).doc(job.id);
    const QDateTime now = serverNow();
    const QString reason = QStringLiteral(": did not report whether it printed — check the printer, then retry or discard");
    // Built before the co_await: a lambda with captures inside the awaited expression
    // is destroyed twice by this compiler.
    auto mark = db.runTransaction([ref, now, reason](store::Transaction& tx) -> async::Future<void> {
        const store::DocumentSnapshot snap = co_await tx.get(ref);
        if (!snap.exists()) co_return;
        const PrintJob fresh = PrintJob::fromDoc(snap.id(), snap.data(), now);
        if (fresh.status != PrintJobStatus::printing || fresh.outcomeUnknown || !fresh.leaseEnd() ||
            *fresh.leaseEnd() > now)
            co_return;
        // The status returns to pending, but the flag keeps eligible from letting any till print
        // it. The bytes stay, so that retryNow can still have the job printed.
        tx.update(ref, {{QStringLiteral("status"), QStringLiteral("pending")},
                        {QStringLiteral("outcomeUnknown"), true},
                        {QStringLiteral("lastError"), fresh.claimedBy.value_or(QStringLiteral("?")) + reason}});
    });
    try {
        co_await async::withTimeout(mark, kPrintClaimTimeout, clock);
    } catch (...) {
        // Tried again on the next pass.
    }
}

const state::Provider<std::shared_ptr<PrintQueueWorker>> printQueueWorkerProvider(
    "printQueueWorker", [](state::Ref& ref) {
        auto worker = std::make_shared<PrintQueueWorker>(ref.container());
        // The callback holds the worker too, so it still exists when dispose is called, and its
        // timers and listeners stop then even if someone else keeps a pointer to it.
        ref.onDispose([worker] { worker->dispose(); });
        return worker;
    });

}  // namespace tolv

#pragma once
// Every till runs one worker for the whole run: it watches the business unit's pending
// print jobs and prints those whose printer this till can reach. Tills coordinate only
// through the job documents: a claim in a transaction with a 45 s lease before
// printing, and a growing pause for a till that already failed on a job.
//
// Leases and pauses are measured in the database's commit time, never a till's own
// clock, so a till whose clock runs ahead cannot take a job another till is printing.
// A claim records the attempt before the printer gets the bytes; a claim whose till
// never reported back may be on paper already, so the job waits for an operator's
// decision (retry or discard) instead of printing again on its own.
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

#include "features/printing/domain/print_job.h"
#include "features/printing/domain/printer_config.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

inline constexpr async::Duration kPrintScanInterval = std::chrono::seconds(10);
inline constexpr async::Duration kPrintClaimTimeout = std::chrono::seconds(10);
inline constexpr async::Duration kPrintReportTimeout = std::chrono::seconds(10);
inline constexpr async::Duration kWindowsPrintersCacheAge = std::chrono::seconds(60);
// How often a network printer that this till waits out a pause for is asked whether it
// takes documents again; one that does gets its jobs at once.
inline constexpr async::Duration kPrinterBackProbeInterval = std::chrono::seconds(2);
// The pause between passes while they keep failing (the database down): doubling from
// the scan interval up to this.
inline constexpr async::Duration kPrintScanMaxBackoff = std::chrono::seconds(60);

inline const QString kPrintScanFailurePrefix = QStringLiteral("Print queue scan failed: ");
inline const QString kPrintScanRecoveredText = QStringLiteral("Print queue scan works again");

class PrintQueueWorker {
public:
    // clock: this till's clock and timers (the process scheduler when null).
    explicit PrintQueueWorker(state::ProviderContainer& container, async::Scheduler* clock = nullptr);
    ~PrintQueueWorker();
    PrintQueueWorker(const PrintQueueWorker&) = delete;
    PrintQueueWorker& operator=(const PrintQueueWorker&) = delete;

    // One pass over the pending jobs; a request during a pass folds into one more pass.
    // Never fails: failures are logged.
    void scan();
    // Completes when no pass is running (tests).
    async::Future<void> idle() const;

    // Whether this till may claim the job now (now in the database's time).
    static bool eligible(const PrintJob& job, const QString& deviceId, const QDateTime& now);
    // The pause a till that already tried must wait: 20 s × 2^rounds, at most 300 s.
    static async::Duration pauseAfter(const PrintJob& job);

    void dispose();

private:
    async::Future<void> pass();
    async::Future<bool> canReach(PrinterConfig printer);
    // pastPause: the printer answered again, so the claim may skip this till's pause.
    async::Future<void> run(PrintJob job, PrinterConfig printer, QString device, bool pastPause = false);
    // Asks the network printers this till waits out a pause for whether they are back.
    void probePausedPrinters();
    async::Future<void> probe(PrinterConfig printer);
    void passFailed(const std::exception_ptr& e);
    void passSucceeded();
    async::Future<void> markOutcomeUnknown(PrintJob job);
    // The database's time now, from this pass's probe and this till's clock since.
    QDateTime serverNow() const;
    async::Future<void> probeServerClock(QString device);
    async::Scheduler& clock() const;

    state::ProviderContainer& container_;
    async::Scheduler* clock_;
    state::ProviderSubscription jobs_;
    state::ProviderSubscription printers_;
    std::unique_ptr<async::Timer> timer_;
    std::unique_ptr<async::Timer> probeTimer_;
    bool busy_ = false;
    bool again_ = false;
    std::optional<async::Future<void>> running_;
    qint64 serverOffsetMs_ = 0;
    std::optional<QStringList> windowsNames_;
    async::TimePoint windowsReadAt_{};
    std::optional<QString> device_;
    QSet<QString> probing_;       // printer ids with a probe running
    QSet<QString> back_;          // printer ids that answered since the last pass
    QHash<QString, async::TimePoint> pastPauseAt_;  // job id: when it last skipped a pause
    int failedPasses_ = 0;        // passes failed in a row
    async::TimePoint retryAt_{};  // no pass before this while they fail
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const state::Provider<std::shared_ptr<PrintQueueWorker>> printQueueWorkerProvider;

}  // namespace tolv

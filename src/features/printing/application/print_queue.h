#pragma once
// The business unit's shared print queue. Every business document is printed through
// PrintQueue::submit: it goes to the printer at once and is then recorded as done, or
// as pending with its bytes when the printer did not take it, so that the worker of any
// till that can reach the printer prints it later. Printing never fails a sale.
#include <QByteArray>
#include <QString>
#include <vector>

#include "features/printing/domain/print_job.h"
#include "features/printing/domain/printer_config.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

inline const QString kPrintDeviceIdKey = QStringLiteral("print_device_id_v1");
inline constexpr async::Duration kPrintJobRecordWait = std::chrono::seconds(5);
// The largest document that waits in the queue: a job document stays well inside the
// database's limit for one document and one message.
inline constexpr qsizetype kMaxQueuedPayloadBytes = 512 * 1024;

// How this till names itself in the queue: its label, "·" and four hex digits, kept in
// the preferences; the label alone when they fail.
extern const state::FutureProvider<QString> printDeviceIdProvider;

// What submit did with a document.
struct PrintOutcome {
    bool printed = false;
    QString failure;  // the failure's standard text when it was not printed
};

class PrintQueue {
public:
    explicit PrintQueue(state::ProviderContainer& container) : container_(container) {}

    // Prints and records. Fails only when the database refuses the job document, or when
    // the print failed and there is no queue to record it in (no pairing or user, or a
    // document over kMaxQueuedPayloadBytes); then with the send's own failure.
    async::Future<PrintOutcome> submit(QByteArray bytes, QString kind, PrinterConfig printer, QString title);
    async::Future<void> discard(PrintJob job);
    // The operator's decision to print the job again: its round is cleared and any till
    // may try at once, including a job whose outcome was unknown.
    async::Future<void> retryNow(PrintJob job);

private:
    state::ProviderContainer& container_;
};

extern const state::Provider<std::shared_ptr<PrintQueue>> printQueueProvider;

// Pending and printing jobs, oldest first; empty without pairing or user.
extern const state::StreamProvider<std::vector<PrintJob>> printJobsProvider;
// The 40 newest jobs of any status, newest first.
extern const state::StreamProvider<std::vector<PrintJob>> recentPrintJobsProvider;

// Awaits f and gives its failure, or none when it succeeded.
async::Future<std::exception_ptr> failureOf(async::Future<void> f);

}  // namespace tolv

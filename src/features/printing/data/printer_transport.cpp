/*
 * Delivers finished print bytes either over TCP or through the Windows spooler, and turns failures
 * into the PrintFailure kinds whose text the queue records. A TCP send connects, writes, and then
 * waits for the printer to close its side. A raw print submits the document in one blocking step,
 * then polls the job until it is done, in trouble or out of time. Spooler calls can block, so they
 * run through the runner and post their results back, with a time limit on each wait. The spooler
 * handle opened on submission is carried through the polling and closed last.
 */
#include "features/printing/data/printer_transport.h"

#include <QSysInfo>
#include <thread>

#include "features/printing/data/print_failure.h"
#include "platform/net/tcp_client.h"

namespace tolv {

// Rethrows to recover the type, so the pointer must not be null. The specific kinds are caught
// before std::exception, their base, which would otherwise take them and lose the prefix. A
// PrinterArgumentError gives "Invalid argument(s): The printer has no IP address."
QString printFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PrinterStateError& e) {
        return QStringLiteral("Bad state: ") + e.message();
    } catch (const PrinterArgumentError& e) {
        return QStringLiteral("Invalid argument(s): ") + e.message();
    } catch (const PrinterSocketError& e) {
        return QStringLiteral("SocketException: ") + e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

BlockingRunner threadRunner() {
    // Each task gets its own detached thread, so a call that hangs holds up only itself. Nothing
    // joins the thread: the task must own what it uses and let no exception out, which would end
    // the process.
    return [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
}

QString thisDeviceLabel() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("windows") : name;
}

PrinterTransport::PrinterTransport(std::shared_ptr<spooler::Spooler> spooler, BlockingRunner runner,
                                   async::Scheduler* scheduler)
    : spooler_(std::move(spooler)), runner_(std::move(runner)), scheduler_(scheduler) {}

async::Future<void> PrinterTransport::sendToPrinter(const PrinterConfig& printer, const QByteArray& bytes) const {
    if (printer.connection == PrinterConnection::windows) return printRaw(printer.windowsName, bytes);
    return sendTcp(printer.host, printer.port, bytes);
}

async::Future<void> PrinterTransport::sendTcp(QString host, int port, QByteArray bytes) const {
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty()) throw PrinterArgumentError(QStringLiteral("The printer has no IP address."));
    const QString where = host + QLatin1Char(':') + QString::number(port);
    // The connection is held by a timer that outlasts its own limits, not by this frame:
    // the frame waits on it, and a connection it held would keep both for ever when
    // nothing answers before the till closes.
    auto connection = std::make_shared<net::TcpClient>(&scheduler());
    async::Timer keep(scheduler());
    keep.start(kPrinterConnectTimeout + kPrinterWriteTimeout + std::chrono::seconds(1), [connection] {});
    const std::weak_ptr<net::TcpClient> client = connection;
    connection.reset();
    // Borrows the connection for one call. If the timer has already let go of it, the exception
    // lands in the same handlers as a network failure.
    const auto open = [&client] {
        if (auto c = client.lock()) return c;
        throw net::NetException(net::NetException::Kind::Transport, QStringLiteral("connection closed"));
    };
    try {
        // The future is stored first so that the strong pointer from open() is gone before the
        // wait. In a single expression the temporary would live in the suspended frame and keep
        // the connection with it.
        auto connecting = open()->connectTo(trimmed, quint16(port), kPrinterConnectTimeout);
        co_await connecting;
    } catch (const net::NetException& e) {
        throw PrinterSocketError(QStringLiteral("Printer %1 is not reachable (%2).").arg(where, e.text()));
    }
    // A printer that stops reading must not hold the caller: the whole write, up to the
    // printer's confirmation, has one limit. Bytes the printer's system acknowledged may
    // still be thrown away by a reset, so a document counts as taken only when the
    // printer, after this side ended, closes its own side in order.
    const async::TimePoint deadline = scheduler().now() + kPrinterWriteTimeout;
    const auto left = [&] {
        // Both steps share one deadline: if writing took 4 s, the wait for the close gets the
        // limit less 4 s. The floor of one tick keeps a spent limit from becoming zero or
        // negative.
        return std::max(async::Duration(1),
                        std::chrono::duration_cast<async::Duration>(deadline - scheduler().now()));
    };
    try {
        auto writing = open()->writeAll(bytes, left());
        co_await writing;
        auto closing = open()->endAndAwaitPeerClose(left());
        co_await closing;
    } catch (const net::NetException& e) {
        const QString reason =
            e.timedOut() ? QStringLiteral("it took no data for %1 s").arg(kPrinterWriteTimeout.count() / 1000) : e.text();
        throw PrinterSocketError(QStringLiteral("Printer %1 is not reachable (%2).").arg(where, reason));
    }
}

// Goes through the connect and close of a real send without any bytes, so nothing is printed. Each
// of the two steps has its own probe timeout, so an answer can take twice that long.
async::Future<bool> PrinterTransport::takesDocuments(const PrinterConfig& printer) const {
    const QString host = printer.host.trimmed();
    if (printer.connection != PrinterConnection::network || host.isEmpty()) co_return false;
    net::TcpClient client(&scheduler());
    try {
        co_await client.connectTo(host, quint16(printer.port), kPrinterProbeTimeout);
        co_await client.endAndAwaitPeerClose(kPrinterProbeTimeout);
    } catch (const net::NetException&) {
        co_return false;
    }
    co_return true;
}

template <class T>
async::Future<T> PrinterTransport::blocking(std::function<T(spooler::Spooler&)> call, async::Duration limit) const {
    // The limit ends the wait, not the call, which may go on running on its thread. The task
    // therefore holds its own reference to the spooler and the promise. Callers must check
    // spooler_ for null first, as it is dereferenced here.
    async::Promise<T> promise;
    auto spooler = spooler_;
    runner_([promise, spooler, call = std::move(call)]() mutable {
        try {
            T value = call(*spooler);
            // The result is posted instead of being set on the runner's thread, so code waiting on
            // the future does not resume there.
            async::post([promise, value = std::move(value)]() mutable { promise.setValue(std::move(value)); });
        } catch (...) {
            auto error = std::current_exception();
            async::post([promise, error]() mutable { promise.setError(error); });
        }
    });
    return async::withTimeout(promise.future(), limit, scheduler());
}

// No spooler, a failed enumeration and a timeout all give an empty list, so a caller cannot tell
// them from a till without printers.
async::Future<QStringList> PrinterTransport::listWindowsPrinters() const {
    if (!spooler_) co_return QStringList{};
    try {
        co_return co_await blocking<QStringList>(
            [](spooler::Spooler& s) { return s.enumeratePrinters().value_or(QStringList{}); }, std::chrono::seconds(5));
    } catch (...) {
        co_return QStringList{};
    }
}

namespace {

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString notReadyReasons(std::uint32_t status) {
    using namespace spooler;
    QStringList reasons;
    // Two bits share one word, so a printer reporting both is called offline once. Different
    // reasons are joined: paper out with an open door gives "out of paper, cover open".
    if (status & (kPrinterOffline | kPrinterNotAvailable)) reasons << QStringLiteral("offline");
    if (status & kPrinterPaperOut) reasons << QStringLiteral("out of paper");
    if (status & kPrinterPaperJam) reasons << QStringLiteral("paper jam");
    if (status & kPrinterDoorOpen) reasons << QStringLiteral("cover open");
    if (status & kPrinterPaused) reasons << QStringLiteral("paused");
    if (status & (kPrinterError | kPrinterUserIntervention)) reasons << QStringLiteral("error");
    if (status & kPrinterPendingDeletion) reasons << QStringLiteral("being deleted");
    return reasons.join(QStringLiteral(", "));
}

// What the blocking part of a raw print leaves for the wait.
struct OpenJob {
    spooler::Handle handle = 0;
    std::uint32_t jobId = 0;
};

// Any of these printer status bits refuses the document before a job is started.
constexpr std::uint32_t kNotReadyMask = 0x50109F;
constexpr std::uint32_t kJobDoneMask = spooler::kJobPrinted | spooler::kJobComplete;
// Job status bits that make the wait give up; kJobDoneMask is tested first and wins when both
// match.
constexpr std::uint32_t kJobTroubleMask = 0x767;

}  // namespace

async::Future<void> PrinterTransport::printRaw(QString windowsName, QByteArray bytes) const {
    if (windowsName.isEmpty()) throw PrinterArgumentError(QStringLiteral("No Windows printer selected."));
    if (!spooler_) throw PrinterStateError(QStringLiteral("This till has no print spooler."));
    const QString name = quoted(windowsName);
    const QString hung = QStringLiteral("Printer %1 did not take the slip within %2 s (not connected?) — not printed.")
                             .arg(name)
                             .arg(kSpoolerJobTimeout.count() / 1000);
    // Opening, the readiness check and the document itself, in one blocking step.
    const std::function<OpenJob(spooler::Spooler&)> submit = [windowsName, name, bytes](spooler::Spooler& s) {
        const spooler::Handle h = s.open(windowsName);
        if (!h)
            throw PrinterStateError(
                QStringLiteral("Windows printer %1 not found (error %2).").arg(name).arg(s.lastError()));
        try {
            // A printer that reports no status is not refused; the document is simply tried.
            if (const auto info = s.printerStatus(h)) {
                if (info->attributes & spooler::kAttributeWorkOffline)
                    throw PrinterStateError(QStringLiteral("Printer %1 is offline (not connected).").arg(name));
                if (info->status & kNotReadyMask)
                    throw PrinterStateError(
                        QStringLiteral("Printer %1 is not ready (%2).").arg(name, notReadyReasons(info->status)));
            }
            // RAW makes the spooler pass the bytes on unchanged, as printer commands need.
            const std::uint32_t job = s.startDocument(h, QStringLiteral("TOLV POS"), QStringLiteral("RAW"));
            if (job == 0)
                throw PrinterStateError(
                    QStringLiteral("Could not start printing on %1 (error %2).").arg(name).arg(s.lastError()));
            s.startPage(h);
            const std::optional<qint64> written = s.write(h, bytes);
            // Read before the page and document are ended, since those calls may replace the error
            // of the write.
            const std::uint32_t error = s.lastError();
            s.endPage(h);
            s.endDocument(h);
            // A short write is a failure too: with 300 of 500 bytes taken, the job is deleted so
            // that a cut-off slip is not left in the queue.
            if (!written || *written < bytes.size()) {
                s.deleteJob(h, job);
                throw PrinterStateError(QStringLiteral("Printing on %1 failed (error %2).").arg(name).arg(error));
            }
            return OpenJob{h, job};
        } catch (...) {
            // The caller gets the handle only on success, so a failure has to close it here.
            s.close(h);
            throw;
        }
    };
    OpenJob job;
    try {
        job = co_await blocking<OpenJob>(submit, kSpoolerJobTimeout);
    } catch (const async::TimeoutError&) {
        throw PrinterStateError(hung);
    }
    const spooler::Handle h = job.handle;
    const std::uint32_t id = job.jobId;
    // The job is deleted (when it was not printed) and the printer closed before the
    // result is reported; a spooler that hangs here is left behind on its thread.
    const auto closeAfter = [this, h, id](bool deleteJob) -> async::Future<void> {
        try {
            // A failure in here is swallowed, so it cannot replace the print result already
            // decided. The job is deleted before the close because deleting needs the open handle.
            co_await blocking<bool>(
                [h, id, deleteJob](spooler::Spooler& s) {
                    if (deleteJob) s.deleteJob(h, id);
                    s.close(h);
                    return true;
                },
                kSpoolerJobTimeout);
        } catch (...) {
        }
    };
    // A fresh limit that starts after submission, so submitting, polling and closing may each take
    // up to kSpoolerJobTimeout.
    const async::TimePoint deadline = scheduler().now() + kSpoolerJobTimeout;
    for (bool first = true;; first = false) {
        // The first check comes at once, so a job that is already done costs no poll interval.
        if (!first) co_await async::delay(kSpoolerPollInterval, scheduler());
        const auto left = std::chrono::duration_cast<async::Duration>(deadline - scheduler().now());
        std::optional<std::uint32_t> status;
        bool timedOut = left.count() <= 0;
        if (!timedOut) {
            try {
                status = co_await blocking<std::optional<std::uint32_t>>(
                    [h, id](spooler::Spooler& s) { return s.jobStatus(h, id); }, left);
            } catch (const async::TimeoutError&) {
                timedOut = true;
            }
        }
        if (timedOut) {
            // Deleted before the failure is reported, or a printer connected later could still
            // print a slip the caller was told had not come out.
            co_await closeAfter(true);
            throw PrinterStateError(hung);
        }
        // A job the spooler gives no status for counts as finished, just like one marked done, and
        // is closed without being deleted.
        if (!status || (*status & kJobDoneMask)) {
            co_await closeAfter(false);
            co_return;
        }
        if (*status & kJobTroubleMask) {
            co_await closeAfter(true);
            throw PrinterStateError(
                QStringLiteral("Printer %1 is not connected or has an error — the slip was not printed.").arg(name));
        }
    }
}

}  // namespace tolv

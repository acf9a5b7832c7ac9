#pragma once
// Delivers a finished ESC/POS document to one printer and completes only when the
// printer took it: raw TCP for a network printer, a raw spooler document for one
// installed in the system. Every printing path goes through sendToPrinter.
//
// The spooler's calls are synchronous and may hang inside a driver, so each runs on a
// thread of its own with a time limit; the till's event loop only waits for the result.
#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

#include "features/printing/domain/printer_config.h"
#include "platform/async/future.h"
#include "platform/spooler/spooler.h"

namespace tolv {

inline constexpr async::Duration kPrinterConnectTimeout = std::chrono::seconds(4);
inline constexpr async::Duration kPrinterWriteTimeout = std::chrono::seconds(10);
inline constexpr async::Duration kSpoolerJobTimeout = std::chrono::seconds(12);
inline constexpr async::Duration kSpoolerPollInterval = std::chrono::milliseconds(250);
inline constexpr async::Duration kPrinterProbeTimeout = std::chrono::seconds(2);

// Runs a blocking task somewhere other than the event loop. The task reports back with
// async::post, so it may also run inline (tests).
using BlockingRunner = std::function<void(std::function<void()> task)>;
// A detached thread per task: a task that never returns holds only its own thread.
BlockingRunner threadRunner();

class PrinterTransport {
public:
    // spooler may be null: the till then has no system printers.
    PrinterTransport(std::shared_ptr<spooler::Spooler> spooler, BlockingRunner runner = threadRunner(),
                     async::Scheduler* scheduler = nullptr);

    virtual ~PrinterTransport() = default;

    virtual async::Future<void> sendToPrinter(const PrinterConfig& printer, const QByteArray& bytes) const;
    async::Future<void> sendTcp(QString host, int port, QByteArray bytes) const;
    async::Future<void> printRaw(QString windowsName, QByteArray bytes) const;
    // Whether a network printer takes documents now: it accepts a connection and closes
    // it in order after this side ends without sending anything (no paper comes out).
    // False for other printers and on any failure, within kPrinterProbeTimeout twice.
    virtual async::Future<bool> takesDocuments(const PrinterConfig& printer) const;
    // The names of the system's printers; empty when there are none or it fails.
    virtual async::Future<QStringList> listWindowsPrinters() const;

private:
    async::Scheduler& scheduler() const { return scheduler_ ? *scheduler_ : async::Scheduler::instance(); }
    template <class T>
    async::Future<T> blocking(std::function<T(spooler::Spooler&)> call, async::Duration limit) const;

    std::shared_ptr<spooler::Spooler> spooler_;
    BlockingRunner runner_;
    async::Scheduler* scheduler_;
};

// This computer's host name; "windows" when it cannot be read.
QString thisDeviceLabel();

}  // namespace tolv

// Building a 40-line customer receipt, sending it over loopback to the virtual printer
// (from the send to the printer's confirmation), and the confirmation alone: from the
// last byte handed to the system to "printed", the printer's orderly close.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "features/printing/data/printer_transport.h"
#include "features/printing/domain/customer_receipt_layout.h"
#include "features/printing/domain/esc_pos_builder.h"
#include "platform/async/event_loop.h"
#include "platform/net/tcp_client.h"

namespace {

using namespace tolv;

// Fills the receipt that both the build and the send benchmark use. Everything in it is constant,
// the time included, so each run starts from the same input.
CustomerReceipt fortyLines() {
    CustomerReceipt r;
    r.title = kReceiptTitleFiscal;
    r.seller = {"Bregdeti Hospitality sh.p.k.", "Rruga Taulantia 12", "L91526031K", "+355 52 220 440", "ALL",
                "Restorant Bregdeti", "Durrës", "kb482nq391"};
    r.fiscal = {"128/2026", "4F1C9A0E2B7D4C1F8A3E6B5D9C0A1F2E", "8e2c-41aa-9d1f-77b0c3e5a6d4",
                "https://efiskalizimi-app.example/invoice-check/#/verify?iic=4F1C9A0E2B7D4C1F8A3E6B5D9C0A1F2E"};
    r.printer.id = "receipt";
    r.operatorName = "Arta Hoxha";
    r.operatorCode = "ah123qw456";
    r.paymentLabel = receiptPaymentLabel("cash");
    r.tableLabel = "S4";
    r.time = QDateTime(QDate(2026, 7, 4), QTime(21, 5, 9));
    // Price, quantity and VAT vary with the index: i = 5 gives a unit price of 150, a quantity of
    // 3 and 20 % VAT. Every fourth line, starting at i = 0, has 10 %, so 10 of the 40 lines carry
    // the lower rate.
    for (int i = 0; i < 40; ++i) {
        TicketLine l;
        l.itemCode = QStringLiteral("KAF-%1").arg(i);
        l.description = QStringLiteral("Pjatë e ditës me përbërës të freskët nr. %1").arg(i);
        l.unitPrice = 100 + i * 10;
        l.qty = 1 + i % 3;
        l.vatPercent = i % 4 == 0 ? 10.0 : 20.0;
        r.lines.push_back(l);
        // The total is summed from the lines themselves, so it stays in step when the prices or
        // quantities above change.
        r.total += l.lineTotal();
    }
    return r;
}

void BM_BuildFortyLineReceipt(benchmark::State& state) {
    // Made once outside the loop, so only layout and byte building are timed.
    const CustomerReceipt receipt = fortyLines();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = buildCustomerReceipt(receipt).build();
        size = bytes.size();
        // Marks the result as used, so the optimizer can't drop the work being measured.
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BuildFortyLineReceipt)->Unit(benchmark::kMicrosecond);

// The virtual printer as a real process on a free port.
class VirtualPrinter {
public:
    // Port 0 lets the system pick a free port, which the child process reports through the port
    // file. The constructor polls that file every 10 ms for up to 5 s. A missing or empty file
    // leaves port_ at 0 and the loop tries again; if it is still 0 at the end, the printer did not
    // start, and callers must check for that.
    VirtualPrinter() {
        const QString portFile = dir_.filePath("port");
        process_.start(QStringLiteral(TOLV_BUILD_DIR "/tolv_printer"),
                       {"--port", "0", "--port-file", portFile, "--out", dir_.filePath("printed")});
        process_.waitForStarted(5000);
        QElapsedTimer t;
        t.start();
        while (port_ == 0 && t.elapsed() < 5000) {
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly)) port_ = quint16(f.readAll().trimmed().toUInt());
            if (port_ == 0) QThread::msleep(10);
        }
    }
    // Waits for the process to end before the members go. process_ is declared after dir_, so it
    // is destroyed first, and the directory is removed last.
    ~VirtualPrinter() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }
    // Counts the stored documents. The directory is new for each VirtualPrinter, so the count
    // starts at 0 and can be compared with the caller's own count.
    int documents() const { return int(QDir(dir_.filePath("printed")).entryList({"*.bin"}, QDir::Files).size()); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

void BM_SendReceiptToVirtualPrinter(benchmark::State& state) {
    VirtualPrinter printer;
    if (printer.port() == 0) {
        state.SkipWithError("tolv_printer did not start: build the target tolv_printer");
        return;
    }
    const QByteArray bytes = buildCustomerReceipt(fortyLines()).build();
    PrinterTransport transport(nullptr);
    int printed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        async::Future<void> sent = transport.sendTcp(QStringLiteral("127.0.0.1"), printer.port(), bytes);
        // The future completes through posted work and Qt events, so this thread has to run both
        // while it waits. The second check skips the event pass when the drained work has already
        // finished the send.
        while (!sent.isReady()) {
            async::drainPosted();
            if (!sent.isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // Manual time is in seconds: 2,500,000 ns becomes 0.0025, reported as 2.5 ms. It is taken
        // before the wait for the stored file, which therefore doesn't count.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (sent.error()) {
            state.SkipWithError("the send failed");
            return;
        }
        // One document at a time, as a till prints: the printer stores each before the next.
        ++printed;
        QElapsedTimer wait;
        wait.start();
        while (printer.documents() < printed && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_SendReceiptToVirtualPrinter)->Unit(benchmark::kMillisecond)->UseManualTime();

template <class T>
void settle(const async::Future<T>& f) {
    // Has no timeout of its own and ends on failure as well as success, so callers bound the
    // operation and check error() afterwards.
    while (!f.isReady()) {
        async::drainPosted();
        if (!f.isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

void BM_LastByteToPrinted(benchmark::State& state) {
    VirtualPrinter printer;
    if (printer.port() == 0) {
        state.SkipWithError("tolv_printer did not start: build the target tolv_printer");
        return;
    }
    PrinterConfig config;
    // Pads the document with lines of 40 characters until it is within 90 bytes of the requested
    // size, leaving room for the cut. For 300 the padding stops at 210 bytes or more. The size is
    // approximate, so the "bytes" counter reports the real one.
    EscPosBuilder b = EscPosBuilder::forPrinter(config);
    while (b.build().size() + 90 < state.range(0)) b.line(QString(40, QLatin1Char('x')));
    b.cut();
    const QByteArray bytes = b.build();
    int printed = 0;
    for (auto _ : state) {
        net::TcpClient client;
        auto connected = client.connectTo(QStringLiteral("127.0.0.1"), printer.port(), std::chrono::seconds(4));
        settle(connected);
        auto written = client.writeAll(bytes, std::chrono::seconds(10));
        settle(written);
        // Both results are checked here, once connect and write have settled.
        if (connected.error() || written.error()) {
            state.SkipWithError("the send failed");
            return;
        }
        // The clock starts only after the write has settled, which keeps connecting and sending
        // out of the figure.
        QElapsedTimer clock;
        clock.start();
        auto confirmed = client.endAndAwaitPeerClose(std::chrono::seconds(10));
        settle(confirmed);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (confirmed.error()) {
            state.SkipWithError("the printer did not confirm");
            return;
        }
        ++printed;
        QElapsedTimer wait;
        wait.start();
        while (printer.documents() < printed && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.counters["bytes"] = double(bytes.size());
}
// UseManualTime makes the library use the value from SetIterationTime; without it the connect, the
// write and the wait for the file would be counted too.
BENCHMARK(BM_LastByteToPrinted)->Arg(300)->Arg(2700)->Arg(16 * 1024)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since they process Qt events and start a QProcess.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

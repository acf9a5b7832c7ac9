/*
 * Checks how PrinterTransport prints and how it words its failures, over TCP against a printer
 * process on this machine and through a ScriptedSpooler in place of the Windows spooler. Socket
 * traffic runs in real time while the time limits can run on a ManualScheduler, so a test first
 * waits for the real event and only then moves the clock. The spooler fixture runs the blocking
 * calls inline, and settle() alternates clock steps with posted work until the job ends. Finished
 * futures are turned into text by outcome() and compared with the expected wording.
 */
#include "features/printing/data/printer_transport.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "features/printing/data/print_failure.h"
#include "platform/spooler/fake/scripted_spooler.h"
#include "tests/support/async_helpers.h"
#include "tests/support/printer_process.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using spooler::ScriptedSpooler;
using testsupport::PrinterProcess;

// The standard text of a failed send, or "<ok>" / "<pending>".
QString outcome(const async::Future<void>& f) {
    // Readiness comes first: a pending future has not failed either, and would otherwise be
    // reported as "<ok>".
    if (!f.isReady()) return "<pending>";
    if (!f.isFailed()) return "<ok>";
    return printFailureText(f.error());
}

PrinterProcess::Options inMode(const QString& mode) {
    PrinterProcess::Options o;
    o.mode = mode;
    return o;
}

// Runs the blocking task on the calling thread before returning, so the scripted spooler is used
// from one thread and needs no waiting in real time.
BlockingRunner inlineRunner() {
    return [](std::function<void()> task) { task(); };
}

// Once the stalling printer holds this side's connection, and this side has seen it
// connect: from then on only the limits on the scheduler end a send or a probe.
bool heldOpen(PrinterProcess& printer) {
    const bool held = testsupport::waitUntil([&] { return printer.log().contains("stalled a connection"); });
    // The printer's log line can appear before this side has handled its own connect. The extra 10
    // ms of event loop lets it catch up, so that moving the clock next hits the limit meant by the
    // test.
    testsupport::pump(10ms);
    return held;
}

// Runs the posted work and fires timers until f completes or the limit of scheduler time.
void settle(async::ManualScheduler& clock, const async::Future<void>& f, async::Duration limit = 20s) {
    async::drainPosted();
    // Small steps with a drain after each let a timer's callback post work and that work set the
    // next timer, as polling does. The count starts from zero in each call but the clock runs on,
    // so settling for 11 s and then for 2 s brings it to 13 s. The default of 20 s lies beyond the
    // spooler's 12 s limit.
    for (async::Duration passed{0}; !f.isReady() && passed < limit; passed += 250ms) {
        clock.advance(250ms);
        async::drainPosted();
    }
}

TEST(TcpPrinter, DeliversTheDocumentToThePrinter) {
    PrinterProcess printer;
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    PrinterTransport transport(nullptr);
    const QByteArray doc = QByteArray("\x1b@Kafe\n\x1dV\x01", 11);
    // The blanks around the address are part of the test: the transport has to trim them before it
    // connects.
    testsupport::await(transport.sendTcp(" 127.0.0.1 ", printer.port(), doc));
    // The printer is a separate process, so its record of the document may come a little after the
    // send has completed.
    ASSERT_TRUE(printer.waitForDocuments(1));
    EXPECT_TRUE(printer.documents()[0].contains("| Kafe\n"));
}

TEST(TcpPrinter, FailuresNameThePrinterAndTheReason) {
    PrinterTransport transport(nullptr);
    // An address of blanks counts as none and is refused as an invalid argument, not as an
    // unreachable printer.
    const auto blank = transport.sendTcp("  ", 9100, "x");
    ASSERT_TRUE(testsupport::waitFor(blank));
    EXPECT_EQ(outcome(blank), "Invalid argument(s): The printer has no IP address.");

    // Listening briefly and closing again yields a port number on which nothing listens, so the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const auto refused = transport.sendTcp("127.0.0.1", port, "x");
    ASSERT_TRUE(testsupport::waitFor(refused));
    // Only the start is compared, because the reason in the brackets comes from the system and its
    // wording can differ.
    EXPECT_TRUE(outcome(refused).startsWith(QStringLiteral("SocketException: Printer 127.0.0.1:%1 is not reachable (").arg(port)))
        << outcome(refused).toStdString();
}

TEST(TcpPrinter, APrinterThatStopsReadingFailsAfterTheWriteLimit) {
    PrinterProcess printer(inMode("stall"));
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    async::ManualScheduler clock;
    PrinterTransport transport(nullptr, threadRunner(), &clock);
    const auto send = transport.sendTcp("127.0.0.1", printer.port(), QByteArray(64 * 1024, 'x'));
    // Connected and writing in real time; the 10 s limit runs on the scheduler.
    ASSERT_TRUE(heldOpen(printer)) << printer.log().toStdString();
    EXPECT_FALSE(send.isReady());
    // 9 s and then 1 s bracket the limit: the send must still be open just before 10 s and fail
    // once they are reached.
    clock.advance(9s);
    async::drainPosted();
    EXPECT_FALSE(send.isReady());
    clock.advance(1s);
    // The limit has passed on the scheduler, but the failure still travels through real threads
    // and sockets, hence up to 2 s of real waiting.
    ASSERT_TRUE(testsupport::waitFor(send, 2s));
    EXPECT_EQ(outcome(send), QStringLiteral("SocketException: Printer 127.0.0.1:%1 is not reachable (it took no data "
                                            "for 10 s).")
                                 .arg(printer.port()));
}

// Receipt-sized documents fit in the buffers: the printer's system acknowledges them
// before the reset, so only the printer's own close can tell that it took them.
TEST(TcpPrinter, APrinterThatDropsTheConnectionNeverCountsAsPrinted) {
    for (const char* mode : {"refuse", "reset"}) {
        PrinterProcess printer(inMode(QString::fromLatin1(mode)));
        ASSERT_TRUE(printer.started()) << printer.error().toStdString();
        PrinterTransport transport(nullptr);
        for (const int size : {300, 2700, 16 * 1024, 64 * 1024}) {
            // Whether the reset overtakes the acknowledgement depends on timing, so one good run
            // proves little. Two modes, four sizes and 20 repeats make 160 sends, and a single one
            // reported as printed fails the test.
            for (int i = 0; i < 20; ++i) {
                SCOPED_TRACE(QStringLiteral("%1, %2 bytes, send %3").arg(mode).arg(size).arg(i).toStdString());
                const auto send = transport.sendTcp("127.0.0.1", printer.port(), QByteArray(size, 'x'));
                ASSERT_TRUE(testsupport::waitFor(send));
                ASSERT_TRUE(outcome(send).startsWith(
                    QStringLiteral("SocketException: Printer 127.0.0.1:%1 is not reachable (").arg(printer.port())))
                    << outcome(send).toStdString();
            }
        }
    }
}

TEST(TcpPrinter, ASmallDocumentToAPrinterThatNeverReadsFailsAtTheLimit) {
    PrinterProcess printer(inMode("stall"));
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    async::ManualScheduler clock;
    PrinterTransport transport(nullptr, threadRunner(), &clock);
    // Unlike the 64 KiB document, 300 bytes can be written completely. The send then waits for the
    // printer's close, and that wait has to fall under the same 10 s limit.
    const auto send = transport.sendTcp("127.0.0.1", printer.port(), QByteArray(300, 'x'));
    ASSERT_TRUE(heldOpen(printer)) << printer.log().toStdString();
    EXPECT_FALSE(send.isReady()) << "the bytes sit in the printer's buffer: not yet taken";
    clock.advance(10s);
    ASSERT_TRUE(testsupport::waitFor(send, 2s));
    EXPECT_TRUE(outcome(send).endsWith("(it took no data for 10 s).")) << outcome(send).toStdString();
}

TEST(TcpPrinter, TakesDocumentsOnlyWhenThePrinterClosesInOrder) {
    QTcpServer closed;
    // As above, a port that was just given up stands for an address where no printer listens.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobody = closed.serverPort();
    closed.close();
    PrinterProcess accepting;
    PrinterProcess refusing(inMode("refuse"));
    PrinterProcess stalled(inMode("stall"));
    ASSERT_TRUE(accepting.started() && refusing.started() && stalled.started());
    async::ManualScheduler clock;
    PrinterTransport transport(nullptr, threadRunner(), &clock);
    const auto at = [](quint16 port) {
        PrinterConfig p;
        p.host = "127.0.0.1";
        p.port = port;
        return p;
    };
    // stalling: a printer that holds the probe open, which only the probe's limit ends;
    // every other answer comes in real time, the scheduler standing still.
    const auto answer = [&](quint16 port, PrinterProcess* stalling = nullptr) {
        auto f = transport.takesDocuments(at(port));
        if (stalling) {
            EXPECT_TRUE(heldOpen(*stalling));
            EXPECT_FALSE(f.isReady());
            clock.advance(kPrinterProbeTimeout);
        }
        EXPECT_TRUE(testsupport::waitFor(f, 2s));
        // A probe that failed or never finished counts as "no", and value() is read only after
        // both have been ruled out.
        return f.isReady() && !f.isFailed() && f.value();
    };
    EXPECT_TRUE(answer(accepting.port()));
    EXPECT_FALSE(answer(refusing.port()));
    EXPECT_FALSE(answer(stalled.port(), &stalled));
    EXPECT_FALSE(answer(nobody));
    EXPECT_TRUE(accepting.documents().isEmpty()) << "a probe prints nothing";
}

class SpoolerPrint : public ::testing::Test {
protected:
    async::ManualScheduler clock;
    std::shared_ptr<ScriptedSpooler> spooler = std::make_shared<ScriptedSpooler>();
    // The transport is built from the spooler and the address of the clock, so it has to be
    // declared after both: members are initialised in order of declaration and destroyed in
    // reverse.
    PrinterTransport transport{spooler, inlineRunner(), &clock};

    // Indexing adds the printer on first use, so a test that sets a property here also installs
    // the printer.
    ScriptedSpooler::Printer& printer(const QString& name = "POS-80") { return spooler->printers[name]; }
    async::Future<void> print(const QString& name = "POS-80") {
        // Starts a job and drives it to its end. The returned future is ready unless the job takes
        // more than settle's 20 s of scheduler time.
        auto f = transport.printRaw(name, "\x1b@abc");
        settle(clock, f);
        return f;
    }
};

TEST_F(SpoolerPrint, ReportsEveryRefusalBeforeAJobExists) {
    struct Case {
        const char* name;
        std::function<void(ScriptedSpooler&)> script;
        QString printerName;
        QString text;
    };
    // Each case scripts one reason to refuse and the exact text it must give. In the paper and
    // cover case two problem bits are joined in one message, while the busy bit set beside them
    // adds nothing to the text: a busy printer is not a broken one.
    const Case cases[] = {
        {"no name", [](ScriptedSpooler&) {}, "", "Invalid argument(s): No Windows printer selected."},
        {"unknown", [](ScriptedSpooler& s) { s.errorNumber = 1801; }, "Nope",
         "Bad state: Windows printer \"Nope\" not found (error 1801)."},
        {"work offline", [](ScriptedSpooler& s) { s.printers["POS-80"].status.attributes = 0x400; }, "POS-80",
         "Bad state: Printer \"POS-80\" is offline (not connected)."},
        {"paper out and cover open",
         [](ScriptedSpooler& s) { s.printers["POS-80"].status.status = 0x10 | 0x400000 | 0x200 /* busy */; }, "POS-80",
         "Bad state: Printer \"POS-80\" is not ready (out of paper, cover open)."},
        {"cannot start", [](ScriptedSpooler& s) { s.printers["POS-80"].startJobId = 0; s.errorNumber = 5; }, "POS-80",
         "Bad state: Could not start printing on \"POS-80\" (error 5)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spooler = std::make_shared<ScriptedSpooler>();
        // The transport still refers to the spooler of the previous case, so it is replaced
        // together with it.
        transport = PrinterTransport(spooler, inlineRunner(), &clock);
        // Installs the printer in its default state before the script changes it. "Nope" is not
        // installed, which is what the unknown case needs.
        spooler->printers["POS-80"];
        c.script(*spooler);
        const auto f = print(c.printerName);
        EXPECT_EQ(outcome(f), c.text);
        // A refusal has to come before any byte is handed over, and the printer handle must be
        // closed again on each of these paths.
        EXPECT_FALSE(spooler->calls().contains("write"));
        EXPECT_EQ(spooler->openHandles(), 0);
    }
}

TEST_F(SpoolerPrint, AShortWriteDeletesTheJob) {
    // One byte short: of the five bytes in the document the spooler accepts four.
    printer().writeShortBy = 1;
    spooler->errorNumber = 64;
    EXPECT_EQ(outcome(print()), "Bad state: Printing on \"POS-80\" failed (error 64).");
    // The started job, number 7 here, is removed. Left in the queue, it could still put out a
    // cut-off slip after the failure was reported, and a retry would print a second one.
    EXPECT_EQ(spooler->deletedJobs(), QList<std::uint32_t>{7});
    EXPECT_EQ(spooler->openHandles(), 0);
}

TEST_F(SpoolerPrint, WaitsForTheJobToLeaveTheQueue) {
    // One status per poll: two polls find the job still waiting and the third finds it printed,
    // which makes the three jobStatus calls counted below.
    printer().jobStatuses = {0u, 0u, 0x80u};
    const auto f = print();
    EXPECT_EQ(outcome(f), "<ok>");
    EXPECT_EQ(spooler->calls().count("jobStatus"), 3);
    EXPECT_EQ(spooler->written(), QByteArray("\x1b@abc"));
    EXPECT_EQ(spooler->documentName(), "TOLV POS");
    EXPECT_EQ(spooler->dataType(), "RAW");
    EXPECT_TRUE(spooler->deletedJobs().isEmpty());
    EXPECT_EQ(spooler->openHandles(), 0);

    // Gone before the first poll: printed.
    printer().jobStatuses = {};
    // With no status to report, the job has already left the queue, and that counts as success,
    // not as an error.
    EXPECT_EQ(outcome(print()), "<ok>");
}

TEST_F(SpoolerPrint, AJobInTroubleOrNeverTakenIsDeleted) {
    // The first poll is fine and the second shows trouble, so the job fails at once instead of
    // using up the whole time limit.
    printer().jobStatuses = {0u, 0x40u};  // paper out while waiting
    EXPECT_EQ(outcome(print()),
              "Bad state: Printer \"POS-80\" is not connected or has an error — the slip was not printed.");
    EXPECT_EQ(spooler->deletedJobs().size(), 1);

    // Status 0 with nothing after it keeps the job waiting for as long as it is polled. An empty
    // list would mean that it had left the queue.
    printer().jobStatuses = {0u};
    const auto stuck = transport.printRaw("POS-80", "x");
    // 11 s is still inside the 12 s limit and the job must be pending; the next 2 s take the clock
    // to 13 s and past it.
    settle(clock, stuck, 11s);
    EXPECT_FALSE(stuck.isReady());
    settle(clock, stuck, 2s);
    EXPECT_EQ(outcome(stuck), "Bad state: Printer \"POS-80\" did not take the slip within 12 s (not connected?) — not printed.");
    // One deletion from the job in trouble above and one from this job. Neither may print later,
    // since both were reported as not printed.
    EXPECT_EQ(spooler->deletedJobs().size(), 2);
    EXPECT_EQ(spooler->openHandles(), 0);
}

TEST_F(SpoolerPrint, AHungDriverCannotHoldTheTill) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> left{false};
    auto hung = std::make_shared<ScriptedSpooler>();
    hung->printers["POS-80"];
    hung->onCall = [&](const char* call) {
        // Only "open" blocks; the driver's other calls pass straight through once the test lets
        // the thread go on.
        if (QByteArray(call) != "open") return;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        // The mutex is released before left is set, so once the test sees the flag this hook no
        // longer touches m or cv, and they can be destroyed.
        lock.unlock();
        left = true;
    };
    PrinterTransport threaded(hung, threadRunner(), &clock);
    const auto f = threaded.printRaw("POS-80", "x");
    async::drainPosted();
    // The thread is still stuck inside "open". The future has to fail from the scheduler alone,
    // without waiting for the driver to return.
    clock.advance(12s);
    async::drainPosted();
    ASSERT_TRUE(f.isReady());
    EXPECT_EQ(outcome(f), "Bad state: Printer \"POS-80\" did not take the slip within 12 s (not connected?) — not printed.");
    {
        // The flag changes under the mutex, so the waiting thread cannot miss it between checking
        // the condition and going to sleep.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The driver's thread is done with this test's locals before they go.
    EXPECT_TRUE(testsupport::waitUntil([&] { return left.load(); }));
}

TEST_F(SpoolerPrint, ListsInstalledPrinters) {
    spooler->names = QStringList{"POS-80", "Kitchen"};
    auto names = transport.listWindowsPrinters();
    // The list is delivered by posted work, so it can be read only after a drain.
    async::drainPosted();
    EXPECT_EQ(names.value(), (QStringList{"POS-80", "Kitchen"}));
    // An unset list stands for a spooler that could not name its printers. The caller gets an
    // empty list, not a failed future.
    spooler->names = std::nullopt;
    names = transport.listWindowsPrinters();
    async::drainPosted();
    EXPECT_TRUE(names.value().isEmpty());
    // Without a spooler the list is empty as well. This transport is a temporary that is gone
    // before the drain, so its future must complete without it.
    names = PrinterTransport(nullptr).listWindowsPrinters();
    async::drainPosted();
    EXPECT_TRUE(names.value().isEmpty());
}

}  // namespace
}  // namespace tolv

/*
 * Follows documents through the print queue, from submit() to the job record in the store. A
 * submit tries the printer at once and then records the result: a finished job without its bytes,
 * or a pending one that keeps them for a later try. The record depends on the pairing, and without
 * it a failure goes straight back to the caller. Further tests cover the device id written into
 * jobs, the lenient reading of stored jobs, the two job lists and discarding.
 */
#include "features/printing/application/print_queue.h"

#include <gtest/gtest.h>

#include "features/printing/application/print_queue_worker.h"
#include "tests/src/features/printing/printing_fixture.h"

namespace printingtest {
namespace {

using namespace std::chrono_literals;

// Queue and device id come from the same container, so the id compared in a test is the one the
// queue wrote.
class PrintQueueTest : public PrintingTest {
protected:
    PrintQueue& queue() { return *container().read(printQueueProvider); }
    QString device() { return testsupport::await(container().future(printDeviceIdProvider)); }
    std::vector<store::DocumentSnapshot> jobDocs() {
        return testsupport::await(collection("printJobs").get()).docs;
    }
};

TEST_F(PrintQueueTest, APrintedDocumentIsRecordedAsDone) {
    const PrintOutcome outcome = testsupport::await(
        queue().submit("\x1b@x", "receipt", networkPrinter("p1", "Bar", {}, true), "T1 · FATURË"));
    EXPECT_TRUE(outcome.printed);
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0].bytes, QByteArray("\x1b@x"));
    const auto docs = jobDocs();
    ASSERT_EQ(docs.size(), 1u);
    const store::Map& d = docs[0].data();
    // The full key list also shows what is absent: a printed job stores no payload and no error.
    EXPECT_EQ(d.keys(), (std::vector<QString>{"printerId", "printerName", "kind", "title", "status", "createdAt",
                                              "createdBy", "createdByDevice", "attempts", "triedBy", "printedBy",
                                              "printedByUser", "printedAt", "expireAt"}));
    EXPECT_EQ(d.value("status").toString(), "done");
    EXPECT_EQ(d.value("attempts").toInt(), 1);
    // triedBy names devices that failed, so it stays empty after a first success although attempts
    // is already 1.
    EXPECT_TRUE(d.value("triedBy").toList().empty());
    EXPECT_EQ(d.value("printedBy").toString(), device());
    EXPECT_EQ(d.value("printedByUser").toString(), "Ana");
    const qint64 ahead = d.value("expireAt").toTimestamp().toMillis() - QDateTime::currentMSecsSinceEpoch();
    // 1,209,600,000 ms are 14 days. The minute of tolerance covers the time between writing the
    // record and reading the clock here.
    EXPECT_NEAR(double(ahead), 1'209'600'000.0, 60'000.0);
}

TEST_F(PrintQueueTest, AnUnreachablePrinterLeavesAPendingJobWithItsBytes) {
    transport->failWith("p1", std::make_exception_ptr(PrinterSocketError("Printer 10.0.0.9:9100 is not reachable (x).")));
    const PrintOutcome outcome =
        testsupport::await(queue().submit("\x1b@y", "order", networkPrinter("p1", "Kitchen"), "T1 · Order #1"));
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.failure, "SocketException: Printer 10.0.0.9:9100 is not reachable (x).");
    const auto docs = jobDocs();
    ASSERT_EQ(docs.size(), 1u);
    const store::Map& d = docs[0].data();
    EXPECT_EQ(d.value("status").toString(), "pending");
    // The bytes are stored unchanged, because a later try has nothing else to print from.
    EXPECT_EQ(d.value("payload").toBytes(), QByteArray("\x1b@y"));
    EXPECT_EQ(d.value("triedBy").toList(), (store::List{device()}));
    // The error is prefixed with the device id, which tells whose attempt it was when several
    // devices share the queue.
    EXPECT_EQ(d.value("lastError").toString(), device() + ": " + outcome.failure);
    EXPECT_TRUE(d.value("lastTriedAt").isTimestamp());
    EXPECT_FALSE(d.contains("printedAt"));
}

TEST_F(PrintQueueTest, WithoutPairingAFailureRaisesAndNothingIsWritten) {
    pairing.reset();
    transport->failWith("p1", std::make_exception_ptr(PrinterArgumentError("The printer has no IP address.")));
    auto failed = queue().submit("x", "order", networkPrinter("p1", "Kitchen"), "t");
    // The future is expected to fail, so the test waits for its end and inspects the error instead
    // of awaiting a value.
    ASSERT_TRUE(testsupport::waitFor(failed));
    ASSERT_TRUE(failed.isFailed());
    // The send's own failure, its prefix once.
    EXPECT_EQ(printFailureText(failed.error()), "Invalid argument(s): The printer has no IP address.");
    // A successful print needs no record, so the same missing pairing does no harm here.
    EXPECT_TRUE(testsupport::await(queue().submit("x", "order", networkPrinter("p2", "Bar"), "t")).printed);
    EXPECT_TRUE(jobDocs().empty());
}

TEST_F(PrintQueueTest, AFailedDocumentTooLargeForTheQueueIsRefusedPlainly) {
    transport->failWith("p1", std::make_exception_ptr(PrinterStateError("down")));
    // One byte above the limit. The size matters only because the printer fails first, and the
    // message has to name both reasons since the document is neither printed nor kept.
    auto big = queue().submit(QByteArray(kMaxQueuedPayloadBytes + 1, 'x'), "report", networkPrinter("p1", "Bar"), "Z");
    ASSERT_TRUE(testsupport::waitFor(big, 10s));
    ASSERT_TRUE(big.isFailed());
    EXPECT_EQ(printFailureText(big.error()),
              QStringLiteral("Bad state: Not printed (Bad state: down), and at %1 bytes too large to wait in the print "
                             "queue (at most %2).")
                  .arg(kMaxQueuedPayloadBytes + 1)
                  .arg(kMaxQueuedPayloadBytes));
    EXPECT_TRUE(jobDocs().empty());
    // At the limit it still waits with its bytes.
    const PrintOutcome fits = testsupport::await(
        queue().submit(QByteArray(kMaxQueuedPayloadBytes, 'x'), "report", networkPrinter("p1", "Bar"), "Z"), 10s);
    EXPECT_FALSE(fits.printed);
    // The refused document left no trace, so the one job found is the one exactly at the limit.
    ASSERT_EQ(jobDocs().size(), 1u);
    EXPECT_EQ(jobDocs()[0].data().value("payload").toBytes().size(), kMaxQueuedPayloadBytes);
}

TEST_F(PrintQueueTest, TheDeviceIdIsMadeOnceAndKept) {
    const QString id = device();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^.+·[0-9a-f]{4}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_TRUE(id.startsWith(thisDeviceLabel()));
    // Dropping the container discards the id held in memory, so an equal id afterwards must have
    // been read from where it was saved.
    resetContainer();
    EXPECT_EQ(device(), id);
}

TEST(PrintJob, ReadsStatusAndTimesLeniently) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // The discarded flag outranks the status field, so a job still marked pending is not taken up
    // again.
    EXPECT_EQ(PrintJob::fromDoc("a", {{"status", "pending"}, {"discarded", true}}, now).status,
              PrintJobStatus::discarded);
    // An unknown status reads as pending.
    EXPECT_EQ(PrintJob::fromDoc("b", {{"status", "lost"}}, now).status, PrintJobStatus::pending);
    // Values of the wrong type do not throw: a createdAt that is no time becomes the given now, a
    // text payload becomes empty, and 2.9 rounds are cut to 2.
    const PrintJob c = PrintJob::fromDoc("c", {{"createdAt", "soon"}, {"payload", "text"}, {"rounds", 2.9}}, now);
    EXPECT_EQ(c.createdAt, now);
    EXPECT_TRUE(c.payload.isEmpty());
    EXPECT_EQ(c.rounds, 2);
    EXPECT_FALSE(c.kind.has_value());
}

TEST_F(PrintQueueTest, JobListsShowWhatIsWaitingAndTheNewest) {
    const auto put = [&](const QString& id, const QString& status, qint64 ms) {
        testsupport::await(collection("printJobs").doc(id).set(
            {{"status", status}, {"createdAt", store::Timestamp::fromMillis(1'700'000'000'000 + ms)}}));
    };
    put("late", "pending", 300);
    put("early", "printing", 100);
    put("done", "done", 200);
    put("gone", "discarded", 400);
    // These 40 are older than the four above, which makes 44 jobs, more than the recent list
    // returns.
    for (int i = 0; i < 40; ++i) put(QStringLiteral("old%1").arg(i), "done", -1000 - i);
    const std::vector<PrintJob> waiting = testsupport::await(container().future(printJobsProvider));
    // A job being printed still counts as waiting, and the list runs from the oldest on, which is
    // the order "early", "late".
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].id, "early");
    EXPECT_EQ(waiting[1].id, "late");
    const std::vector<PrintJob> recent = testsupport::await(container().future(recentPrintJobsProvider));
    // Newest first and cut at 40, with finished and discarded jobs included: "gone" at 400 ms
    // leads.
    ASSERT_EQ(recent.size(), 40u);
    EXPECT_EQ(recent[0].id, "gone");
}

TEST_F(PrintQueueTest, DiscardKeepsTheRecordWithoutItsBytes) {
    // The failure is needed to get a pending job, as a printed one would have no bytes to drop.
    transport->failWith("p1", std::make_exception_ptr(PrinterStateError("down")));
    testsupport::await(queue().submit("x", "order", networkPrinter("p1", "Kitchen"), "t"));
    const auto doc = jobDocs().at(0);
    testsupport::await(queue().discard(PrintJob::fromDoc(doc.id(), doc.data(), {})));
    // The snapshot in doc still shows the state before the discard, so the document is read again.
    const store::Map d = testsupport::await(doc.reference().get()).data();
    EXPECT_EQ(d.value("status").toString(), "discarded");
    EXPECT_TRUE(d.value("discarded").toBool());
    EXPECT_FALSE(d.contains("payload"));
    // For a discarded job this field names the device that discarded it, although nothing was
    // printed.
    EXPECT_EQ(d.value("printedBy").toString(), device());
}

}  // namespace
}  // namespace printingtest

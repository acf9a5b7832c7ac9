/*
 * Runs a PrintQueueWorker against print jobs in a store database, with a fake transport that
 * records what would have gone to a printer. The first test checks the static pause rules on plain
 * PrintJob values. The others write a job document, start the worker by reading its provider, and
 * then wait for the document or the transport to change. Tests that need control of time put a
 * worker built on their own ManualScheduler into extraOverrides before they touch the container.
 * The worker keeps a pointer to that local scheduler, so these tests end with resetContainer()
 * while it still exists.
 */
#include "features/printing/application/print_queue_worker.h"

#include <gtest/gtest.h>

#include "features/printing/application/print_queue.h"
#include "tests/src/features/printing/printing_fixture.h"
#include "tests/support/log_capture.h"

namespace printingtest {
namespace {

using namespace std::chrono_literals;

TEST(PrintQueueWorkerRules, EligibilityAndPauses) {
    // A fixed instant instead of the real clock, so that the cases one second either side of a
    // limit, such as 159 s and 160 s, come out the same on each run.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // Without triedSecondsAgo the job has an empty triedBy and no time of a last try. With it, the
    // till "me" is entered as having failed that many seconds before now.
    const auto job = [&](int rounds, std::optional<int> triedSecondsAgo, PrintJobStatus status = PrintJobStatus::pending) {
        PrintJob j;
        j.status = status;
        j.rounds = rounds;
        if (triedSecondsAgo) {
            j.triedBy = {"me"};
            j.lastTriedAt = now.addSecs(-*triedSecondsAgo);
        }
        return j;
    };
    struct Case {
        const char* name;
        PrintJob job;
        bool eligible;
    };
    PrintJob unknown = job(0, std::nullopt);
    // The job is otherwise pending and untried, so the flag alone must be what makes it
    // ineligible.
    unknown.outcomeUnknown = true;
    // Tried only 1 s ago, but by another till: the pause binds a till that is itself in triedBy,
    // so "me" may take the job at once.
    PrintJob otherTill = job(0, 1);
    otherTill.triedBy = {"other"};
    // The limits are inclusive. A job is due again when exactly its pause has gone by: 20 s at
    // round 0, and 160 s at round 3, where 159 s is still too early.
    const Case cases[] = {
        {"untried", job(0, std::nullopt), true},
        {"tried by another till", otherTill, true},
        {"15 s after my failure", job(0, 15), false},
        {"20 s after my failure", job(0, 20), true},
        {"round 3 at 159 s", job(3, 159), false},
        {"round 3 at 160 s", job(3, 160), true},
        {"claimed", job(0, std::nullopt, PrintJobStatus::printing), false},
        {"outcome unknown", unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintQueueWorker::eligible(c.job, "me", now), c.eligible);
    }
    // The pause is 20 s doubled for each round and capped at 300 s. Round 2 gives 20 x 4 = 80 s;
    // round 4 would give 20 x 16 = 320 s and is cut to 300 s. Round 12 shows that the cap also
    // holds for a job that has failed many times.
    EXPECT_EQ(PrintQueueWorker::pauseAfter(job(0, 1)), 20s);
    EXPECT_EQ(PrintQueueWorker::pauseAfter(job(2, 1)), 80s);
    EXPECT_EQ(PrintQueueWorker::pauseAfter(job(4, 1)), 300s);
    EXPECT_EQ(PrintQueueWorker::pauseAfter(job(12, 1)), 300s);
}

class WorkerTest : public PrintingTest {
protected:
    void SetUp() override {
        putPrinter(networkPrinter("p1", "Kitchen"));
        PrinterConfig windows = networkPrinter("w1", "Bar");
        windows.connection = PrinterConnection::windows;
        // The blanks and capitals are deliberate: the name must still match an installed printer
        // called "pos-80 bar", so the comparison has to trim and ignore case.
        windows.windowsName = "  POS-80 Bar ";
        putPrinter(windows);
    }
    // Writes a pending job for printer p1 that another till has already tried once. This till is
    // therefore free to take it immediately, and a first failure here brings attempts from 1 to 2.
    // Entries in extra replace the defaults of the same name or add fields such as lastTriedAt.
    store::DocumentReference putJob(const QString& id, store::Map extra = {}) {
        store::Map job{{"printerId", "p1"},
                       {"printerName", "Kitchen"},
                       {"kind", "order"},
                       {"title", "T1 · Order #1"},
                       {"status", "pending"},
                       {"payload", QByteArray("\x1b@slip")},
                       {"createdAt", store::Value::serverTimestamp()},
                       {"attempts", 1},
                       {"triedBy", store::List{"other·0001"}}};
        for (const auto& [k, v] : extra) job.insert(k, v);
        const auto ref = collection("printJobs").doc(id);
        // Waiting for the write puts the job in the store before the test goes on to start a
        // worker.
        testsupport::await(ref.set(job));
        return ref;
    }
    store::Map data(const store::DocumentReference& ref) { return testsupport::await(ref.get()).data(); }
    QString device() { return testsupport::await(container().future(printDeviceIdProvider)); }
    // The first read creates the worker, which starts looking for jobs by itself; that is why many
    // tests call this and drop the result. Later reads give the same worker until the provider is
    // invalidated or the container is reset.
    PrintQueueWorker& worker() { return *container().read(printQueueWorkerProvider); }
    // Once a pass with jobs has run: it records this till's device for the clock probe.
    bool passed(const QString& device) {
        return eventually([&] { return testsupport::await(collection("printDevices").doc(device).get()).exists(); });
    }
    // Counts back from the real clock, not from a test's ManualScheduler. A negative s gives a
    // time ahead: secondsAgo(-35) is 35 s from now, used for a lease that is still running.
    store::Timestamp secondsAgo(int s) {
        return store::Timestamp::fromMillis(QDateTime::currentMSecsSinceEpoch() - s * 1000LL);
    }
};

TEST_F(WorkerTest, PrintsAJobThisTillHasNotTried) {
    const auto ref = putJob("j1");
    worker();
    ASSERT_TRUE(eventually([&] { return data(ref).value("status").toString() == "done"; }));
    const store::Map d = data(ref);
    // The done report removes the payload and the claim, and leaves printedBy as the record of
    // which till printed the job.
    EXPECT_FALSE(d.contains("payload"));
    EXPECT_FALSE(d.contains("claimedBy"));
    EXPECT_EQ(d.value("printedBy").toString(), device());
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0].bytes, QByteArray("\x1b@slip"));
}

TEST_F(WorkerTest, AFailedAttemptIsRecordedOnce) {
    transport->failWith("p1", std::make_exception_ptr(PrinterStateError("Printer jammed")));
    // Two finished rounds make the pause 80 s, so the extra scan further down falls well inside
    // it.
    const auto ref = putJob("j1", {{"rounds", 2}});
    worker();
    // The status is "pending" both before the claim and after the failure, so only the raised
    // attempts count shows that the failure has been reported.
    ASSERT_TRUE(eventually([&] { return data(ref).value("attempts").toInt() == 2; }));
    const store::Map d = data(ref);
    EXPECT_EQ(d.value("status").toString(), "pending");
    EXPECT_EQ(d.value("triedBy").toList(), (store::List{"other·0001", device()}));
    // A failure adds this till to triedBy but leaves rounds alone. The round goes up later, when a
    // claim is made after the pause.
    EXPECT_EQ(d.value("rounds").toInt(), 2);
    EXPECT_EQ(d.value("lastError").toString(), device() + ": Bad state: Printer jammed");
    EXPECT_FALSE(d.contains("claimedBy"));
    // Further triggers inside the pause do not try again.
    worker().scan();
    testsupport::await(worker().idle());
    EXPECT_EQ(transport->sent.size(), 1u);
}

TEST_F(WorkerTest, AJobAtThePrinterWhenTheWorkerGoesIsStillReportedDone) {
    const auto ref = putJob("j1");
    // Naming the key is enough to create the entry. While it is there and not completed, a send to
    // p1 stays open, which stands for a printer still taking the bytes.
    transport->held["p1"];
    worker();
    ASSERT_TRUE(eventually([&] { return !transport->sent.empty(); }));
    // Signed out (or shutting down) while the printer still takes the bytes: the worker
    // is disposed and replaced; the claimed job is not printed a second time.
    container().invalidate(printQueueWorkerProvider);
    // This read builds the replacement worker, since the provider was just invalidated.
    worker().scan();
    testsupport::await(worker().idle());  // the new worker's pass leaves the claimed job alone
    EXPECT_EQ(transport->sent.size(), 1u);
    // This completes the send begun by the disposed worker. The new worker did not touch the job,
    // so the done report that follows has to come from the old one, even after its disposal.
    transport->held["p1"].setValue();
    ASSERT_TRUE(eventually([&] { return data(ref).value("status").toString() == "done"; }));
    EXPECT_EQ(data(ref).value("printedBy").toString(), device());
    EXPECT_EQ(transport->sent.size(), 1u);
}

TEST_F(WorkerTest, AfterThePauseTheClaimStartsANewRound) {
    const QString me = device();
    // Neither job has a rounds field, which counts as round 0 with a pause of 20 s: 15 s ago is
    // too early, 21 s ago is due.
    const auto early = putJob("early", {{"triedBy", store::List{me}}, {"lastTriedAt", secondsAgo(15)}});
    const auto due = putJob("due", {{"triedBy", store::List{me}}, {"lastTriedAt", secondsAgo(21)}});
    worker();
    ASSERT_TRUE(eventually([&] { return data(due).value("status").toString() == "done"; }));
    EXPECT_EQ(data(due).value("rounds").toInt(), 1);
    // The new round starts with an empty triedBy, so tills that failed in the round before may try
    // again. As the print succeeded, no till is added to it.
    EXPECT_TRUE(data(due).value("triedBy").toList().empty());
    EXPECT_EQ(data(early).value("status").toString(), "pending");
    EXPECT_EQ(transport->sent.size(), 1u);
}

TEST_F(WorkerTest, ALiveLeaseIsLeftAloneEvenByATillWhoseClockRunsAhead) {
    // Claimed 10 s ago by another till; this till's own clock is two minutes ahead.
    const auto ref = putJob("j1", {{"status", "printing"},
                                   {"claimedBy", "other·0001"},
                                   {"claimedAt", secondsAgo(10)},
                                   {"leaseUntil", secondsAgo(-35)}});
    // The lease has 35 s left in real time, but by this clock it ended 85 s ago (120 - 35). A
    // worker that compared leaseUntil with its own clock as it stands would take the job for
    // abandoned.
    async::ManualScheduler ahead(std::chrono::system_clock::now() + 120s);
    extraOverrides.push_back(printQueueWorkerProvider.overrideWith(
        [&ahead](state::Ref& ref) { return std::make_shared<PrintQueueWorker>(ref.container(), &ahead); }));
    worker().scan();
    testsupport::await(worker().idle());
    EXPECT_EQ(data(ref).value("status").toString(), "printing");
    EXPECT_FALSE(data(ref).contains("outcomeUnknown"));
    EXPECT_TRUE(transport->sent.empty());
    resetContainer();  // before the till's clock goes
}

TEST_F(WorkerTest, AClaimWhoseTillNeverReportedWaitsForAnOperator) {
    // The lease ran for 45 s and ended a second ago with no report. Whether the slip came out is
    // unknown, so the worker hands the job back as pending but flags it outcomeUnknown, which
    // makes it ineligible for automatic printing.
    const auto ref = putJob("j1", {{"status", "printing"},
                                   {"claimedBy", "other·0001"},
                                   {"claimedAt", secondsAgo(46)},
                                   {"leaseUntil", secondsAgo(1)}});
    worker();
    ASSERT_TRUE(eventually([&] { return data(ref).value("outcomeUnknown").toBool(); }));
    EXPECT_EQ(data(ref).value("status").toString(), "pending");
    // The error names the till that went silent, not the one that found the expired lease.
    EXPECT_TRUE(data(ref).value("lastError").toString().startsWith("other·0001: did not report"));
    worker().scan();
    testsupport::await(worker().idle());
    EXPECT_TRUE(transport->sent.empty());  // never reprinted on its own

    // The document is read again so that retryNow gets the job as it now stands, with
    // outcomeUnknown set. That explicit request is what lets the job be printed after all.
    const store::Map d = data(ref);
    testsupport::await(container().read(printQueueProvider)->retryNow(PrintJob::fromDoc("j1", d, {})));
    ASSERT_TRUE(eventually([&] { return data(ref).value("status").toString() == "done"; }));
    EXPECT_EQ(transport->sent.size(), 1u);
}

TEST_F(WorkerTest, TheClaimIsOnRecordBeforePrintingAndTheReportIsBounded) {
    const auto ref = putJob("j1");
    async::ManualScheduler till(std::chrono::system_clock::now());
    extraOverrides.push_back(printQueueWorkerProvider.overrideWith(
        [&till](state::Ref& ref) { return std::make_shared<PrintQueueWorker>(ref.container(), &till); }));
    store::Map whilePrinting;
    // The hook runs in the middle of the send, so the copy it reads shows what was stored before
    // the print had finished: the claim must already be there. A till that dies at this point then
    // leaves a trace for the others.
    transport->onSend = [&](const PrinterConfig&) {
        whilePrinting = data(ref);
        db.setNetworkEnabled(false);  // the till loses the database right after printing
    };
    testsupport::LogCapture log;
    worker();
    ASSERT_TRUE(eventually([&] { return !transport->sent.empty(); }));
    EXPECT_EQ(whilePrinting.value("status").toString(), "printing");
    EXPECT_EQ(whilePrinting.value("claimedBy").toString(), device());
    EXPECT_TRUE(whilePrinting.value("claimedAt").isTimestamp());

    // The report waits on the till's clock: a timer more than the scan's and the probe's.
    ASSERT_TRUE(eventually([&] { return till.activeTimers() == 3; })) << till.activeTimers();
    // The two steps add up to exactly 10 s, the limit on waiting for the report. Nothing may be
    // logged at 9.999 s, and the message must come with the last millisecond.
    till.advance(9999ms);
    EXPECT_TRUE(log.startingWith("Print job j1 printed but not marked done").isEmpty());
    till.advance(1ms);
    ASSERT_TRUE(eventually([&] { return !log.startingWith("Print job j1 printed but not marked done: ").isEmpty(); }));
    testsupport::await(worker().idle());
    // Giving up the wait does not give up the report: once the database is back the job still
    // turns to done, and the single send shows that the slip was not printed again.
    db.setNetworkEnabled(true);
    ASSERT_TRUE(eventually([&] { return data(ref).value("status").toString() == "done"; }));
    EXPECT_EQ(transport->sent.size(), 1u);
    resetContainer();  // before the till's clock goes
}

TEST_F(WorkerTest, ASystemPrinterIsTriedOnlyWhereItIsInstalled) {
    const auto ref = putJob("j1", {{"printerId", "w1"}});
    // No other till is in triedBy's way here; the job would be eligible, and only the missing
    // printer keeps this till from claiming it.
    transport->windowsPrinters = {"Other"};
    worker();
    testsupport::await(worker().idle());
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_EQ(data(ref).value("status").toString(), "pending");
    // The new container gives a new worker on a till that does have the printer. The job document
    // stays in the store and is still pending.
    resetContainer();
    transport->windowsPrinters = {"pos-80 bar"};
    worker();
    ASSERT_TRUE(eventually([&] { return data(ref).value("status").toString() == "done"; }));
}

TEST_F(WorkerTest, AScanAskedForDuringAScanRunsOnceMore) {
    transport->held["p1"];
    const auto first = putJob("first");
    worker();
    ASSERT_TRUE(eventually([&] { return transport->sent.size() == 1; }));
    const auto second = putJob("second");
    // The first pass is stuck in its send, so these requests cannot start one of their own. They
    // must be remembered, or the second job would be left waiting, and the three together must not
    // print it more than once.
    for (int i = 0; i < 3; ++i) worker().scan();
    transport->held["p1"].setValue();
    // With the entry gone, the send of the second job is not held.
    transport->held.erase("p1");
    ASSERT_TRUE(eventually([&] { return data(second).value("status").toString() == "done"; }));
    testsupport::await(worker().idle());
    EXPECT_EQ(data(first).value("status").toString(), "done");
    EXPECT_EQ(transport->sent.size(), 2u);
}

TEST_F(WorkerTest, TwoTillsPrintASharedJobOnce) {
    const auto ref = putJob("j1");
    // A second till: its own preferences (device id) and its own connection to the file.
    QTemporaryDir otherDir;
    store::Database otherDb(dir.filePath(QStringLiteral("store.db")));
    auto otherPrefs = std::make_shared<prefs::Preferences>(otherDir.filePath("prefs.json"));
    auto otherTransport = std::make_shared<FakeTransport>();
    // The same pairing, user and database file make both containers see the same job, while the
    // separate preferences and transport make the second one a different till whose sends can be
    // counted apart.
    state::ProviderContainer other({
        pairedDeviceProvider.overrideWith([p = pairing] { return new FixedPairing(p); }),
        authStateChangesProvider.overrideWith([u = user](state::Ref&) { return currentUser(u); }),
        databaseProvider.overrideWithValue(otherDb),
        preferencesProvider.overrideWithValue(otherPrefs),
        printerTransportProvider.overrideWithValue(std::static_pointer_cast<PrinterTransport>(otherTransport)),
    });
    other.read(printQueueWorkerProvider);
    worker();
    ASSERT_TRUE(eventually([&] { return data(ref).value("status").toString() == "done"; }));
    // A pass of each once both see the job done: a second copy would be sent by their end.
    const auto seesNoJobs = [](state::ProviderContainer& c) {
        // The pointer is null until the provider has delivered a list. Not knowing yet must not
        // pass for an empty queue.
        const auto* jobs = c.read(printJobsProvider).value();
        return jobs && jobs->empty();
    };
    ASSERT_TRUE(eventually([&] { return seesNoJobs(container()) && seesNoJobs(other); }));
    for (state::ProviderContainer* c : {&container(), &other}) {
        c->read(printQueueWorkerProvider)->scan();
        testsupport::await(c->read(printQueueWorkerProvider)->idle());
    }
    // Either till may win the claim, so only the sum is fixed.
    EXPECT_EQ(transport->sent.size() + otherTransport->sent.size(), 1u);
}

TEST_F(WorkerTest, AJobDiscardedWhileItPrintsStaysDiscarded) {
    const auto ref = putJob("j1");
    transport->held["p1"];
    worker();
    ASSERT_TRUE(eventually([&] { return !transport->sent.empty(); }));
    const PrintJob job = PrintJob::fromDoc("j1", data(ref), {});
    testsupport::await(container().read(printQueueProvider)->discard(job));
    // The failure arrives after the discard. An ordinary failure report would put the job back to
    // pending and raise attempts to 2; here it must change nothing, or the discarded slip would
    // come back into the queue.
    transport->held["p1"].setError(std::make_exception_ptr(PrinterStateError("Printer jammed")));
    testsupport::await(worker().idle());
    const store::Map d = data(ref);
    EXPECT_EQ(d.value("status").toString(), "discarded");
    EXPECT_EQ(d.value("attempts").toInt(), 1);
    EXPECT_FALSE(d.contains("payload"));
    EXPECT_TRUE(testsupport::await(container().future(printJobsProvider)).empty());
}

TEST_F(WorkerTest, AWaitingJobPrintsAsSoonAsItsPrinterAnswersAgain) {
    async::ManualScheduler till(std::chrono::system_clock::now());
    extraOverrides.push_back(printQueueWorkerProvider.overrideWith(
        [&till](state::Ref& ref) { return std::make_shared<PrintQueueWorker>(ref.container(), &till); }));
    const QString me = device();
    // Failed here a second ago: the pause has 19 s to go.
    const auto ref = putJob("j1", {{"triedBy", store::List{me}}, {"lastTriedAt", secondsAgo(1)}});
    worker();
    // The clock is moved only after a pass has dealt with the job, so that there is a waiting job
    // to probe for.
    ASSERT_TRUE(passed(me));
    // The fake printer does not answer yet, so this probe must leave the pause in force and send
    // nothing.
    till.advance(kPrinterBackProbeInterval);
    ASSERT_TRUE(eventually([&] { return transport->probes >= 1; }));
    testsupport::await(worker().idle());
    EXPECT_TRUE(transport->sent.empty()) << "the printer is still down";
    // From here a probe of p1 succeeds. The next one ends the pause early and the job prints,
    // although the 19 s have not passed by the job's own times.
    transport->answering.insert("p1");
    till.advance(kPrinterBackProbeInterval);
    ASSERT_TRUE(eventually([&] { return data(ref).value("status").toString() == "done"; }));
    EXPECT_EQ(transport->sent.size(), 1u);
    resetContainer();  // before the till's clock goes
}

TEST_F(WorkerTest, APrinterThatAnswersButFailsKeepsItsPause) {
    async::ManualScheduler till(std::chrono::system_clock::now());
    extraOverrides.push_back(printQueueWorkerProvider.overrideWith(
        [&till](state::Ref& ref) { return std::make_shared<PrintQueueWorker>(ref.container(), &till); }));
    const QString me = device();
    const auto ref = putJob("j1", {{"triedBy", store::List{me}}, {"lastTriedAt", secondsAgo(1)}});
    transport->answering.insert("p1");
    transport->failWith("p1", std::make_exception_ptr(PrinterSocketError("reset")));
    worker();
    ASSERT_TRUE(passed(me));
    for (int i = 0; i < 5; ++i) {
        till.advance(kPrinterBackProbeInterval);
        // Step i must bring the total to at least i + 1 probes, so each of the five steps is known
        // to have probed the printer before the sends are counted.
        ASSERT_TRUE(eventually([&] { return transport->probes > i; }));
        async::drainPosted();  // the answer starts its pass
        testsupport::await(worker().idle());
    }
    // Answering let it skip the pause once; after that failure it waits as usual.
    EXPECT_EQ(transport->sent.size(), 1u) << transport->probes;
    // One attempt was in the document from the start and one failed here. Without the rule, each
    // successful probe would have cost another attempt.
    EXPECT_EQ(data(ref).value("attempts").toInt(), 2);
    resetContainer();
}

TEST_F(WorkerTest, ScanFailuresAreLoggedWhenTheyStartAndEndAndSpacedOut) {
    // A job no printer here takes: every pass goes on to the database.
    putJob("j1", {{"printerId", "gone"}});
    async::ManualScheduler till(std::chrono::system_clock::now());
    extraOverrides.push_back(printQueueWorkerProvider.overrideWith(
        [&till](state::Ref& ref) { return std::make_shared<PrintQueueWorker>(ref.container(), &till); }));
    testsupport::LogCapture log(true);
    worker();
    ASSERT_TRUE(passed(device()));
    testsupport::await(worker().idle());
    // Each step of the till's clock: once no pass runs, or the one that runs waits on that
    // clock (a timer more than the scan's and the probe's), the step is done.
    const auto step = [&] {
        till.advance(kPrintScanInterval);
        // Taken after the clock has moved, so it covers a pass that this step has started.
        const async::Future<void> idle = worker().idle();
        return eventually([&] { return idle.isReady() || till.activeTimers() > 2; });
    };
    db.setNetworkEnabled(false);
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(step()) << i;  // two minutes of periodic scans
    // Several passes have failed by now, but only the first is logged, so a long outage does not
    // fill the log.
    EXPECT_EQ(log.startingWith(kPrintScanFailurePrefix).size(), 1);
    db.setNetworkEnabled(true);
    // The next pass may still be waiting out its spacing when the network returns, so up to seven
    // more scan intervals are allowed. The loop stops as soon as the recovery is logged.
    for (int i = 0; i < 7 && log.startingWith(kPrintScanRecoveredText).isEmpty(); ++i) ASSERT_TRUE(step()) << i;
    const QStringList recovered = log.startingWith(kPrintScanRecoveredText);
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_EQ(log.startingWith(kPrintScanFailurePrefix).size(), 1);
    // Each failed pass waits 10 s for the database, then 10, 20 and 40 s more before the
    // next: passes at 10, 30, 60 and 110 s of the outage, not one at every scan.
    EXPECT_TRUE(recovered[0].endsWith(QStringLiteral(" after 4 failed passes"))) << recovered[0].toStdString();
    resetContainer();
}

}  // namespace
}  // namespace printingtest

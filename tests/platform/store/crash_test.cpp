#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>

#include "tests/platform/store/store_fixture.h"

using store::Value;

namespace {

constexpr int kDocsPerBatch = 60;

// Runs in the forked child: commits round after round of one batch that rewrites
// every document, and reports each completed round on the pipe. Never returns.
[[noreturn]] void writeRoundsUntilKilled(const std::function<store::Database()>& open, int reportFd) {
    try {
        store::Database db = open();
        auto col = db.collection("companies/c1/businessUnits/bu1/invoices");
        for (int round = 1;; ++round) {
            auto batch = db.batch();
            for (int i = 0; i < kDocsPerBatch; ++i)
                batch.set(col.doc(QStringLiteral("doc%1").arg(i)),
                          {{"round", round}, {"payload", QString(200, QChar('a' + round % 26))}});
            auto done = batch.commit();
            while (!done.isReady()) async::drainPosted();
            if (done.isFailed()) _exit(3);
            const int32_t r = round;
            if (write(reportFd, &r, sizeof r) != sizeof r) _exit(4);
        }
    } catch (...) {
        _exit(2);
    }
}

class StoreCrash : public storetest::StoreTest {};

STORE_TEST_ON_BOTH_BACKENDS(StoreCrash);

}  // namespace

TEST_P(StoreCrash, KilledWriterLosesNothingCommittedAndLeavesNoHalfBatch) {
    // The parent's connection holds a committed document that the child never touches.
    await(db().doc("companies/c1").set({{"name", "kept"}}));
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writeRoundsUntilKilled([this] { return openAnother(); }, fds[1]);
        }
        close(fds[1]);
        // Let it complete a few rounds, then kill it in the middle of whatever it does.
        int32_t lastReported = 0, r = 0;
        const int target = 3 + trial * 4;
        while (lastReported < target && read(fds[0], &r, sizeof r) == sizeof r) lastReported = r;
        usleep(300 * (trial + 1));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (read(fds[0], &r, sizeof r) == sizeof r) lastReported = r;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
        ASSERT_GE(lastReported, target);

        store::Database after = openAnother();
        const auto snap = await(after.collection("companies/c1/businessUnits/bu1/invoices").get());
        ASSERT_EQ(snap.size(), kDocsPerBatch);
        const std::int64_t round = snap.docs[0].data().value("round").toInt();
        EXPECT_GE(round, lastReported);       // every reported commit survived
        EXPECT_LE(round, lastReported + 1);   // at most the one in flight landed, and then whole
        for (const auto& d : snap.docs) EXPECT_EQ(d.data().value("round").toInt(), round) << d.id().toStdString();
        EXPECT_EQ(await(after.doc("companies/c1").get()).data().value("name"), Value("kept"));
    }
}

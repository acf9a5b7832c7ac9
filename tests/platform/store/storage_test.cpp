// The store over its database: what it refuses, how it recovers, what it keeps in
// memory, and that a failure reaches the caller or the listeners instead of going
// unnoticed. StoreBackend on both back-ends; StoreFile about the SQLite file itself.
#include <sys/stat.h>

#include "platform/async/scheduler.h"
#include "platform/sqlite/connection.h"
#include "tests/platform/store/store_fixture.h"

using store::DocumentSnapshot;
using store::QuerySnapshot;
using storetest::ids;
using storetest::Recorder;

namespace {

template <class Base>
class WithManualClock : public Base {
public:
    async::ManualScheduler clock;
    async::ScopedScheduler scoped{clock};

    void poll() { clock.advance(std::chrono::milliseconds(100)); }
};

class StoreFile : public WithManualClock<storetest::StoreFileTest> {};

class StoreBackend : public WithManualClock<storetest::StoreTest> {};
STORE_TEST_ON_BOTH_BACKENDS(StoreBackend);

}  // namespace

TEST_P(StoreBackend, ADatabaseOfANewerSchemaIsRefused) {
    await(db().doc("a/1").set({{"n", 1}}));
    db_.reset();
    rawExec("UPDATE _store_schema SET version = version + 1");
    EXPECT_EQ(codeOfCall([&] { openAnother(); }), "failed-precondition");
}

TEST_F(StoreFile, TheFileIsTheOwnersOnly) {
    await(db().doc("a/1").set({{"n", 1}}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_P(StoreBackend, AChangeLogTrimmedPastThisConnectionReloadsEverything) {
    auto items = db().collection("items");
    await(items.doc("old").set({{"n", 0}}));
    Recorder<QuerySnapshot> live(items.snapshots());
    async::drainPosted();
    ASSERT_EQ(ids(live.last()), (QStringList{"old"}));

    store::Database other = openAnother();
    other.collection("items").doc("a").set({{"n", 1}});
    other.collection("items").doc("old").set({{"n", 2}});
    other.collection("items").doc("b").set({{"n", 3}});
    // The other side's log no longer holds the first two of those changes.
    rawExec("DELETE FROM _store_changes WHERE seq <= (SELECT MAX(seq) - 1 FROM _store_changes)");
    poll();
    EXPECT_TRUE(live.errors->empty());
    EXPECT_EQ(ids(live.last()), (QStringList{"a", "b", "old"}));
    EXPECT_EQ(*live.last().docs[2].get("n"), store::Value(2));
    EXPECT_EQ(*await(items.doc("old").get(store::Source::Cache)).get("n"), store::Value(2));
}

TEST_P(StoreBackend, AQueryTakesAnotherConnectionsNewVersionAndEarlierSnapshotsKeepTheirs) {
    auto items = db().collection("items");
    await(items.doc("a").set({{"n", 1}}));
    await(items.doc("b").set({{"n", 1}}));
    const QuerySnapshot before = await(items.get());  // both decoded into memory now

    store::Database other = openAnother();
    await(other.collection("items").doc("a").set({{"n", 2}, {"added", true}}));
    const QuerySnapshot after = await(items.get());  // no catch-up first: the rows tell
    ASSERT_EQ(ids(after), (QStringList{"a", "b"}));
    EXPECT_EQ(after.docs[0].data(), (store::Map{{"n", 2}, {"added", true}}));
    EXPECT_EQ(after.docs[1].sharedData(), before.docs[1].sharedData()) << "an unchanged document is not decoded again";
    EXPECT_EQ(before.docs[0].data(), (store::Map{{"n", 1}}));
    EXPECT_EQ(*await(items.doc("a").get(store::Source::Cache)).get("n"), store::Value(2));
}

TEST_F(StoreFile, CollectionsOverTheMemoryBudgetAreEvictedUnlessListenedTo) {
    // A change made behind the store's back (no change-log entry) shows whether a read
    // came from memory (the old value) or from the file (the new one).
    struct Case {
        const char* name;
        qint64 budget;
        bool listened;
        int expected;
    };
    const Case cases[] = {
        {"within the budget: kept", 64 * 1024 * 1024, false, 1},
        {"over the budget: evicted", 1, false, 2},
        {"over the budget, listened to: kept", 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("cache.db");
        store::Database::Settings settings;
        settings.memoryCacheBytes = c.budget;
        store::Database small(path, settings);
        await(small.doc("kept/x").set({{"n", 1}}));
        await(small.doc("model/x").set({{"n", 2}}));
        std::optional<Recorder<QuerySnapshot>> live;
        if (c.listened) live.emplace(small.collection("kept").snapshots());
        async::drainPosted();
        ASSERT_EQ(await(small.collection("kept").get()).size(), 1);  // cached now

        sqlite::Connection(path, "raw").exec(
            "UPDATE _store_documents SET body = (SELECT body FROM _store_documents WHERE parent = 'model') "
            "WHERE parent = 'kept'");
        await(small.collection("other").get());  // another collection comes into memory
        const auto snap = await(small.collection("kept").get());
        ASSERT_EQ(snap.size(), 1);
        EXPECT_EQ(*snap.docs[0].get("n"), store::Value(c.expected));
    }
}

TEST_P(StoreBackend, ABusyDatabaseFailsUnavailableAndWritesNothing) {
    auto other = openStorage();
    other->begin();  // another writer holds the lock past the time-out
    EXPECT_EQ(codeOf(db().doc("a/1").set({{"n", 1}})), "unavailable");
    other->rollback();
    EXPECT_FALSE(await(db().doc("a/1").get()).exists());
    await(db().doc("a/1").set({{"n", 1}}));
    EXPECT_TRUE(await(db().doc("a/1").get()).exists());
}

TEST_P(StoreBackend, ADatabaseThatCannotBeReadEndsItsListenersWithTheError) {
    Recorder<QuerySnapshot> query(db().collection("items").snapshots());
    Recorder<DocumentSnapshot> doc(db().doc("items/a").snapshots());
    async::drainPosted();
    ASSERT_EQ(query.count(), 1);
    ASSERT_EQ(doc.count(), 1);

    // Damaged by another program: the table each back-end reads on every poll.
    rawExec(backend() == storetest::Backend::Postgres ? "DROP TABLE _store_counter" : "DROP TABLE _store_changes");
    poll();
    EXPECT_EQ(*query.errors, (std::vector<QString>{"internal"}));
    EXPECT_EQ(*doc.errors, (std::vector<QString>{"internal"}));
    poll();
    EXPECT_EQ(query.errors->size(), 1u) << "an ended listener hears nothing more";
}

TEST_P(StoreBackend, AListenerCancelledWhileItsNotificationIsQueuedHearsNothing) {
    auto items = db().collection("items");
    auto second = std::make_shared<std::optional<Recorder<QuerySnapshot>>>();
    int firstCalls = 0;
    async::Subscription first = items.snapshots().listen(
        [second, &firstCalls](const QuerySnapshot&) {
            if (++firstCalls == 2) second->reset();
        },
        nullptr);
    second->emplace(items.snapshots());
    const auto secondSnaps = (*second)->snaps;
    Recorder<DocumentSnapshot> doc(items.doc("a").snapshots());
    async::drainPosted();
    ASSERT_EQ(secondSnaps->size(), 1u);
    ASSERT_EQ(doc.count(), 1);

    db().doc("items/a").set({{"n", 1}});
    // Cancelled before the loop turn that notifies, and (the second) by the handler of
    // a listener notified before it in that turn.
    doc.sub.cancel();
    async::drainPosted();
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(doc.count(), 1);
    EXPECT_EQ(secondSnaps->size(), 1u);
}

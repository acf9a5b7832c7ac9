/*
 * Registers document and query listeners through Recorder, changes the store, and checks which
 * snapshots, change lists and errors arrive, and when. Deliveries come on a later turn than the
 * call that caused them, so the tests call settle() before they look at the recorded snapshots.
 * Time stands still on the fixture's manual clock, and polls and timeouts come due when a test
 * advances it. Listeners opened with snapshots(true) also hear of changes to metadata alone, the
 * others only of changes to content.
 */
#include "platform/async/scheduler.h"
#include "tests/platform/store/store_fixture.h"

using store::DocumentChange;
using store::DocumentSnapshot;
using store::List;
using store::Map;
using store::QuerySnapshot;
using store::Value;
using storetest::ids;
using storetest::Recorder;
using Type = store::DocumentChange::Type;

namespace {

class StoreListener : public storetest::StoreTest {
public:
    // Must come before scoped, which refers to it and has to be destroyed first.
    async::ManualScheduler clock;
    async::ScopedScheduler scoped{clock};


    // A change reduced to what the tests compare: the type, the id and both indexes. An index of
    // -1 means that the document was not in the list before, or is no longer in it.
    struct Seen {
        Type type;
        QString id;
        int oldIndex;
        int newIndex;
        bool operator==(const Seen&) const = default;
    };
    static std::vector<Seen> changes(const QuerySnapshot& s) {
        std::vector<Seen> out;
        for (const auto& c : s.docChanges) out.push_back(Seen{c.type, c.doc.id(), c.oldIndex, c.newIndex});
        return out;
    }
};

// GoogleTest finds this overload through the namespace of Seen and uses it in failure messages,
// where it prints nothing for such a list.
void PrintTo(const std::vector<StoreListener::Seen>&, std::ostream*) {}

STORE_TEST_ON_EVERY_BACKEND(StoreListener);

}  // namespace

TEST_P(StoreListener, ChangeListsCarryIndexesAcrossAddModifyRemove) {
    auto col = db().collection("companies/c1/businessUnits/bu1/orders");
    await(col.doc("a").set({{"n", 1}}));
    await(col.doc("b").set({{"n", 2}}));
    await(col.doc("c").set({{"n", 3}}));
    await(col.doc("skip").set({{"other", 1}}));  // no "n": outside the ordered query

    Recorder<QuerySnapshot> all(col.orderBy("n").snapshots());
    Recorder<QuerySnapshot> top2(col.orderBy("n").limit(2).snapshots());
    EXPECT_EQ(all.count(), 0);  // never inside listen()
    settle();
    ASSERT_EQ(all.count(), 1);
    EXPECT_EQ(changes(all.last()), (std::vector<Seen>{{Type::Added, "a", -1, 0}, {Type::Added, "b", -1, 1}, {Type::Added, "c", -1, 2}}));
    ASSERT_EQ(top2.count(), 1);
    EXPECT_EQ(ids(top2.last()), (QStringList{"a", "b"}));

    auto batch = db().batch();
    batch.remove(col.doc("a"));
    batch.set(col.doc("d"), {{"n", 2.5}});
    batch.set(col.doc("c"), {{"n", 0}});         // moves to the front
    batch.set(col.doc("b"), {{"n", 2}, {"x", 1}});  // changes in place
    batch.set(col.doc("skip"), {{"other", 2}});
    const auto committed = batch.commit();
    EXPECT_EQ(all.count(), 1);  // delivered on a later turn
    settle();
    ASSERT_EQ(all.count(), 2);
    EXPECT_EQ(ids(all.last()), (QStringList{"c", "b", "d"}));
    // The indexes hold step by step, not for the final list. From [a, b, c], removing a leaves [b,
    // c], adding d at 1 gives [b, d, c], moving c from 2 to 0 gives [c, b, d], and b stays at 1.
    // So d is reported at 1 although it ends at 2.
    EXPECT_EQ(changes(all.last()), (std::vector<Seen>{{Type::Removed, "a", 0, -1},
                                                      {Type::Added, "d", -1, 1},
                                                      {Type::Modified, "c", 2, 0},
                                                      {Type::Modified, "b", 1, 1}}));
    // Still pending after settle(): the later acknowledgement changes metadata only, and this
    // listener did not ask for that.
    EXPECT_TRUE(all.last().metadata.hasPendingWrites);
    EXPECT_EQ(all.last().docChanges[3].doc.data().value("x"), Value(1));

    ASSERT_EQ(top2.count(), 2);
    EXPECT_EQ(ids(top2.last()), (QStringList{"c", "b"}));
    // For this listener c is Added, not Modified, because the limit of 2 had kept it out of the
    // previous result [a, b].
    EXPECT_EQ(changes(top2.last()), (std::vector<Seen>{{Type::Removed, "a", 0, -1},
                                                       {Type::Added, "c", -1, 0},
                                                       {Type::Modified, "b", 1, 1}}));
    await(committed);

    // Rewriting identical content is no change; a write outside the query neither.
    const int before = all.count();
    await(col.doc("b").set({{"n", 2}, {"x", 1}}));
    await(col.doc("skip").set({{"other", 3}}));
    settle();
    EXPECT_EQ(all.count(), before);

    all.sub.cancel();
    await(col.doc("e").set({{"n", 9}}));
    settle();
    EXPECT_EQ(all.count(), before);
}

TEST_P(StoreListener, MetadataOnlySnapshotsFollowTheNetworkAndAcknowledgements) {
    auto company = db().doc("companies/c1");
    await(company.set({{"name", "Bar"}}));
    // Two listeners on one document: the first also wants metadata changes, the second only
    // content, and the counts below show where they part.
    Recorder<DocumentSnapshot> meta(company.snapshots(true));
    Recorder<DocumentSnapshot> plain(company.snapshots());
    settle();
    ASSERT_EQ(meta.count(), 1);
    EXPECT_FALSE(meta.last().metadata().fromCache);
    ASSERT_EQ(plain.count(), 1);

    db().setNetworkEnabled(false);
    settle();
    ASSERT_EQ(meta.count(), 2);
    EXPECT_TRUE(meta.last().metadata().fromCache);
    EXPECT_EQ(meta.last().data().value("name"), Value("Bar"));
    // Going offline changed fromCache and no data, so the plain listener hears nothing.
    EXPECT_EQ(plain.count(), 1);

    // Offline writes show at once as pending; their futures wait for the network.
    const auto write = company.update({{"name", "Bar 2"}});
    settle();
    ASSERT_EQ(meta.count(), 3);
    EXPECT_TRUE(meta.last().metadata().hasPendingWrites);
    EXPECT_EQ(meta.last().data().value("name"), Value("Bar 2"));
    // This time the content changed, so the plain listener is told as well.
    ASSERT_EQ(plain.count(), 2);
    EXPECT_TRUE(plain.last().metadata().hasPendingWrites);
    // Passing time alone must not complete the write; only the return of the network does that
    // further down.
    clock.advance(std::chrono::seconds(10));
    EXPECT_FALSE(write.isReady());
    EXPECT_TRUE(await(company.get()).metadata().hasPendingWrites);
    // The write is durable already: another connection of the file reads it; another
    // till does not, until it reaches the server.
    store::Database other = openAnother();
    // On the networked backend the other store sees what the server has, which is still the old
    // name.
    const Value seenElsewhere = backend() == storetest::Backend::Networked ? Value("Bar") : Value("Bar 2");
    EXPECT_EQ(await(other.doc("companies/c1").get()).data().value("name"), seenElsewhere);

    db().setNetworkEnabled(true);
    settle();
    EXPECT_TRUE(write.isReady());
    EXPECT_FALSE(write.isFailed());
    EXPECT_FALSE(meta.last().metadata().fromCache);
    EXPECT_FALSE(meta.last().metadata().hasPendingWrites);
    EXPECT_EQ(plain.count(), 2);  // nothing but metadata changed
}

TEST_P(StoreListener, BoundedWaitOnAnOfflineWrite) {
    db().setNetworkEnabled(false);
    const auto write = db().doc("t/1").set({{"v", 1}});
    const auto bounded = async::withTimeout(write, std::chrono::seconds(3), clock);
    // Advances exactly to the limit, which is enough for the timeout to fire.
    clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(bounded.isReady());
    EXPECT_THROW(bounded.value(), async::TimeoutError);
    // The timeout ends only the waiting. The write itself stays, and a read from the cache finds
    // it.
    EXPECT_EQ(await(db().doc("t/1").get(store::Source::Cache)).data().value("v"), Value(1));
}

TEST_P(StoreListener, QueryListenerPendingFlagsAndMetadataChanges) {
    auto col = db().collection("SYNC_META");
    Recorder<QuerySnapshot> meta(col.snapshots(true));
    settle();
    ASSERT_EQ(meta.count(), 1);
    EXPECT_TRUE(meta.last().empty());

    const auto write = col.doc("run").set({{"at", 1}});
    settle();
    // Snapshot 0 is the empty result, 1 the pending add and 2 the acknowledgement. More may
    // follow, so the test picks them by position instead of taking the last.
    ASSERT_GE(meta.count(), 3);
    const auto& pending = (*meta.snaps)[1];
    EXPECT_TRUE(pending.metadata.hasPendingWrites);
    EXPECT_EQ(changes(pending), (std::vector<Seen>{{Type::Added, "run", -1, 0}}));
    // The acknowledgement comes as a metadata change of the same document.
    const auto& acked = (*meta.snaps)[2];
    EXPECT_FALSE(acked.metadata.hasPendingWrites);
    // Both indexes are 0, since the document did not move and only its pending flag was cleared.
    EXPECT_EQ(changes(acked), (std::vector<Seen>{{Type::Modified, "run", 0, 0}}));
    EXPECT_TRUE(write.isReady());
}

TEST_P(StoreListener, AnotherConnectionsCommitReachesListenersByPolling) {
    auto col = db().collection("companies/c1/ITEM");
    await(col.doc("i1").set({{"syncedAt", store::Timestamp{10, 0}}}));
    Recorder<QuerySnapshot> live(col.where("syncedAt", ">", store::Timestamp{5, 0}).snapshots());
    Recorder<DocumentSnapshot> doc(db().doc("companies/c1/ITEM/i2").snapshots());
    settle();
    ASSERT_EQ(live.count(), 1);
    ASSERT_EQ(doc.count(), 1);
    // A listener on a missing document still gets a first snapshot, one that says it does not
    // exist.
    EXPECT_FALSE(doc.last().exists());

    store::Database sync = openAnother();  // the synchronisation, in another process
    await(sync.doc("companies/c1/ITEM/i2").set({{"syncedAt", store::Timestamp{20, 0}}}));
    settle();
    // Another connection of the file is noticed by the poll; another till's commit is
    // streamed by the server.
    if (backend() != storetest::Backend::Networked) {
        EXPECT_EQ(live.count(), 1);
    }
    // Brings the poll due; until then the count above had to stay at 1 on the backends that share
    // a file.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_EQ(live.count(), 2);
    // i2 lands at index 1 because its time of 20 sorts after the 10 of i1.
    EXPECT_EQ(changes(live.last()), (std::vector<Seen>{{Type::Added, "i2", -1, 1}}));
    EXPECT_FALSE(live.last().metadata.hasPendingWrites);
    ASSERT_EQ(doc.count(), 2);
    EXPECT_TRUE(doc.last().exists());

    await(sync.doc("companies/c1/ITEM/i1").remove());
    settle();
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(changes(live.last()), (std::vector<Seen>{{Type::Removed, "i1", 0, -1}}));
    EXPECT_EQ(ids(live.last()), (QStringList{"i2"}));
    // Reads see the other connection's commits at once, without waiting for the poll (a
    // till once the server's stream has brought them).
    await(sync.doc("companies/c1/ITEM/i3").set({{"syncedAt", store::Timestamp{30, 0}}}));
    if (backend() == storetest::Backend::Networked) settle();
    // i1 was removed, which leaves i2 and i3.
    EXPECT_EQ(await(col.get()).size(), 2);
}

TEST_P(StoreListener, RefusedListenerGetsPermissionDenied) {
    // A returned text refuses the request and nullopt allows it. The prefix covers both the
    // document companies/other and the collection below it, while companies/mine passes.
    db().setRules([](const store::RuleRequest& r) -> std::optional<QString> {
        if (r.path.startsWith("companies/other")) return QStringLiteral("not your company");
        return std::nullopt;
    });
    Recorder<QuerySnapshot> q(db().collection("companies/other/ITEM").snapshots());
    Recorder<DocumentSnapshot> d(db().doc("companies/other").snapshots());
    Recorder<DocumentSnapshot> mine(db().doc("companies/mine").snapshots());
    settle();
    EXPECT_EQ(*q.errors, (std::vector<QString>{"permission-denied"}));
    EXPECT_EQ(*d.errors, (std::vector<QString>{"permission-denied"}));
    // A refused listener gets its error and no snapshot, not even an empty one.
    EXPECT_EQ(q.count(), 0);
    EXPECT_TRUE(mine.errors->empty());
    EXPECT_EQ(mine.count(), 1);
}

TEST_P(StoreListener, InvalidListenedQueryFails) {
    // limitToLast without an orderBy is invalid. The error reaches the listener's error list and
    // is not thrown by snapshots().
    Recorder<QuerySnapshot> q(db().collection("a").limitToLast(2).snapshots());
    settle();
    EXPECT_EQ(*q.errors, (std::vector<QString>{"failed-precondition"}));
}

/*
 * Runs random batches of sets and removes against three listened queries and checks that a
 * snapshot's change list, replayed onto the ids shown before it, gives the ids of the new
 * snapshot. The replayed list carries over from round to round, so one wrong index also spoils
 * what follows. After its snapshots are replayed, a round compares the list with a fresh get(),
 * which catches a change the listener never reported.
 */
#include <QRandomGenerator>

#include "platform/async/scheduler.h"
#include "tests/platform/store/store_fixture.h"

using store::DocumentChange;
using store::Map;
using store::QuerySnapshot;
using store::Value;
using storetest::ids;
using storetest::Recorder;

namespace {

class StoreChangeReplay : public storetest::StoreTest {
public:
    async::ManualScheduler clock;
    // Holds a reference to clock, so it must be declared after it: members are destroyed in
    // reverse order and the scope ends first.
    async::ScopedScheduler scoped{clock};
};

// Applying each snapshot's changes, by their indexes, to the previous list must give
// the new list, whatever mix of adds, moves, edits and deletes one batch carries.
QStringList replay(QStringList previous, const QuerySnapshot& s) {
    for (const auto& c : s.docChanges) {
        // A Modified change passes through both branches, so newIndex counts in the list without
        // the old entry. With [a, b, c] and c moving from 2 to 0, the removal leaves [a, b] and
        // the insert gives [c, a, b].
        if (c.type != DocumentChange::Type::Added) {
            if (c.oldIndex < 0 || c.oldIndex >= previous.size() || previous[c.oldIndex] != c.doc.id()) return {"<bad old index>"};
            previous.removeAt(c.oldIndex);
        }
        if (c.type != DocumentChange::Type::Removed) {
            // An index equal to the size is valid and appends.
            if (c.newIndex < 0 || c.newIndex > previous.size()) return {"<bad new index>"};
            previous.insert(c.newIndex, c.doc.id());
        }
    }
    return previous;
}

TEST_P(StoreChangeReplay, ChangeIndexesReplayToTheNewResultAcrossRandomBatches) {
    auto items = db().collection("items");
    struct Case {
        const char* name;
        store::Query query;
    };
    const std::vector<Case> cases{
        {"filtered, ordered", items.where("n", ">=", 3).orderBy("n")},
        {"descending with limit", items.orderBy("n", true).limit(4)},
        {"limitToLast", items.orderBy("n").limitToLast(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder<QuerySnapshot> rec(c.query.snapshots());
        QRandomGenerator rng(7);
        QStringList shown;
        for (int round = 0; round < 40; ++round) {
            auto batch = db().batch();
            const int writes = 1 + rng.bounded(4);
            for (int w = 0; w < writes; ++w) {
                // Eight ids and ten values of n make overwrites, ties and repeated writes to one
                // document within a batch likely.
                const auto ref = items.doc(QStringLiteral("d%1").arg(rng.bounded(8)));
                if (rng.bounded(4) == 0)
                    batch.remove(ref);
                else
                    batch.set(ref, Map{{"n", rng.bounded(10)}});
            }
            await(batch.commit());
            async::drainPosted();
            // There may be no snapshot at all when a batch leaves the result as it was; shown then
            // stays and must still match the fresh read below.
            for (const auto& s : *rec.snaps) {
                shown = replay(shown, s);
                ASSERT_EQ(shown, ids(s)) << "round " << round;
            }
            rec.snaps->clear();
            const auto fresh = await(c.query.get());
            ASSERT_EQ(shown, ids(fresh)) << "round " << round;
        }
        // The next query starts with an empty shown list, but the documents are shared between the
        // cases, so they are cleared here.
        for (int i = 0; i < 8; ++i) await(items.doc(QStringLiteral("d%1").arg(i)).remove());
        async::drainPosted();
    }
}

STORE_TEST_ON_EVERY_BACKEND(StoreChangeReplay);

}  // namespace

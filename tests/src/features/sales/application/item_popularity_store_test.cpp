/*
 * Exercises the delayed saving of tap counts and the ranking built on them. The fixture joins a
 * preferences file in a temporary folder to a scheduler moved by hand, so a test loads a store,
 * records taps, advances time and reads the file back through a separate Preferences object. A
 * recorded tap reaches the file when its wait ends, when the store is disposed or when the store
 * is dropped. The ranking tests need neither file nor clock: they hand a list and a count map to a
 * function and compare the resulting order of codes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/async_helpers.h"
#include "features/sales/application/item_popularity_store.h"
#include "platform/async/scheduler.h"

namespace {

using namespace std::chrono_literals;
using tolv::ItemPopularityStore;
using tolv::PopularityCounts;
using tolv::PosItem;

class ItemPopularityTest : public ::testing::Test {
protected:
    // Declaration order matters here: file is built from dir, scoped from scheduler and prefs from
    // file. Destruction runs the other way, so the folder is removed last.
    QTemporaryDir dir;
    QString file = dir.filePath("prefs.json");
    async::ManualScheduler scheduler;
    async::ScopedScheduler scoped{scheduler};

    std::shared_ptr<prefs::Preferences> prefs = std::make_shared<prefs::Preferences>(file);

    // Builds a new store from whatever prefs points to at that moment, which lets a test replace
    // prefs first to imitate a restart.
    std::shared_ptr<ItemPopularityStore> load() {
        return testsupport::await(ItemPopularityStore::load(prefs, "co1", "bu1", &scheduler));
    }
    void store(const QString& text) {
        testsupport::await(prefs->set(ItemPopularityStore::keyFor("co1", "bu1"), text));
    }
    // What a fresh start would read from disk.
    std::optional<QString> saved() {
        // A second object on the same path cannot answer from anything the fixture's prefs holds
        // in memory.
        prefs::Preferences fresh(file);
        return testsupport::await(fresh.get(ItemPopularityStore::keyFor("co1", "bu1")));
    }
    bool written() const { return QFile::exists(file); }
};

std::vector<PosItem> items(std::initializer_list<const char*> codes) {
    std::vector<PosItem> out;
    for (const char* c : codes) {
        PosItem i;
        i.code = c;
        out.push_back(i);
    }
    return out;
}

std::vector<QString> codes(const std::vector<PosItem>& list) {
    std::vector<QString> out;
    for (const auto& i : list) out.push_back(i.code);
    return out;
}

}  // namespace

TEST_F(ItemPopularityTest, KeyNamesCompanyAndBusinessUnit) {
    EXPECT_EQ(ItemPopularityStore::keyFor("co1", "bu1"), "item_popularity_co1_bu1");
    EXPECT_EQ(load()->key(), "item_popularity_co1_bu1");
}

TEST_F(ItemPopularityTest, LoadsOnlyNumericMembersOfAnObject) {
    struct Case {
        const char* name;
        QString text;
        PopularityCounts counts;
    };
    const Case cases[] = {
        {"not JSON", "{oops", {}},
        {"an array", "[1,2]", {}},
        {"empty text", "", {}},
        {"numbers, texts skipped", R"({"ESP":3,"TEA":1.5,"BAD":"7","NUL":null,"OBJ":{}})",
         {{"ESP", 3.0}, {"TEA", 1.5}}},
    };
    // The cases share one key, so each text replaces the one before it and a new store has to be
    // loaded to read it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.text);
        EXPECT_EQ(load()->counts(), c.counts);
    }
}

TEST_F(ItemPopularityTest, AFailingPreferencesStoreIsNotReported) {
    // A folder where the preferences file should be: every read and write fails.
    ASSERT_TRUE(QDir().mkpath(file));
    prefs = std::make_shared<prefs::Preferences>(file);
    ASSERT_THROW(testsupport::await(prefs->get("any")), prefs::PrefsException);

    // Loading still completes, with no counts, although the read just shown to throw lies beneath
    // it.
    auto s = load();
    EXPECT_TRUE(s->counts().isEmpty());
    s->record("ESP");
    scheduler.advance(2s);  // the failed save is ignored
    EXPECT_EQ(s->counts(), (PopularityCounts{{"ESP", 1.0}}));
}

TEST_F(ItemPopularityTest, TapsWithinTwoSecondsWriteOnceAfterTheLast) {
    auto s = load();
    s->record("ESP");
    scheduler.advance(1000ms);
    s->record("ESP");
    scheduler.advance(500ms);
    s->record("TEA");
    s->record("");  // ignored
    EXPECT_EQ(s->counts(), (PopularityCounts{{"ESP", 2.0}, {"TEA", 1.0}}));

    // Taps fall at 0, 1000 and 1500 ms, so the save is due at 3500 ms. This step ends at 3499 ms.
    scheduler.advance(1999ms);  // 3.5 s after the first tap: each tap restarted the wait
    EXPECT_FALSE(written());
    scheduler.advance(1ms);
    ASSERT_TRUE(written());
    EXPECT_EQ(tolv::parsePopularityCounts(saved().value_or("")), s->counts());

    // With the file gone, a second write would show itself by creating it again.
    QFile::remove(file);
    scheduler.advance(10s);
    EXPECT_FALSE(written());  // one write for the burst
}

TEST_F(ItemPopularityTest, DisposeSavesOnlyWhenASaveIsPending) {
    auto s = load();
    s->dispose();
    EXPECT_FALSE(written());

    // A disposed store still counts. The next dispose comes one second into the two-second wait
    // and writes at once.
    s->record("ESP");
    scheduler.advance(1s);
    s->dispose();
    ASSERT_TRUE(written());
    EXPECT_EQ(tolv::parsePopularityCounts(saved().value_or("")), (PopularityCounts{{"ESP", 1.0}}));

    QFile::remove(file);
    scheduler.advance(5s);
    EXPECT_FALSE(written());  // the pending save was taken by dispose
}

TEST_F(ItemPopularityTest, DroppingTheStoreKeepsAPendingCount) {
    // The store lives only until the end of this statement and no time is advanced, so the write
    // comes from its destruction.
    load()->record("TEA");
    EXPECT_EQ(tolv::parsePopularityCounts(saved().value_or("")), (PopularityCounts{{"TEA", 1.0}}));
}

TEST_F(ItemPopularityTest, ThePastThresholdTapHalvesEveryCount) {
    // ESP becomes 5001, above the limit of 5000, and every count is halved. OLD falls to 0.45 and
    // is dropped, while ONE at exactly 0.5 stays.
    store(R"({"ESP":5000,"TEA":3,"OLD":0.9,"ONE":1})");
    auto s = load();
    s->record("ESP");
    EXPECT_EQ(s->counts(), (PopularityCounts{{"ESP", 2500.5}, {"TEA", 1.5}, {"ONE", 0.5}}));
    s->record("TEA");  // 2.5: no halving
    EXPECT_EQ(s->counts().value("TEA"), 2.5);

    // The first store still has a save waiting. Time stands still until atLimit has loaded, so
    // that save cannot replace this text.
    store(R"({"ESP":4999,"TEA":3})");
    auto atLimit = load();
    atLimit->record("ESP");  // 5000 is not above the limit
    EXPECT_EQ(atLimit->counts(), (PopularityCounts{{"ESP", 5000.0}, {"TEA", 3.0}}));
}

TEST_F(ItemPopularityTest, SavedCountsReadBackAfterARestart) {
    auto s = load();
    for (int i = 0; i < 3; ++i) s->record("ESP");
    s->record("TEA");
    scheduler.advance(2s);
    prefs = std::make_shared<prefs::Preferences>(file);
    EXPECT_EQ(load()->counts(), (PopularityCounts{{"ESP", 3.0}, {"TEA", 1.0}}));
}

TEST(RankByPopularity, OrdersByCountKeepingTiesInOrder) {
    struct Case {
        const char* name;
        std::vector<PosItem> list;
        PopularityCounts counts;
        std::vector<QString> ranked;
    };
    const Case cases[] = {
        {"no counts", items({"B", "A"}), {}, {"B", "A"}},
        {"one item", items({"B"}), {{"B", 3.0}}, {"B"}},
        {"A 2, B none, C 2", items({"A", "B", "C"}), {{"A", 2.0}, {"C", 2.0}}, {"A", "C", "B"}},
        {"highest first", items({"A", "B", "C", "D"}), {{"B", 0.5}, {"C", 7.0}, {"D", 2.0}}, {"C", "D", "B", "A"}},
        {"counts of other items only", items({"A", "B"}), {{"Z", 9.0}}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codes(tolv::rankByPopularity(c.list, c.counts)), c.ranked);
    }
}

// An unstable sort may keep ties in order on a short list by luck. Here 67 items share the count 4
// and 133 have none, which makes two long runs of ties.
TEST(RankByPopularity, KeepsTheOrderOfEqualCountsInALongList) {
    std::vector<PosItem> list;
    PopularityCounts counts;
    std::vector<QString> popular, rest;
    for (int i = 0; i < 200; ++i) {
        PosItem item;
        item.code = QString::number(i);
        list.push_back(item);
        if (i % 3 == 0) {
            counts.insert(item.code, 4);
            popular.push_back(item.code);
        } else {
            rest.push_back(item.code);
        }
    }
    popular.insert(popular.end(), rest.begin(), rest.end());
    EXPECT_EQ(codes(tolv::rankByPopularity(list, counts)), popular);
}

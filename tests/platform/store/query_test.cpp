/*
 * Runs queries against a small seeded collection and checks which documents come back, in which
 * order and with which error codes. Before each StoreQuery test the fixture commits six documents
 * whose fields differ in kind, and the largest test runs a table of queries over them, each as a
 * read and as a count. The other tests cover id prefixes, timestamp ranges, rejected queries, and
 * reads with the network off. Expected lists are ordered, so a wrong tie-break fails just as a
 * wrong match does.
 */
#include <functional>

#include "tests/platform/store/store_fixture.h"

using store::FieldPath;
using store::List;
using store::Map;
using store::Op;
using store::Query;
using store::Source;
using store::Value;
using storetest::ids;

namespace {

class StoreQuery : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the seeding below would still run.
        if (IsSkipped()) return;
        items = db().collection("companies/c1/ITEM");
        auto batch = db().batch();
        // Sorted by n the six documents give a, f, e, b, c: 1 and 1.0 tie and fall back to the id,
        // then 2 and 2.5, then the text "3" after the numbers. Document d has no n and drops out.
        // The expected lists below rest on these values, so changing one here shifts many cases.
        batch.set(items.doc("a"), {{"n", 1}, {"cat", "x"}, {"tags", List{"red", "big"}}, {"nested", Map{{"k", 2}}}, {"s", "apple"}});
        batch.set(items.doc("b"), {{"n", 2.5}, {"cat", "y"}, {"tags", List{"blue"}}, {"nested", Map{{"k", 1}}}, {"s", "banana"}});
        batch.set(items.doc("c"), {{"n", "3"}, {"cat", "x"}, {"s", "cherry"}});
        // The null cat and the empty tags list are present values, unlike the absent n: filters on
        // cat can still find this document.
        batch.set(items.doc("d"), {{"cat", Value()}, {"tags", List{}}, {"s", "date"}});
        batch.set(items.doc("e"), {{"n", 2}, {"cat", "z"}, {"nested", Map{{"k", 3}}}, {"s", "apricot"}});
        batch.set(items.doc("f"), {{"n", 1.0}, {"cat", "x"}, {"s", "avocado"}});
        // Waiting here makes all six documents visible before the test body starts.
        await(batch.commit());
    }
    store::CollectionReference items;
};

STORE_TEST_ON_EVERY_BACKEND(StoreQuery);

}  // namespace

TEST_P(StoreQuery, FiltersOrdersCursorsAndLimits) {
    struct Case {
        const char* name;
        // Called once for the read and once for the count, so it must build the same query each
        // time.
        std::function<Query(const Query&)> build;
        QStringList expected;
    };
    // Two traces. "limitToLast with cursor" starts from a, f, e, b, c; ending before "3" cuts c,
    // and the last three left are f, e, b, still in ascending order. "descending cursor" starts
    // from c, b, e, f, a; after 2.5 leaves e, f, a, and the end at 1 keeps both f and a because
    // the cursor names no id.
    const Case cases[] = {
        {"== matches int and double", [](const Query& q) { return q.where("n", "==", 1); }, {"a", "f"}},
        {"!= skips missing, orders by the field", [](const Query& q) { return q.where("n", "!=", 1); }, {"e", "b", "c"}},
        {"> stays within numbers", [](const Query& q) { return q.where("n", ">", 1); }, {"e", "b"}},
        {">= ties by id", [](const Query& q) { return q.where("n", ">=", 1); }, {"a", "f", "e", "b"}},
        {"< on text sees only text", [](const Query& q) { return q.where("n", "<", "4"); }, {"c"}},
        {"<=", [](const Query& q) { return q.where("n", Op::LessOrEqual, 2); }, {"a", "f", "e"}},
        {"in", [](const Query& q) { return q.where("cat", "in", List{"x", "z"}); }, {"a", "c", "e", "f"}},
        {"not-in keeps null, skips missing", [](const Query& q) { return q.where("cat", "not-in", List{"x"}); }, {"d", "b", "e"}},
        {"not-in with null matches nothing", [](const Query& q) { return q.where("cat", "not-in", List{Value()}); }, {}},
        {"== null", [](const Query& q) { return q.where("cat", "==", Value()); }, {"d"}},
        {"array-contains", [](const Query& q) { return q.where("tags", "array-contains", "red"); }, {"a"}},
        {"array-contains-any", [](const Query& q) { return q.where("tags", "array-contains-any", List{"blue", "big"}); }, {"a", "b"}},
        {"nested field", [](const Query& q) { return q.where("nested.k", ">", 1); }, {"a", "e"}},
        {"orderBy skips docs without the field", [](const Query& q) { return q.orderBy("n"); }, {"a", "f", "e", "b", "c"}},
        {"orderBy descending", [](const Query& q) { return q.orderBy("n", true); }, {"c", "b", "e", "f", "a"}},
        {"limit", [](const Query& q) { return q.orderBy("n").limit(2); }, {"a", "f"}},
        {"limitToLast", [](const Query& q) { return q.orderBy("n").limitToLast(2); }, {"b", "c"}},
        {"startAt", [](const Query& q) { return q.orderBy("n").startAt({2}); }, {"e", "b", "c"}},
        {"startAfter", [](const Query& q) { return q.orderBy("n").startAfter({2}); }, {"b", "c"}},
        {"endAt", [](const Query& q) { return q.orderBy("n").endAt({2}); }, {"a", "f", "e"}},
        {"endBefore", [](const Query& q) { return q.orderBy("n").endBefore({2}); }, {"a", "f"}},
        {"cursor on field and id", [](const Query& q) { return q.orderBy("n").startAt({1, "f"}); }, {"f", "e", "b", "c"}},
        {"cursor after field and id", [](const Query& q) { return q.orderBy("n").startAfter({1, "a"}); }, {"f", "e", "b", "c"}},
        {"descending with limit", [](const Query& q) { return q.where("n", ">=", 1).orderBy("n", true).limit(2); }, {"b", "e"}},
        {"descending cursor", [](const Query& q) { return q.orderBy("n", true).startAfter({2.5}).endAt({1}); }, {"e", "f", "a"}},
        {"text prefix", [](const Query& q) { return q.orderBy("s").startAt({"ap"}).endAt({QString("ap") + QChar(0xF8FF)}); }, {"a", "e"}},
        {"equality with order", [](const Query& q) { return q.where("cat", "==", "x").orderBy("n"); }, {"a", "f", "c"}},
        {"order by nested field", [](const Query& q) { return q.orderBy("nested.k"); }, {"b", "a", "e"}},
        {"limitToLast with cursor", [](const Query& q) { return q.orderBy("n").endBefore({"3"}).limitToLast(3); }, {"f", "e", "b"}},
        {"document id filter", [](const Query& q) { return q.where(FieldPath::documentId(), "in", List{"b", "f", "zz"}); }, {"b", "f"}},
        {"document id descending", [](const Query& q) { return q.orderBy(FieldPath::documentId(), true).limit(3); }, {"f", "e", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snap = await(c.build(items).get());
        EXPECT_EQ(ids(snap), c.expected);
        EXPECT_EQ(snap.size(), c.expected.size());
        // The count has to respect limits and cursors too: the "limit" case counts 2, not the five
        // documents that have n.
        EXPECT_EQ(await(c.build(items).count()), c.expected.size());
        // Stops the test on a mismatch, because the loop indexes docChanges up to the size of the
        // snapshot.
        ASSERT_EQ(snap.docChanges.size(), snap.docs.size());
        for (int i = 0; i < snap.size(); ++i) {
            // A one-time read has no earlier snapshot to compare with, so every document is
            // reported as added, at its own position.
            EXPECT_EQ(snap.docChanges[i].type, store::DocumentChange::Type::Added);
            EXPECT_EQ(snap.docChanges[i].newIndex, i);
        }
    }
}

TEST_P(StoreQuery, DocumentIdPrefixSearch) {
    auto buyers = db().collection("companies/c1/B2B_CUSTOMERS");
    // The ids surround the range: "K" sorts before "K1", "K2" and "L1" after its end, and "k1"
    // differs only in case.
    for (const char* id : {"K", "K123", "K124", "K2", "L1", "k1"}) await(buyers.doc(id).set({{"nipt", id}}));
    const QString prefix = "K1";
    // U+F8FF sorts after the characters used in these ids, so the range from "K1" to "K1" plus
    // that character holds just the ids that begin with "K1".
    const auto snap = await(buyers.orderBy(FieldPath::documentId())
                                .startAt({prefix})
                                .endAt({prefix + QChar(0xF8FF)})
                                .limit(10)
                                .get());
    EXPECT_EQ(ids(snap), (QStringList{"K123", "K124"}));
    EXPECT_EQ(snap.docs[0].data().value("nipt"), Value("K123"));
}

TEST_P(StoreQuery, RangeOnTimestampsIgnoresOtherKindsAndMissingFields) {
    auto col = db().collection("sync");
    const store::Timestamp t0{1'700'000'000, 0};
    await(col.doc("old").set({{"syncedAt", t0}}));
    // Differs from t0 only below the whole second, so a comparison of seconds alone would miss it.
    await(col.doc("new").set({{"syncedAt", store::Timestamp{t0.seconds, 1000}}}));
    await(col.doc("text").set({{"syncedAt", "2099-01-01"}}));
    await(col.doc("none").set({{"other", 1}}));
    // Far larger than the seconds in t0, yet a number is not compared with a timestamp.
    await(col.doc("number").set({{"syncedAt", 9e18}}));
    EXPECT_EQ(ids(await(col.where("syncedAt", ">", t0).get())), (QStringList{"new"}));
    EXPECT_EQ(ids(await(col.where("syncedAt", ">=", t0).get())), (QStringList{"old", "new"}));
}

TEST_P(StoreQuery, InvalidQueriesFailWithInvalidArgument) {
    // The lambdas only build a query and never run it, so these errors must come from the building
    // call itself.
    EXPECT_EQ(codeOfCall([&] { items.where("n", ">", 1).orderBy("s"); }), "invalid-argument");
    // The same conflict in the other call order, which must be refused as well.
    EXPECT_EQ(codeOfCall([&] { items.orderBy("s").where("n", ">", 1); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { items.where("n", ">", 1).where("s", "<", "b"); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { items.where("n", "in", List{}); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { items.where("n", "=", 1); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { items.where("n", "==", Value::serverTimestamp()); }), "invalid-argument");
    // Ordering by n leaves two cursor places, the field and then the document id, so a third value
    // has nothing to match.
    EXPECT_EQ(codeOfCall([&] { items.orderBy("n").startAt({1, "a", "extra"}); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { items.limit(0); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { items.where("a..b", "==", 1); }), "invalid-argument");
    // Unlike the cases above, this query can be built; the missing order is reported through the
    // result of get().
    EXPECT_EQ(codeOf(items.limitToLast(1).get()), "failed-precondition");
    // Same field for the inequality and the first order is fine.
    EXPECT_EQ(ids(await(items.where("n", ">", 1).orderBy("n").orderBy("s").get())), (QStringList{"e", "b"}));
}

TEST_P(StoreQuery, SourcesAndOfflineReads) {
    const auto online = await(items.get(Source::Server));
    EXPECT_FALSE(online.metadata.fromCache);
    EXPECT_EQ(online.size(), 6);

    db().setNetworkEnabled(false);
    EXPECT_EQ(codeOf(items.get(Source::Server)), "unavailable");
    EXPECT_EQ(codeOf(items.doc("a").get(Source::Server)), "unavailable");
    // A count gets no answer from the cache, although the plain read below does.
    EXPECT_EQ(codeOf(items.count()), "unavailable");
    // With no source named, the read falls back to the cache and says so in its metadata.
    const auto cached = await(items.get());
    EXPECT_TRUE(cached.metadata.fromCache);
    EXPECT_EQ(cached.size(), 6);
    EXPECT_TRUE(await(items.doc("a").get(Source::Cache)).exists());
    // A document the cache does not hold fails, a query for nothing is empty.
    EXPECT_EQ(codeOf(items.doc("missing").get(Source::Cache)), "unavailable");
    EXPECT_TRUE(await(items.where("cat", "==", "nothing").get(Source::Cache)).empty());
    // The default source reports an uncached document as absent, where asking for the cache
    // explicitly failed above.
    const auto missing = await(items.doc("missing").get());
    EXPECT_FALSE(missing.exists());
    EXPECT_TRUE(missing.metadata().fromCache);

    db().setNetworkEnabled(true);
    settle();  // a networked till connects again first
    // Now a server read succeeds and finds nothing, which shows that the connection is back.
    EXPECT_FALSE(await(items.doc("missing").get(Source::Server)).exists());
}

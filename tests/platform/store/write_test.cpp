/*
 * Exercises writes made outside transactions: whole sets, merges, updates, removals and batches,
 * with the path checks, generated ids and rules hook around them. Tests write through references
 * or batches, await the future, then read the document back, so later steps build on committed
 * state. A manually driven clock fixes the commit time, which lets server timestamps be compared
 * with a constant.
 */
#include <QRegularExpression>
#include <QSet>
#include <limits>

#include "platform/async/scheduler.h"
#include "tests/platform/store/store_fixture.h"

using store::List;
using store::Map;
using store::Timestamp;
using store::Value;

namespace {

class StoreWrite : public storetest::StoreTest {
protected:
    // Commit times come from the scheduler's clock.
    async::ManualScheduler clock{async::TimePoint(std::chrono::seconds(1'750'000'000) + std::chrono::microseconds(250))};
    // Declared after the clock it uses, so it is built later and destroyed earlier. Both exist
    // before SetUp opens the database.
    async::ScopedScheduler scoped{clock};
    // The clock's 250 microseconds are 250,000 nanoseconds.
    const Timestamp commitTime{1'750'000'000, 250'000};

    Map read(const store::DocumentReference& ref) { return await(ref.get()).data(); }
};

STORE_TEST_ON_EVERY_BACKEND(StoreWrite);

}  // namespace

TEST_P(StoreWrite, WholeSetMergeAndUpdateDiffer) {
    auto ref = db().doc("companies/c1/businessUnits/bu1/orders/t1");
    const Map base{{"label", "T1"}, {"buyer", Map{{"nipt", "K1"}, {"name", "Shop"}}}, {"lines", List{1, 2}}, {"currentRound", 2}};

    await(ref.set(base));
    // Merging goes into nested maps: "name" changes while "nipt" stays K1, and fields not
    // mentioned are left alone.
    await(ref.set({{"buyer", Map{{"name", "New"}}}, {"note", "n"}}, store::SetOptions{true}));
    EXPECT_EQ(read(ref), (Map{{"label", "T1"}, {"buyer", Map{{"nipt", "K1"}, {"name", "New"}}}, {"lines", List{1, 2}},
                              {"currentRound", 2}, {"note", "n"}}));

    // update replaces the value at a path, dotted paths reach inside maps.
    await(ref.update({{"buyer", Map{{"name", "Only"}}}, {"lines", List{3}}}));
    // A plain key in an update replaces the whole map, so "nipt" is gone, unlike after the merge
    // above.
    EXPECT_EQ(read(ref).value("buyer"), Value(Map{{"name", "Only"}}));
    // Maps missing along a dotted path are created, so "meta.deep.x" builds two levels.
    await(ref.update({{"buyer.town", "Tirana"}, {"meta.deep.x", 1}}));
    EXPECT_EQ(read(ref).value("buyer"), Value(Map{{"name", "Only"}, {"town", "Tirana"}}));
    EXPECT_EQ(read(ref).value("meta"), Value(Map{{"deep", Map{{"x", 1}}}}));

    // A whole set drops every field not given.
    await(ref.set({{"label", "T1b"}}));
    EXPECT_EQ(read(ref), (Map{{"label", "T1b"}}));
    EXPECT_EQ(read(ref).keys(), std::vector<QString>{"label"});
}

TEST_P(StoreWrite, KeyOrderIsKeptAsWritten) {
    auto ref = db().doc("a/b");
    await(ref.set({{"z", 1}, {"a", 2}, {"m", Map{{"y", 1}, {"b", 2}}}}));
    // The merge overwrites "a" where it stands and appends the new "c". The keys are compared as
    // lists because map equality would not notice a changed order.
    await(ref.set({{"c", 3}, {"a", 5}}, store::SetOptions{true}));
    const Map m = read(ref);
    EXPECT_EQ(m.keys(), (std::vector<QString>{"z", "a", "m", "c"}));
    EXPECT_EQ(m.value("m").toMap().keys(), (std::vector<QString>{"y", "b"}));
}

TEST_P(StoreWrite, SentinelsResolveAtCommit) {
    auto ref = db().doc("zReports/_counter");
    await(ref.set({{"last", 41}, {"total", 1.5}, {"tags", List{"a", "b"}}, {"gone", 1}, {"nested", Map{{"keep", 1}, {"drop", 2}}}}));
    // Each sentinel works from the stored value: 41 + 1 gives 42, 1.5 + 1 gives 2.5, and the
    // absent "fresh" starts from zero. The union adds only what is missing, so [a, b] with b, c, c
    // becomes [a, b, c].
    await(ref.update({
        {"last", Value::increment(1)},
        {"total", Value::increment(1)},
        {"fresh", Value::increment(2.5)},
        {"tags", Value::arrayUnion({"b", "c", "c"})},
        {"gone", Value::deleteField()},
        {"nested.drop", Value::deleteField()},
        {"updatedAt", Value::serverTimestamp()},
        {"stamp.inner", Value::serverTimestamp()},
    }));
    Map m = read(ref);
    // The kind is checked apart because 42 and 42.0 compare equal: an integer plus an integer must
    // stay an integer.
    EXPECT_TRUE(m.value("last").isInt());
    EXPECT_EQ(m.value("last"), Value(42));
    EXPECT_TRUE(m.value("total").isDouble());
    EXPECT_EQ(m.value("total"), Value(2.5));
    EXPECT_EQ(m.value("fresh"), Value(2.5));
    EXPECT_EQ(m.value("tags"), Value(List{"a", "b", "c"}));
    EXPECT_FALSE(m.contains("gone"));
    EXPECT_EQ(m.value("nested"), Value(Map{{"keep", 1}}));
    // Both timestamps, top-level and nested, resolve to the one commit time.
    EXPECT_EQ(m.value("updatedAt"), Value(commitTime));
    EXPECT_EQ(m.value("stamp").toMap().value("inner"), Value(commitTime));

    // Removing an element that is not in the list is harmless, and a negative increment subtracts:
    // 42 - 50 is -8.
    await(ref.update({{"tags", Value::arrayRemove({"a", "zzz"})}, {"last", Value::increment(-50)}}));
    m = read(ref);
    EXPECT_EQ(m.value("tags"), Value(List{"b", "c"}));
    EXPECT_EQ(m.value("last"), Value(-8));

    // Increment saturates instead of wrapping; a non-number counts as absent.
    await(ref.set({{"big", static_cast<long long>(std::numeric_limits<std::int64_t>::max())}, {"text", "x"}}));
    await(ref.update({{"big", Value::increment(1)}, {"text", Value::increment(3)}}));
    m = read(ref);
    EXPECT_EQ(m.value("big"), Value(static_cast<long long>(std::numeric_limits<std::int64_t>::max())));
    EXPECT_EQ(m.value("text"), Value(3));

    // Sentinels inside a merging set act on the stored values.
    await(ref.set({{"nested", Map{{"n", Value::increment(1)}}}, {"big", Value::deleteField()}}, store::SetOptions{true}));
    m = read(ref);
    EXPECT_FALSE(m.contains("big"));
    EXPECT_EQ(m.value("nested"), Value(Map{{"n", 1}}));
}

TEST_P(StoreWrite, BadWritesFailWithoutWriting) {
    auto ref = db().doc("c/d");
    // update never creates a document; it needs one to be there already.
    EXPECT_EQ(codeOf(ref.update({{"x", 1}})), "not-found");
    EXPECT_FALSE(await(ref.get()).exists());

    await(ref.set({{"x", 1}}));
    // A whole set keeps no old fields, so there is nothing for a delete to act on.
    EXPECT_EQ(codeOf(ref.set({{"x", Value::deleteField()}})), "invalid-argument");
    // Sentinels are refused as list elements.
    EXPECT_EQ(codeOf(ref.set({{"l", List{Value::serverTimestamp()}}})), "invalid-argument");
    // One path lies inside the other, so the result would depend on which was applied first.
    EXPECT_EQ(codeOf(ref.update({{"a", 1}, {"a.b", 2}})), "invalid-argument");
    // The map replaces the stored value entirely, so a delete inside it has no target; the dotted
    // path "m.k" is the way to remove that field.
    EXPECT_EQ(codeOf(ref.update({{"m", Map{{"k", Value::deleteField()}}}})), "invalid-argument");
    EXPECT_EQ(codeOf(ref.update({{"n", Value::increment("one")}})), "invalid-argument");
    // 1100 * 1024 is 1,126,400 bytes, more than one document may hold.
    EXPECT_EQ(codeOf(ref.set({{"blob", QByteArray(1100 * 1024, 'x')}})), "invalid-argument");
    // None of the refused writes left a trace, including the update whose first field was valid by
    // itself.
    EXPECT_EQ(read(ref), (Map{{"x", 1}}));

    await(ref.remove());
    EXPECT_FALSE(await(ref.get()).exists());
    await(ref.remove());  // deleting a missing document is no failure
}

// A collection path has an odd number of segments and a document path an even one, with no empty
// or "." segments. Bad paths throw from the call itself rather than through a future, hence
// codeOfCall.
TEST_P(StoreWrite, MalformedPathsAreRefused) {
    for (const char* path : {"", "/a", "a/", "a//b", "a/b", "a/b/c/d", "a/./c"})
        EXPECT_EQ(codeOfCall([&] { db().collection(path); }), "invalid-argument") << path;
    for (const char* path : {"", "a", "a/b/c", "a//b", "/a/b"})
        EXPECT_EQ(codeOfCall([&] { db().doc(path); }), "invalid-argument") << path;
    auto col = db().collection("a");
    EXPECT_EQ(codeOfCall([&] { col.doc(""); }), "invalid-argument");
    // Relative paths are counted from the root: "x/y" under "a" makes three segments, which is no
    // document. Likewise "y/z" below makes four, which is no collection.
    EXPECT_EQ(codeOfCall([&] { col.doc("x/y"); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { col.doc("x").collection("y/z"); }), "invalid-argument");
    // QString carries a NUL like any other character, but PostgreSQL text cannot hold one, so it
    // has to be refused on every back-end for them to agree.
    const QString withNul = QStringLiteral("x") + QChar(0) + QStringLiteral("y");
    EXPECT_EQ(codeOfCall([&] { col.doc(withNul); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { db().doc(QStringLiteral("a/") + withNul); }), "invalid-argument");
    EXPECT_EQ(codeOfCall([&] { db().collection(withNul); }), "invalid-argument");
    // A relative path with the right count is fine.
    EXPECT_EQ(col.doc("x/sub/y").path(), "a/x/sub/y");
    EXPECT_EQ(col.doc("x/sub/y").parent().path(), "a/x/sub");
    // Building references, good or bad, has stored nothing.
    EXPECT_TRUE(await(db().collection("a").get()).empty());
}

TEST_P(StoreWrite, ReferencesAndAutomaticIds) {
    auto items = db().collection("companies").doc("c1").collection("items");
    EXPECT_EQ(items.path(), "companies/c1/items");
    EXPECT_EQ(items.id(), "items");
    ASSERT_TRUE(items.parent().has_value());
    EXPECT_EQ(items.parent()->path(), "companies/c1");
    // A top-level collection has no document above it, so its parent is empty.
    EXPECT_FALSE(db().collection("companies").parent().has_value());

    QSet<QString> seen;
    const QRegularExpression shape("^[A-Za-z0-9]{20}$");
    for (int i = 0; i < 200; ++i) {
        const auto ref = items.doc();
        EXPECT_TRUE(shape.match(ref.id()).hasMatch()) << ref.id().toStdString();
        seen.insert(ref.id());
    }
    // A set drops repeats, so 200 entries mean that no id came up twice.
    EXPECT_EQ(seen.size(), 200);
    // Taking an id writes nothing.
    EXPECT_TRUE(await(items.get()).empty());

    // The future gives the new document's reference once the write is done, and the id can be read
    // from it.
    const auto added = await(items.add({{"code", "A1"}}));
    EXPECT_EQ(added.parent().path(), items.path());
    EXPECT_EQ(await(added.get()).data().value("code"), Value("A1"));
}

TEST_P(StoreWrite, BatchIsAllOrNothing) {
    auto col = db().collection("companies/c1/businessUnits/bu1/invoices");
    await(col.doc("keep").set({{"v", 1}}));
    auto batch = db().batch();
    batch.set(col.doc("new1"), {{"v", 2}});
    batch.update(col.doc("keep"), {{"v", 3}});
    batch.update(col.doc("missing"), {{"v", 4}});  // fails the whole batch
    // The first two writes were valid, yet "new1" must not appear and "keep" must still hold 1.
    EXPECT_EQ(codeOf(batch.commit()), "not-found");
    EXPECT_FALSE(await(col.doc("new1").get()).exists());
    EXPECT_EQ(await(col.doc("keep").get()).data().value("v"), Value(1));
    // A batch is spent once commit has been called, even if it failed; trying again takes a new
    // batch.
    EXPECT_EQ(codeOf(batch.commit()), "failed-precondition");

    // Writes to one document in one batch apply in order.
    auto ok = db().batch();
    ok.set(col.doc("x"), {{"v", 1}, {"w", 1}});
    // The update finds the document that the set just before it creates in the same batch, so "v"
    // becomes 1 + 1 = 2 and "w" is kept.
    ok.update(col.doc("x"), {{"v", Value::increment(1)}});
    ok.remove(col.doc("keep"));
    ok.set(col.doc("y"), {{"at", Value::serverTimestamp()}});
    await(ok.commit());
    EXPECT_EQ(await(col.doc("x").get()).data(), (Map{{"v", 2}, {"w", 1}}));
    EXPECT_FALSE(await(col.doc("keep").get()).exists());
    EXPECT_EQ(await(col.doc("y").get()).data().value("at"), Value(commitTime));
    await(db().batch().commit());  // an empty batch completes
}

// The hook allows an operation by returning nothing and refuses it by returning a text. It
// receives the stored document as "before" and the resulting one as "after".
TEST_P(StoreWrite, RulesHookSeesEveryClientOperation) {
    std::vector<store::RuleRequest> seen;
    db().setAuthUid("op-1");
    db().setRules([&](const store::RuleRequest& r) -> std::optional<QString> {
        seen.push_back(r);
        // A table's order belongs to the operator who opened it.
        if (r.path.contains("/orders/") && r.before && r.before->value("operatorUid").toString() != r.authUid)
            return QStringLiteral("Another operator holds this table");
        return std::nullopt;
    });
    auto order = db().doc("companies/c1/businessUnits/bu1/orders/t1");
    await(order.set({{"operatorUid", "op-1"}, {"lines", List{}}}));
    // One write leads to exactly one question.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].operation, store::RuleRequest::Operation::Create);
    EXPECT_EQ(seen[0].authUid, "op-1");
    EXPECT_FALSE(seen[0].before.has_value());
    EXPECT_EQ(seen[0].after->value("operatorUid"), Value("op-1"));

    // The same database object now acts for another operator, while the stored order still names
    // op-1.
    db().setAuthUid("op-2");
    const auto refused = order.update({{"lines", List{1}}});
    EXPECT_EQ(codeOf(refused), "permission-denied");
    EXPECT_EQ(seen.back().operation, store::RuleRequest::Operation::Update);
    // Reading is refused as well, because the hook gets the stored document for a get too.
    EXPECT_EQ(codeOf(order.get()), "permission-denied");
    EXPECT_EQ(codeOf(order.remove()), "permission-denied");

    // Nothing of the refused writes reached the file: an admin connection sees the original.
    store::Database::Settings admin;
    admin.admin = true;
    store::Database server = openAnother(admin);
    // This hook would refuse everything, so the read and update below succeed only because an
    // admin connection does not consult it.
    server.setRules([](const store::RuleRequest&) { return std::optional<QString>("never asked"); });
    EXPECT_EQ(await(server.doc(order.path()).get()).data(), (Map{{"operatorUid", "op-1"}, {"lines", List{}}}));
    await(server.doc(order.path()).update({{"lines", List{2}}}));

    // Earlier requests are cleared so that the count below covers the query alone.
    seen.clear();
    await(db().collection("companies/c1/items").get());
    // The query is asked about once, under the collection's path, even though the collection holds
    // no documents.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].operation, store::RuleRequest::Operation::List);
    EXPECT_EQ(seen[0].path, "companies/c1/items");
}

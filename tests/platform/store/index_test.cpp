// The indexed query path: index keys sort as the store's comparison does, queries on
// the indexes answer as the in-memory rules do, indexes follow every connection's
// writes and older files, the cache keeps to its budget, and the WAL watch.
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/async/scheduler.h"
#include "platform/sqlite/connection.h"
#include "platform/store/internal/engine.h"
#include "platform/store/internal/index_key.h"
#include "tests/platform/store/store_fixture.h"

using store::FieldPath;
using store::List;
using store::Map;
using store::Op;
using store::Query;
using store::QuerySnapshot;
using store::Timestamp;
using store::Value;
using store::detail::indexKey;
using storetest::ids;
using storetest::Recorder;

namespace {

// Reduces a comparison result to -1, 0 or 1, so that it can be tested for equality with keyCompare
// and with the expected order.
int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Compares the encoded keys as plain byte strings, with no knowledge of the kinds behind them.
// Whatever order store::compare defines therefore has to be present in the bytes themselves, and
// equal values must encode to identical keys.
int keyCompare(const Value& a, const Value& b) {
    const QByteArray ka = indexKey(a), kb = indexKey(b);
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

// Ascending; values in one inner list are equal.
std::vector<List> orderedGroups() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // The numbers sit where integers and doubles are easily confused: 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, so a key made by plain conversion to double would merge its
    // negative with the group after it. Likewise max is 2^63 - 1 and must stay below the double
    // 2^63. The byte strings with zeros check that a prefix sorts before its extensions even when
    // the next byte is zero.
    return {
        {Value()},
        {false},
        {true},
        {nan, -nan},
        {-inf},
        {min, -9223372036854775808.0},
        {-9007199254740993ll},
        {-9007199254740992ll, -9007199254740992.0},
        {-2.5},
        {-1, -1.0},
        {-std::numeric_limits<double>::denorm_min()},
        {0, 0.0, -0.0},
        {std::numeric_limits<double>::denorm_min()},
        {0.5},
        {1, 1.0},
        {1.0000000000000002},
        {2},
        {9007199254740993ll},
        {max},
        {9223372036854775808.0},
        {1e300},
        {inf},
        {Timestamp{-5, 999'999'999}},
        {Timestamp{0, 0}},
        {Timestamp{0, 1}},
        {Timestamp{1'700'000'000, 0}},
        {""},
        {QString(QChar(0))},
        {"A"},
        {"a"},
        {"ab"},
        {"a\x7f"},
        {QString::fromUtf8("\xc3\xa9")},      // é
        {QString::fromUtf8("\xef\xbf\xbd")},  // U+FFFD, above every other basic-plane unit here
        {QString::fromUtf8("\xf0\x9f\x98\x80")},  // U+1F600, a surrogate pair: after U+FFFD
        {QByteArray()},
        {QByteArray(1, '\0')},
        {QByteArray("\0\0", 2)},
        {QByteArray("\0\x01", 2)},
        {QByteArray(1, '\x01')},
        {QByteArray(1, '\xff')},
        {List{}},
        {List{Value()}},
        {List{Value(), 5}},
        {List{1, "a"}, List{1.0, "a"}},
        {List{1, "b"}},
        {List{2}},
        {List{"z"}},
        {List{Map{}}},
        {List{Map{{"", Value()}}}},
        {Map{}},
        {Map{{"", 1}}},
        {Map{{"a", 1}}, Map{{"a", 1.0}}},
        {Map{{"a", 1}, {"b", 0}}, Map{{"b", 0}, {"a", 1}}},
        {Map{{"a", 2}}},
        {Map{{"b", Value()}}},
    };
}

// The position of a group is the expected rank: values from one group must compare equal, values
// from different groups as their positions do. Pairs are tried in both directions and against
// themselves, so symmetry is covered too.
TEST(StoreIndexKey, CrossKindOrderTableSortsAsTheComparison) {
    const auto groups = orderedGroups();
    std::vector<std::pair<Value, size_t>> all;
    for (size_t g = 0; g < groups.size(); ++g)
        for (const auto& v : groups[g]) all.emplace_back(v, g);
    for (const auto& [a, ga] : all)
        for (const auto& [b, gb] : all) {
            const int expected = ga < gb ? -1 : (ga > gb ? 1 : 0);
            SCOPED_TRACE(testing::Message() << "groups " << ga << " and " << gb);
            // Checks the handwritten table against store::compare first and stops if they
            // disagree; a key failure on the next line then points at the encoding and not at a
            // misplaced row.
            ASSERT_EQ(sign(store::compare(a, b)), expected) << "the table itself";
            EXPECT_EQ(keyCompare(a, b), expected);
        }
}

// Draws small, clashing values on purpose, because ties and near ties are where a key encoding
// goes wrong. The depth limits the nesting: a list or map passes depth - 1 to its contents, and at
// depth 0 only scalars are left.
Value randomValue(QRandomGenerator& r, int depth) {
    static const char* texts[] = {"", "a", "ab", "b", "\xc3\xa9", "\xef\xbf\xbd", "\xf0\x9f\x98\x80", "a\xf0\x9f\x98\x80"};
    static const double doubles[] = {0.0, -0.0, 1.0, 1.5, -1.5, 1e-310, 2e20, -2e20,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity()};
    // Cases 8 and 9, the list and the map, can be drawn only while depth is above zero, which ends
    // the recursion.
    switch (r.bounded(depth > 0 ? 10 : 8)) {
    case 0: return Value();
    case 1: return r.bounded(2) == 1;
    // Gives -3 to 3, so integers often meet an equal double such as 0.0 or 1.0 from case 4.
    case 2: return static_cast<std::int64_t>(r.bounded(7)) - 3;
    // Covers the full 64-bit range, including integers that no double represents exactly.
    case 3: return static_cast<std::int64_t>(r.generate64());
    case 4: return r.bounded(2) ? doubles[r.bounded(10)] : r.generateDouble() * 8 - 4;
    case 5: return Timestamp{static_cast<std::int64_t>(r.bounded(5)) - 2, static_cast<std::int32_t>(r.bounded(3))};
    case 6: return QString::fromUtf8(texts[r.bounded(8)]);
    case 7: {
        QByteArray b;
        // Up to two bytes, each the lowest or the highest possible value, to strain whatever marks
        // the end of a byte string inside a key.
        for (int i = r.bounded(3); i > 0; --i) b.append(static_cast<char>(r.bounded(2) ? 0 : 0xff));
        return b;
    }
    case 8: {
        List l;
        for (int i = r.bounded(3); i > 0; --i) l.push_back(randomValue(r, depth - 1));
        return l;
    }
    default: {
        Map m;
        // Keys come from the first four texts only, so that two maps often share keys and the
        // comparison has to go on to their values.
        for (int i = r.bounded(3); i > 0; --i) m.insert(QString::fromUtf8(texts[r.bounded(4)]), randomValue(r, depth - 1));
        return m;
    }
    }
}

TEST(StoreIndexKey, RandomValuesSortAsTheComparison) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    QRandomGenerator r(20261231);
    std::vector<Value> values;
    for (int i = 0; i < 400; ++i) values.push_back(randomValue(r, 2));
    for (const auto& a : values)
        for (const auto& b : values) {
            const int expected = sign(store::compare(a, b));
            if (keyCompare(a, b) != expected) {
                // Shows both keys in hex, as they are binary, and leaves at the first mismatch:
                // 400 values make 160,000 pairs, and one bad rule could otherwise flood the
                // output.
                ADD_FAILURE() << "index order differs from the comparison: "
                              << indexKey(a).toHex().constData() << " vs " << indexKey(b).toHex().constData();
                return;
            }
        }
}

class StoreIndexedQuery : public storetest::StoreTest {};

// The order a query on the index gives, against sorting by the comparison.
TEST_P(StoreIndexedQuery, TheIndexOrdersEveryKindAsTheComparison) {
    auto col = db().collection("companies/c1/mixed");
    std::vector<Value> values;
    for (const auto& g : orderedGroups())
        for (const auto& v : g) values.push_back(v);
    auto batch = db().batch();
    // The number is padded to three digits so that ids sort as the positions do: d002 comes before
    // d010, while d2 would come after d10. The tie order below relies on this.
    for (size_t i = 0; i < values.size(); ++i)
        batch.set(col.doc(QStringLiteral("d%1").arg(i, 3, 10, QChar('0'))), {{"v", values[i]}});
    await(batch.commit());

    QStringList expected;
    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions, not values. Being stable, it leaves equal values such as 1 and 1.0 in
    // ascending position, which is ascending id, the order in which the query must return ties.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return store::compare(values[a], values[b]) < 0; });
    for (size_t i : order) expected << QStringLiteral("d%1").arg(i, 3, 10, QChar('0'));
    EXPECT_EQ(ids(await(col.orderBy("v").get())), expected);
    // Reversing the whole list also reverses the ties, so a descending query is expected to return
    // equal values by descending id.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(ids(await(col.orderBy("v", true).get())), expected);
}

// Random documents and random queries: the SQL answer is the in-memory rules' answer.
TEST_P(StoreIndexedQuery, RandomQueriesAnswerAsTheInMemoryRules) {
    QRandomGenerator r(7);
    auto col = db().collection("companies/c1/things");
    std::vector<store::detail::DocPtr> docs;  // by id
    auto batch = db().batch();
    for (int i = 0; i < 120; ++i) {
        Map m;
        // Each field is left out of some documents, a in about one of five and nested in about
        // half, so that filters and orders also meet documents without the field.
        if (r.bounded(5)) m.insert("a", randomValue(r, 1));
        if (r.bounded(4)) m.insert("b", static_cast<std::int64_t>(r.bounded(6)));
        // The same number can be drawn twice, as in [2, "t", 2]; such a document must still appear
        // once in an array query and count once.
        if (r.bounded(3)) m.insert("tags", List{static_cast<std::int64_t>(r.bounded(4)), "t", static_cast<std::int64_t>(r.bounded(4))});
        if (r.bounded(2)) m.insert("nested", Map{{"k", static_cast<double>(r.bounded(3))}});
        const QString id = QStringLiteral("id%1").arg(i, 3, 10, QChar('0'));
        batch.set(col.doc(id), m);
        // The same content is kept as a record for runQuery, which gives the expected answer
        // without going through the database. The padded ids keep docs in id order.
        auto rec = std::make_shared<store::detail::DocRecord>();
        rec->id = id;
        rec->data = std::make_shared<const Map>(m);
        docs.push_back(rec);
    }
    await(batch.commit());

    const char* fields[] = {"a", "b", "nested.k"};
    int answered = 0;  // rounds with at least one document, so that the comparison means something
    const Op ops[] = {Op::Equal, Op::NotEqual, Op::Less, Op::LessOrEqual, Op::Greater, Op::GreaterOrEqual, Op::In, Op::NotIn};
    for (int round = 0; round < 300; ++round) {
        Query q = col;
        const FieldPath field = fields[r.bounded(3)];
        const Op op = ops[r.bounded(8)];
        const bool listOp = op == Op::In || op == Op::NotIn;
        Value operand = listOp ? Value(List{randomValue(r, 0), static_cast<std::int64_t>(r.bounded(6))}) : randomValue(r, 1);
        // In about a third of the rounds the operand becomes 2, a value that b and nested.k really
        // hold; random operands alone would often match nothing. As nested.k stores doubles, this
        // also sets the integer 2 against 2.0.
        if (r.bounded(3) == 0) operand = listOp ? Value(List{Value(2)}) : Value(2);
        q = q.where(field, op, operand);
        if (r.bounded(3) == 0) q = q.where("tags", "array-contains", static_cast<std::int64_t>(r.bounded(4)));
        if (r.bounded(4) == 0) q = q.where("tags", "array-contains-any", List{0, "t"});
        // NotEqual and NotIn count as inequalities here, together with the four range operators.
        const bool inequality = op != Op::Equal && op != Op::In;
        const bool desc = r.bounded(2) == 1;
        std::vector<FieldPath> orders;
        // An inequality is always ordered by its own field first, while Equal and In may go
        // without an order. The second order below may name b again or end with the document id.
        if (inequality || r.bounded(2)) orders.push_back(field);
        if (r.bounded(2)) orders.push_back(r.bounded(2) ? FieldPath("b") : FieldPath::documentId());
        for (const auto& o : orders) q = q.orderBy(o, desc);
        // Cursors over the orders and the id after them.
        auto cursor = [&] {
            List values;
            // "id05" is no stored id: it falls between id049 and id050, so the cursor has to work
            // by position and not by finding a document.
            for (const auto& o : orders)
                values.push_back(o.isDocumentId() ? Value(QStringLiteral("id05")) : randomValue(r, 0));
            const bool byId = !orders.empty() && orders.back().isDocumentId();
            // When the orders do not end with the id, one more value may stand for it and so pick
            // a place among documents that tie on the ordered fields.
            if (!byId && r.bounded(2)) values.push_back(QStringLiteral("id%1").arg(r.bounded(120), 3, 10, QChar('0')));
            if (values.empty()) values.push_back(QStringLiteral("id06"));
            // Keeps a random prefix of at least one value. With orders on a and b plus an id, the
            // cursor may hold a alone, a and b, or all three.
            values.resize(1 + r.bounded(static_cast<int>(values.size())));
            return values;
        };
        // Start and end are drawn independently, so the range may be empty or run backwards; both
        // sides must agree on that answer as well.
        if (r.bounded(3) == 0) q = r.bounded(2) ? q.startAfter(cursor()) : q.startAt(cursor());
        if (r.bounded(3) == 0) q = r.bounded(2) ? q.endAt(cursor()) : q.endBefore(cursor());
        // Without an order only limit is used, since limitToLast needs one.
        if (r.bounded(3) == 0) q = orders.empty() || r.bounded(2) ? q.limit(1 + r.bounded(5)) : q.limitToLast(1 + r.bounded(5));

        QStringList expected;
        for (const auto& d : store::detail::runQuery(store::detail::Access::shape(q), docs)) expected << d->id;
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(ids(await(q.get())), expected);
        // The count must respect cursors and limits too, so it is held against the size of the
        // limited result and not against the number of matches.
        EXPECT_EQ(await(q.count()), expected.size());
        answered += expected.isEmpty() ? 0 : 1;
    }
    EXPECT_GT(answered, 100);
}

TEST_P(StoreIndexedQuery, IndexesFollowWritesOfEveryConnectionAndOlderFiles) {
    auto col = db().collection("companies/c1/tickets");
    await(col.doc("t1").set({{"status", "open"}, {"tags", List{"bar"}}}));
    await(col.doc("t2").set({{"status", "paid"}}));
    const Query open = col.where("status", "==", "open");
    const Query bar = col.where("tags", "array-contains", "bar");
    ASSERT_EQ(ids(await(open.get())), (QStringList{"t1"}));  // builds the index
    ASSERT_EQ(ids(await(bar.get())), (QStringList{"t1"}));

    {
        // A connection opened before the index existed keeps it up to date.
        store::Database other = openAnother();
        auto theirs = other.collection("companies/c1/tickets");
        // The repeated "bar" must yield t2 once in the array query below, not once per element.
        await(theirs.doc("t2").update({{"status", "open"}, {"tags", List{"bar", "bar"}}}));
        await(theirs.doc("t1").remove());
        // Same collection name under another company: this row must not show up in the queries on
        // c1.
        await(other.collection("companies/c2/tickets").doc("t9").set({{"status", "open"}}));
    }
    EXPECT_EQ(ids(await(open.get())), (QStringList{"t2"}));
    EXPECT_EQ(ids(await(bar.get())), (QStringList{"t2"}));
    // set replaces the whole document, so the tags disappear with the old status and t2 has to
    // leave both indexes.
    await(col.doc("t2").set({{"status", "void"}}));
    EXPECT_TRUE(await(open.get()).empty());
    EXPECT_TRUE(await(bar.get()).empty());
    // Another collection of the same group shares the index, rows apart.
    EXPECT_EQ(ids(await(db().collection("companies/c2/tickets").where("status", "==", "open").get())), (QStringList{"t9"}));

    // A file from before the index tables: they are made on open and filled from the
    // stored documents when first queried.
    if (backend() != storetest::Backend::Sqlite) return;
    // Closes the store's own connection before its tables are dropped underneath it. The raw
    // connection sits in a block of its own and is gone before the store opens again.
    db_.reset();
    {
        sqlite::Connection raw(file(), "raw");
        raw.exec("DROP TABLE _store_index");
        raw.exec("DROP TABLE _store_index_defs");
        raw.exec("UPDATE _store_schema SET version = 1");
    }
    db_ = std::make_unique<store::Database>(openAnother());
    EXPECT_EQ(ids(await(db().collection("companies/c1/tickets").where("status", "==", "void").get())), (QStringList{"t2"}));
    EXPECT_EQ(await(db().collection("companies/c2/tickets").where("status", "in", List{"open", "x"}).count()), 1);
    EXPECT_EQ(sqlite::Connection(file(), "raw").prepare("SELECT version FROM _store_schema").step(), true);
}

TEST_P(StoreIndexedQuery, TheCacheKeepsToItsBudgetAndAListenerOnlyToItsResults) {
    store::Database::Settings settings;
    settings.memoryCacheBytes = 256 * 1024;  // a fifth of the invoices, decoded
    store::Database small = openAnother(settings);
    auto invoices = small.collection("companies/c1/invoices");
    // Six batches of 500 make the 3000 invoices.
    for (int start = 0; start < 3000; start += 500) {
        auto batch = small.batch();
        for (int i = start; i < start + 500; ++i)
            batch.set(invoices.doc(QStringLiteral("inv%1").arg(i)), {{"no", i}, {"note", QString(100, QChar('x'))}});
        await(batch.commit());
    }

    // Listening to one invoice keeps that one in memory, not its collection.
    Recorder<QuerySnapshot> one(invoices.where("no", "==", 5).snapshots());
    ASSERT_TRUE(testsupport::waitUntil([&] { return one.count() == 1; }));
    EXPECT_EQ(await(invoices.count()), 3000);
    EXPECT_EQ(await(invoices.get()).size(), 3000);
    await(invoices.doc("inv1").get());  // a read after the big one trims the cache again
    // Reaches the engine behind the public handle, as the byte count is read from there.
    const auto engine = store::detail::Access::engine(small.doc("companies/c1/invoices/inv0"));
    EXPECT_LE(engine->cachedBytes(), settings.memoryCacheBytes);
    EXPECT_GT(engine->cachedBytes(), settings.memoryCacheBytes / 2) << "the budget is used, not just emptied";

    // The invoice keeps its number 5 and so still matches. The listener must report the new note
    // although the large read and the trimming came in between.
    await(invoices.doc("inv5").update({{"note", "paid"}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return one.count() == 2; }));
    EXPECT_EQ(one.last().docs.at(0).data().value("note"), Value("paid"));
}

class StoreFileWatch : public storetest::StoreFileTest {};

// The poll never runs here (a manual clock): only the watch on the WAL file can bring
// the other connection's commit.
TEST_F(StoreFileWatch, AnotherConnectionsCommitIsNoticedByTheWatchOnItsFile) {
    // Nothing in this test advances the clock, so work scheduled on it stays pending.
    async::ManualScheduler clock;
    async::ScopedScheduler scoped{clock};
    auto col = db().collection("companies/c1/tickets");
    await(col.doc("t1").set({{"status", "open"}}));
    Recorder<QuerySnapshot> open(col.where("status", "==", "open").snapshots());
    ASSERT_TRUE(testsupport::waitUntil([&] { return open.count() == 1; }));

    store::Database till2 = openAnother();
    await(till2.collection("companies/c1/tickets").doc("t2").set({{"status", "open"}}));
    // Waits in real time, since the file notification comes from the operating system and not from
    // the manual clock.
    ASSERT_TRUE(testsupport::waitUntil([&] { return open.count() == 2; }));
    EXPECT_EQ(ids(open.last()), (QStringList{"t1", "t2"}));
}

STORE_TEST_ON_BOTH_BACKENDS(StoreIndexedQuery);

}  // namespace

/*
 * Fixes how values order, compare, copy and keep their keys, then checks the binary codec that
 * turns whole documents into bytes and back. The codec tests lean on the equality rules tested
 * earlier. Since equality treats 1 and 1.0 alike and ignores key order, they check number kinds
 * and key lists separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/store/internal/codec.h"
#include "platform/store/store_exception.h"
#include "platform/store/value.h"

using store::List;
using store::Map;
using store::Timestamp;
using store::Value;

// Kinds rank as null, booleans, numbers, timestamps, text, bytes, lists, maps. Integers and
// doubles share one numeric order with NaN lowest. Lists compare element by element with the
// shorter first on a tie, so [1, 2] precedes [1, 2, 0], which precedes [2]. In maps a smaller key
// outweighs the value, so {a: 2} precedes {b: 0}.
TEST(StoreValue, CrossTypeOrderFollowsTheDatabase) {
    // Each value sorts strictly before the next.
    const std::vector<Value> ascending = {
        Value(),
        Value(false),
        Value(true),
        Value(std::numeric_limits<double>::quiet_NaN()),
        Value(-std::numeric_limits<double>::infinity()),
        Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min())),
        Value(-1.5),
        Value(-1),
        Value(0),
        Value(0.5),
        Value(1),
        Value(9007199254740993LL),  // 2^53 + 1: not representable as a double
        Value(9007199254740994.0),
        Value(static_cast<long long>(std::numeric_limits<std::int64_t>::max())),
        Value(std::numeric_limits<double>::infinity()),
        Value(Timestamp{-1, 999'999'999}),
        Value(Timestamp{0, 0}),
        Value(Timestamp{0, 1}),
        Value(""),
        Value("B"),
        Value("a"),
        Value("a\u00e9"),
        Value(QString::fromUtf8("a\uF8FF")),
        Value(QString::fromUtf8("a\U0001F600")),  // above U+F8FF in code-point order, below in UTF-16
        Value(QByteArray("\x00", 1)),
        Value(QByteArray("\xff", 1)),
        Value(List{}),
        Value(List{1, 2}),
        Value(List{1, 2, 0}),
        Value(List{2}),
        Value(Map{}),
        Value(Map{{"a", 1}}),
        Value(Map{{"a", 2}}),
        Value(Map{{"b", 0}}),
    };
    // Each pair is compared in both directions, so an order that holds one way only is caught.
    // Comparing a value with itself matters for NaN, which must tie with itself for sorting to
    // work.
    for (size_t i = 0; i < ascending.size(); ++i) {
        EXPECT_EQ(store::compare(ascending[i], ascending[i]), 0) << i;
        for (size_t j = i + 1; j < ascending.size(); ++j) {
            EXPECT_LT(store::compare(ascending[i], ascending[j]), 0) << i << " vs " << j;
            EXPECT_GT(store::compare(ascending[j], ascending[i]), 0) << j << " vs " << i;
        }
    }
}

// Equality follows numeric value across integers and doubles, and unlike plain floating-point
// comparison it makes NaN equal to itself.
TEST(StoreValue, EqualityMixesIntAndDoubleButNotOtherKinds) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(0.0), Value(-0.0));
    EXPECT_EQ(Value(std::nan("")), Value(std::nan("")));
    EXPECT_NE(Value(1), Value(1.5));
    // Converting 2^53 + 1 to double rounds it to 2^53, exactly the right-hand value, so a
    // comparison made in doubles would call these equal.
    EXPECT_NE(Value(9007199254740993LL), Value(9007199254740992.0));  // no rounding through double
    EXPECT_NE(Value(1), Value(true));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_NE(Value(), Value(0));
    EXPECT_EQ(Value(List{1, "x"}), Value(List{1.0, "x"}));
    EXPECT_NE(Value(List{1, 2}), Value(List{2, 1}));
    // Maps compare by content, whatever their key order.
    EXPECT_EQ(Value(Map{{"a", 1}, {"b", 2}}), Value(Map{{"b", 2.0}, {"a", 1}}));
    EXPECT_NE(Value(Map{{"a", 1}}), Value(Map{{"a", 1}, {"b", 2}}));
}

// The writes go through containers nested inside b, so every level on the way down has to become
// b's own. Separating the outer map alone would let x = 2 show up in a.
TEST(StoreValue, CopiesDoNotShareWrites) {
    Value a(Map{{"lines", List{1, 2}}, {"nested", Map{{"x", 1}}}});
    Value b = a;
    b.mutableMap()["nested"].mutableMap().insert("x", 2);
    b.mutableMap()["lines"].mutableList().push_back(3);
    EXPECT_EQ(a.toMap().value("nested").toMap().value("x"), Value(1));
    EXPECT_EQ(a.toMap().value("lines").toList().size(), 2u);
    EXPECT_EQ(b.toMap().value("nested").toMap().value("x"), Value(2));
    EXPECT_EQ(b.toMap().value("lines").toList().size(), 3u);
}

// Inserting an existing key replaces the value where it stands, so "z" stays first although it was
// written last. remove() reports whether the key was there.
TEST(StoreValue, MapKeepsInsertionOrder) {
    Map m{{"z", 1}, {"a", 2}};
    m.insert("m", 3);
    m.insert("z", 4);  // keeps its place
    EXPECT_EQ(m.keys(), (std::vector<QString>{"z", "a", "m"}));
    EXPECT_EQ(m.value("z"), Value(4));
    EXPECT_TRUE(m.remove("a"));
    EXPECT_FALSE(m.remove("a"));
    EXPECT_EQ(m.keys(), (std::vector<QString>{"z", "m"}));
}

// The nanos part stays within 0 to 999,999,999 even before the epoch, so seconds round down: -1 ms
// is -1 s plus 999,000,000 ns, and -1001 ms is -2 s plus 999,000,000 ns. Division that rounds
// toward zero would give negative nanos.
TEST(StoreValue, TimestampMillisRoundTripIncludingNegatives) {
    for (std::int64_t ms : {0LL, 1LL, 999LL, 1000LL, -1LL, -1001LL, 1'700'000'000'123LL}) {
        const Timestamp t = Timestamp::fromMillis(ms);
        EXPECT_GE(t.nanos, 0);
        EXPECT_LT(t.nanos, 1'000'000'000);
        EXPECT_EQ(t.toMillis(), ms);
    }
}

TEST(StoreCodec, RoundTripsEveryKindAndKeepsKeyOrder) {
    const Map doc{
        {"z", Value()},
        {"bool", true},
        {"int", static_cast<long long>(std::numeric_limits<std::int64_t>::min())},
        {"neg", -42},
        {"double", 0.1},
        {"nan", std::nan("")},
        {"text", QString::fromUtf8("Çajë \U0001F600")},
        {"bytes", QByteArray("\x00\x01\xff", 3)},
        {"ts", Timestamp{-5, 123'456'000}},
        {"list", List{1, "two", List{3.0}, Map{{"k", "v"}}}},
        {"map", Map{{"b", 1}, {"a", Map{}}}},
    };
    const Map back = store::detail::decodeDocument(store::detail::encodeDocument(doc));
    EXPECT_EQ(back, doc);
    // Map equality disregards key order, so the order is compared on its own, here and for the
    // nested map below.
    EXPECT_EQ(back.keys(), doc.keys());
    // An integer read back as an equal double would pass the equality check, hence the explicit
    // kinds.
    EXPECT_TRUE(back.value("int").isInt());
    EXPECT_TRUE(back.value("double").isDouble());
    EXPECT_EQ(back.value("map").toMap().keys(), (std::vector<QString>{"b", "a"}));
}

TEST(StoreCodec, KeysSeenBeforeAreSharedAndEveryKeyStillDecodesAsWritten) {
    // Enough distinct keys and short texts that many share a remembered slot, with long,
    // empty and non-ASCII ones among them, decoded twice over in turns.
    Map wide;
    // Texts repeat after 500 entries, so "k500" carries "0" just as "k0" does, while the keys all
    // differ.
    for (int i = 0; i < 700; ++i) wide.insert(QStringLiteral("k%1").arg(i), QString::number(i % 500));
    wide.insert(QString(80, QChar('x')), "long");
    wide.insert(QString(), "empty");
    wide.insert(QString::fromUtf8("Çmimi"), "non-ASCII");
    // Some of these keys also occur in the wide document, so the two decode shared keys in turn.
    const Map narrow{{"Code", "A"}, {"k1", "1 "}, {"Çmimi", 2}, {"k2", ""}, {"k3", "Çaj"}};
    for (int round = 0; round < 2; ++round) {
        for (const Map* doc : {static_cast<const Map*>(&wide), &narrow}) {
            const Map back = store::detail::decodeDocument(store::detail::encodeDocument(*doc));
            EXPECT_EQ(back, *doc);
            EXPECT_EQ(back.keys(), doc->keys());
        }
    }
    const Map first = store::detail::decodeDocument(store::detail::encodeDocument(narrow));
    const Map second = store::detail::decodeDocument(store::detail::encodeDocument(narrow));
    // Comparing the addresses of the characters, not the text, shows that two separate decodes
    // hold the same key string.
    EXPECT_EQ(first.begin()->first.constData(), second.begin()->first.constData()) << "one key text for both";
}

TEST(StoreCodec, DamagedBodiesFailInsteadOfReadingPastTheEnd) {
    const QByteArray good = store::detail::encodeDocument(Map{{"text", "hello world"}, {"list", List{1, 2, 3}}});
    // Every strict prefix is tried, from the empty body to one byte short, and each must throw.
    // The loop stops before the full length, which is valid.
    for (int cut = 0; cut < good.size(); ++cut) {
        const QByteArray truncated = good.left(cut);
        EXPECT_THROW(store::detail::decodeDocument(truncated), store::StoreException) << cut;
    }
    QByteArray huge = good;
    // This depends on the encoded layout: index 2 must fall in the first key's length. If the
    // layout changes, the index has to move with it.
    huge[2] = static_cast<char>(0x7f);  // a key length far beyond the body
    EXPECT_THROW(store::detail::decodeDocument(huge), store::StoreException);
}

// A sentinel stands for a value worked out at commit, so one that reaches the encoder has skipped
// that step and is refused.
TEST(StoreCodec, SentinelsAreNeverStored) {
    EXPECT_THROW(store::detail::encodeDocument(Map{{"t", Value::serverTimestamp()}}), store::StoreException);
}

/*
 * Checks the JSON form in which values, writes and queries travel. Values are pushed through real
 * JSON text and must return with the same kind and content, while writes must arrive with their
 * sentinels still unresolved. Malformed messages must raise a StoreException instead of yielding a
 * guess.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cmath>
#include <limits>

#include "platform/store/internal/wire.h"
#include "platform/store/store_exception.h"

using store::List;
using store::Map;
using store::Value;
namespace wire = store::detail::wire;

namespace {

// Through JSON text and back, as a message travels.
Value roundTrip(const Value& v) {
    // The value is wrapped in a one-element array because a QJsonDocument holds an array or object
    // at its top level, not a bare value.
    const QByteArray text = QJsonDocument(QJsonArray{wire::encodeValue(v)}).toJson(QJsonDocument::Compact);
    return wire::decodeValue(QJsonDocument::fromJson(text).array().at(0));
}

// Gives the refusal's code, or "<decoded>" when the input was accepted, so a case that slips
// through shows as a mismatch. The argument must itself be valid JSON; otherwise parsing gives an
// empty document and the decoder never sees the case.
QString decodeFailure(const QByteArray& json) {
    try {
        wire::decodeValue(QJsonDocument::fromJson("[" + json + "]").array().at(0));
    } catch (const store::StoreException& e) {
        return e.code();
    }
    return QStringLiteral("<decoded>");
}

}  // namespace

// The largest integer is included because passing it through a double would turn 2^63 - 1 into
// 2^63.
TEST(StoreWire, ValuesKeepTheirKinds) {
    const std::vector<Value> cases{
        Value(),
        Value(true),
        Value(0),
        Value(static_cast<long long>(std::numeric_limits<std::int64_t>::max())),
        Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min() + 1)),
        Value(1.0),  // a double that looks like an integer stays a double
        Value(-0.25),
        Value(std::numeric_limits<double>::infinity()),
        Value("text with \"quotes\" and ë"),
        Value(QByteArray("\x00\x01\xff", 3)),
        Value(store::Timestamp{1'750'000'000, 999'999'999}),
        Value(List{1, "a", List{}, Map{}}),
        Value(Map{{"z", 1}, {"a", Map{{"y", 2}, {"b", 3}}}}),
    };
    for (const Value& v : cases) {
        const Value back = roundTrip(v);
        // Value(1) equals Value(1.0), so equality alone would miss a changed number kind.
        EXPECT_EQ(back.type(), v.type());
        EXPECT_EQ(back, v);
    }
    // JSON has no number for NaN or infinity, so both depend on the encoding's own form.
    EXPECT_TRUE(std::isnan(roundTrip(Value(std::nan(""))).toDouble()));
    // Key order is kept, not sorted as JSON objects are.
    EXPECT_EQ(roundTrip(Value(Map{{"z", 1}, {"a", 2}})).toMap().keys(), (std::vector<QString>{"z", "a"}));
}

// increment(2) has to travel as an instruction, since its result depends on what is stored at
// commit.
TEST(StoreWire, SentinelsTravelInWrites) {
    store::detail::Write w;
    w.kind = store::detail::Write::Kind::Update;
    w.parent = QStringLiteral("orders");
    w.id = QStringLiteral("o1");
    w.fields = store::detail::parseUpdateFields(Map{{"at", Value::serverTimestamp()},
                                                    {"n", Value::increment(2)},
                                                    {"tags", Value::arrayUnion({"a"})},
                                                    {"old", Value::deleteField()},
                                                    {"buyer.name", "B"}});
    const QByteArray text = QJsonDocument(wire::encodeWrite(w)).toJson();
    const store::detail::Write back = wire::decodeWrite(QJsonDocument::fromJson(text).object());
    EXPECT_EQ(back.path(), w.path());
    ASSERT_EQ(back.fields.size(), w.fields.size());
    // Fields are matched by position, so their order must survive too; index 1 below is "n", the
    // second one given.
    for (size_t i = 0; i < w.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].first, w.fields[i].first);
        EXPECT_TRUE(back.fields[i].second.isSentinel() == w.fields[i].second.isSentinel());
    }
    EXPECT_EQ(back.fields[1].second.sentinelOperand(), Value(2));
}

// Further cases: a map entry without its value, an arrayUnion whose operand is no list, and an
// unknown tag.
TEST(StoreWire, MalformedInputIsRefused) {
    const std::vector<QByteArray> cases{
        R"(1.5)",                          // a fraction is no integer
        R"({"t": [1, 1000000000]})",       // nanos out of range
        R"({"b": "not base64!"})",
        R"({"m": [["k"]]})",
        R"({"s": "arrayUnion", "v": 1})",
        R"({"x": 1})",
    };
    for (const QByteArray& json : cases) EXPECT_EQ(decodeFailure(json), "invalid-argument") << json.constData();

    // A write needs a document path, and "odd" has a single segment. The next two fail on an
    // unknown kind and on a collection path with two segments.
    EXPECT_THROW(wire::decodeWrite(QJsonObject{{"kind", "set"}, {"path", "odd"}}), store::StoreException);
    EXPECT_THROW(wire::decodeWrite(QJsonObject{{"kind", "drop"}, {"path", "a/b"}}), store::StoreException);
    EXPECT_THROW(wire::decodeQuery(QJsonObject{{"collection", "a/b"}}), store::StoreException);
}

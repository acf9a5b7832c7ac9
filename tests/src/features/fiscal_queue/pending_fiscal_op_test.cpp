/*
 * Checks how a pending fiscal operation is turned into its stored JSON form and back, and the JSON
 * text functions beneath it. The operation tests start from one valid text and change a single
 * member at a time, so a refusal can be traced to that member. Others cover the entity an
 * operation concerns, the arguments sent with its call and the exception shown for queued work.
 * The JSON tests then check that number kinds, key order and unusual characters survive, and that
 * input or values with no valid JSON form are refused.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/json/json_text.h"
#include "core/records/record_format_error.h"
#include "features/fiscal_queue/domain/fiscal_queued_exception.h"
#include "features/fiscal_queue/domain/pending_fiscal_op.h"

using namespace tolv;

namespace {

// Uses EXPECT because the ASSERT macros need a function returning void. After a failure it returns
// an empty map, so the caller can continue without reading an empty optional.
store::Map parseObject(const QString& text) {
    const auto v = decodeJsonText(text);
    EXPECT_TRUE(v && v->isMap()) << text.toStdString();
    return v && v->isMap() ? v->toMap() : store::Map{};
}

const QString kValid = QStringLiteral(
    R"({"id":"op1","functionName":"fiscalizeTableInvoice","data":{"companyId":"c","businessUnitId":"b","tableId":"T7"},)"
    R"("label":"Create invoice — T7","createdAt":"2027-01-15T08:30:00.250","attemptCount":0,"lastError":null,"nextAttemptAt":null})");

// A null QString removes the member, while the text "null" stores a JSON null. The two cases must
// stay distinct because the table below tests both.
QString withMember(const QString& key, const QString& jsonValue) {
    store::Map m = parseObject(kValid);
    if (jsonValue.isNull())
        m.remove(key);
    else
        m.insert(key, *decodeJsonText(jsonValue));
    return encodeJsonText(m);
}

}  // namespace

TEST(PendingFiscalOp, ReadsAndWritesTheStoredForm) {
    const PendingFiscalOp op = PendingFiscalOp::fromJson(parseObject(kValid));
    EXPECT_EQ(op.id, "op1");
    EXPECT_EQ(op.functionName, "fiscalizeTableInvoice");
    EXPECT_EQ(op.label, QString::fromUtf8("Create invoice — T7"));
    EXPECT_EQ(op.createdAt, QDateTime(QDate(2027, 1, 15), QTime(8, 30, 0, 250)));
    EXPECT_EQ(op.attemptCount, 0);
    EXPECT_FALSE(op.lastError);
    EXPECT_FALSE(op.nextAttemptAt);

    const store::Map json = op.toJson();
    EXPECT_EQ(json.keys(), (std::vector<QString>{"id", "functionName", "data", "label", "createdAt", "attemptCount",
                                                 "lastError", "nextAttemptAt"}));
    EXPECT_TRUE(json.value("lastError").isNull());
    EXPECT_TRUE(json.value("nextAttemptAt").isNull());
    // The argument map keeps its order: the two ids first.
    EXPECT_EQ(json.value("data").toMap().keys(), (std::vector<QString>{"companyId", "businessUnitId", "tableId"}));
    // The time is local and carries no zone designator.
    EXPECT_EQ(json.value("createdAt").toString(), "2027-01-15T08:30:00.250");
    EXPECT_EQ(PendingFiscalOp::fromJson(json), op);

    // copyWith takes the three retry values together and leaves the other members as they were.
    const PendingFiscalOp failed =
        op.copyWith(3, QStringLiteral("boom"), QDateTime(QDate(2027, 1, 15), QTime(8, 32, 0)));
    EXPECT_EQ(failed.id, op.id);
    EXPECT_EQ(failed.data, op.data);
    EXPECT_EQ(failed.label, op.label);
    EXPECT_EQ(failed.createdAt, op.createdAt);
    EXPECT_EQ(PendingFiscalOp::fromJson(parseObject(encodeJsonText(failed.toJson()))), failed);
    // Passing nullopt clears the error and the next time instead of keeping the old ones, so the
    // failed operation returns exactly to its first form.
    EXPECT_EQ(failed.copyWith(0, std::nullopt, std::nullopt).toJson(), op.toJson());
}

TEST(PendingFiscalOp, MemberKindsAreChecked) {
    struct Case {
        const char* key;
        const char* value;  // JSON; nullptr removes the member
        bool ok;
        int attempts;
    };
    // An attempt count may be any JSON number and is cut towards zero: 2.9 gives 2 and -1.5 gives
    // -1, where rounding down would give -2. Absent or null counts as 0, but the string "2" is
    // refused. The error and the next time are optional, yet a value of the wrong kind still
    // fails. The id, function name, label, data and creation time have no default, so the rows
    // that remove or spoil them must throw.
    const Case cases[] = {
        {"attemptCount", "2.0", true, 2},
        {"attemptCount", "2.9", true, 2},
        {"attemptCount", "-1.5", true, -1},
        {"attemptCount", nullptr, true, 0},
        {"attemptCount", "null", true, 0},
        {"attemptCount", "\"2\"", false, 0},
        {"lastError", "\"late\"", true, 0},
        {"lastError", nullptr, true, 0},
        {"lastError", "5", false, 0},
        {"nextAttemptAt", "\"2027-01-15T09:00:00\"", true, 0},
        {"nextAttemptAt", "\"tomorrow\"", false, 0},
        {"nextAttemptAt", "7", false, 0},
        {"id", "7", false, 0},
        {"id", nullptr, false, 0},
        {"functionName", "null", false, 0},
        {"label", "[]", false, 0},
        {"data", "[1]", false, 0},
        {"data", nullptr, false, 0},
        {"createdAt", "\"2027-13-40T00:00:00\"", false, 0},
        {"createdAt", "1700000000", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.value ? c.value : "<absent>"));
        const store::Map json = parseObject(withMember(c.key, c.value ? QString::fromUtf8(c.value) : QString()));
        if (c.ok) {
            const PendingFiscalOp op = PendingFiscalOp::fromJson(json);
            EXPECT_EQ(op.attemptCount, c.attempts);
        } else {
            // Failure is a typed exception, not a half-filled operation. The attempts column has
            // no meaning in these rows.
            EXPECT_THROW(PendingFiscalOp::fromJson(json), RecordFormatError);
        }
    }
}

TEST(PendingFiscalOp, TimesFromOtherWritersReadBackAsLocalTime) {
    const auto micro = parseLocalIso("2027-01-15T08:30:00.123456");
    ASSERT_TRUE(micro);
    // Digits beyond milliseconds are cut off: .123456 becomes 123.
    EXPECT_EQ(micro->time().msec(), 123);
    const auto utc = parseLocalIso("2027-01-15T08:30:00Z");
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->timeSpec(), Qt::LocalTime);
    // The result is in local time, so it is compared after conversion to UTC; the test then holds
    // in whatever time zone it runs.
    EXPECT_EQ(utc->toUTC(), QDateTime(QDate(2027, 1, 15), QTime(8, 30), Qt::UTC));
    EXPECT_FALSE(parseLocalIso(""));
}

TEST(PendingFiscalOp, EntityIdPrefersTableThenTicketThenSource) {
    struct Case {
        store::Map data;
        std::optional<QString> entity;
    };
    // The order of preference is fixed and does not follow the order of the map: the fourth row
    // lists sourceId first and still gives T1. A null tableId is passed over for the ticket, and a
    // number is not accepted as an id.
    const Case cases[] = {
        {{{"companyId", "c"}, {"businessUnitId", "b"}, {"amount", 50.0}}, std::nullopt},  // opening balance
        {{{"companyId", "c"}, {"sourceCollection", "invoices"}, {"sourceId", "INV9"}}, QString("INV9")},
        {{{"ticketId", "K1"}, {"sourceId", "S"}}, QString("K1")},
        {{{"sourceId", "S"}, {"ticketId", "K1"}, {"tableId", "T1"}}, QString("T1")},
        {{{"tableId", nullptr}, {"ticketId", "K1"}}, QString("K1")},
        {{{"tableId", 7}}, std::nullopt},
    };
    for (const auto& c : cases) {
        PendingFiscalOp op;
        op.data = c.data;
        SCOPED_TRACE(encodeJsonText(c.data).toStdString());
        EXPECT_EQ(op.entityId(), c.entity);
    }
}

TEST(PendingFiscalOp, CallArgumentsCarryTheOperationId) {
    PendingFiscalOp op;
    op.id = "op42";
    op.data = {{"companyId", "c"}, {"businessUnitId", "b"}, {"tableId", "T1"}};
    // Queued by a build that did not send the id yet: it is added at the end.
    EXPECT_EQ(op.callArguments(),
              (store::Map{{"companyId", "c"}, {"businessUnitId", "b"}, {"tableId", "T1"}, {"opId", "op42"}}));
    EXPECT_EQ(op.callArguments().keys().back(), "opId");
    op.data.insert("opId", "op42");
    // When the arguments already hold the operation id they are returned unchanged, with no second
    // copy added.
    EXPECT_EQ(op.callArguments(), op.data);
}

TEST(FiscalQueuedException, TextIsQueuedOfflineAndTheLabel) {
    const FiscalQueuedException e(QString::fromUtf8("Split invoice — 7"));
    EXPECT_EQ(e.text(), QString::fromUtf8("Queued (offline): Split invoice — 7"));
    EXPECT_EQ(QString::fromUtf8(e.what()), e.text());
    EXPECT_EQ(e.label(), QString::fromUtf8("Split invoice — 7"));
}

TEST(JsonText, RoundTripsKindsAndOrder) {
    // The values are chosen to break a careless writer. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so reading it through a double would give a number ending in 992. 1.0
    // must keep its decimal part, or it would come back as an integer. The string mixes quotes,
    // control characters and a character outside the basic plane.
    const store::Map m{{"z", 1},
                       {"a", 1.0},
                       {"m", -0.25},
                       {"big", 9007199254740993LL},
                       {"t", QString::fromUtf8("q\"\\\n\t\x01 ë 😀")},
                       {"l", store::List{nullptr, true, false, store::Map{}}},
                       {"e", store::List{}}};
    const QString text = encodeJsonText(m);
    EXPECT_TRUE(text.startsWith(R"({"z":1,"a":1.0,"m":-0.25,"big":9007199254740993,)")) << text.toStdString();
    const auto back = decodeJsonText(text);
    ASSERT_TRUE(back && back->isMap());
    EXPECT_EQ(back->toMap().keys(), m.keys());
    EXPECT_TRUE(back->toMap().value("z").isInt());
    EXPECT_TRUE(back->toMap().value("a").isDouble());
    EXPECT_EQ(back->toMap().value("big").toInt(), 9007199254740993LL);
    EXPECT_EQ(back->toMap(), m);
}

TEST(JsonText, ParsesStandardJsonAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool ok;
    };
    // 1e400 overflows a double and is refused, while 1e-400 merely underflows and is accepted. The
    // tab row holds a real tab character inside the string, which JSON allows only in escaped
    // form. A repeated key is accepted, and the check after the loop shows that the last value
    // wins.
    const Case cases[] = {
        {R"( [ 1 , 2.5e3 , -0 , "\u00eb\ud83d\ude00" , {"a" : null} ] )", true},
        {"1e400", false},
        {"1e-400", true},
        {"[1,]", false},
        {"{\"a\" 1}", false},
        {"01", false},
        {"\"tab\there\"", false},
        {"[1] x", false},
        {"nul", false},
        {"", false},
        {"{\"a\":1,\"a\":2}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto v = decodeJsonText(QString::fromUtf8(c.text), &error);
        EXPECT_EQ(v.has_value(), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    // The raw string passes the escapes to the parser as written, so it must join the surrogate
    // pair into one character itself.
    EXPECT_EQ(decodeJsonText(R"(["\u00eb\ud83d\ude00"])")->toList()[0].toString(), QString::fromUtf8("ë😀"));
    EXPECT_EQ(decodeJsonText(R"({"a":1,"a":2})")->toMap(), (store::Map{{"a", 2}}));
    // Deep nesting is refused, not a crash.
    EXPECT_FALSE(decodeJsonText(QString(100000, '[')));
}

TEST(JsonText, ValuesWithoutAJsonFormAreRefused) {
    EXPECT_THROW(encodeJsonText(store::Map{{"at", store::Timestamp{1, 0}}}), JsonKindError);
    EXPECT_THROW(encodeJsonText(store::Value::serverTimestamp()), JsonKindError);
    EXPECT_THROW(toQJsonObject(store::Map{{"b", QByteArray("x")}}), JsonKindError);
    EXPECT_THROW(encodeJsonText(std::numeric_limits<double>::infinity()), JsonKindError);
    // QJsonObject sorts its keys, so n, d, l comes back as d, l, n. The whole number must still be
    // read as an integer.
    const QJsonObject o = toQJsonObject(store::Map{{"n", 3}, {"d", 2.5}, {"l", store::List{"x"}}});
    EXPECT_EQ(fromQJsonObject(o), (store::Map{{"d", 2.5}, {"l", store::List{"x"}}, {"n", 3}}));
    EXPECT_TRUE(fromQJsonObject(o).value("n").isInt());
}

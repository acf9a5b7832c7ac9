/*
 * Covers reading an item from its document, parsing its price list from JSON text, and choosing a
 * price from the parsed rows. The hand-written expectations come with a differential check:
 * parseSalesPrices must agree with qtReading, a slower reading built on Qt's JSON classes, on
 * fixed samples and on 3000 mutated texts. The pricing tests skip the parser and put rows straight
 * into an item through itemWith. The static assertions at the end are checked when the file
 * compiles, not when the tests run.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include "core/records/record_format_error.h"
#include "features/sales/domain/pos_item.h"

namespace {

using tolv::CustomerPriceLevel;
using tolv::DefaultPriceLevel;
using tolv::PosItem;
using tolv::SalesPriceEntry;

// Lets tests pass plain values where parseSalesPrices wants a pointer. A temporary bound to v
// lives until the calling expression ends, and the rows are returned by value, so nothing dangles.
std::vector<SalesPriceEntry> parse(const store::Value& v) { return tolv::parseSalesPrices(&v); }

// The price list as Qt's JSON reader sees it: the reference for the one-pass reader.
std::vector<SalesPriceEntry> qtReading(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Malformed text and a well-formed document that is not an array both count as having no rows,
    // so the caller cannot tell them apart.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    std::vector<SalesPriceEntry> rows;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        // Qt reports a missing key as Undefined and an explicit null as Null. Both must be
        // accepted here, or {"priceLevel":null} would spoil the list instead of taking the
        // default.
        auto absent = [](const QJsonValue& x) { return x.isUndefined() || x.isNull(); };
        const QJsonValue level = o.value("priceLevel"), value = o.value("value"), quantity = o.value("quantity");
        // One field of the wrong kind throws away the rows gathered so far as well. This is
        // stricter than the treatment of non-object elements, which are only passed over.
        if ((!absent(level) && !level.isString()) || (!absent(value) && !value.isDouble()) ||
            (!absent(quantity) && !quantity.isDouble()))
            return {};
        rows.push_back({level.toString(), value.toDouble(), quantity.toDouble()});
    }
    return rows;
}

// Builds an item with only a code, rows and base price set. The rows keep the order given, which
// matters where two rows have equal quantities.
PosItem itemWith(std::vector<SalesPriceEntry> rows, double basePrice = 0) {
    PosItem item;
    item.code = "I1";
    item.salesPrices = std::move(rows);
    item.basePrice = basePrice;
    return item;
}

}  // namespace

TEST(PosItem, ReadsTheSynchronisedKeys) {
    // The document keys are matched with their capitals. An integer VAT is accepted as a number,
    // and the additional syncedAt key does not make the reading fail.
    const PosItem item = PosItem::fromDoc({{"Code", "ESP"}, {"Description", " Espresso "}, {"BasePrice", 1.2},
                                           {"GroupCode", "BAR"}, {"CategoryCode", "HOT"}, {"Active", true},
                                           {"SalesPrices", R"([{"priceLevel":"2","value":1.1,"quantity":0}])"},
                                           {"VAT", 20}, {"ExemptFromVAT", ""}, {"syncedAt", store::Timestamp{1, 0}}});
    EXPECT_EQ(item.code, "ESP");
    EXPECT_EQ(item.description, " Espresso ");  // kept untrimmed
    EXPECT_EQ(item.basePrice, 1.2);
    EXPECT_EQ(item.groupCode, "BAR");
    EXPECT_EQ(item.categoryCode, "HOT");
    EXPECT_TRUE(item.active);
    EXPECT_EQ(item.salesPrices, (std::vector<SalesPriceEntry>{{"2", 1.1, 0}}));
    EXPECT_EQ(item.vat, 20);
    EXPECT_EQ(item.exemptFromVAT, "");
}

TEST(PosItem, DefaultsForMissingKeys) {
    const PosItem bare = PosItem::fromDoc({});
    EXPECT_EQ(bare.code, "");
    EXPECT_EQ(bare.description, "");
    // Group and category default to fixed texts rather than to "", so a missing key can be told
    // from a key that holds an empty text.
    EXPECT_EQ(bare.groupCode, "PA GRUPIM");
    EXPECT_EQ(bare.categoryCode, "PA KATEGORI");
    EXPECT_FALSE(bare.active);
    EXPECT_TRUE(bare.salesPrices.empty());
    EXPECT_EQ(bare.vat, 0);

    struct Case {
        const char* name;
        store::Map doc;
        const char* description;
    };
    const Case cases[] = {
        {"no description", {{"Code", "ESP"}}, "ESP"},
        {"blank description", {{"Code", "ESP"}, {"Description", "   "}}, "ESP"},
        {"null description", {{"Code", "ESP"}, {"Description", nullptr}}, "ESP"},
        {"description without code", {{"Description", "Tea"}}, "Tea"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PosItem::fromDoc(c.doc).description, c.description);
    }
    EXPECT_EQ(PosItem::fromDoc({{"GroupCode", ""}}).groupCode, "");  // only absence takes the default
}

TEST(PosItem, ActiveOnlyForTrueOrTheNumberOne) {
    struct Case {
        store::Value v;
        bool active;
    };
    // Unlike the other fields, a wrong kind here means false instead of an exception: the texts
    // "1" and "true" are refused quietly, and so is the number 2.
    const Case cases[] = {{true, true}, {1, true},      {1.0, true},  {false, false}, {0, false},
                          {2, false},   {"1", false},   {"true", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // The trace gives the kind of the value, not the value, so a failure narrows to a group of
        // cases such as the numbers 1, 0 and 2.
        SCOPED_TRACE(static_cast<int>(c.v.type()));
        EXPECT_EQ(PosItem::fromDoc({{"Active", c.v}}).active, c.active);
    }
}

TEST(PosItem, AValueOfTheWrongKindFailsTheItem) {
    // Each map holds a single key, so an exception can only come from that key, and keys().front()
    // names it in the trace. Keep one key per map when adding cases.
    const store::Map cases[] = {
        {{"Code", 101}}, {{"Description", 5}}, {{"BasePrice", "1.5"}}, {{"GroupCode", 3}},
        {{"CategoryCode", true}}, {{"VAT", "20"}}, {{"ExemptFromVAT", 0}},
    };
    for (const auto& doc : cases) {
        SCOPED_TRACE(doc.keys().front().toStdString());
        EXPECT_THROW(PosItem::fromDoc(doc), tolv::RecordFormatError);
    }
    // An unreadable price list is not a failure: the item is priced without rows.
    EXPECT_TRUE(PosItem::fromDoc({{"SalesPrices", 12}}).salesPrices.empty());
}

// Two kinds of bad content are treated differently. Elements that are not objects, such as 7 and
// "x", are skipped and their neighbours survive; an object with a field of the wrong kind empties
// the list, even when a good row came before it.
TEST(SalesPrices, ParsesRowsOrNothing) {
    struct Case {
        const char* name;
        store::Value v;
        std::vector<SalesPriceEntry> rows;
    };
    const Case cases[] = {
        {"not text", store::List{}, {}},
        {"blank", "  \n ", {}},
        {"not JSON", "[{oops", {}},
        {"an object", R"({"priceLevel":"1","value":2})", {}},
        {"a number", "5", {}},
        {"rows in order, non-objects skipped",
         R"([{"priceLevel":"1","value":2,"quantity":0}, 7, "x", {"priceLevel":"2","value":1.5,"quantity":10}])",
         {{"1", 2, 0}, {"2", 1.5, 10}}},
        {"absent and null keys take defaults", R"([{}, {"priceLevel":null,"value":null,"quantity":null}])",
         {{"", 0, 0}, {"", 0, 0}}},
        {"a numeric level spoils the whole list",
         R"([{"priceLevel":"1","value":2,"quantity":0}, {"priceLevel":2,"value":1,"quantity":0}])", {}},
        {"a text value spoils the whole list", R"([{"priceLevel":"1","value":"2"}])", {}},
        {"a text quantity spoils the whole list", R"([{"priceLevel":"1","quantity":"1"}])", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.v), c.rows);
    }
    // A null pointer gives an empty list as well, so a caller may pass the result of a failed
    // lookup without testing it first.
    EXPECT_TRUE(tolv::parseSalesPrices(nullptr).empty());
}

TEST(SalesPrices, ReadsAsQtsJsonReaderDoes) {
    // The first three samples must remain valid lists, because the mutation loop below picks its
    // starting texts from them. Later samples, many of them broken on purpose, are only compared
    // as they stand.
    const QString samples[] = {
        R"([{"priceLevel":"1","value":2,"quantity":0},{"priceLevel":"2","value":1.5,"quantity":10}])",
        R"( [ { "value" : -0.25e1 , "priceLevel" : "A\u00e9\"\\\/\n" , "x" : [1, {"y": null}, true, false] } ] )",
        R"([[], {}, "text", -0, 1E+2, {"quantity": 3e-2, "priceLevel": "\ud83d\ude00"}])",
        R"([{"priceLevel":"1","value":12345678901234567890,"quantity":0.1}])",
        // Decimals at the edges of exact reading: many places, 15 and 16 digits, signs.
        R"([{"value":0.1,"quantity":2.675},{"value":-1234567.891,"quantity":0.000001},)"
        R"({"value":999999999999999,"quantity":0.30000000000000004},{"value":-0.0000000000000000000001},)"
        R"({"value":123456789012.345,"quantity":1234567890123456}])",
        // More levels than are remembered, levels that are prefixes of others, empty and escaped.
        R"([{"priceLevel":"1"},{"priceLevel":"10"},{"priceLevel":"1"},{"priceLevel":""},{"priceLevel":"3"},)"
        R"({"priceLevel":"4"},{"priceLevel":"5"},{"priceLevel":"6"},{"priceLevel":"7"},{"priceLevel":"8"},)"
        R"({"priceLevel":"9"},{"priceLevel":"1"},{"priceLevel":"10 "},{"priceLevel":"10"}])",
        "[]", "[1,]", "[{}", "{}", R"([{"value":01}])", R"([{"value":1.}])", R"([{"priceLevel":"a\x"}])",
        R"([{"priceLevel":"1"}] x)", R"([{"value":true}])", R"([{"quantity":[]}])", "[nul]",
    };
    for (const QString& s : samples) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(parse(s), qtReading(s));
    }
    // Mutations of a valid list: dropped, doubled and swapped characters.
    QRandomGenerator r(42);
    // These are mostly characters that JSON itself uses: brackets, quotes, digits, signs, the
    // escape and letters of null, true and false. Edits therefore tend to hit the grammar rather
    // than just alter plain text.
    const QString alphabet = QStringLiteral("[]{}\",:0123456789.-eE nultrfasvlq\\/");
    int readable = 0;
    // The generator has a fixed seed, so each run makes the same texts and a failure can be
    // repeated. Adding or reordering calls to r changes the mutations that follow.
    for (int round = 0; round < 3000; ++round) {
        QString s = samples[r.bounded(3)];
        // The start value is drawn once, giving one to three edits per text. Edits build on each
        // other, since each works on the result of the one before.
        for (int m = 1 + r.bounded(3); m > 0; --m) {
            // The position lies between 0 and size - 1, so s must not be empty here. The starting
            // samples are far longer than the three characters that can be removed at most.
            const int at = r.bounded(s.size());
            switch (r.bounded(3)) {
            case 0: s.remove(at, 1); break;
            // Inserting goes before the chosen position, so this step never appends after the last
            // character.
            case 1: s.insert(at, alphabet.at(r.bounded(alphabet.size()))); break;
            default: s[at] = alphabet.at(r.bounded(alphabet.size()));
            }
        }
        const auto expected = qtReading(s);
        // Only lists with at least one row count as readable; "[]" and broken text both add 0.
        readable += expected.empty() ? 0 : 1;
        const auto got = parse(s);
        // Stops at the first difference and prints the mutated text, which can then be added to
        // the samples as a case of its own.
        if (got != expected) {
            ADD_FAILURE() << "read differently: " << s.toStdString();
            return;
        }
    }
    // Keeps the comparison from becoming empty: if nearly all mutations broke the text, both
    // readers would agree simply by returning no rows.
    EXPECT_GT(readable, 300) << "the mutations should leave many lists readable";
}

TEST(PosItem, PriceForLevelTakesTheLargestQuantityNotAbove) {
    // For level "2" and quantity 12, the rows at 0, 10 and 10 all apply. The largest is 10, and
    // the first row with it costs 4, so 3.5 is never chosen. At quantity 9 only the row at 0
    // applies, giving 5.
    const PosItem item = itemWith({{"2", 5, 0}, {"2", 4, 10}, {"2", 3.5, 10}, {"1", 9, 0}, {" 2", 8, 0}});
    struct Case {
        std::optional<QString> level;
        double qty;
        std::optional<double> price;
    };
    const Case cases[] = {
        {"2", 12, 4},   // first of the equal quantities
        {"2", 9, 5},
        {"2", 10, 4},
        {"2", 0, 5},
        {"2", -1, std::nullopt},  // no row applies
        {"1", 100, 9},
        {" 2", 1, 8},   // levels compare exactly, without trimming
        {"3", 1, std::nullopt},
        {"", 1, std::nullopt},
        {"  ", 1, std::nullopt},
        {std::nullopt, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level.value_or("<none>").toStdString() + " x " + std::to_string(c.qty));
        EXPECT_EQ(item.priceForLevel(c.level, c.qty), c.price);
    }
}

TEST(PosItem, AZeroPriceAtTheBestRowGivesNone) {
    // The row is chosen by quantity first and its price is judged afterwards. At 12 the row for 10
    // wins and its price of 0 yields nothing; at 9 the row for 0 gives 5. A negative price is
    // treated like zero.
    const PosItem item = itemWith({{"2", 5, 0}, {"2", 0, 10}, {"3", -1, 0}});
    EXPECT_EQ(item.priceForLevel("2", 12), std::nullopt);  // no walking back to the 5
    EXPECT_EQ(item.priceForLevel("2", 9), 5.0);
    EXPECT_EQ(item.priceForLevel("3", 1), std::nullopt);
}

// The order is the customer's level, level "1", the base price, the default level and finally 0. A
// step is passed over when it has no row or a price of zero. With customer "2", default "3", base
// price 0 and a single row for "3" at 1, the first three steps give nothing and the result is 1.
TEST(PosItem, ResolvePriceFallsBackInOrder) {
    struct Case {
        const char* name;
        PosItem item;
        std::optional<QString> customer;
        std::optional<QString> fallback;
        double price;
    };
    const Case cases[] = {
        {"customer level", itemWith({{"2", 2.5, 0}, {"1", 3, 0}}, 4), "2", "3", 2.5},
        {"no level-2 row: level 1 beats the base price", itemWith({{"1", 3, 0}}, 4), "2", std::nullopt, 3},
        {"no customer level: level 1", itemWith({{"1", 3, 0}, {"3", 1, 0}}, 4), std::nullopt, "3", 3},
        {"base price before the default level", itemWith({{"3", 1, 0}}, 4), std::nullopt, "3", 4},
        {"default level when no base price", itemWith({{"3", 1, 0}}, 0), "2", "3", 1},
        {"nothing at all", itemWith({}, 0), std::nullopt, std::nullopt, 0},
        {"blank levels match nothing", itemWith({{"", 7, 0}}, 0), "", " ", 0},
        {"zero level-1 price falls through", itemWith({{"1", 0, 0}}, 2), std::nullopt, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The quantity is 1 and the rows start at 0, so these cases test only the order of the
        // fallbacks, not the choice between quantities.
        EXPECT_EQ(c.item.resolvePrice(CustomerPriceLevel(c.customer), 1, DefaultPriceLevel(c.fallback)), c.price);
    }
}

TEST(PosItem, ResolvePriceUsesTheQuantity) {
    // The base price of 9 would show up if a level-2 row were missed. The limit is inclusive:
    // quantity 9 still costs 5, and quantity 10 already costs 4.
    const PosItem item = itemWith({{"2", 5, 0}, {"2", 4, 10}}, 9);
    EXPECT_EQ(item.resolvePrice(CustomerPriceLevel("2"), 9, DefaultPriceLevel()), 5);
    EXPECT_EQ(item.resolvePrice(CustomerPriceLevel("2"), 10, DefaultPriceLevel()), 4);
}

// The two levels are distinct types with explicit constructors: passing them in the wrong
// order, or as bare texts, does not compile.
static_assert(std::is_invocable_v<decltype(&PosItem::resolvePrice), const PosItem&, CustomerPriceLevel, double,
                                  DefaultPriceLevel>);
// is_invocable takes implicit conversions into account, so this would fail to compile if either
// level type began to convert into the other.
static_assert(!std::is_invocable_v<decltype(&PosItem::resolvePrice), const PosItem&, DefaultPriceLevel, double,
                                   CustomerPriceLevel>);
// Only implicit conversion is ruled out; writing CustomerPriceLevel(x) at the call remains
// possible and makes the choice visible.
static_assert(!std::is_convertible_v<std::optional<QString>, CustomerPriceLevel>);
static_assert(!std::is_convertible_v<DefaultPriceLevel, CustomerPriceLevel>);

/*
 * Follows a ticket line from its map form and back, through its discount, and through copying and
 * repricing. Round 0 marks a line that is still pending, and together with the absence of a
 * discount it decides whether withQty may ask for a new price. The helper line() fills in the
 * fields the tests vary and leaves VAT unset, so tests that need it set it themselves.
 */
#include <gtest/gtest.h>

#include "core/records/record_format_error.h"
#include "features/sales/domain/ticket_line.h"

namespace {

using tolv::TicketLine;

std::vector<QString> keysOf(const store::Map& m) { return m.keys(); }

TicketLine line(double price, double qty, QString type = {}, double value = 0, int round = 0) {
    TicketLine l;
    l.itemCode = "ESP";
    l.description = "Espresso";
    l.unitPrice = price;
    l.qty = qty;
    l.discountType = std::move(type);
    l.discountValue = value;
    l.roundNumber = round;
    return l;
}

}  // namespace

TEST(TicketLine, AbsentAndNullKeysTakeDefaults) {
    for (const store::Map& m : {store::Map{}, store::Map{{"itemCode", nullptr}, {"qty", nullptr},
                                                        {"vatPercent", nullptr}, {"roundNumber", nullptr}}}) {
        const TicketLine l = TicketLine::fromMap(m);
        EXPECT_EQ(l.itemCode, "");
        EXPECT_EQ(l.qty, 0);
        // The VAT percentage is optional, so an absent rate stays distinct from a rate of 0,
        // unlike qty, which simply becomes 0.
        EXPECT_FALSE(l.vatPercent.has_value());
        EXPECT_EQ(l.roundNumber, 0);  // pending
        EXPECT_EQ(l.discountType, "");
    }
}

TEST(TicketLine, ReadsEveryKeyAndTruncatesTheRound) {
    // Integers and fractions are both accepted as numbers. The round is cut toward zero, so 2.9
    // gives 2; rounding to the nearest would give 3.
    const TicketLine l = TicketLine::fromMap({{"itemCode", "ESP"}, {"description", "Espresso"}, {"unitPrice", 1},
                                              {"qty", 2.5}, {"vatCode", "B"}, {"vatPercent", 20},
                                              {"note", "no sugar"}, {"discountType", "value"},
                                              {"discountValue", 0.5}, {"roundNumber", 2.9}});
    EXPECT_EQ(l.itemCode, "ESP");
    EXPECT_EQ(l.description, "Espresso");
    EXPECT_EQ(l.unitPrice, 1.0);
    EXPECT_EQ(l.qty, 2.5);
    EXPECT_EQ(l.vatCode, "B");
    EXPECT_EQ(l.vatPercent, 20.0);
    EXPECT_EQ(l.note, "no sugar");
    EXPECT_EQ(l.discountType, "value");
    EXPECT_EQ(l.discountValue, 0.5);
    EXPECT_EQ(l.roundNumber, 2);
    EXPECT_EQ(TicketLine::fromMap({{"roundNumber", -1.7}}).roundNumber, -1);  // toward zero
}

TEST(TicketLine, AValueOfTheWrongKindFailsTheLine) {
    // Each map has exactly one key, which ties the exception to that field and lets the trace name
    // it.
    const store::Map cases[] = {
        {{"itemCode", 12}},
        {{"qty", "2"}},
        {{"unitPrice", true}},
        {{"roundNumber", "1"}},
        {{"vatPercent", "20"}},
        {{"note", store::List{}}},
    };
    for (const auto& m : cases) {
        SCOPED_TRACE(keysOf(m).front().toStdString());
        EXPECT_THROW(TicketLine::fromMap(m), tolv::RecordFormatError);
    }
}

TEST(TicketLine, ToMapKeepsDocumentOrderAndPutsVatPercentLast) {
    TicketLine l = line(2, 3, "percent", 10, 1);
    l.vatCode = "B";
    // The order of the keys is part of the expected output, so this list has to change together
    // with toMap. Without a VAT rate the key is left out entirely, not written as null.
    const std::vector<QString> base{"itemCode", "description", "unitPrice", "qty", "roundNumber",
                                    "note", "discountType", "discountValue", "vatCode"};
    EXPECT_EQ(keysOf(l.toMap()), base);

    l.vatPercent = 20;
    auto withVat = base;
    withVat.push_back("vatPercent");
    const store::Map m = l.toMap();
    EXPECT_EQ(keysOf(m), withVat);
    EXPECT_EQ(m.value("vatPercent"), store::Value(20.0));
    // Needs every written field to be read back equal, so a field added to the comparison must be
    // handled by both toMap and fromMap.
    EXPECT_EQ(TicketLine::fromMap(m), l);  // round trip
}

TEST(TicketLine, DiscountAmountClampsAndIgnoresOtherTypes) {
    struct Case {
        const char* name;
        TicketLine l;
        double discount;
    };
    // The gross is 10 * 2 = 20 throughout. 25 percent gives 5, 150 percent would give 30 but is
    // held at 20, and negative discounts give 0. The type is matched exactly, so "Percent" gives
    // no discount.
    const Case cases[] = {
        {"percent", line(10, 2, "percent", 25), 5},
        {"percent above 100 takes the gross", line(10, 2, "percent", 150), 20},
        {"negative percent", line(10, 2, "percent", -5), 0},
        {"value", line(10, 2, "value", 3), 3},
        {"value above the gross", line(10, 2, "value", 30), 20},
        {"negative value", line(10, 2, "value", -3), 0},
        {"capital P", line(10, 2, "Percent", 25), 0},
        {"no type", line(10, 2, "", 25), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // lineTotal() is the amount before the discount, so it stays at 20 in every case, even
        // where the discount takes it all.
        EXPECT_DOUBLE_EQ(c.l.lineTotal(), 20);
        EXPECT_DOUBLE_EQ(c.l.discountAmount(), c.discount);
    }
}

TEST(TicketLine, CopyWithReplacesOnlyTheGivenFields) {
    TicketLine l = line(2, 3, "value", 1, 0);
    l.vatCode = "D";
    l.vatPercent = 10;
    // Fields not named in the initializer are left unset, and unset means keep the old value.
    const TicketLine c = l.copyWith({.qty = 5, .note = QString("hot")});
    EXPECT_EQ(c.qty, 5);
    EXPECT_EQ(c.note, "hot");
    EXPECT_EQ(c.unitPrice, 2);
    EXPECT_EQ(c.discountType, "value");
    EXPECT_EQ(c.vatCode, "D");
    EXPECT_EQ(c.vatPercent, 10.0);
    // An empty text that is passed in replaces the old type. That is how a discount is cleared,
    // and it differs from leaving the field out.
    EXPECT_EQ(l.copyWith({.discountType = QString(), .discountValue = 0}).discountType, "");
    EXPECT_EQ(l.copyWith({}), l);
}

TEST(TicketLine, WithQtyRepricesOnlyUnsentLinesWithoutDiscount) {
    std::vector<std::pair<QString, double>> asked;
    // Records each question asked and answers 1.5 from quantity 3 up, otherwise 2.0. Since the
    // lines start with quantity 1 at price 2, a result of 1.5 proves that the new quantity of 4
    // was passed on.
    const tolv::Pricer pricer = [&](const QString& code, double qty) -> std::optional<double> {
        asked.emplace_back(code, qty);
        return qty >= 3 ? std::optional(1.5) : std::optional(2.0);
    };
    const tolv::Pricer unknown = [](const QString&, double) { return std::optional<double>(); };
    struct Case {
        const char* name;
        TicketLine l;
        // Held as a pointer so the checks below can tell by address which pricer a case uses.
        const tolv::Pricer* pricer;
        bool repriceable;
        double price;
    };
    const Case cases[] = {
        {"unsent, no discount", line(2, 1), &pricer, true, 1.5},
        {"sent in round 1", line(2, 1, "", 0, 1), &pricer, false, 2},
        {"line discount", line(2, 1, "percent", 10), &pricer, false, 2},
        {"code no longer in the catalogue", line(2, 1), &unknown, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is shared by all cases, so it must be emptied before each one or the count
        // below would include earlier calls.
        asked.clear();
        EXPECT_EQ(c.l.isRepriceable(), c.repriceable);
        const TicketLine n = c.l.withQty(4, *c.pricer);
        EXPECT_EQ(n.qty, 4);
        EXPECT_EQ(n.unitPrice, c.price);
        // The unknown pricer keeps no record, so the number of calls is checked only for the
        // recording one.
        if (c.repriceable && c.pricer == &pricer) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], std::make_pair(QString("ESP"), 4.0));
        } else if (!c.repriceable) {
            // For sent or discounted lines the pricer must not be called at all; ignoring its
            // answer would not be enough.
            EXPECT_TRUE(asked.empty());
        }
    }
}

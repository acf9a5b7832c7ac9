/*
 * Checks the shift domain's calculations and texts on values built in memory: reading a stored
 * shift, summing sales and returns by payment method, grouping sold lines by description, and
 * writing amounts. Tickets and returns from the fixtures go into ShiftCashSummary or
 * summarizeShiftSales, and the results are compared with totals worked out by hand. A rule shared
 * by the money tests is that amounts are rounded to whole cents before they are added or given a
 * sign.
 */
#include <gtest/gtest.h>

#include "core/records/record_format_error.h"
#include "features/shift/domain/money.h"
#include "features/shift/domain/shift_cash_summary.h"
#include "tests/src/features/shift/domain/shift_fixtures.h"

namespace tolv {
namespace {

using namespace shift_fixtures;

TEST(PosShift, ReadsDefaultsAndRejectsWrongKinds) {
    // A document without fields is readable: a missing status means open, missing money means 0
    // and missing times stay empty.
    const PosShift empty = PosShift::fromDoc("s1", {});
    EXPECT_EQ(empty.id, "s1");
    EXPECT_TRUE(empty.isOpen());
    EXPECT_EQ(empty.openingCash, 0);
    EXPECT_FALSE(empty.closingCash);
    EXPECT_FALSE(empty.openedAt);

    // The status is matched by exact case. "Open" is not an open shift, although a missing status
    // is.
    EXPECT_FALSE(PosShift::fromDoc("s2", {{"status", "Open"}}).isOpen());
    const auto ts = store::Timestamp::fromMillis(1'700'000'000'000);
    // Money may be stored as an integer or a double, so 100 and 12.5 are both read without an
    // error.
    const PosShift closed = PosShift::fromDoc(
        "s3", {{"operatorUid", "u1"}, {"operatorName", "Arta"}, {"status", "closed"}, {"openingCash", 100},
               {"closingCash", 12.5}, {"openedAt", ts}, {"closedAt", store::Value::serverTimestamp()}});
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.closingCash, 12.5);
    EXPECT_EQ(closed.openedAt, ts.toDateTime());
    EXPECT_FALSE(closed.closedAt) << "a pending server time reads as none";

    // A present field of the wrong kind throws, unlike a missing one, so text such as "100" is
    // never turned into an amount.
    EXPECT_THROW(PosShift::fromDoc("x", {{"openingCash", "100"}}), RecordFormatError);
    EXPECT_THROW(PosShift::fromDoc("x", {{"openedAt", 5}}), RecordFormatError);
    EXPECT_THROW(PosShift::fromDoc("x", {{"status", 1}}), RecordFormatError);
}

TEST(ShiftCashSummary, SumsSalesAndReturnsByMethod) {
    struct Case {
        const char* name;
        double opening;
        std::vector<Ticket> sales;
        std::vector<TicketReturn> returns;
        // Expected is opening plus cash sales less cash returns, while gross, totalReturns and net
        // cover every method, the unnamed one included.
        double cashSales, cashReturns, expected, gross, totalReturns, net;
        std::vector<MethodTotals::Entry> returnsByMethod;
    };
    // In the last row the drawer should hold 10 + 20 - 5 = 25. The 30 refunded on the card sale
    // leaves the drawer alone but counts in the returns: 100 - 35 = 65 net. A return whose sale is
    // not in the list goes under the empty method and does not lower the expected cash.
    const Case cases[] = {
        {"nothing", 0, {}, {}, 0, 0, 0, 0, 0, 0, {}},
        {"cash sale and its cash return", 100, {sale("a", "cash", 30)}, {refund("a", 10)}, 30, 10, 120, 30, 10, 20,
         {{"cash", 10}}},
        {"sale without a method", 50, {sale("a", "", 40)}, {}, 0, 0, 50, 40, 0, 40, {}},
        {"return of another shift's sale", 100, {sale("a", "cash", 30)}, {refund("old", 5)}, 30, 0, 130, 30, 5, 25,
         {{"", 5}}},
        {"return takes the first sale with that id", 0, {sale("a", "card", 10), sale("a", "cash", 10)},
         {refund("a", 4)}, 10, 0, 10, 20, 4, 16, {{"card", 4}}},
        {"returns under the sale's method, not cash", 10, {sale("a", "card", 80), sale("b", "cash", 20)},
         {refund("a", 30), refund("b", 5)}, 20, 5, 25, 100, 35, 65, {{"card", 30}, {"cash", 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor takes returns before sales, the reverse of the table's columns and of
        // ShiftReport::build.
        const ShiftCashSummary s(c.opening, c.returns, c.sales);
        EXPECT_DOUBLE_EQ(s.cashSales(), c.cashSales);
        EXPECT_DOUBLE_EQ(s.cashReturns(), c.cashReturns);
        EXPECT_DOUBLE_EQ(s.expectedCash(), c.expected);
        EXPECT_DOUBLE_EQ(s.grossSales(), c.gross);
        EXPECT_DOUBLE_EQ(s.totalReturns(), c.totalReturns);
        EXPECT_DOUBLE_EQ(s.netSales(), c.net);
        EXPECT_EQ(s.returnsByMethod().entries(), c.returnsByMethod);
    }
}

TEST(ShiftCashSummary, KeepsMethodsInFirstAppearanceOrderAndSalesAfterTicketDiscount) {
    // The amount 0 is ignored because lines are given. The ticket is worth 10 * 2 = 20, less 10
    // percent = 18.
    Ticket discounted = sale("b", "card", 0, {line("Beer", 10, 2)});
    discounted.discountType = "percent";
    discounted.discountValue = 10;
    // The third sale adds to the voucher entry made by the first, 5 + 1 = 6, and does not move it
    // behind card.
    const ShiftCashSummary s(0, {}, {sale("a", "voucher", 5), discounted, sale("c", "voucher", 1)});
    const std::vector<MethodTotals::Entry> expected{{"voucher", 6}, {"card", 18}};
    EXPECT_EQ(s.salesByMethod().entries(), expected);
}

TEST(ShiftCashSummary, AddsSalesAndReturnsAsTheirWholeCents) {
    // Three sales of 8.21275 were invoiced at 8.21 each: 24.63, not 24.64.
    const ShiftCashSummary s(0, {refund("a", 0.674), refund("b", 0.664)},
                             {sale("a", "cash", 8.21275), sale("b", "cash", 8.21275), sale("c", "cash", 8.21275)});
    EXPECT_EQ(centsOf(s.grossSales()), 2463);
    EXPECT_EQ(centsOf(s.totalReturns()), 133);
    EXPECT_EQ(centsOf(s.netSales()), 2330);
    // With no opening cash and only cash sales, expected cash equals the net: 2463 - 133 = 2330
    // cents.
    EXPECT_EQ(centsOf(s.expectedCash()), 2330);
}

TEST(SummarizeShiftSales, SumsLinesByExactDescriptionAfterDiscounts) {
    Ticket tenOff = sale("a", "cash", 0, {line("Pizza", 70, 1, 10), line("Cola", 40, 1)});
    tenOff.discountType = "percent";
    tenOff.discountValue = 10;  // lines worth 60 and 40 after line discounts -> 54 and 36
    const auto rows = summarizeShiftSales(
        {tenOff, sale("b", "cash", 0, {line("Cola", 4, 0.5), line("cola", 4, 1), line("Cola", 4, 1.5)})});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].description, "Pizza");
    EXPECT_DOUBLE_EQ(rows[0].value, 54);
    EXPECT_EQ(rows[1].description, "Cola");
    EXPECT_DOUBLE_EQ(rows[1].qty, 3);
    // Cola gets 36 from the first ticket and 0.5 * 4 + 1.5 * 4 = 8 from the second. "cola" differs
    // in case and keeps its own row.
    EXPECT_DOUBLE_EQ(rows[1].value, 36 + 8);
    EXPECT_EQ(rows[2].description, "cola");

    // All lines discounted to zero: factor 1, quantities still count; no lines: no rows.
    const auto zero = summarizeShiftSales({sale("c", "cash", 0, {line("Water", 2, 3, 6)}), sale("d", "cash", 0, {})});
    ASSERT_EQ(zero.size(), 2u);  // "Item d" comes from the fixture's default line
    EXPECT_EQ(zero[0].value + zero[1].value, 0);
    // Both rows are worth 0, so Water is looked up by its description instead of by position.
    const auto water = std::find_if(zero.begin(), zero.end(), [](const auto& r) { return r.description == "Water"; });
    ASSERT_NE(water, zero.end());
    EXPECT_DOUBLE_EQ(water->qty, 3);

    Ticket noLines = sale("e", "cash", 0);
    // The fixture would put a default line in place of an empty list, so the lines are removed
    // here.
    noLines.lines.clear();
    EXPECT_TRUE(summarizeShiftSales({noLines}).empty());
    EXPECT_DOUBLE_EQ(ShiftCashSummary(0, {}, {noLines}).salesByMethod().value("cash"), 0);
    // value() gives 0 here, so contains() is what shows that a sale worth nothing still lists its
    // method.
    EXPECT_TRUE(ShiftCashSummary(0, {}, {noLines}).salesByMethod().contains("cash"));
}

TEST(MoneyText, SignFollowsTheRoundedValue) {
    struct Case {
        double amount;
        const char* plain;
        const char* grouped;
        const char* signedText;
        const char* compact;
    };
    // The sign is chosen after rounding: -0.004 becomes a plain 0.00, -0.005 becomes -0.01. The
    // signed form puts a plus only before amounts above zero, and the compact form drops the
    // decimals only when the cents are zero, so 1200 gives "1,200" but 2.5 gives "2.50".
    const Case cases[] = {
        {0, "0.00", "0.00", "0.00", "0"},
        {1e-14, "0.00", "0.00", "0.00", "0"},
        {-1e-14, "0.00", "0.00", "0.00", "0"},
        {-0.004, "0.00", "0.00", "0.00", "0"},
        {-0.005, "-0.01", "-0.01", "-0.01", "-0.01"},
        {2.5, "2.50", "2.50", "+2.50", "2.50"},
        {-3.2, "-3.20", "-3.20", "-3.20", "-3.20"},
        {1200, "1200.00", "1,200.00", "+1200.00", "1,200"},
        {1234567.5, "1234567.50", "1,234,567.50", "+1234567.50", "1,234,567.50"},
        {-1234.5, "-1234.50", "-1,234.50", "-1234.50", "-1,234.50"},
        {1234567.891, "1234567.89", "1,234,567.89", "+1234567.89", "1,234,567.89"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(moneyText(c.amount), c.plain);
        EXPECT_EQ(moneyText(c.amount, Grouping::thousands), c.grouped);
        EXPECT_EQ(signedMoneyText(c.amount), c.signedText);
        EXPECT_EQ(compactMoneyText(c.amount), c.compact);
    }
}

TEST(MoneyText, RoundsHalvesAwayFromZeroAsStoredDoubles) {
    EXPECT_EQ(roundToCents(-0.125), -0.13);
    // In doubles 2.675 * 100 comes out as 267.5 and rounds up, while 1.005 * 100 comes out just
    // below 100.5 and rounds down.
    EXPECT_EQ(roundToCents(2.675), 2.68);
    EXPECT_EQ(roundToCents(1.005), 1.0);
    // A negative zero equals zero in a comparison, so only the sign bit can show that the minus is
    // gone.
    EXPECT_FALSE(std::signbit(roundToCents(-0.004)));
    EXPECT_EQ(quantityText(2.0), "2");
    EXPECT_EQ(quantityText(1.5), "1.5");
}

}  // namespace
}  // namespace tolv

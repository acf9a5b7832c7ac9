/*
 * Checks how one shift's tickets become a ShiftReport, how several reports add up to a ZReport,
 * and how both are laid out as stored maps. The report() helper builds each shift report from
 * fixture data, and the ZReport tests pass those reports on, so the totals by method and by waiter
 * rest on the per-shift figures. Reading stored reports back through ZReportRecord and adding up
 * counted denominations are tested on their own.
 */
#include <gtest/gtest.h>

#include "core/records/record_format_error.h"
#include "features/shift/domain/shift_report.h"
#include "features/shift/domain/z_report_record.h"
#include "tests/src/features/shift/domain/shift_fixtures.h"

namespace tolv {
namespace {

using namespace shift_fixtures;

ShiftReport report(const PosShift& s, std::vector<Ticket> sales, std::vector<TicketReturn> returns = {}) {
    return ShiftReport::build(s, sales, returns);
}

TEST(ShiftReport, NetByMethodAndStoredMap) {
    const ShiftReport r = report(shift("s1", "u1", "Arta", 100, 175),
                                 {sale("a", "cash", 100), sale("b", "card", 50)}, {refund("a", 20), refund("gone", 5)});
    // Cash nets 100 - 20 = 80. The refund of the unknown sale "gone" falls under the empty method,
    // which has no sales and so goes negative and comes last.
    const std::vector<MethodTotals::Entry> net{{"cash", 80}, {"card", 50}, {"", -5}};
    EXPECT_EQ(r.netByMethod().entries(), net);
    EXPECT_EQ(r.salesCount, 2);
    EXPECT_EQ(r.returnsCount, 2);
    // Opening 100 + cash 100 - cash refund 20 = 180. The 5 without a method is not taken off, and
    // the 175 counted is therefore 5 short.
    EXPECT_DOUBLE_EQ(r.summary.expectedCash(), 180);
    EXPECT_DOUBLE_EQ(r.cashVariance(), -5);

    const store::Map m = r.toMap();
    // The comparison covers the order of the keys as well as their names, so moving a field in
    // toMap() fails here.
    EXPECT_EQ(m.keys(), (std::vector<QString>{"salesCount", "returnsCount", "grossSales", "returns", "netSales",
                                              "discounts", "salesByMethod", "returnsByMethod"}));
    // The gross is the whole number 150, yet it has to be stored as a double.
    EXPECT_TRUE(m.value("grossSales").isDouble());
    const store::Map& returns = m.value("returnsByMethod").toMap();
    // The empty method is stored under "unspecified", and returns are stored as positive amounts,
    // unlike the -5 in the net.
    EXPECT_EQ(returns.keys(), (std::vector<QString>{"cash", "unspecified"}));
    EXPECT_EQ(returns.value("unspecified").toDouble(), 5.0);
}

TEST(ShiftReport, OpenShiftHasNoVarianceAndCountsDiscounts) {
    Ticket t = sale("a", "cash", 0, {line("Pizza", 10, 2, 5), line("Cola", 2.5, 2)});
    t.discountType = "value";
    t.discountValue = 1.5;
    const ShiftReport r = report(shift("s1", "u1", "Arta", 50), {t});
    // 5 off the Pizza line plus 1.5 off the ticket makes 6.5.
    EXPECT_DOUBLE_EQ(r.discounts, 6.5);
    EXPECT_DOUBLE_EQ(r.cashVariance(), 0);
    // With no closing count, the expected cash stands in for the counted cash, which is why the
    // variance is 0. The sale is worth 20 - 5 + 5 - 1.5 = 18.5.
    EXPECT_DOUBLE_EQ(r.countedCash(), 50 + 18.5);
}

TEST(ShiftReport, NetIsGrossLessReturnsInWholeCents) {
    // Each sale and return counts as the whole cents it was invoiced or refunded for, so
    // the net is what the rows it follows from say.
    const ShiftReport r = report(shift("s1", "u1", "A", 0, 0), {sale("a", "card", 0.125)}, {refund("a", 0.0625)});
    const store::Map m = r.toMap();
    EXPECT_EQ(m.value("grossSales").toDouble(), 0.13);
    EXPECT_EQ(m.value("returns").toDouble(), 0.06);
    EXPECT_EQ(m.value("netSales").toDouble(), 0.07);
}

TEST(ZReport, TotalsByMethodAndWaiter) {
    PosShift a1 = shift("s1", "u1", "Arta", 100, 190);  // expected 100 + 80
    PosShift b = shift("s2", "u2", "Besnik", 50, 50);   // expected 50
    PosShift a2 = shift("s3", "u1", "Arta renamed", 0);  // still open: counted = expected
    a1.openedAt = QDateTime::fromMSecsSinceEpoch(1000);
    a1.closedAt = QDateTime::fromMSecsSinceEpoch(5000);
    b.openedAt = QDateTime::fromMSecsSinceEpoch(500);
    b.closedAt = QDateTime::fromMSecsSinceEpoch(9000);
    // The voucher sale in the second report is refunded in full, which tests a method that nets to
    // zero.
    const ZReport z({report(a1, {sale("x", "cash", 80), sale("y", "card", 20)}),
                     report(b, {sale("z", "card", 100), sale("w", "voucher", 30)}, {refund("w", 30)}),
                     report(a2, {sale("v", "cash", 15), sale("u", "", 5)})});

    EXPECT_EQ(z.salesCount(), 6);
    EXPECT_EQ(z.returnsCount(), 1);
    EXPECT_DOUBLE_EQ(z.gross(), 250);
    // Gross is 100 + 130 + 20 = 250, less the one refund of 30.
    EXPECT_DOUBLE_EQ(z.net(), 220);
    EXPECT_DOUBLE_EQ(z.openingCash(), 150);
    EXPECT_DOUBLE_EQ(z.expectedCash(), 180 + 50 + 15);
    EXPECT_DOUBLE_EQ(z.countedCash(), 190 + 50 + 15);
    // Only the first shift differs, 190 counted against 180. The second matches and the open one
    // adds nothing.
    EXPECT_DOUBLE_EQ(z.variance(), 10);
    // The period runs from the earliest opening to the latest close. Both belong to the second
    // shift, and the shift without times is passed over.
    EXPECT_EQ(z.from(), QDateTime::fromMSecsSinceEpoch(500));
    EXPECT_EQ(z.to(), QDateTime::fromMSecsSinceEpoch(9000));

    // Methods come by falling amount here, not by first appearance: card 20 + 100, cash 80 + 15.
    // Voucher stays listed although it nets to 0.
    const std::vector<MethodTotals::Entry> byMethod{{"card", 120}, {"cash", 95}, {"", 5}, {"voucher", 0}};
    EXPECT_EQ(z.byMethod().entries(), byMethod);

    const auto waiters = z.byWaiter();
    // Waiters are grouped by operatorUid, so the renamed Arta joins her first shift: 100 + 20 =
    // 120 net over two shifts.
    ASSERT_EQ(waiters.size(), 2u);
    EXPECT_EQ(waiters[0].operatorUid, "u1");
    EXPECT_EQ(waiters[0].operatorName, "Arta") << "the name of the waiter's first report";
    EXPECT_EQ(waiters[0].shifts, 2);
    EXPECT_EQ(waiters[0].salesCount, 4);
    EXPECT_DOUBLE_EQ(waiters[0].net(), 120);
    EXPECT_DOUBLE_EQ(waiters[0].cashVariance, 10);
    const std::vector<MethodTotals::Entry> artaMethods{{"cash", 95}, {"card", 20}, {"", 5}};
    EXPECT_EQ(waiters[0].byMethod.entries(), artaMethods) << "a waiter's methods keep first-appearance order";
    EXPECT_EQ(waiters[1].operatorUid, "u2");
    EXPECT_DOUBLE_EQ(waiters[1].net(), 100);

    const store::Map m = z.toMap();
    EXPECT_EQ(m.keys(), (std::vector<QString>{"shiftIds", "salesCount", "returnsCount", "grossSales", "returns",
                                              "netSales", "discounts", "openingCash", "expectedCash", "countedCash",
                                              "cashVariance", "byMethod", "byWaiter"}));
    // The stored map keeps the order of byMethod(), with the empty method renamed.
    EXPECT_EQ(m.value("byMethod").toMap().keys(), (std::vector<QString>{"card", "cash", "unspecified", "voucher"}));
    const store::List& w = m.value("byWaiter").toList();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].toMap().keys(),
              (std::vector<QString>{"operatorUid", "operatorName", "shifts", "salesCount", "grossSales", "returns",
                                    "netSales", "expectedCash", "countedCash", "cashVariance", "byMethod"}));
    EXPECT_EQ(w[0].toMap().value("netSales").toDouble(), 120.0);
}

TEST(ZReport, OverNoShifts) {
    const ZReport z;
    EXPECT_EQ(z.salesCount(), 0);
    // Without a shift there is no period, so both ends stay empty.
    EXPECT_FALSE(z.from());
    EXPECT_FALSE(z.to());
    const store::Map m = z.toMap();
    EXPECT_TRUE(m.value("shiftIds").toList().empty());
    EXPECT_TRUE(m.value("byMethod").toMap().isEmpty());
    EXPECT_TRUE(m.value("byWaiter").toList().empty());
    // No key "variance" is written; the figure is stored as "cashVariance", and as a double even
    // when it is zero.
    EXPECT_TRUE(m.value("variance").isNull());
    EXPECT_TRUE(m.value("cashVariance").isDouble());
    EXPECT_EQ(m.value("cashVariance").toDouble(), 0.0);
}

TEST(ZReportRecord, ReadsStoredReports) {
    const auto end = store::Timestamp::fromMillis(1'700'000'000'000);
    // Reading is lenient in places: 7.9 is cut to 7, the number 12 in the list becomes text, and a
    // createdAt that is not a time gives way to the period end.
    const ZReportRecord r = ZReportRecord::fromDoc(
        "z1", {{"number", 7.9}, {"shiftIds", store::List{"a", 12}}, {"periodEnd", end}, {"createdAt", "soon"}});
    EXPECT_EQ(r.number, 7);
    EXPECT_EQ(r.shiftIds, (std::vector<QString>{"a", "12"}));
    EXPECT_EQ(r.createdAt, end.toDateTime()) << "falls back to the period end";
    EXPECT_EQ(r.createdByName, "");
    EXPECT_FALSE(r.periodStart);
    EXPECT_EQ(ZReportRecord::fromDoc("z", {}).number, 0);
    // Other fields are strict: text for the number, a bare string for the list or a number for the
    // name throws.
    EXPECT_THROW(ZReportRecord::fromDoc("z", {{"number", "7"}}), RecordFormatError);
    EXPECT_THROW(ZReportRecord::fromDoc("z", {{"shiftIds", "a"}}), RecordFormatError);
    EXPECT_THROW(ZReportRecord::fromDoc("z", {{"createdByName", 3}}), RecordFormatError);
}

TEST(SumDenominations, SumsCounts) {
    // 5000 * 2 + 20 * 3 = 10060; a denomination with a count of 0 adds nothing.
    EXPECT_EQ(sumDenominations({{5000, 2}, {20, 3}, {1, 0}}), 10060);
    EXPECT_EQ(sumDenominations({}), 0);
}

}  // namespace
}  // namespace tolv

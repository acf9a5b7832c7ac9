/*
 * Exercises the service that turns stored sales, returns and earlier Z reports into shift reports
 * and the next Z period. Documents are written straight into the business unit's collections, then
 * read back through the service obtained from the container. Sales come from both tickets and
 * invoices and are matched to a shift by shiftId. The fixture's clock fixes "now", so the period
 * limits can be compared exactly.
 */
#include "features/shift/application/shift_report_service.h"

#include "features/shift/application/shift_providers.h"
#include "tests/src/features/shift/domain/shift_fixtures.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;
using namespace shift_fixtures;

class ShiftReportServiceTest : public ShiftScreenTest {
protected:
    void SetUp() override {
        mount(new QWidget, {shiftReportServiceProvider.overrideWith(
                               [](state::Ref& ref) { return std::make_shared<ShiftReportService>(ref.container()); })});
    }
    ShiftReportService& service() { return *container_->read(shiftReportServiceProvider); }
    store::CollectionReference unit(const QString& name) {
        return db.collection(QStringLiteral("companies/co1/businessUnits/bu1/") + name);
    }
    void putSale(const QString& collection, const QString& id, const QString& shiftId, const QString& method, double price) {
        // One line with quantity 1 makes the sale's total equal to price.
        testsupport::await(unit(collection).doc(id).set(
            {{"shiftId", shiftId}, {"paymentMethod", method}, {"status", "completed"},
             {"lines", store::List{store::Map{{"itemCode", "A"}, {"description", "Item"}, {"unitPrice", price}, {"qty", 1}}}}}));
    }
};

TEST_F(ShiftReportServiceTest, BuildsReportsFromTheShiftsSalesAndReturnsInTheGivenOrder) {
    putSale("tickets", "t1", "s1", "cash", 30);
    putSale("invoices", "i1", "s1", "card", 50);
    putSale("invoices", "i2", "s2", "cash", 7);
    testsupport::await(unit("returns").doc("r1").set({{"shiftId", "s1"}, {"sourceId", "t1"}, {"total", 10}, {"lines", store::List{}}}));

    const ShiftReport one = testsupport::await(service().forShift("bu1", "co1", shift("s1", "u1", "Arta", 100, 120)));
    EXPECT_EQ(one.salesCount, 2);
    EXPECT_EQ(one.returnsCount, 1);
    // Opening 100 plus the cash ticket of 30 minus the return of 10 gives 120. The card invoice
    // does not enter the drawer, and i2 belongs to s2.
    EXPECT_DOUBLE_EQ(one.summary.expectedCash(), 120);
    EXPECT_EQ(one.summary.salesByMethod().entries().front().first, "card") << "invoices before tickets";

    // The shifts are passed out of id order, and s3 has no sales at all. It must still get a
    // report, in the position it was given.
    const ZReport z = testsupport::await(service().forShifts(
        "bu1", "co1", {shift("s2", "u2", "Besnik", 0, 7), shift("s1", "u1", "Arta", 100, 120), shift("s3", "u3", "C", 0, 0)}));
    ASSERT_EQ(z.reports().size(), 3u);
    EXPECT_EQ(z.shiftIds(), (std::vector<QString>{"s2", "s1", "s3"}));
    // Gross is taken before returns: 7 for s2 plus 30 and 50 for s1 gives 87, although 10 was
    // returned.
    EXPECT_DOUBLE_EQ(z.gross(), 87);
    EXPECT_TRUE(testsupport::await(service().forShifts("bu1", "co1", {})).reports().empty());
}

TEST_F(ShiftReportServiceTest, TheNextPeriodStartsAtTheLatestZReport) {
    const QDateTime now(QDate(2026, 12, 31), QTime(15, 30));
    clock.setNow(async::TimePoint(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
    const ZPeriod first = testsupport::await(service().nextPeriod("bu1", "co1"));
    // With no earlier Z report the period falls back to midnight of the current day.
    EXPECT_EQ(first.start, QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
    EXPECT_EQ(first.searchFrom, first.start);

    const auto end = store::Timestamp::fromDateTime(now.addSecs(-60));
    const auto start = store::Timestamp::fromDateTime(now.addSecs(-3600));
    testsupport::await(unit("zReports").doc("z1").set({{"number", 1}, {"periodStart", start}, {"periodEnd", end},
                                                       {"shiftIds", store::List{"s1"}}}));
    const ZPeriod next = testsupport::await(service().nextPeriod("bu1", "co1"));
    EXPECT_EQ(next.start, end.toDateTime()) << "without createdAt the period end counts";
    // The new period starts at 15:29, but the search reaches back to 14:30, where the last
    // report's period began. That report's shift ids come along so that its own shifts can be told
    // apart in the overlap.
    EXPECT_EQ(next.searchFrom, start.toDateTime());
    EXPECT_EQ(next.lastReportShiftIds, (std::vector<QString>{"s1"}));
    EXPECT_EQ(testsupport::await(service().nextPeriodStart("bu1", "co1")), end.toDateTime());
}

}  // namespace
}  // namespace tolv

/*
 * Drives the Z report screen with mouse clicks and checks its texts, the stored reports and the
 * recorded print-outs. A test stores shifts, calls start to mount and load the screen, make to
 * open the dialog, and confirmMake to accept it and wait for the bar that tells the outcome.
 * Report numbers and periods come from the shared store, so a second make and confirmMake in one
 * test continues from the first. Several tests change the store after start on purpose, to check
 * what happens when the loaded data has gone stale.
 */
#include "features/shift/presentation/z_report_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/ui/app_bar.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/transient_bar.h"
#include "tests/src/features/shift/domain/shift_fixtures.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;
using namespace shift_fixtures;
using namespace std::chrono_literals;

TEST(ZReportTexts, InitialsSharesAndTimes) {
    EXPECT_EQ(waiterInitial(""), "?");
    EXPECT_EQ(waiterInitial("arta"), "A");
    // The share is part divided by total, held between 0 and 1: 50 of 200 gives 0.25, -5 of 200 is
    // raised to 0, and 300 of 200, which would be 1.5, is cut to 1.
    EXPECT_EQ(methodShare(50, 200), 0.25);
    EXPECT_EQ(methodShare(-5, 200), 0.0);
    EXPECT_EQ(methodShare(300, 200), 1.0);
    // A total of zero gives 0 instead of a division by zero.
    EXPECT_EQ(methodShare(10, 0), 0.0);
    EXPECT_EQ(zDateTime(std::nullopt), "-");
    EXPECT_EQ(zDateTime(QDateTime(QDate(2026, 1, 5), QTime(7, 3))), "05.01.2026 07:03");
}

class ZReportScreenTest : public ShiftScreenTest {
protected:
    // Puts the manual clock at the real present. With no earlier Z report the period starts at
    // midnight of this clock's day.
    ZReportScreenTest() { clock.setNow(std::chrono::system_clock::now()); }

    // Sets up both halves of a closed shift under one id: the stored document, by which the screen
    // finds it, and the canned report, which carries the sales and returns. Without the second
    // half CannedReports would count the shift as having no sales. Calling it again with the same
    // id rewrites the document but keeps the first report, since emplace does not replace an
    // entry.
    void closedShift(const QString& id, const QString& uid, const QString& name, std::vector<Ticket> sales,
                     std::vector<TicketReturn> returns = {}, double opening = 0, double counted = 0) {
        // Waits for the write, so the order of closedShift and start in a test decides whether the
        // screen's first load sees the shift.
        testsupport::await(shiftDocs().doc(id).set({{"operatorUid", uid}, {"operatorName", name}, {"status", "closed"},
                                                    {"openingCash", opening}, {"closingCash", counted},
                                                    {"closedAt", store::Value::serverTimestamp()}}));
        reports->reports.emplace(id, ShiftReport::build(shift(id, uid, name, opening, counted), sales, returns));
    }
    // Needs no canned report because open shifts stay out of the Z report. The id doubles as the
    // operator's uid, so different ids also stand for different operators.
    void openShift(const QString& id, const QString& name) {
        testsupport::await(shiftDocs().doc(id).set({{"operatorUid", id}, {"operatorName", name}, {"status", "open"}}));
    }
    void start(QSize size = {1100, 800}) {
        screen = new ZReportScreen;
        mount(screen, {}, size);
        // A failed load ends the wait too, instead of running into the timeout. An ASSERT in a
        // helper leaves just the helper, not the test, which is why tests check data() again
        // before using it.
        ASSERT_TRUE(eventually([&] { return screen->data().has_value() || screen->loadError(); }));
        settle();
    }
    bool shows(const QString& text) const { return screen->shownTexts().contains(text); }
    // The bar showing now; a replaced one may still be on its way out.
    QString bar() const {
        const auto bars = host_->findChildren<ui::TransientBar*>();
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
    // Deletes the bars at once instead of waiting for them to leave. An old bar would satisfy the
    // wait in confirmMake immediately and its text would be taken for the new outcome.
    void clearBars() {
        for (auto* b : host_->findChildren<ui::TransientBar*>()) delete b;
    }
    // Leaves the dialog open, so a test can read its notes before calling confirmMake.
    void make() {
        QTest::mouseClick(screen->makeButton(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return dialog() != nullptr; }));
    }
    void confirmMake() {
        clearBars();
        ASSERT_NE(dialog(), nullptr);
        QTest::mouseClick(dialog()->actionButton(1), Qt::LeftButton);
        // Waits for both signs: the screen is no longer busy and a new bar tells the outcome.
        // After a successful make, data() then describes the next period.
        ASSERT_TRUE(eventually([&] { return !screen->isBusy() && !bar().isEmpty(); }));
        settle();
    }

    // Null until start has run.
    ZReportScreen* screen = nullptr;
};

TEST_F(ZReportScreenTest, AnEmptyPeriodHasNothingToMake) {
    start();
    ASSERT_TRUE(screen->data());
    // Without an earlier Z report to follow, the period begins at midnight today.
    EXPECT_EQ(screen->data()->periodStart, QDateTime(clock.nowDateTime().date(), QTime(0, 0)));
    EXPECT_TRUE(shows("Closed shifts: 0"));
    EXPECT_TRUE(shows("No sales"));
    EXPECT_TRUE(shows("No closed shifts yet"));
    EXPECT_FALSE(shows("Previous Z reports"));
    EXPECT_FALSE(screen->makeButton()->isEnabled());
    EXPECT_EQ(screen->appBar()->title(), "Z report");
}

TEST_F(ZReportScreenTest, ShowsThePeriodAndMakesANumberedReport) {
    // Net sold is 1,234,567.50 + 100 + 20 - 0.50 = 1,234,687.00, with the 20 coming from s2. The
    // cash expected in s1 is 0 + 1,234,567.50 - 0.50 = 1,234,567.00, equal to the counted amount,
    // hence "Matches expected". The large amount also exercises the thousands separators.
    closedShift("s1", "u1", "Arta", {sale("a", "cash", 1234567.5), sale("b", "card", 100)}, {refund("a", 0.5)}, 0, 1234567.0);
    // The empty name leads to the "?" initial checked below.
    closedShift("s2", "u2", "", {sale("c", "card", 20)});
    openShift("o1", "Besnik");
    start();
    EXPECT_TRUE(shows("Closed shifts: 2"));
    EXPECT_TRUE(shows("These waiters have not closed their shift yet, so they are not in this report: Besnik"));
    EXPECT_TRUE(shows("1,234,687.00")) << "net sold";
    EXPECT_TRUE(shows("-0.50")) << "the returns tile";
    EXPECT_TRUE(shows("Matches expected"));
    EXPECT_TRUE(shows("?")) << "a waiter without a name";
    EXPECT_TRUE(shows("-"));
    shots(screen, "z-report");

    make();
    confirmMake();
    EXPECT_EQ(bar(), "Z report #1 saved and sent to the printer");
    ASSERT_EQ(printer->zPrints.size(), 1u);
    EXPECT_EQ(printer->zPrints[0].number, 1);
    EXPECT_EQ(printer->zPrints[0].report.reports().size(), 2u);
    ASSERT_TRUE(screen->data());
    // Both shifts now belong to report 1, so the reloaded period holds none and the report appears
    // in the history instead.
    EXPECT_TRUE(screen->data()->report.reports().empty()) << "a new period after the reload";
    ASSERT_EQ(screen->data()->history.size(), 1u);
    EXPECT_TRUE(shows("Z 1"));
    EXPECT_TRUE(shows("2 shift(s) · by Arta"));
    shots(screen, "z-report-after");
}

TEST_F(ZReportScreenTest, AShiftClosedWhileTheScreenWasOpenGoesIntoTheNextReport) {
    closedShift("s1", "u1", "Arta", {sale("a", "cash", 10)});
    start();
    // Stored after the screen has loaded, so it is missing from the data shown, yet the dialog
    // must mention it and the report must leave it for later.
    closedShift("late", "u2", "Besnik", {sale("b", "cash", 5)});
    make();
    bool told = false;
    for (const QLabel* l : dialog()->findChildren<QLabel*>())
        told = told || l->text().contains("1 shift(s) closed after this report was loaded and will go into the next Z report.");
    EXPECT_TRUE(told);
    confirmMake();
    ASSERT_TRUE(screen->data());
    ASSERT_EQ(screen->data()->report.reports().size(), 1u) << "the late shift is in the new period";
    EXPECT_EQ(screen->data()->report.reports()[0].shiftId, "late");

    // The second round takes the late shift, gets the next number and leaves the period empty.
    make();
    confirmMake();
    EXPECT_EQ(bar(), "Z report #2 saved and sent to the printer");
    EXPECT_TRUE(screen->data()->report.reports().empty());
}

TEST_F(ZReportScreenTest, ShiftsAnotherTillReportedMeanwhileAreNotCountedAgain) {
    closedShift("s1", "u1", "Arta", {sale("a", "cash", 10)});
    closedShift("s2", "u2", "Besnik", {sale("b", "cash", 5)});
    start();
    // Another till's Z report takes s1 while this screen shows both.
    testsupport::await(shiftDocs().doc("s1").update({{kZReportIdKey, "other"}}));
    // The screen still shows two shifts here. Storing finds s1 taken, so of the two one is saved
    // and one is reported as already used.
    make();
    confirmMake();
    EXPECT_EQ(bar(), "Z report #1 saved with 1 shift(s); 1 shift(s) were already in another Z report. Sent to the printer");
    ASSERT_EQ(printer->zPrints.size(), 1u);
    EXPECT_EQ(printer->zPrints[0].report.shiftIds(), (std::vector<QString>{"s2"})) << "the print-out is the stored report";

    closedShift("s3", "u1", "Arta", {sale("c", "cash", 1)});
    // Reloads so that the screen holds s3 before the other till takes it; otherwise there would be
    // nothing stale to test.
    ASSERT_TRUE(testsupport::waitFor(screen->reload()));
    ASSERT_EQ(screen->data()->report.reports().size(), 1u);
    testsupport::await(shiftDocs().doc("s3").update({{kZReportIdKey, "other"}}));
    make();
    confirmMake();
    // With its single shift gone the whole report is refused, unlike the partial case above.
    EXPECT_EQ(bar(), "Could not make the Z report: These shifts are already in another Z report");
    // The one report found is the first one from this test.
    EXPECT_EQ(testsupport::await(shifts->fetchZReports("bu1", "co1")).size(), 1u) << "nothing stored, no number used";
}

TEST_F(ZReportScreenTest, WithoutAReceiptPrinterTheReportIsStillStored) {
    printer->hasPrinter = false;
    // A shift without sales is still enough to make a report.
    closedShift("s1", "u1", "Arta", {});
    openShift("o1", "Besnik");
    openShift("o2", "Dea");
    start();
    make();
    bool second = false;
    // Matching the end of the text, blank line included, checks that the note on open shifts is a
    // paragraph of its own and comes last.
    for (const QLabel* l : dialog()->findChildren<QLabel*>())
        second = second || l->text().endsWith("\n\n2 shift(s) are still open and will go into the next Z report.");
    EXPECT_TRUE(second);
    confirmMake();
    EXPECT_EQ(bar(), "Z report #1 saved. No receipt printer is set up.");
    EXPECT_EQ(testsupport::await(shifts->fetchZReports("bu1", "co1")).size(), 1u);
}

TEST_F(ZReportScreenTest, PrintingFailsButTheReportStaysAndCanBePrintedAgain) {
    printer->zFailure = std::make_exception_ptr(std::runtime_error("Printer unreachable"));
    closedShift("s1", "u1", "Arta", {sale("a", "cash", 10)});
    start();
    make();
    confirmMake();
    EXPECT_EQ(bar(), "Printing failed: Printer unreachable");
    // The report was stored before printing failed, so it is in the history with a button to print
    // it again.
    ASSERT_EQ(screen->reprintButtons().size(), 1);

    printer->zFailure = nullptr;
    clearBars();
    QTest::mouseClick(screen->reprintButtons()[0], Qt::LeftButton);
    // Two entries are expected because the printer double also recorded the failed attempt.
    ASSERT_TRUE(eventually([&] { return printer->zPrints.size() == 2 && !screen->isBusy(); }));
    settle();
    EXPECT_EQ(bar(), "Sent to the printer");
    // Printing again reuses number 1 and the same shifts, and passes a time along with the report.
    EXPECT_EQ(printer->zPrints[1].number, 1);
    EXPECT_EQ(printer->zPrints[1].report.shiftIds(), (std::vector<QString>{"s1"}));
    EXPECT_TRUE(printer->zPrints[1].at);
}

TEST_F(ZReportScreenTest, NarrowWindowsUseOneColumn) {
    closedShift("s1", "u1", "Arta", {sale("a", "cash", 10), sale("b", "card", 30)});
    start({700, 700});
    EXPECT_FALSE(screen->isTwoColumns());
    shots(screen, "z-report-narrow");
    // Resizes the mounted screen instead of starting anew, so the layout has to switch while
    // running. The change from one column to two lies somewhere between 700 and 1000 pixels.
    scope_->resize(1000, 700);
    settle();
    EXPECT_TRUE(screen->isTwoColumns());
}

}  // namespace
}  // namespace tolv

/*
 * Works the close-shift screen through its widgets and checks what reaches the store, the printer
 * and the operator's sign-in. start() stores an open shift, supplies its report and mounts the
 * screen, so it comes before the helpers that use the screen. Tests then fill in counts and press
 * close, which asks first if the cash differs, writes the shift, prints if wanted and signs the
 * operator out. Other tests cut in on that path with a failed write, a lost connection, a held
 * printer or a change of operator.
 */
#include "features/shift/presentation/close_shift_screen.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/theme/app_colors.h"
#include "features/shift/presentation/kv_row.h"
#include "features/shift/presentation/report_texts.h"
#include "tests/src/features/shift/domain/shift_fixtures.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;
using namespace shift_fixtures;
using namespace std::chrono_literals;

TEST(VarianceText, ZeroCentsMatchAndTheSignPicksTheWords) {
    struct Case {
        double amount;
        const char* text;
        QColor colour;
    };
    // Words and colour follow the amount rounded to cents: -0.004 still matches, while -0.005 is
    // already short by 0.01.
    const Case cases[] = {
        {0, "Matches expected", AppColors::success()},   {1e-14, "Matches expected", AppColors::success()},
        {-0.004, "Matches expected", AppColors::success()}, {1, "Over by 1.00", AppColors::info()},
        {-500, "Short by 500.00", AppColors::error()},  {-0.005, "Short by 0.01", AppColors::error()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(varianceText(c.amount), c.text);
        EXPECT_EQ(varianceColor(c.amount), c.colour);
    }
    // The empty method and its stored name "unspecified" share one label. A method without a label
    // of its own is shown as it is.
    EXPECT_EQ(methodLabel(""), "Unspecified");
    EXPECT_EQ(methodLabel("unspecified"), "Unspecified");
    EXPECT_EQ(methodLabel("card"), "Card");
    EXPECT_EQ(methodLabel("crypto"), "crypto");
}

class CloseShiftScreenTest : public ShiftScreenTest {
protected:
    // A stored open shift of the signed-in operator with the given report.
    void start(double opening, std::vector<Ticket> sales, std::vector<TicketReturn> returns = {}, QSize size = {1100, 800}) {
        // The document has to exist before the close, because closing a shift that is not stored
        // fails with not-found.
        testsupport::await(shiftDocs().doc("s1").set({{"operatorUid", "u1"}, {"operatorName", "Arta"}, {"status", "open"},
                                                      {"openingCash", opening}}));
        open = shift("s1", "u1", "Arta", opening);
        // The report is in place before the screen that loads it is mounted.
        reports->reports.emplace("s1", ShiftReport::build(open, sales, returns));
        screen = new CloseShiftScreen(open);
        mount(screen, {}, size);
        settle();
    }
    // Replaces the field's text, so a second call for a denomination overrides the first, and 0 is
    // written as "0" instead of clearing the field.
    void count(int denomination, int n) { screen->countField(denomination)->setText(QString::number(n)); }
    void pressClose() {
        QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
        settle();
    }
    store::Map stored() { return testsupport::await(shiftDocs().doc("s1").get()).data(); }
    QString rowValue(const QString& label) {
        KvRow* r = screen->row(label);
        // The marker tells a row that is not shown from a row with an empty value.
        return r ? r->valueText() : QStringLiteral("<absent>");
    }

    PosShift open;
    // Null until start() or the test itself creates the screen.
    CloseShiftScreen* screen = nullptr;
};

TEST_F(CloseShiftScreenTest, AMatchingCountClosesPrintsAndSignsOut) {
    start(100, {sale("a", "cash", 50)});
    EXPECT_EQ(rowValue("Expected cash"), "150.00");
    EXPECT_EQ(rowValue("Returns"), "<absent>");
    EXPECT_EQ(rowValue("Discounts given"), "<absent>");
    // 100 + 50 equals the opening 100 plus the cash sale of 50, so the close goes ahead without a
    // dialog.
    count(100, 1);
    count(50, 1);
    settle();
    EXPECT_EQ(screen->footerDifference()->text(), "Difference: Matches expected");
    EXPECT_EQ(rowValue("Counted"), "150.00");
    pressClose();
    EXPECT_EQ(dialog(), nullptr);
    // The close runs on after the click, so the checks of the document and the printer wait for
    // the sign-out.
    ASSERT_TRUE(eventually([&] { return operators->signOuts == 1; }));
    const store::Map doc = stored();
    EXPECT_EQ(doc.value("status").toString(), "closed");
    EXPECT_EQ(doc.value("closingCash").toDouble(), 150.0);
    // Only the counted denominations are stored, keyed by their value as text.
    EXPECT_EQ(doc.value("cashCount").toMap().keys(), (std::vector<QString>{"100", "50"}));
    ASSERT_EQ(printer->shiftPrints.size(), 1u);
    // The printed shift carries the count and the closing time, although the screen was given a
    // shift that was still open.
    EXPECT_EQ(printer->shiftPrints[0].closingCash, 150.0);
    EXPECT_TRUE(printer->shiftPrints[0].closedAt);
    EXPECT_TRUE(screen->isBusy()) << "busy until the route guard takes the screen away";
}

TEST_F(CloseShiftScreenTest, NothingCountedYetGivesNoVerdictOnTheDrawer) {
    start(5000, {});
    settle();
    // Empty fields add up to 0, which would read as short by 5000; until something is counted the
    // footer shows a prompt instead.
    EXPECT_EQ(screen->footerDifference()->text(), "Count the cash to see the difference") << "not a red \"Short by\"";
    EXPECT_FALSE(screen->footerDifference()->styleSheet().contains(AppColors::css(AppColors::error())));
    count(5000, 1);
    settle();
    EXPECT_EQ(screen->footerDifference()->text(), "Difference: Matches expected");
}

TEST_F(CloseShiftScreenTest, ADifferenceAsksFirstAndCountAgainChangesNothing) {
    start(5000, {});
    count(5000, 1);
    // 5000 + 1 against the expected 5000 is over by 1.
    count(1, 1);
    settle();
    EXPECT_EQ(screen->footerDifference()->text(), "Difference: Over by 1.00");
    pressClose();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->actionButton(0)->text(), "Count again");
    // Action 0 backs out: the stored shift stays open and the screen can be used again.
    QTest::mouseClick(dialog()->actionButton(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored().value("status").toString(), "open");
    EXPECT_FALSE(screen->isBusy());

    // The zeros undo the first count, leaving 2 * 2000 + 500 = 4500, which is 500 short.
    count(5000, 0);
    count(2000, 2);
    count(500, 1);
    count(1, 0);
    settle();
    EXPECT_EQ(screen->footerDifference()->text(), "Difference: Short by 500.00");
    pressClose();
    ASSERT_NE(dialog(), nullptr);
    QPushButton* yes = dialog()->actionButton(1);
    EXPECT_EQ(yes->text(), "Close shift");
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return operators->signOuts == 1; }));
    // The variance is stored with its sign, negative when cash is missing.
    EXPECT_EQ(stored().value("cashVariance").toDouble(), -500.0);
}

TEST_F(CloseShiftScreenTest, PlusAndMinusNeverGoBelowEmpty) {
    start(0, {});
    QLineEdit* field = screen->countField(20);
    QTest::mouseClick(screen->minusButton(20), Qt::LeftButton);
    EXPECT_EQ(field->text(), "");
    QTest::mouseClick(screen->plusButton(20), Qt::LeftButton);
    EXPECT_EQ(field->text(), "1");
    QTest::mouseClick(screen->minusButton(20), Qt::LeftButton);
    // Going down from 1 empties the field and does not leave a "0".
    EXPECT_EQ(field->text(), "");
    // Blanks around a number are ignored, and text that is not a number counts as 0.
    EXPECT_EQ(countOf(" 7 "), 7);
    EXPECT_EQ(countOf("x"), 0);
}

TEST_F(CloseShiftScreenTest, TabWalksTheCountFieldsAndEnterCloses) {
    start(0, {});
    screen->countField(5000)->setFocus();
    QTest::keyClick(screen->countField(5000), Qt::Key_Tab);
    // Tab has to land on the next denomination and skip the plus and minus buttons between the
    // fields.
    EXPECT_TRUE(screen->countField(2000)->hasFocus());
    // Nothing counted and nothing expected: no dialog, an empty count map.
    QTest::keyClick(screen->countField(2000), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return operators->signOuts == 1; }));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(stored().value("cashCount").toMap().isEmpty());
    EXPECT_EQ(stored().value("closingCash").toDouble(), 0.0);
}

TEST_F(CloseShiftScreenTest, WithoutPrintNothingPrintsAndTheOperatorIsSignedOut) {
    start(0, {});
    // The box starts out checked: the matching-count test prints without touching it.
    screen->printBox()->setChecked(false);
    pressClose();
    ASSERT_TRUE(eventually([&] { return operators->signOuts == 1; }));
    EXPECT_TRUE(printer->shiftPrints.empty());
}

TEST_F(CloseShiftScreenTest, AFailedCloseStaysSignedInWithTheCounts) {
    start(0, {});
    // With the document gone, the write that closes the shift has something to fail on.
    testsupport::await(shiftDocs().doc("s1").remove());
    count(10, 3);
    // The count returns to 0 and matches the expected 0, so no dialog stands between the click and
    // the failing write.
    count(10, 0);
    pressClose();
    ASSERT_TRUE(eventually([&] { return !screen->isBusy(); }));
    ASSERT_TRUE(screen->error());
    EXPECT_TRUE(screen->error()->startsWith("Could not close the shift: not-found")) << screen->error()->toStdString();
    EXPECT_EQ(operators->signOuts, 0);
    EXPECT_TRUE(printer->shiftPrints.empty());
    // The button has to work again so that the operator can retry.
    EXPECT_TRUE(screen->closeButton()->isEnabled());
}

TEST_F(CloseShiftScreenTest, ALateCompletionSignsOutNobodyElseButStillPrints) {
    start(0, {});
    // Holds the print job open, which keeps the close unfinished while the operator changes.
    printer->hold = true;
    const async::Future<void> closing = screen->closeShift();
    ASSERT_TRUE(eventually([&] { return printer->shiftPrints.size() == 1; }));
    // u2 signs in while the close of u1 is still running; when that close ends it must leave the
    // new operator signed in.
    signIn.add(auth::User{"u2", "besnik@venue.test", "Besnik"});
    settle();
    printer->held.setValue(true);
    ASSERT_TRUE(testsupport::waitFor(closing));
    EXPECT_EQ(operators->signOuts, 0);
}

TEST_F(CloseShiftScreenTest, OfflineTheWaitIsBoundedAndTheReportPrintsAfterTheScreenIsGone) {
    start(0, {});
    // Offline, the write cannot be confirmed, so the close has to stop waiting for it after a set
    // time.
    db.setNetworkEnabled(false);
    const async::Future<void> closing = screen->closeShift();
    EXPECT_TRUE(screen->isBusy());
    // This takes the screen away with the close still running, so the test does not use the screen
    // pointer after it.
    scope_->setChild(new QWidget);  // the operator left the screen
    settle();
    // Moving the test clock ends the wait without spending real seconds.
    clock.advance(5s);
    ASSERT_TRUE(testsupport::waitFor(closing));
    EXPECT_EQ(printer->shiftPrints.size(), 1u);
    EXPECT_EQ(operators->signOuts, 0);
    // The network is still off, so the read asks the cache, where the close is already visible.
    const auto cached = testsupport::await(shiftDocs().doc("s1").get(store::Source::Cache));
    EXPECT_EQ(cached.data().value("status").toString(), "closed");
}

TEST_F(CloseShiftScreenTest, SummaryListsNetByMethodInOrder) {
    // The refund belongs to no sale of this shift, so it makes an "Unspecified" row of -5.00 after
    // the two methods with sales.
    start(0, {sale("a", "cash", 80), sale("b", "card", 50)}, {refund("elsewhere", 5)});
    const auto rows = screen->methodRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->labelText(), "Cash");
    EXPECT_EQ(rows[0]->valueText(), "80.00");
    EXPECT_EQ(rows[1]->labelText(), "Card");
    EXPECT_EQ(rows[2]->labelText(), "Unspecified");
    EXPECT_EQ(rows[2]->valueText(), "-5.00");
    EXPECT_EQ(rowValue("Returns"), "-5.00");
    EXPECT_EQ(screen->noSalesLabel(), nullptr);
    count(5000, 1);
    count(20, 3);
    settle();
    shots(screen, "close-shift");
    // Taking the shots rebuilds the rows; a rebuild that kept the old ones would show more than 3.
    EXPECT_EQ(screen->methodRows().size(), 3) << "rebuilt in each language";
    EXPECT_EQ(screen->counted(), 5060);
}

TEST_F(CloseShiftScreenTest, NarrowWindowsStackTheCountUnderTheSummary) {
    // A width of 700 stacks the two parts and 1000 puts them side by side, so the switch lies
    // between.
    start(0, {}, {}, {700, 700});
    EXPECT_FALSE(screen->isSideBySide());
    shots(screen, "close-shift-narrow");
    ASSERT_NE(screen->noSalesLabel(), nullptr);
    EXPECT_EQ(screen->noSalesLabel()->text(), "No sales yet this shift");
    scope_->resize(1000, 700);
    settle();
    EXPECT_TRUE(screen->isSideBySide());
    EXPECT_TRUE(screen->countField(1)->isVisibleTo(screen));
}

TEST_F(CloseShiftScreenTest, AFailedLoadIsShownInPlaceOfTheContent) {
    // The failure is set before the screen is mounted, because the load starts without any action
    // by the operator.
    reports->failure = std::make_exception_ptr(store::StoreException("unavailable", "no server"));
    screen = new CloseShiftScreen(shift("gone", "u1", "Arta", 0));
    mount(screen);
    settle();
    EXPECT_TRUE(screen->loadFailure()->isVisible());
    EXPECT_EQ(screen->loadFailure()->text(), "Failed to load: unavailable: no server");
}

}  // namespace
}  // namespace tolv

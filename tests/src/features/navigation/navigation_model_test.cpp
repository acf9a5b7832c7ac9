/*
 * Checks the rules behind the operator menu, the side rail, the PIN change and the shift summary
 * as plain functions and values, with no widget mounted. Each test feeds in small inputs, often on
 * both sides of a limit, and compares the result with texts or rows worked out by hand. Only the
 * summary test touches shared state, the language, and it restores it.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "core/i18n/app_lang.h"
#include "features/navigation/domain/navigation_model.h"
#include "features/navigation/presentation/operator_menu.h"
#include "platform/auth/auth_exception.h"

using namespace tolv;

namespace {

using Kind = RailRow::Kind;

// Entries are looked up by position, so the enum values must run from 0 to 7 in the same order as
// the list.
TEST(OperatorMenuModel, EightActionsInDispatchOrder) {
    const auto& entries = operatorMenuEntries();
    ASSERT_EQ(entries.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(entries[i].action), i);
    EXPECT_STREQ(entries[1].menuText, "Shift sales & returns");
    EXPECT_STREQ(entries[3].menuText, "Z report (end of day)");
    EXPECT_STREQ(entries[3].railText, "Z report");
    EXPECT_EQ(toString(OperatorMenuAction::changePin), "OperatorMenuAction.changePin");
}

TEST(SideNavModel, ShowsOnlyInTheSmartThemeOnLargeWindows) {
    struct Case {
        bool smart;
        QSize window;
        bool visible;
    };
    // Both sides must reach 600: 1400x599 and 599x1000 each fail on one side, while 600x600 just
    // passes. The classic theme has no rail at any size.
    const Case cases[] = {
        {false, {1400, 900}, false}, {true, {1400, 599}, false}, {true, {599, 1000}, false},
        {true, {1024, 600}, true},   {true, {600, 600}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(smartNavVisible(c.smart, c.window), c.visible) << c.window.width() << "x" << c.window.height();
    EXPECT_EQ(smartNavWidth(1099), 84);
    EXPECT_EQ(smartNavWidth(1100), 216);
    EXPECT_FALSE(smartNavWide(1099));
}

// Without bill actions the list is home plus the eight operator actions, 9 rows. Two bill actions
// add themselves and two section titles, 13 rows. Hiding the menu drops its title and its actions,
// leaving 4 rows, or home alone.
TEST(SideNavModel, RowsFollowTheActionsAndTheHiddenMenu) {
    const auto none = railRows(0, false);
    ASSERT_EQ(none.size(), 9u);
    EXPECT_EQ(none[0].kind, Kind::home);
    EXPECT_EQ(none[1], (RailRow{Kind::operatorAction, {}, 0}));  // no "Menu" title without bill actions

    const auto two = railRows(2, false);
    const std::vector<RailRow> head{{Kind::home, {}, 0},
                                    {Kind::section, "Invoice", 0},
                                    {Kind::billAction, {}, 0},
                                    {Kind::billAction, {}, 1},
                                    {Kind::section, "Menu", 0},
                                    {Kind::operatorAction, {}, 0}};
    ASSERT_EQ(two.size(), 13u);
    EXPECT_EQ(std::vector<RailRow>(two.begin(), two.begin() + 6), head);

    EXPECT_EQ(railRows(2, true), std::vector<RailRow>(head.begin(), head.begin() + 4));
    EXPECT_EQ(railRows(0, true).size(), 1u);
}

// A narrow entry has room for one text and prefers the value; with an empty value it falls back to
// the label. The tooltip gives both.
TEST(SideNavModel, NarrowEntriesShowTheirValue) {
    EXPECT_EQ(navItemText(false, "Language", "English"), "English");
    EXPECT_EQ(navItemText(true, "Language", "English"), "Language");
    EXPECT_EQ(navItemText(false, "Printers", ""), "Printers");
    EXPECT_EQ(navItemTooltip("Language", "Shqip"), "Language: Shqip");
    EXPECT_EQ(navItemTooltip("Printers", ""), "Printers");
}

// The format is checked before the match, so two equal but malformed PINs still report the format.
TEST(PinChange, FormCheckBeforeAnyCall) {
    EXPECT_EQ(pinChangeProblem("12345", "12345"), "PIN must be 4 digits");
    EXPECT_EQ(pinChangeProblem("12a4", "12a4"), "PIN must be 4 digits");
    EXPECT_EQ(pinChangeProblem("", ""), "PIN must be 4 digits");
    EXPECT_EQ(pinChangeProblem("1234", "1235"), "PINs do not match");
    EXPECT_EQ(pinChangeProblem("1234", "1234"), "");
}

TEST(PinChange, FailureShowsItsRealCause) {
    auto of = [](auto e) { return pinChangeFailureMessage(std::make_exception_ptr(e)); };
    EXPECT_EQ(of(auth::AuthException("wrong-password", "x")).english, "Current PIN is incorrect");
    EXPECT_EQ(of(auth::AuthException("invalid-credential", "x")).english, "Current PIN is incorrect");
    EXPECT_EQ(of(auth::AuthException("network-request-failed", "offline")).english, "Could not connect: {0}");
    EXPECT_EQ(of(auth::AuthException("too-many-requests", "x")).english, "Too many wrong attempts. Try again in 15 minutes.");
    // An error that is not a sign-in error keeps its own text as the argument for the placeholder,
    // so the cause stays readable in any language.
    const UiMessage other = of(std::runtime_error("server said no"));
    EXPECT_EQ(other.english, "Could not change PIN: {0}");
    EXPECT_EQ(other.args, QStringList{"server said no"});
    EXPECT_EQ(of(auth::AuthException("internal-error", "boom")).english, "Could not change PIN: {0}");
}

Ticket sale(const QString& method, double price, double qty = 1) {
    Ticket t;
    // The id comes from the price, so a sale of 10 becomes "t10", which is the id the return below
    // refers to.
    t.id = "t" + QString::number(price);
    t.paymentMethod = method;
    TicketLine l;
    l.itemCode = "K";
    l.description = "Kafe";
    l.unitPrice = price;
    l.qty = qty;
    t.lines.push_back(l);
    return t;
}

// The rows are compared as English text, so the language is set for the test and put back at the
// end.
TEST(ShiftSummaryRows, TotalOrGrossReturnsNetWithMethods) {
    const AppLang saved = AppI18n::lang();
    AppI18n::setLang(AppLang::en);
    // One payment method and no returns give the short form. Expected cash is the opening 20 plus
    // the cash sales: 20 + 15 = 35.
    const ShiftSummary plain({sale("cash", 10), sale("cash", 5)}, {}, 20);
    EXPECT_EQ(plain.rowTexts(), (QStringList{"Total sold 15.00", "Expected cash 35.00"}));

    TicketReturn back;
    back.sourceId = "t10";
    back.total = 4;
    const ShiftSummary withReturn({sale("cash", 10)}, {back}, 20);
    // The return lowers both net and expected cash: 10 - 4 = 6 and 20 + 10 - 4 = 26. The cash row
    // itself stays at the gross 10.
    EXPECT_EQ(withReturn.rowTexts(),
              (QStringList{"Gross sold 10.00", "Returns -4.00", "Net sold 6.00", "Cash 10.00", "Expected cash 26.00"}));

    // Only cash counts towards the drawer, so card and unspecified sales raise the total to 18 but
    // leave expected cash at 10.
    const ShiftSummary twoMethods({sale("cash", 10), sale("card", 7), sale("", 1)}, {}, 0);
    EXPECT_EQ(twoMethods.rowTexts(),
              (QStringList{"Total sold 18.00", "Cash 10.00", "Card 7.00", "Unspecified 1.00", "Expected cash 10.00"}));
    AppI18n::setLang(saved);
}

}  // namespace

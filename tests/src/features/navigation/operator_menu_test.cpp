/*
 * Drives the operator menu and the smart navigation rail as mounted widgets, with a recording
 * repository and a recording route push behind their providers. A test opens the menu, taps the
 * rail or calls the menu's static run with one action, lets the event loop settle, then looks for
 * the dialog, page or recorded call that should follow. Shift, ticket and invoice documents are
 * written to the fixture's database and reach the screens through providers. The colour theme is
 * process-wide, so tests that need the smart look set it before mounting, and the fixture puts
 * classic back afterwards.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/theme/app_theme.h"
#include "core/i18n/app_lang_controller.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/navigation/application/page_navigation.h"
#include "features/navigation/presentation/operator_menu.h"
#include "features/navigation/presentation/smart_nav.h"
#include "features/printing/presentation/printers_screen.h"
#include "features/shift/presentation/close_shift_screen.h"
#include "features/theme/application/app_theme_controller.h"
#include "platform/auth/auth_exception.h"
#include "platform/ui/theme.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

using namespace shift_screens;

// Lets a test decide how a PIN change ends. Each attempt is recorded before the failure check, so
// calls also holds the attempts that were refused.
class PinOperators : public RecordingOperators {
public:
    async::Future<void> changeOwnPin(QString current, QString next) override {
        calls.push_back({current, next});
        // A null exception_ptr counts as false, so setting failure back to nullptr makes the next
        // attempt succeed.
        if (failure) return async::makeFailed<void>(failure);
        return async::makeReady();
    }
    std::vector<std::pair<QString, QString>> calls;
    std::exception_ptr failure;
};

class OperatorMenuTest : public ShiftScreenTest {
protected:
    // Runs even when a failed ASSERT leaves the test body early, so a smart theme cannot carry
    // over into the next test.
    ~OperatorMenuTest() override { AppColors::apply(AppThemeId::classic); }

    // Handed to mount by each test. The route callback captures this and appends to pushed, so it
    // may only run while the fixture is alive.
    std::vector<state::Override> overrides() {
        return {operatorRepositoryProvider.overrideWithValue(std::static_pointer_cast<OperatorRepository>(pins)),
                pushRouteProvider.overrideWithValue(PushRoute([this](const QString& l) { pushed << l; }))};
    }
    // Puts an open shift for u1 in the database and returns once the provider has seen it; running
    // a menu action sooner could find no shift. A failed ASSERT in here leaves only this helper,
    // not the calling test.
    void openShift() {
        testsupport::await(shiftDocs().doc("s1").set(
            {{"operatorUid", "u1"}, {"operatorName", "Arta"}, {"status", "open"}, {"openingCash", 50.0}}));
        ASSERT_TRUE(eventually([&] {
            // Two levels can be empty: value() is null while there is no data yet, and the
            // optional behind it may hold no shift.
            const auto* s = container_->read(currentShiftProvider).value();
            return s && s->has_value();
        }));
    }
    // Finds a page placed directly under the host. Visibility is required, so a closed page that
    // is hidden but not yet deleted counts as gone. Only the two listed screen types are
    // recognised; a test that opens another page must add its type here.
    QWidget* pushedPage() const {
        for (QWidget* w : host_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && (qobject_cast<PrintersScreen*>(w) || qobject_cast<CloseShiftScreen*>(w))) return w;
        return nullptr;
    }
    // Created with the fixture, so a test can set failure and read calls on the same object that
    // the provider hands out.
    std::shared_ptr<PinOperators> pins = std::make_shared<PinOperators>();
    QStringList pushed;
};

TEST_F(OperatorMenuTest, ShowsTheOperatorsNameOrOperator) {
    // The account has an empty display name, so the first check reaches the fallback word. The
    // later sign-in event must then update the button that is already mounted.
    user = auth::User{"u1", "arta@venue.test", ""};
    auto* button = new OperatorMenuButton;
    mount(button, overrides());
    EXPECT_EQ(button->shownName(), "Operator");
    signIn.add(kArta);
    settle();
    EXPECT_EQ(button->shownName(), "Arta");
}

TEST_F(OperatorMenuTest, EnterOpensTheHighlightedEntry) {
    auto* button = new OperatorMenuButton;
    mount(button, overrides());
    button->openMenu();
    settle();
    auto* entry = host_->findChild<QPushButton*>("menuEntry_theme");
    ASSERT_NE(entry, nullptr);
    entry->setFocus(Qt::TabFocusReason);
    // Return activates a plain QPushButton only if it is a default or auto-default button, unlike
    // Space, so the menu entry has to handle this key itself.
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !host_->findChildren<QWidget*>("pickerRow").isEmpty(); }))
        << "Enter does what Space and a tap do";
}

TEST_F(OperatorMenuTest, ChangePinShowsWhyItFailedAndStaysOpen) {
    auto* button = new OperatorMenuButton;
    mount(button, overrides());
    // The future is ignored rather than awaited, because the test has to fill in the form while
    // the action is still showing it.
    OperatorMenuButton::run(button, *container_, OperatorMenuAction::changePin).ignore();
    settle();
    auto* form = host_->findChild<ChangePinForm*>();
    ASSERT_NE(form, nullptr);
    form->current()->setText("1111");
    // Both new entries match, so only the length rule can refuse them. The empty call list below
    // proves that this check comes before the repository.
    form->newPin()->setText("12345");
    form->confirmation()->setText("12345");
    form->saveButton()->click();
    settle();
    EXPECT_EQ(form->errorText(), "PIN must be 4 digits");
    EXPECT_TRUE(pins->calls.empty());

    // Pairs a repository failure with the exact text the form must show. The first two codes have
    // a fixed sentence, while the network failure also carries its code and message.
    struct Case {
        std::exception_ptr failure;
        QString shown;
    };
    const Case cases[] = {
        {std::make_exception_ptr(auth::AuthException("wrong-password", "bad")), "Current PIN is incorrect"},
        {std::make_exception_ptr(auth::AuthException("too-many-requests", "later")),
         "Too many wrong attempts. Try again in 15 minutes."},
        {std::make_exception_ptr(auth::AuthException("network-request-failed", "offline")),
         "Could not connect: [auth/network-request-failed] offline"},
    };
    // A valid, matching PIN gets past the form's own checks, so from here each click reaches the
    // repository.
    form->newPin()->setText("1234");
    form->confirmation()->setText("1234");
    for (const auto& c : cases) {
        // The same form is used for all the failures, so the error text has to be replaced each
        // time and the button has to come back to life.
        pins->failure = c.failure;
        form->saveButton()->click();
        settle();
        EXPECT_EQ(form->errorText(), c.shown);
        EXPECT_TRUE(form->saveButton()->isEnabled());
        EXPECT_NE(host_->findChild<ChangePinForm*>(), nullptr);
    }
    // The fields were filled once and saved three times, so the last recorded pair shows that a
    // failure leaves the typed PINs in place.
    EXPECT_EQ(pins->calls.back(), std::make_pair(QString("1111"), QString("1234")));

    pins->failure = nullptr;
    form->saveButton()->click();
    // A closed dialog may already be deleted or only be marked as finished, so either state
    // counts.
    ASSERT_TRUE(eventually([&] { return dialog() == nullptr || dialog()->isFinished(); }));
}

TEST_F(OperatorMenuTest, CloseShiftWaitsForOpenSalesToBeFinished) {
    auto* button = new OperatorMenuButton;
    mount(button, overrides());
    openShift();
    // One line is enough to make ticket t1 an unfinished sale of u1, the operator whose shift is
    // open.
    const store::List oneLine{store::Map{{"itemCode", "ESP"}, {"qty", 1}, {"unitPrice", 1.5}}};
    testsupport::await(db.collection("companies/co1/businessUnits/bu1/tickets")
                           .doc("t1")
                           .set({{"operatorUid", "u1"}, {"status", "open"}, {"lines", oneLine}}));
    OperatorMenuButton::run(button, *container_, OperatorMenuAction::closeShift).ignore();
    // The dialog shows up in place of the closing screen, so pushedPage must still find nothing.
    ASSERT_TRUE(eventually([&] { return dialog() != nullptr; }));
    EXPECT_EQ(pushedPage(), nullptr);

    // The empty ticket the counter keeps ready after the last sale does not hold her back.
    testsupport::await(db.collection("companies/co1/businessUnits/bu1/tickets")
                           .doc("t1")
                           .set({{"operatorUid", "u1"}, {"status", "open"}, {"lines", store::List{}}}));
    // The first dialog must be gone before the second run, or it would still be on screen when the
    // page is expected.
    dialog()->dismiss();
    OperatorMenuButton::run(button, *container_, OperatorMenuAction::closeShift).ignore();
    ASSERT_TRUE(eventually([&] { return pushedPage() != nullptr; }));
    EXPECT_NE(qobject_cast<CloseShiftScreen*>(pushedPage()), nullptr);
}

TEST_F(OperatorMenuTest, TheTurnoverShowsItsFiguresOnceTheyLoad) {
    auto* button = new OperatorMenuButton;
    mount(button, overrides());
    openShift();
    // Two at 1.5 make 3.00, the amount looked for in the summary rows at the end.
    const store::List lines{store::Map{{"itemCode", "ESP"}, {"description", "Espresso"}, {"qty", 2}, {"unitPrice", 1.5}}};
    testsupport::await(db.collection("companies/co1/businessUnits/bu1/invoices")
                           .doc("i1")
                           .set({{"shiftId", "s1"}, {"lines", lines}, {"paymentMethod", "cash"}}));
    OperatorMenuButton::run(button, *container_, OperatorMenuAction::dailyTurnover).ignore();
    ShiftSummary* summary = nullptr;
    // The assignment inside the condition keeps the found widget, so summary is valid as soon as
    // the wait succeeds.
    ASSERT_TRUE(eventually([&] { return (summary = host_->findChild<ShiftSummary*>()) != nullptr; }));
    settle();
    ui::Dialog* d = dialog();
    ASSERT_NE(d, nullptr);
    shots(button, "daily-turnover");
    // Every figure is on the dialog's panel at its full height, not squeezed out of sight.
    const auto values = summary->findChildren<QLabel*>(QStringLiteral("summaryRowValue"));
    // Without this check an empty list would skip the loop and the test would pass with no figures
    // at all.
    ASSERT_FALSE(values.isEmpty());
    for (QLabel* v : values) {
        SCOPED_TRACE(v->text().toStdString());
        EXPECT_TRUE(v->isVisibleTo(d));
        // A label squeezed by the layout still counts as visible, so its height is compared with
        // what its text asks for.
        EXPECT_GE(v->height(), v->sizeHint().height());
        // mapTo turns the label's corner into panel coordinates. The whole rectangle must fit, so
        // a figure cut off at the edge fails too.
        const QRect onPanel(v->mapTo(d->panel(), QPoint(0, 0)), v->size());
        EXPECT_TRUE(d->panel()->rect().contains(onPanel));
    }
    EXPECT_TRUE(summary->rowTexts().join('\n').contains("3.00")) << summary->rowTexts().join('\n').toStdString();
}

TEST_F(OperatorMenuTest, RailInTheSmartThemeReachesTheMenuEntries) {
    // Set before the shell is built, so the rail is there from the first layout.
    AppColors::apply(AppThemeId::smart);
    auto* shell = new SmartNavShell({tolv::tr("Tables"), "table_restaurant", true, nullptr}, new QWidget);
    mount(shell, overrides(), {1024, 720});
    settle();
    SmartSideNav* rail = shell->rail();
    ASSERT_NE(rail, nullptr);
    // A window 1024 wide gets the narrow rail of 84; the tests mounted at 1280 check for 216 or
    // use that wider window.
    EXPECT_EQ(rail->width(), 84);
    ASSERT_NE(rail->item("Language"), nullptr);
    EXPECT_EQ(rail->item("Language")->shownText(), "English");
    EXPECT_EQ(rail->item("Language")->toolTip(), "Language: English");
    EXPECT_EQ(rail->item("Invoice"), nullptr);

    // This entry goes through the route callback and lands in pushed, whereas Printers below puts
    // a real page into the host.
    rail->item("Shift sales & returns")->tap();
    EXPECT_EQ(pushed, QStringList{"/home/returns"});
    rail->item("Printers")->tap();
    settle();
    auto* page = qobject_cast<PrintersScreen*>(pushedPage());
    ASSERT_NE(page, nullptr);
    page->findChild<QAbstractButton*>("pageBack")->click();
    // The page is waited out before the next tap, so signing out is tried from the shell itself.
    ASSERT_TRUE(eventually([&] { return pushedPage() == nullptr; }));
    rail->item("Sign out")->tap();
    settle();
    EXPECT_EQ(pins->signOuts, 1);

    // With the menu hidden only the brand, home and the bill actions remain.
    auto actions = std::make_shared<SmartNavActions>();
    actions->setValue({{"call_split", "Split bill", [] {}}});
    auto* table = new SmartNavShell({tolv::tr("Tables"), "table_restaurant", true, nullptr}, new QWidget, actions, true);
    // Swapping the child keeps the scope that mount set up, so the new shell runs with the same
    // container and overrides.
    scope_->setChild(table);
    settle();
    ASSERT_NE(table->rail(), nullptr);
    QStringList labels;
    for (NavItem* i : table->rail()->items()) labels << i->label();
    // Comparing the whole list also fixes the order: home first, then the bill action.
    EXPECT_EQ(labels, (QStringList{"Tables", "Split bill"}));

    AppColors::apply(AppThemeId::classic);
    auto* classic = new SmartNavShell({tolv::tr("Tables"), "table_restaurant", true, nullptr}, new QWidget);
    scope_->setChild(classic);
    settle();
    EXPECT_EQ(classic->rail(), nullptr);
}

TEST_F(OperatorMenuTest, TheRailFollowsAThemeChangedWhileTheScreenShows) {
    auto* shell = new SmartNavShell({tolv::tr("Tables"), "table_restaurant", true, nullptr}, new QWidget);
    mount(shell, overrides(), {1280, 800});
    settle();
    ASSERT_EQ(shell->rail(), nullptr);
    // The shell starts without a rail, so the three steps check that it appears, goes away and can
    // be created a second time.
    for (AppThemeId theme : {AppThemeId::smart, AppThemeId::classic, AppThemeId::smart}) {
        SCOPED_TRACE(theme.code().toStdString());
        AppColors::apply(theme);
        // Sent by hand after the palette is set, so a shell that reacts to the signal already
        // reads the new theme.
        emit ui::ThemeNotifier::instance()->changed();
        settle();
        const bool smart = theme == AppThemeId::smart;
        ASSERT_EQ(shell->rail() != nullptr, smart);
        EXPECT_EQ(SmartNavShell::visible(shell), smart);
        if (smart) {
            EXPECT_TRUE(shell->rail()->isVisible());
            EXPECT_EQ(shell->rail()->width(), 216);
            EXPECT_NE(shell->rail()->item("Sign out"), nullptr);
        }
    }
}

TEST_F(OperatorMenuTest, TheRailsHomeEntrySpeaksTheLanguageChosenLater) {
    AppColors::apply(AppThemeId::smart);
    // The label is passed as the plain English key, not through tr as in the other tests, so the
    // rail can translate it again when the language changes.
    auto* shell = new SmartNavShell({"Tables", "table_restaurant", true, nullptr}, new QWidget);
    mount(shell, overrides(), {1280, 800});
    settle();
    ASSERT_NE(shell->rail(), nullptr);
    const QString albanian = translate("Tables", AppLang::sq);
    // If both languages had the same word, the label checks below would pass without any
    // translation taking place.
    ASSERT_NE(albanian, "Tables");
    // Ending on English checks the way back as well and leaves English selected.
    for (AppLang lang : {AppLang::sq, AppLang::en}) {
        testsupport::await(container_->notifier(appLangProvider).select(lang));
        settle();
        ASSERT_FALSE(shell->rail()->items().isEmpty());
        EXPECT_EQ(shell->rail()->items()[0]->label(), lang == AppLang::sq ? albanian : QString("Tables"));
    }
}

// A finger lands anywhere on an entry's row: on its description or beside its text.
TEST_F(OperatorMenuTest, APickerEntryIsChosenFromAnywhereOnItsRow) {
    auto* button = new OperatorMenuButton;
    mount(button, overrides());
    // The theme to choose and the spot on its row to click.
    struct Case {
        AppThemeId pick;
        const char* where;
    };
    // Held for the whole loop because AppTheme::apply changes the application object, which
    // outlives this test.
    const testsupport::KeepAppLook keep;
    for (const Case c : {Case{AppThemeId::smart, "description"}, Case{AppThemeId::classic, "beside"}}) {
        SCOPED_TRACE(c.where);
        // Each pass starts from the opposite theme, so the pick has to change something: choosing
        // smart starts from classic, and the other way round.
        const AppThemeId from = c.pick == AppThemeId::smart ? AppThemeId::classic : AppThemeId::smart;
        AppColors::apply(from);
        AppTheme::apply(*qApp, from);
        OperatorMenuButton::run(button, *container_, OperatorMenuAction::theme).ignore();
        settle();
        QWidget* row = nullptr;
        // Rows share one object name, so the wanted one is found by the text of its radio button.
        for (QWidget* r : host_->findChildren<QWidget*>("pickerRow"))
            if (r->findChild<QRadioButton*>()->text() == c.pick.label()) row = r;
        ASSERT_NE(row, nullptr);
        auto* radio = row->findChild<QRadioButton*>();
        auto* description = row->findChild<QLabel*>();
        ASSERT_NE(description, nullptr);
        testsupport::keepShot(testsupport::grabWithPopups(host_->window()), QStringLiteral("theme-picker-") + c.where);
        if (QString(c.where) == "description") {
            QTest::mouseClick(description, Qt::LeftButton, {}, description->rect().center());
        } else {
            // Makes sure there is free space beside the radio button. If its hint is 100 wide, the
            // row must be at least 121, so a click 10 from the right edge lands at 111 or beyond,
            // past the text.
            ASSERT_GT(row->width(), radio->sizeHint().width() + 20);
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, radio->geometry().center().y()));
        }
        ASSERT_TRUE(eventually([&] { return container_->read(appThemeProvider) == c.pick; }));
        // Waits for this picker to finish, so the next pass does not open its own on top of it.
        ASSERT_TRUE(eventually([&] { return dialog() == nullptr || dialog()->isFinished(); }));
    }
}

}  // namespace
}  // namespace tolv

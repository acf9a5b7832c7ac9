/*
 * Drives transient bars, bottom sheets, dialogs and the top layer through the overlay host of a
 * test window, using real clicks and key presses. A modal returns a future at once; it is answered
 * when the content finishes with a value, or with an empty result when the modal is dismissed.
 * Tests therefore open, settle, act, and then read the future. Many also check that focus returns,
 * that the page saw no click and that the host holds no modals, which lets loops open the next one
 * cleanly.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QShortcut>

#include "platform/ui/bottom_sheet.h"
#include "platform/ui/dialog.h"
#include "platform/ui/transient_bar.h"
#include "tests/platform/ui/ui_fixture.h"

namespace {

using namespace std::chrono_literals;
using uitest::WindowTest;

// ---- transient bar

class TransientBarTest : public WindowTest {
protected:
    // Timers run on this clock, so a bar's duration passes only when a test calls advance(). It is
    // declared before the scope that refers to it, because members are destroyed in reverse order
    // and the clock must go last.
    async::ManualScheduler clock;
    async::ScopedScheduler scoped{clock};
};

TEST_F(TransientBarTest, ANewBarReplacesTheCurrentOneWhichThenLeavesOnTime) {
    // A QPointer turns null when its widget is deleted, so the checks below can tell a deleted bar
    // from a hidden one.
    QPointer<ui::TransientBar> first = ui::showTransientBar(host, {.text = "First", .duration = 8s});
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(host->currentBar(), first);

    clock.advance(2s);
    QPointer<ui::TransientBar> second = ui::showTransientBar(host, {.text = "Second", .duration = 6s});
    settle();
    EXPECT_FALSE(first) << "the first bar is gone as soon as the second shows";
    EXPECT_EQ(host->currentBar(), second);
    EXPECT_TRUE(second->isVisible());

    // The first bar's own timer (8 s from its start) must not touch the second one.
    clock.advance(5999ms);
    settle();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    // The second bar has now had its full 6 s; the step before stopped one millisecond short to
    // show that it does not close early.
    clock.advance(1ms);
    settle();
    EXPECT_FALSE(second);
    EXPECT_EQ(host->currentBar(), nullptr);
    EXPECT_FALSE(host->isVisible()) << "an empty overlay gets out of the way";
    // Neither the replaced bar nor the expired one may leave a timer behind.
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(TransientBarTest, FloatsAtTheBottomAndLetsThePageBeClickedAroundIt) {
    auto* bar = ui::showTransientBar(host, {.text = "Saved", .background = QColor("#336699")});
    // The bar's geometry changes while it slides, so it is measured only at rest. The manual clock
    // stands still meanwhile, so its duration cannot run out.
    ASSERT_TRUE(uitest::waitForAnimations(window.get()));  // it slides in
    settle();
    const QRect g = bar->geometry();
    EXPECT_GT(g.left(), 0);
    EXPECT_LT(g.right(), host->width() - 1);
    EXPECT_GT(g.top(), host->height() / 2);
    EXPECT_LT(g.bottom(), host->height() - 1);
    // Its corners are rounded: the very corner shows the page, the middle the bar.
    const QImage shot = window->grab().toImage();
    EXPECT_NE(shot.pixelColor(g.topLeft()), QColor("#336699"));
    EXPECT_EQ(shot.pixelColor(g.center()), QColor("#336699"));

    // The host lies over the page, so this click proves that the area around the bar lets input
    // through.
    clickOn(pageButton);
    EXPECT_EQ(pageClicks, 1);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(TransientBarTest, ActionRunsItsCallbackAndClosesTheBar) {
    int actions = 0;
    QPointer<ui::TransientBar> bar =
        ui::showTransientBar(host, {.text = "Removed", .actionLabel = "Undo", .onAction = [&] { ++actions; }});
    settle();
    ASSERT_TRUE(bar->actionButton());
    clickOn(bar->actionButton());
    EXPECT_EQ(actions, 1);
    // The clock was not advanced, so the action itself closed the bar, not its timer.
    EXPECT_FALSE(bar);
}

TEST_F(TransientBarTest, NoHostShowsNothing) {
    EXPECT_EQ(ui::showTransientBar(nullptr, {.text = "x"}), nullptr);
    // Without a host the call must return before it schedules anything.
    EXPECT_EQ(clock.activeTimers(), 0);
}

// ---- bottom sheet

// A sheet body with a field, a button that finishes with a value, and empty space.
QWidget* sheetBody(QLineEdit** field = nullptr, QPushButton** done = nullptr) {
    // The body has no parent yet; it is handed to the sheet, and the layout makes the controls its
    // children.
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new QLabel("Pending fiscalization"));
    auto* edit = new QLineEdit;
    edit->setObjectName("sheetField");
    layout->addWidget(edit);
    auto* button = new QPushButton("Done");
    button->setObjectName("sheetDone");
    // The modal is looked up at the click, not here, because the body is not inside a sheet when
    // the connection is made.
    QObject::connect(button, &QPushButton::clicked, body,
                     [button] { ui::ModalLayer::containing(button)->finish(QStringLiteral("done")); });
    layout->addWidget(button);
    // Together with the bottom margin this leaves a bare area under the button, where a test can
    // click without hitting a control.
    layout->addSpacing(80);
    if (field) *field = edit;
    if (done) *done = button;
    return body;
}

using BottomSheetTest = WindowTest;

TEST_F(BottomSheetTest, ReturnsTheValueItsContentFinishesWith) {
    QLineEdit* field = nullptr;
    QPushButton* done = nullptr;
    auto result = ui::showBottomSheet(host, sheetBody(&field, &done));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field) << "focus moves into the sheet";
    // A click inside the sheet but on no control keeps it open.
    auto* panel = ui::ModalLayer::containing(field)->panel();
    ASSERT_TRUE(uitest::waitForAnimations(window.get()));  // it slides up
    // 5 from the right and 10 from the bottom lies within the 24 wide margins, so the click
    // reaches the panel but no control.
    clickAt(panel->mapTo(window.get(), QPoint(panel->width() - 5, panel->height() - 10)));
    EXPECT_FALSE(result.isReady());
    EXPECT_GE(panel->mapTo(window.get(), QPoint(0, 0)).y() + panel->height(), window->height() - 1)
        << "the sheet sits on the bottom edge";

    clickOn(done);
    const ui::ModalResult r = testsupport::await(result);
    // A result with a value means the content finished; an empty one means the sheet was
    // dismissed.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->toString(), "done");
    EXPECT_EQ(QApplication::focusWidget(), pageButton) << "focus goes back to the page";
    EXPECT_EQ(pageClicks, 0);
}

TEST_F(BottomSheetTest, TapOutsideAndEscapeDismissWithNoResult) {
    for (const bool useEscape : {false, true}) {
        SCOPED_TRACE(useEscape ? "Esc" : "tap outside");
        QLineEdit* field = nullptr;
        auto result = ui::showBottomSheet(host, sheetBody(&field));
        settle();
        // The tap aims at the centre of the page button, so a click passing through the scrim
        // would show up in pageClicks.
        if (useEscape)
            key(Qt::Key_Escape);
        else
            clickAt(pageButton->mapTo(window.get(), pageButton->rect().center()));
        const ui::ModalResult r = testsupport::await(result);
        EXPECT_FALSE(r.has_value());
        EXPECT_EQ(pageClicks, 0) << "the tap on the scrim never reaches the page";
        EXPECT_TRUE(host->modals().isEmpty());
    }
}

TEST_F(BottomSheetTest, NotDismissibleIgnoresTapsAndEscape) {
    QPushButton* done = nullptr;
    auto result = ui::showBottomSheet(host, sheetBody(nullptr, &done), {.dismissible = false});
    ASSERT_TRUE(uitest::waitForAnimations(window.get()));  // it slides up
    settle();
    // The top left corner is outside the sheet, which sits at the bottom.
    clickAt({5, 5});
    key(Qt::Key_Escape);
    EXPECT_FALSE(result.isReady());
    // Only dismissal is blocked: the content can still finish the sheet with a value.
    clickOn(done);
    EXPECT_TRUE(testsupport::await(result).has_value());
}

// ---- dialog

using DialogTest = WindowTest;

ui::DialogOptions unpairDialog() {
    ui::DialogOptions o;
    o.title = "Unpair this device?";
    o.text = "This device will leave its business unit.";
    // Each action holds its label, the value it returns, its style and its tone. Cancel gives
    // false and Unpair true, so a test can tell which button answered.
    o.actions = {{"Cancel", false, "text", {}}, {"Unpair", true, "filled", "error"}};
    return o;
}

TEST_F(DialogTest, EachActionReturnsItsValue) {
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        auto result = ui::showDialog(host, unpairDialog());
        settle();
        // The list ends with the modal opened last, which is the one on top.
        auto* dialog = qobject_cast<ui::Dialog*>(host->modals().last());
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->findChild<QLabel*>("dialogTitle")->isVisible());
        clickOn(dialog->actionButton(index));
        const ui::ModalResult r = testsupport::await(result);
        // Cancel also gives a value, false, unlike a dismissal, which gives none.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->toBool(), index == 1);
    }
}

TEST_F(DialogTest, TapOutsideAndEscapeCancel) {
    for (const bool useEscape : {false, true}) {
        SCOPED_TRACE(useEscape ? "Esc" : "tap outside");
        auto confirmed = ui::confirm(host, "Discard this fiscalization?", "It will be removed.", "Cancel", "Discard",
                                     "error");
        settle();
        if (useEscape)
            key(Qt::Key_Escape);
        else
            clickAt({10, window->height() - 10});
        // confirm() answers with a plain bool, so dismissing it reads the same as choosing Cancel.
        EXPECT_FALSE(testsupport::await(confirmed));
        EXPECT_TRUE(host->modals().isEmpty());
    }
}

TEST_F(DialogTest, KeyboardAloneChoosesAnAction) {
    auto result = ui::showDialog(host, unpairDialog());
    settle();
    auto* dialog = qobject_cast<ui::Dialog*>(host->modals().last());
    EXPECT_EQ(QApplication::focusWidget(), dialog->actionButton(0));
    // Tab cycles through the dialog's actions only, never back to the page.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->actionButton(1));
    // There are only two actions, so the second Tab wraps to the first, and Backtab from there
    // wraps to the last.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->actionButton(0));
    key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->actionButton(1));
    // Unpair has the error tone, yet Return works here because Tab has put the focus on that very
    // button.
    key(Qt::Key_Return);
    const ui::ModalResult r = testsupport::await(result);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->toBool());
    EXPECT_EQ(QApplication::focusWidget(), pageButton);
}

// Enter chooses the one main action; a destructive or an ambiguous one is only tapped.
TEST_F(DialogTest, EnterChoosesTheMainActionUnlessItIsDestructiveOrUnclear) {
    struct Case {
        const char* name;
        std::vector<ui::DialogAction> actions;
        std::optional<int> enter;  // the value Enter gives, none when it leaves the dialog open
    };
    // A lone harmless action counts as the main one even in the plain text style, and OK gives 7.
    // An error tone rules an action out, and two filled actions leave no single choice.
    const Case cases[] = {
        {"cancel and confirm", {{"Cancel", 0, "text", {}}, {"Arrange", 1, "filled", {}}}, 1},
        {"lone OK", {{"OK", 7, "text", {}}}, 7},
        {"destructive confirm", {{"Cancel", 0, "text", {}}, {"Discard", 1, "filled", "error"}}, std::nullopt},
        {"lone destructive", {{"Delete", 1, "text", "error"}}, std::nullopt},
        {"two filled", {{"Print", 1, "filled", {}}, {"Email", 2, "filled", {}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::DialogOptions o;
        o.title = "Title";
        o.actions = c.actions;
        auto result = ui::showDialog(host, o);
        settle();
        key(Qt::Key_Return);
        if (c.enter) {
            // The future is read directly, without waiting, so the key press itself must have
            // answered it.
            ASSERT_TRUE(result.isReady());
            ASSERT_TRUE(result.value().has_value());
            EXPECT_EQ(result.value()->toInt(), *c.enter);
        } else {
            // Left open: Enter pressed the focused first button at most, never the risky one.
            if (result.isReady()) {
                // Only the first action may have answered: 0 from Cancel or 1 from Print. The tone
                // check makes this branch fail for the lone Delete.
                ASSERT_TRUE(result.value().has_value());
                EXPECT_EQ(result.value()->toInt(), c.actions[0].value.toInt());
                EXPECT_NE(c.actions[0].tone, QStringLiteral("error"));
            } else {
                // Still open, so Escape has to close it without a value before the next case
                // starts.
                key(Qt::Key_Escape);
                EXPECT_TRUE(result.isReady());
                EXPECT_FALSE(result.value().has_value());
            }
        }
        EXPECT_TRUE(host->modals().isEmpty());
    }
}

// A sheet's content marks its main action: Enter from a one-line field applies it once,
// a multi-line field keeps Enter for its text, a focused other button takes Enter itself.
TEST_F(BottomSheetTest, EnterPressesTheMarkedMainActionOnce) {
    // The focused widget decides who gets Enter, so each round builds fresh content and focuses a
    // different one.
    enum class Focus { field, notes, other };
    for (Focus focus : {Focus::field, Focus::notes, Focus::other}) {
        SCOPED_TRACE(int(focus));
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* field = new QLineEdit(content);
        auto* notes = new QPlainTextEdit(content);
        auto* other = new QPushButton("Other", content);
        // A push button reacts to Enter by itself when autoDefault is on, so it competes with the
        // marked main action.
        other->setAutoDefault(true);
        auto* apply = new QPushButton("Apply", content);
        column->addWidget(field);
        column->addWidget(notes);
        column->addWidget(other);
        column->addWidget(apply);
        int applied = 0;
        // The counter shows whether one Enter runs the action twice, for example through both the
        // field and the button, which the result alone would hide.
        QObject::connect(apply, &QPushButton::clicked, content, [&applied, content] {
            ++applied;
            ui::ModalLayer::containing(content)->finish(QStringLiteral("applied"));
        });
        QObject::connect(other, &QPushButton::clicked, content,
                         [content] { ui::ModalLayer::containing(content)->finish(QStringLiteral("other")); });
        ui::setMainAction(apply);
        ui::SheetOptions o;
        // With no slide there is no animation to wait for before the key is sent.
        o.animationMs = 0;
        auto result = ui::showBottomSheet(host, content, o);
        settle();
        // The casts give the branches one common pointer type, which the conditional operator
        // needs.
        QWidget* focused = focus == Focus::field ? static_cast<QWidget*>(field) : focus == Focus::notes ? static_cast<QWidget*>(notes) : other;
        focused->setFocus();
        key(Qt::Key_Return);
        switch (focus) {
            case Focus::field:
                ASSERT_TRUE(result.isReady());
                EXPECT_EQ(result.value()->toString(), "applied");
                EXPECT_EQ(applied, 1);
                break;
            case Focus::notes:
                EXPECT_FALSE(result.isReady());
                // The text began empty, so a single newline proves that the editor kept the key.
                EXPECT_EQ(notes->toPlainText(), "\n");
                key(Qt::Key_Escape);
                ASSERT_TRUE(result.isReady());
                EXPECT_FALSE(result.value().has_value());
                break;
            case Focus::other:
                ASSERT_TRUE(result.isReady());
                EXPECT_EQ(result.value()->toString(), "other");
                // A focused button wins over the marked action, so Apply must not run as well.
                EXPECT_EQ(applied, 0);
                break;
        }
        EXPECT_TRUE(host->modals().isEmpty());
    }
}

// A list of choices has no main action: Enter chooses the focused entry, as Space does.
TEST_F(DialogTest, EnterChoosesTheFocusedEntryOfAList) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    QList<QRadioButton*> entries;
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QStringLiteral("Entry %1").arg(i), list);
        // Sibling radio buttons form one exclusive group by default. Turned off, each entry stands
        // alone and Tab can step from one to the next.
        radio->setAutoExclusive(false);
        // The index is captured by value, so each entry answers with its own number after the loop
        // has ended.
        QObject::connect(radio, &QRadioButton::clicked, list, [list, i] { ui::ModalLayer::containing(list)->finish(i); });
        column->addWidget(radio);
        entries << radio;
    }
    ui::DialogOptions o;
    o.title = "Language";
    o.content = list;
    auto result = ui::showDialog(host, o);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), entries[0]);
    // Focus moves from entry 0 to entry 1, which is why Return gives 1.
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    ASSERT_TRUE(result.isReady());
    ASSERT_TRUE(result.value().has_value());
    EXPECT_EQ(result.value()->toInt(), 1);
}

TEST_F(DialogTest, ADialogOverASheetClosesFirstAndLeavesTheSheetOpen) {
    QPushButton* done = nullptr;
    auto sheet = ui::showBottomSheet(host, sheetBody(nullptr, &done));
    settle();
    // Focus is moved off the field that the sheet picks at first, so the later check shows that it
    // returns to the exact control that had it.
    done->setFocus();
    auto dialog = ui::showDialog(host, unpairDialog());
    settle();
    ASSERT_EQ(host->modals().size(), 2);
    // One Escape closes only the topmost modal; the sheet needs the second one below.
    key(Qt::Key_Escape);
    EXPECT_FALSE(testsupport::await(dialog).has_value());
    EXPECT_FALSE(sheet.isReady());
    EXPECT_EQ(QApplication::focusWidget(), done) << "focus returns into the sheet";
    key(Qt::Key_Escape);
    EXPECT_FALSE(testsupport::await(sheet).has_value());
}

TEST_F(DialogTest, PageShortcutsStayQuietWhileItIsOpen) {
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    key(Qt::Key_F5);
    // This proves that the shortcut works at all. Otherwise the silence while the dialog is open
    // would mean nothing.
    ASSERT_EQ(fired, 1);
    auto result = ui::showDialog(host, unpairDialog());
    settle();
    key(Qt::Key_F5);
    EXPECT_EQ(fired, 1);
    key(Qt::Key_Escape);
    // The dialog has to be gone before the next key press, or F5 would still be blocked.
    testsupport::await(result);
    key(Qt::Key_F5);
    EXPECT_EQ(fired, 2);
}

TEST_F(DialogTest, ContentWidgetIsShownAndOwned) {
    // The field has no parent, and the test never deletes it; the dialog takes it over as its
    // content.
    QPointer<QLineEdit> field = new QLineEdit;
    ui::DialogOptions o;
    o.title = "Change PIN";
    o.content = field;
    o.actions = {{"Save", 1, "filled", {}}};
    auto result = ui::showDialog(host, o);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field.data()) << "the first field takes the focus";
    key(Qt::Key_Escape);
    testsupport::await(result);
    // Deletion may still be pending when the answer arrives, so events are settled before the
    // pointer is checked.
    settle();
    EXPECT_FALSE(field) << "the content goes with the dialog";
}

// ---- the top layer

TEST_F(DialogTest, TheTopLayerStaysAboveAnOpenDialogAndGetsTheClick) {
    auto* overlay = new QPushButton("Restart now");
    int overlayClicks = 0;
    QObject::connect(overlay, &QPushButton::clicked, [&] { ++overlayClicks; });
    // Without filling, the widget keeps the geometry set below and covers only its own corner.
    host->addTopLayer(overlay, /*fill=*/false);
    overlay->setGeometry(12, window->height() - 60, 160, 48);
    overlay->show();
    settle();

    auto result = ui::showDialog(host, unpairDialog());
    settle();
    ASSERT_FALSE(host->modals().isEmpty());
    // The geometry is relative to the widget's parent, and is used as window coordinates here
    // because the host covers the window from its origin.
    clickAt(overlay->geometry().center());
    EXPECT_EQ(overlayClicks, 1);
    EXPECT_FALSE(result.isReady()) << "the click went to the overlay, not the scrim";

    // Elsewhere the dialog's scrim still takes the tap.
    clickAt({window->width() - 10, 10});
    EXPECT_FALSE(testsupport::await(result).has_value());

    // With the dialog gone the page is reachable again, but the overlay is still on top.
    clickOn(pageButton);
    EXPECT_EQ(pageClicks, 1);
    clickAt(overlay->geometry().center());
    EXPECT_EQ(overlayClicks, 2);
}

TEST_F(DialogTest, APageAddedAfterTheHostStaysBeneathIt) {
    auto result = ui::showDialog(host, unpairDialog());
    settle();
    // Qt stacks a new child above its older siblings, so this button, which fills the window,
    // would cover the host unless the host is raised again.
    auto* late = new QPushButton("Late page", window.get());
    late->setGeometry(0, 0, window->width(), window->height());
    late->show();
    settle();
    int lateClicks = 0;
    QObject::connect(late, &QPushButton::clicked, [&] { ++lateClicks; });
    clickAt({window->width() - 10, 10});
    EXPECT_EQ(lateClicks, 0);
    // The same click dismissed the dialog, so it reached the scrim and was not simply lost.
    EXPECT_FALSE(testsupport::await(result).has_value());
}

TEST_F(DialogTest, HostIsFoundFromAnyWidgetOfTheWindow) {
    EXPECT_EQ(ui::OverlayHost::of(pageButton), host);
    // Installing again on the same window returns the existing host, not a second layer.
    EXPECT_EQ(ui::OverlayHost::install(window.get()), host);
    QWidget lone;
    EXPECT_EQ(ui::OverlayHost::of(&lone), nullptr);
}

TEST_F(DialogTest, ClosingTheWindowAnswersAnOpenDialog) {
    auto result = ui::showDialog(host, unpairDialog());
    settle();
    // This destroys the window with the dialog still open. The future outlives both and must still
    // be answered, with no value, or code waiting on it would never continue.
    window.reset();
    EXPECT_FALSE(testsupport::await(result).has_value());
}

}  // namespace

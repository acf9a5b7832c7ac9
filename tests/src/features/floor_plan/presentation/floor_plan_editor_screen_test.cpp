/*
 * Drives the floor plan editor with taps, drags, keys and button clicks, and checks its session,
 * its messages and the plans it hands over for saving. The fixture replaces both providers: plans
 * arrive when a test adds them to a stream, and a save ends when the test settles its promise. A
 * manual clock decides when a save counts as late. The usual order is open(), then loaded(), then
 * an action followed by settle(), which runs the queued work; without it the checks would read the
 * state from before the action. A closed editor shows as a null pointer. Language and colours are
 * global and are set back by the fixture's destructor.
 */
#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "core/i18n/app_lang.h"
#include "core/services/database_provider.h"
#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/floor_plan_editor_screen.h"
#include "features/floor_plan/presentation/plan_editor_canvas.h"
#include "features/floor_plan/presentation/plan_editor_panel.h"
#include "features/floor_plan/presentation/plan_look_sheet.h"
#include "platform/async/scheduler.h"
#include "platform/async/stream.h"
#include "platform/state/consumer_widget.h"
#include "platform/store/store_exception.h"
#include "platform/ui/dialog.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "tests/support/async_helpers.h"
#include "tests/support/clipped_text.h"
#include "tests/support/layout_cases.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

// Saves as the test says: each save's commit is a promise the test completes or fails,
// awaited with the storage's own bound on the test's clock.
class HeldController : public FloorPlansController {
public:
    // The clock is kept by reference and used by every wait, so it has to outlive the controller
    // and any save still awaited.
    HeldController(store::Database db, async::Scheduler& clock)
        : FloorPlansController(db, {}, std::nullopt, clock), clock_(clock) {}
    // Keeps the plans for the test to read and returns a result that stays open until the test
    // completes or fails the matching promise. Time alone moves it only through clock.advance(),
    // so a late save takes no real waiting.
    async::Future<PlanSaveResult> saveAll(std::vector<FloorPlan> plans) override {
        saves.push_back(std::move(plans));
        commits.emplace_back();
        return awaitPlanCommit(commits.back().future(), kFloorPlanSaveWait, clock_);
    }
    // One entry for each call, added together with its promise: saves[0] belongs to commits[0]. A
    // test that clears one list has to clear the other, or the two no longer match.
    std::vector<std::vector<FloorPlan>> saves;
    std::vector<async::Promise<void>> commits;

private:
    async::Scheduler& clock_;
};

Zone zone(const QString& id, const QString& name, std::initializer_list<const char*> tables) {
    Zone z;
    z.id = id;
    z.name = name;
    // The table's name is its id without the first letter: t1 is shown as 1.
    for (const char* t : tables) z.tables.push_back({t, QString(t).mid(1)});
    return z;
}

std::vector<Zone> zones() {
    return {zone("in", "Indoor", {"t1", "t2", "t3"}), zone("terrace", "Terrace", {"t7", "t8"})};
}

// Only the indoor zone has a stored plan; the terrace is left out, so switching to it covers a
// zone nothing was saved for. The tests tap by these numbers: (100, 450) hits the bar, (100, 100)
// table t1 and (300, 100) table t2.
FloorPlanMap storedPlans() {
    FloorPlan in;
    in.zoneId = "in";
    in.tables = {{"t1", 60, 60, 110, 110}, {"t2", 260, 60, 110, 110, TableShape::round}, {"t3", 460, 60, 180, 110, TableShape::rect}};
    in.decor = {{"bar", DecorKind::bar, 60, 400, 320, 110, "Bar"},
                {"plant", DecorKind::plant, 700, 80, 50, 50, ""},
                {"rug", DecorKind::rug, 440, 260, 300, 200, ""}};
    in.style.floor = PlanFloorKind::herringbone;
    return {{"in", in}};
}

class FloorPlanEditorTest : public ::testing::Test {
protected:
    FloorPlanEditorTest() {
        // The tests compare English texts, so the language is set before any widget is built.
        AppI18n::setLang(AppLang::en);
        controller = std::make_shared<HeldController>(db, clock);
    }
    ~FloorPlanEditorTest() override {
        // The scope holds a bare pointer to the container and the widgets below it use the
        // providers, so it has to go first.
        scope.reset();
        container.reset();
        // A save still awaited ends here, while the clock its wait runs on is alive: left to
        // the next test, it would reach for this one's clock.
        controller->commits.clear();
        // Runs what the dropped promises have queued, while the members those callbacks use still
        // exist.
        async::drainPosted();
        AppColors::apply(AppThemeId::classic);
        AppI18n::setLang(AppLang::en);
    }

    // Builds a new screen in a new container, so one test can open the editor several times. The
    // old scope goes before the old container. After this call the editor is still loading: it has
    // no session until loaded() or an error is added.
    FloorPlanEditorScreen* open(std::vector<Zone> shown = zones(), const QString& zoneId = "in") {
        scope.reset();
        container.reset();
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            floorPlansProvider.overrideWith([this](state::Ref&) {
                // Counts how often the provider is asked for its stream, which is how a test sees
                // that Retry really loads again.
                ++loads;
                return plans.stream();
            }),
            floorPlansControllerProvider.overrideWithValue(std::shared_ptr<FloorPlansController>(controller)),
        });
        scope = std::make_unique<state::ProviderScope>(container.get());
        scope->resize(1200, 800);
        // The host belongs to the scope and not to the editor, so a message stays readable after
        // the editor has closed.
        host = ui::OverlayHost::install(scope.get());
        auto* screen = new FloorPlanEditorScreen(std::move(shown), zoneId);
        // Kept in a QPointer, which turns null when the screen is deleted. The tests use this to
        // tell a closed editor from an open one.
        editor = screen;
        scope->setChild(screen);
        scope->show();
        settle();
        return screen;
    }
    void loaded(const FloorPlanMap& map = storedPlans()) {
        plans.add(map);
        settle();
    }
    // Each kind of work can queue the others: a finished future posts an event, an event deletes a
    // widget. Several rounds let such chains run out. Deferred deletes are sent by hand, because
    // processEvents() does not deliver them, and a widget given to deleteLater() would otherwise
    // live on. The manual clock does not move here.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            async::drainPosted();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString bar() const { return host->currentBar() ? host->currentBar()->text() : QString(); }
    // The topmost modal, or null when there is none or when it is something other than a dialog,
    // such as a sheet.
    ui::Dialog* dialog() const {
        const auto modals = host->modals();
        return modals.isEmpty() ? nullptr : qobject_cast<ui::Dialog*>(modals.last());
    }
    // Leaves out hidden tabs, so an empty list means that the user sees none, even if the buttons
    // exist.
    QStringList tabTexts() const {
        QStringList out;
        for (auto* b : editor->findChildren<QPushButton*>("editorZoneTab"))
            if (b->isVisibleTo(editor)) out << b->text();
        return out;
    }
    // A tap on the canvas at a point in canvas units.
    void tapAt(QPointF at) {
        QTest::mouseClick(editor->canvas(), Qt::LeftButton, {}, editor->canvas()->toWidget(at).toPoint());
        settle();
    }
    void dragFrom(QPointF from, QPointF to) {
        PlanEditorCanvas* c = editor->canvas();
        // Both ends are turned into widget points before the press, so a view that shifts during
        // the drag does not move the goal.
        const QPoint a = c->toWidget(from).toPoint(), b = c->toWidget(to).toPoint();
        QTest::mousePress(c, Qt::LeftButton, {}, a);
        for (int i = 1; i <= 4; ++i) {
            // The button of a move event is none, while the left one is named as held; without
            // that the canvas would see plain hovering. The last of the four steps lands exactly
            // on the end point.
            QMouseEvent move(QEvent::MouseMove, a + (b - a) * i / 4, c->mapToGlobal(a + (b - a) * i / 4), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(c, &move);
        }
        QTest::mouseRelease(c, Qt::LeftButton, {}, b);
        settle();
    }
    // A change that flags the zone shown.
    void change() {
        // Goes through the panel's own button, as a user would, so it flags whichever zone is
        // shown at that moment.
        editor->panel()->findChild<QPushButton*>("addDecor_plant")->click();
        settle();
    }

    // Members are destroyed from the last to the first: the database closes before its directory
    // is removed, and the controller goes before the clock it refers to.
    QTemporaryDir dir;
    async::ManualScheduler clock;
    async::ScopedScheduler scoped{clock};
    store::Database db{dir.filePath("store.db")};
    std::shared_ptr<HeldController> controller;
    async::StreamController<FloorPlanMap> plans;
    int loads = 0;
    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<state::ProviderScope> scope;
    ui::OverlayHost* host = nullptr;
    QPointer<FloorPlanEditorScreen> editor;
};

TEST_F(FloorPlanEditorTest, WaitsForThePlansAndAFailedLoadOffersRetryNeverAnEmptyPlan) {
    open();
    EXPECT_NE(editor->findChild<QWidget*>("editorLoading"), nullptr);
    EXPECT_EQ(editor->session(), nullptr) << "no plan to edit while loading";
    EXPECT_FALSE(editor->saveButton()->isVisibleTo(editor)) << "nothing to save while loading";

    // An error on the stream stands for a failed load. The text has to carry the cause, and there
    // must still be no session: saving from here would write an empty plan over the stored one.
    plans.addError(std::make_exception_ptr(store::StoreException("unavailable", "plans down")));
    settle();
    auto* text = editor->findChild<QLabel*>("editorLoadFailedText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisibleTo(editor));
    EXPECT_TRUE(text->text().startsWith("Could not load the floor plans: ")) << text->text().toStdString();
    EXPECT_TRUE(text->text().contains("plans down"));
    EXPECT_EQ(editor->session(), nullptr);
    EXPECT_FALSE(editor->saveButton()->isVisibleTo(editor));

    const int before = loads;
    editor->findChild<QPushButton*>("editorRetry")->click();
    settle();
    EXPECT_GT(loads, before);
    // The plans arrive through the stream the retry listens to; the same screen now gets its
    // session.
    loaded();
    ASSERT_NE(editor->session(), nullptr);
    EXPECT_EQ(editor->session()->plan().decor, storedPlans().at("in").decor) << "the stored decor, not an empty plan";
    EXPECT_EQ(editor->session()->plan().style.floor, PlanFloorKind::herringbone);
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    // Later changes of the stored plans do not reach the open editor.
    plans.add(FloorPlanMap{});
    settle();
    EXPECT_EQ(editor->session()->plan().decor.size(), 3u);
}

TEST_F(FloorPlanEditorTest, ZoneTabsOnlyForMoreThanOneZone) {
    // With a single zone the tab row stays hidden, also after a change, although a change marks
    // the zone's tab.
    open({zones()[0]});
    loaded();
    EXPECT_FALSE(editor->findChild<QWidget*>("editorZoneTabs")->isVisibleTo(editor));
    change();
    EXPECT_TRUE(tabTexts().isEmpty());
    // The terrace has no stored plan and is the second zone, so this also shows that the editor
    // starts with the zone asked for and not with the first in the list.
    open(zones(), "terrace");
    loaded();
    EXPECT_TRUE(editor->findChild<QWidget*>("editorZoneTabs")->isVisibleTo(editor));
    EXPECT_EQ(tabTexts(), (QStringList{"Indoor", "Terrace"}));
    EXPECT_EQ(editor->session()->zoneId(), "terrace");
    EXPECT_TRUE(editor->findChildren<QPushButton*>("editorZoneTab").back()->isChecked()) << "the given zone first";
}

// With no zone flagged there is nothing to write: the controller is not called and no message
// claims that something was saved.
TEST_F(FloorPlanEditorTest, SaveWithoutChangesOnlyCloses) {
    open();
    loaded();
    editor->saveButton()->click();
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(controller->saves.empty());
    EXPECT_EQ(bar(), "");
}

TEST_F(FloorPlanEditorTest, SaveOutcomes) {
    // Four ways a save can end: within the wait or after it, accepted or refused. A late answer
    // must lead to the same message and the same closing or staying as one in time.
    struct Case {
        const char* name;
        bool late;                // the commit outlasts the 5 s bound
        const char* refusal;      // none: the commit goes through
        const char* expectedBar;
        bool closes;
    } cases[] = {
        {"in time", false, nullptr, "Floor plan saved", true},
        {"refused in time", false, "permission-denied", "Could not save the floor plan: ", false},
        {"late, then saved", true, nullptr, "Floor plan saved", true},
        {"late, then refused", true, "permission-denied", "Could not save the floor plan: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // After a refused case a second save is still open. Its promise is dropped here, before
        // open() takes down the old screen, so each case starts with saves[0] and commits[0] of
        // its own.
        controller->saves.clear();
        controller->commits.clear();
        open();
        loaded();
        change();
        // Changes in the first zone have to survive the switch; the save below must hold both.
        editor->switchZone("terrace");
        change();
        settle();
        EXPECT_EQ(tabTexts(), (QStringList{"Indoor •", "Terrace •"}));
        auto* shownTab = editor->findChildren<QPushButton*>("editorZoneTab").back();
        // Clicking a checkable button normally unchecks it. The tab of the zone shown has to stay
        // checked, or no tab would be marked.
        shownTab->click();  // the zone already shown
        settle();
        EXPECT_TRUE(shownTab->isChecked());
        editor->saveButton()->click();
        settle();
        ASSERT_EQ(controller->saves.size(), 1u);
        ASSERT_EQ(controller->saves[0].size(), 2u) << "both changed zones in one call";
        EXPECT_EQ(controller->saves[0][0].zoneId, "in");
        EXPECT_EQ(controller->saves[0][1].zoneId, "terrace");
        EXPECT_EQ(editor->saveState(), FloorPlanEditorScreen::SaveState::saving);
        EXPECT_FALSE(editor->saveButton()->isEnabled());

        if (c.late) {
            // Passing the wait ends it without an answer, which is neither success nor failure:
            // the editor stays open, keeps its flags and blocks a second save while the first may
            // still go through.
            clock.advance(kFloorPlanSaveWait);
            settle();
            ASSERT_FALSE(editor.isNull());
            EXPECT_EQ(editor->saveState(), FloorPlanEditorScreen::SaveState::pending);
            EXPECT_TRUE(editor->findChild<QWidget*>("editorNotSavedYet")->isVisibleTo(editor));
            EXPECT_NE(bar(), "Floor plan saved");
            EXPECT_TRUE(bar().contains("not saved yet")) << bar().toStdString();
            EXPECT_TRUE(editor->session()->hasChanges()) << "not saved until the commit says so";
            EXPECT_FALSE(editor->saveButton()->isEnabled());
        }
        // The commit is settled only now, in the late cases after the wait has passed. The editor
        // must still be listening for it.
        if (c.refusal)
            controller->commits[0].setError(std::make_exception_ptr(store::StoreException(c.refusal, "refused")));
        else
            controller->commits[0].setValue();
        settle();
        // Compared by its beginning, since a refusal adds its cause after the colon.
        EXPECT_TRUE(bar().startsWith(c.expectedBar)) << bar().toStdString();
        EXPECT_EQ(editor.isNull(), c.closes);
        // The editor is gone in the saved cases, so what follows would use a null pointer.
        if (c.closes) continue;
        EXPECT_EQ(editor->saveState(), FloorPlanEditorScreen::SaveState::idle);
        EXPECT_FALSE(editor->findChild<QWidget*>("editorNotSavedYet")->isVisibleTo(editor));
        EXPECT_EQ(editor->session()->changedZones(), (std::vector<QString>{"in", "terrace"})) << "the flags stay";
        EXPECT_EQ(tabTexts(), (QStringList{"Indoor •", "Terrace •"}));
        ASSERT_TRUE(editor->saveButton()->isEnabled());
        editor->saveButton()->click();
        settle();
        ASSERT_EQ(controller->saves.size(), 2u);
        // The refused plans are unchanged and still flagged, so trying again hands over exactly
        // the same data.
        EXPECT_EQ(controller->saves[1], controller->saves[0]) << "a second save writes the same zones again";
    }
}

TEST_F(FloorPlanEditorTest, LeavingWithChangesAsksFirst) {
    open();
    loaded();
    // The answer comes through a dialog the test has yet to click, so the result is let go and
    // settle() brings the dialog up.
    editor->requestBack().ignore();
    settle();
    EXPECT_TRUE(editor.isNull()) << "nothing changed: closes at once";

    open();
    loaded();
    change();
    // Closing the dialog without choosing must count as staying. The changes are still there after
    // the first round, so the second has to ask again.
    for (int answer : {0, -1}) {  // "Keep editing", then closed another way
        editor->requestBack().ignore();
        settle();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->actionButton(0)->text(), "Keep editing");
        EXPECT_EQ(dialog()->actionButton(1)->text(), "Discard");
        if (answer == 0) dialog()->actionButton(0)->click();
        else dialog()->dismiss();
        settle();
        ASSERT_FALSE(editor.isNull());
        EXPECT_TRUE(editor->session()->hasChanges());
    }
    editor->requestBack().ignore();
    settle();
    dialog()->actionButton(1)->click();
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(controller->saves.empty());
}

TEST_F(FloorPlanEditorTest, TapsDragsPanelAndKeyboard) {
    open();
    loaded();
    EXPECT_TRUE(editor->panelBeside());
    EXPECT_EQ(editor->panel()->findChild<QPushButton*>("editorPanelLook")->text(), "Plan look: 2D HD");

    // A tap on the bar selects it and shows its text; typing edits it, nothing is trimmed.
    tapAt({100, 450});
    ASSERT_EQ(editor->session()->selection(), (PlanItem{"bar", ItemType::decor}));
    QLineEdit* field = editor->panel()->textField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Bar");
    // The typed text replaces the selected one. The field has to be the same object afterwards,
    // because a panel rebuilt on each key would lose the focus and the cursor.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "Bar ");
    settle();
    EXPECT_EQ(editor->panel()->textField(), field) << "typing does not rebuild the panel";
    EXPECT_EQ(editor->session()->plan().decor[0].text, "Bar ");

    // A table's panel: shapes, no text field; Delete leaves tables alone.
    tapAt({100, 100});
    ASSERT_EQ(editor->session()->selection(), (PlanItem{"t1", ItemType::table}));
    EXPECT_EQ(editor->panel()->textField(), nullptr);
    EXPECT_EQ(editor->panel()->findChild<QPushButton*>("editorRotate"), nullptr) << "a square table does not rotate";
    auto* square = editor->panel()->findChild<QPushButton*>("editorShape_square");
    ASSERT_TRUE(square->isChecked());
    square->click();  // the current shape again: an edit, and still shown selected
    settle();
    EXPECT_TRUE(square->isChecked());
    EXPECT_TRUE(editor->session()->isChanged("in"));
    editor->panel()->findChild<QPushButton*>("editorShape_rect")->click();
    settle();
    // The new shape brings its own size: 110 by 110 becomes 180 by 110, while the top-left corner
    // stays at (60, 60).
    EXPECT_EQ(editor->session()->plan().placement("t1")->rect(), (PlanRect{60, 60, 180, 110}));
    EXPECT_NE(editor->panel()->findChild<QPushButton*>("editorRotate"), nullptr);
    editor->canvas()->setFocus();
    // The table is still selected here. Tables belong to the zone and not to the drawing, so the
    // key must leave them in the plan.
    QTest::keyClick(editor->canvas(), Qt::Key_Delete);
    settle();
    EXPECT_NE(editor->session()->plan().placement("t1"), nullptr);

    // Dragging the plant moves and snaps it; Delete removes the selected decor.
    dragFrom({720, 100}, {803, 187});
    EXPECT_EQ(editor->session()->selection(), (PlanItem{"plant", ItemType::decor}));
    // The plant starts at (700, 80) and is dragged by 83 and 87, which gives (783, 167) before
    // snapping. On the grid of 10 that is about (780, 170).
    const auto plant = itemRect(editor->session()->plan(), {"plant", ItemType::decor});
    ASSERT_TRUE(plant.has_value());
    EXPECT_EQ(int(plant->x) % 10, 0);
    EXPECT_EQ(int(plant->y) % 10, 0);
    EXPECT_NEAR(plant->x, 780, 10);
    EXPECT_NEAR(plant->y, 170, 10);
    QTest::keyClick(editor->canvas(), Qt::Key_Delete);
    settle();
    EXPECT_FALSE(itemExists(editor->session()->plan(), {"plant", ItemType::decor}));
    EXPECT_EQ(editor->session()->selection(), std::nullopt);

    // The blue corner of the selected round table resizes it, kept round.
    tapAt({300, 100});
    ASSERT_EQ(editor->session()->selection(), (PlanItem{"t2", ItemType::table}));
    // The table ends at (370, 170), so the drag grabs it 2 inside its corner. Moving by 52 and 32
    // would give 162 by 142; a round table takes one size for both sides, here near 160.
    dragFrom({368, 168}, {420, 200});
    const PlanRect t2 = editor->session()->plan().placement("t2")->rect();
    EXPECT_EQ(PlanRect(t2.x, t2.y, 0, 0), (PlanRect{260, 60, 0, 0})) << "the top-left corner stays";
    EXPECT_EQ(t2.w, t2.h);
    EXPECT_NEAR(t2.w, 160, 10);

    // A narrow window puts the panel below the canvas.
    scope->resize(700, 900);
    settle();
    EXPECT_FALSE(editor->panelBeside());
}

TEST_F(FloorPlanEditorTest, ThePlanLookButtonOpensTheSheetAndEveryChangeFlagsTheZone) {
    open();
    loaded();
    editor->findChild<QAbstractButton*>("editorLook")->click();
    settle();
    auto* sheet = scope->findChild<PlanLookSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->plan(), editor->session()->plan());
    sheet->chooseFloor(PlanFloorKind::marble);
    settle();
    EXPECT_EQ(editor->session()->plan().style.floor, PlanFloorKind::marble);
    EXPECT_EQ(editor->session()->changedZones(), std::vector<QString>{"in"});
    // The label names the view kind only, so another floor leaves it as it was.
    EXPECT_EQ(editor->panel()->findChild<QPushButton*>("editorPanelLook")->text(), "Plan look: 2D HD");
    // Copies the sheet's current style and replaces the view, so the marble chosen before is kept.
    sheet->setStyle(sheet->plan().style.copyWith({.view = PlanViewKind::iso}));
    settle();
    EXPECT_EQ(editor->panel()->findChild<QPushButton*>("editorPanelLook")->text(), "Plan look: 2.5D isometric")
        << "the panel follows the look";
    // Closing may delete the sheet or only hide it; the guarded pointer lets the check below
    // accept either.
    QPointer<PlanLookSheet> open(sheet);
    // Esc as a keyboard sends it: to whatever holds the focus after the choices above.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : sheet, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(open.isNull() || !open->isVisible()) << "Esc closes the sheet";
    EXPECT_FALSE(editor.isNull()) << "and leaves the editor";
}

TEST_F(FloorPlanEditorTest, AutoArrangeAsksFirst) {
    open();
    loaded();
    // Arranging replaces the places set by hand, so it waits for an answer. Cancel must leave the
    // zone unflagged, not merely looking the same.
    editor->autoArrange().ignore();
    settle();
    ASSERT_NE(dialog(), nullptr);
    dialog()->actionButton(0)->click();  // Cancel
    settle();
    EXPECT_FALSE(editor->session()->hasChanges());
    editor->autoArrange().ignore();
    settle();
    dialog()->actionButton(1)->click();
    settle();
    // The third table goes to the slot with index 2: slots count from 0 in the order of the
    // tables. The decor is not moved.
    EXPECT_EQ(editor->session()->plan().placement("t3")->rect(), planGridSlot(2));
    EXPECT_EQ(editor->session()->plan().decor, storedPlans().at("in").decor);
}

// Every state of the editor reads whole in both looks and languages; with TOLV_SHOT_DIR
// set, each is kept there for looking at.
TEST_F(FloorPlanEditorTest, EveryStateReadsWholeInBothLooksAndLanguages) {
    const testsupport::KeepAppLook keep;
    // A sheet slides in: its picture is taken once it stands where it belongs.
    const auto sheetStandsStill = [&] {
        // No modal yet counts as not ready; otherwise the wait could end before the sheet has even
        // appeared.
        if (host->modals().isEmpty()) return false;
        for (auto* a : host->modals().last()->findChildren<QAbstractAnimation*>())
            if (a->state() == QAbstractAnimation::Running) return false;
        return true;
    };
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            // Look and language are set before open(), so every widget is built with them and no
            // text or colour of the round before remains.
            AppColors::apply(theme);
            AppTheme::apply(*qApp, theme);
            AppI18n::setLang(lang);
            const QString suffix = QStringLiteral("%1-%2").arg(theme == AppThemeId::smart ? "smart" : "classic",
                                                               lang == AppLang::sq ? "sq" : "en");
            // Short actions share a row in either language.
            const auto sideBySide = [&](const char* a, const char* b) {
                auto *first = editor->panel()->findChild<QWidget*>(a), *second = editor->panel()->findChild<QWidget*>(b);
                // Equal heights in the editor's coordinates mean one row. A longer translation
                // that wraps would push the second button down.
                return first && second && first->mapTo(editor, QPoint()).y() == second->mapTo(editor, QPoint()).y();
            };
            // Settles first, then requires that the layout check reports nothing, and keeps the
            // picture with its popups. The round's name goes with it, so a fault can be traced to
            // its look and language.
            const auto shot = [&](const QString& name) {
                settle();
                const std::string where = (name + "-" + suffix).toStdString();
                EXPECT_EQ(testsupport::layoutFaults(scope.get()).join(" | ").toStdString(), "") << where;
                testsupport::keepShot(testsupport::grabWithPopups(scope.get()), "editor-" + name + "-" + suffix);
            };
            open();
            plans.addError(std::make_exception_ptr(store::StoreException("unavailable", "the store is offline")));
            shot("load-error");
            editor->findChild<QPushButton*>("editorRetry")->click();
            loaded();
            shot("idle");
            EXPECT_TRUE(sideBySide("addDecor_bar", "addDecor_wall")) << suffix.toStdString();
            editor->findChild<QAbstractButton*>("editorLook")->click();
            ASSERT_TRUE(testsupport::waitUntil(sheetStandsStill));
            shot("look-sheet");
            auto* sheet = scope->findChild<PlanLookSheet*>();
            ASSERT_TRUE(sheet);
            sheet->setStyle(sheet->plan().style.copyWith({.view = PlanViewKind::iso}));
            host->modals().last()->dismiss();
            settle();
            ASSERT_TRUE(host->modals().isEmpty());
            // The panel names the longest view kind and still fits its box.
            const auto panelFits = [&] {
                auto* box = editor->findChild<QScrollArea*>("editorPanelBox");
                // A panel wider than the viewport of its scroll area would be cut off or need
                // scrolling sideways.
                return box && editor->panel()->width() <= box->viewport()->width();
            };
            shot("iso-chosen");
            EXPECT_TRUE(panelFits()) << suffix.toStdString();
            scope->resize(1920, 1080);
            shot("iso-chosen-1920");
            EXPECT_TRUE(panelFits()) << suffix.toStdString();
            scope->resize(1200, 800);
            // The tap is given in canvas units and converted at that moment, so it still hits the
            // bar after the window has changed size twice.
            tapAt({100, 450});
            shot("decor-selected");
            EXPECT_TRUE(sideBySide("editorSmaller", "editorBigger")) << suffix.toStdString();
            tapAt({900, 700});  // empty floor
            change();
            tapAt({100, 100});
            shot("table-selected-changed");
            editor->saveButton()->click();
            settle();
            // The save is still open when the wait passes, which brings up the state shown next;
            // failing the promise afterwards gives the refused one.
            clock.advance(kFloorPlanSaveWait);
            shot("not-saved-yet");
            controller->commits.back().setError(std::make_exception_ptr(store::StoreException("permission-denied", "refused")));
            shot("refused");
            scope->resize(700, 900);
            shot("narrow");
            // Leaves no promise behind, so that commits.back() in the next round can only be that
            // round's own save.
            controller->commits.clear();
        }
    }
}


// The editor at the window sizes a till runs at, in both looks and languages: with the
// flat and with the 2.5D look chosen and a table selected, everything reads whole and
// takes a finger. With TOLV_SHOT_DIR set, each state is kept there for looking at.
class FloorPlanEditorLayout : public FloorPlanEditorTest,
                              public ::testing::WithParamInterface<std::tuple<int, int, QSize>> {};

// Runs once for each combination of look, language and window size. The fixture's helpers work
// here as in the tests above, and the zone names hold an ampersand, which Qt reads as a shortcut
// mark in button texts unless it is doubled.
TEST_P(FloorPlanEditorLayout, FlatAndTwoAndAHalfDWithATableSelectedReadWhole) {
    const testsupport::KeepAppLook keep;
    const QSize size = std::get<2>(GetParam());
    // Applied before open(), so that the editor is built under the case being tested.
    const QString tag = testsupport::applyLayoutCase(GetParam());
    const auto shot = [&](const QString& name) {
        settle();
        EXPECT_EQ(testsupport::layoutFaults(scope.get()).join(" | ").toStdString(), "") << name.toStdString() << " " << tag.toStdString();
        testsupport::keepShot(testsupport::grabWithPopups(scope.get()), "editor-" + name + "-" + tag);
    };
    // Zone names from the back office may hold an "&".
    open({zone("in", "Salla & bar", {"t1", "t2", "t3"}), zone("terrace", "Tarraca & det", {"t7", "t8"})});
    // Resized before the plans arrive, so the canvas and the panel are first laid out at the size
    // of the case and not at the fixture's 1200 by 800.
    scope->resize(size);
    loaded();
    ASSERT_NE(editor->session(), nullptr);
    const auto selectT1 = [&] {
        // Tapping in canvas units finds the table at any window size. The result says whether t1
        // is selected now, so a tap that misses stops the test before a wrong picture is kept.
        tapAt({100, 100});
        return editor->session()->selection() && editor->session()->selection()->id == "t1";
    };
    ASSERT_TRUE(selectT1());
    shot("flat-table-selected");

    editor->findChild<QAbstractButton*>("editorLook")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // False until the sheet is there and none of its animations runs, so the layout is not
        // measured halfway through the slide.
        if (host->modals().isEmpty()) return false;
        for (auto* a : host->modals().last()->findChildren<QAbstractAnimation*>())
            if (a->state() == QAbstractAnimation::Running) return false;
        return true;
    }));
    shot("look-sheet");
    auto* sheet = scope->findChild<PlanLookSheet*>();
    ASSERT_TRUE(sheet);
    sheet->setStyle(sheet->plan().style.copyWith({.view = PlanViewKind::iso}));
    host->modals().last()->dismiss();
    settle();
    ASSERT_EQ(editor->session()->plan().style.view, PlanViewKind::iso);
    tapAt({850, 560});  // empty floor: the panel names the look chosen
    ASSERT_FALSE(editor->session()->selection());
    shot("iso-chosen");
    // Selected a second time, now with the 2.5D look chosen: the tap must find the table just as
    // before.
    ASSERT_TRUE(selectT1());
    shot("iso-table-selected");
}

INSTANTIATE_TEST_SUITE_P(LooksLanguagesSizes, FloorPlanEditorLayout, testsupport::layoutCases(),
                         testsupport::layoutCaseName);

}  // namespace
}  // namespace tolv

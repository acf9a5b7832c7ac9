/*
 * Mounts the home gate, the tables overview and the pages reached from them, and checks what they
 * show as shifts, the catalogue, orders and window size change. Catalogue and orders come from
 * values the fixture holds, while shifts are documents the tests write. To change what a screen
 * sees, a test alters a held value or failure and then invalidates the provider or clicks retry,
 * so that a new stream delivers what is held at that moment. Results arrive asynchronously, so
 * tests poll with eventually before they assert. Theme and language are shared by the whole
 * process, and the fixtures put them back when they are destroyed.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollBar>
#include <QScrollArea>

#include "app/theme/app_theme.h"
#include "core/config/asset_paths.h"
#include "core/i18n/app_lang.h"
#include "core/services/database_provider.h"
#include "core/theme/app_colors.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/presentation/fiscal_queue_badge.h"
#include "features/navigation/presentation/operator_menu.h"
#include "features/navigation/presentation/smart_nav.h"
#include "features/printing/presentation/printers_screen.h"
#include "platform/ui/icon_button.h"
#include "tests/support/clipped_text.h"
#include "tests/support/plan_taps.h"
#include "tests/support/layout_cases.h"
#include "tests/support/screenshot.h"
#include "features/floor_plan/application/tables_view_mode_provider.h"
#include "features/floor_plan/presentation/flat_plan_canvas.h"
#include "features/floor_plan/presentation/floor_plan_view.h"
#include "features/floor_plan/presentation/iso_plan_view.h"
#include "features/home/presentation/home_gate_screen.h"
#include "features/home/presentation/tables_screen.h"
#include "features/navigation/application/page_navigation.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/shift/presentation/close_shift_screen.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "platform/router/router.h"
#include "platform/ui/transient_bar.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;

// Delivers the value the test holds when listened to; a held failure fails instead.
template <class T>
async::Stream<T> heldStream(std::shared_ptr<std::optional<T>> value, std::shared_ptr<std::exception_ptr> failure) {
    // Each listener gets its own live flag. The delivery is posted, so it runs after the
    // subscription has been returned, and a listener that cancels before then hears nothing. The
    // held pointers are read at delivery, not when the stream is made, so a value changed in
    // between is the one that arrives.
    return async::Stream<T>([value, failure](async::Handlers<T> h) {
        auto live = std::make_shared<bool>(true);
        async::post([live, value, failure, h] {
            if (!*live) return;
            // A failure wins over a value held at the same time. With neither held, no handler is
            // called and the listener stays in its loading state.
            if (*failure && h.onError) h.onError(*failure);
            else if (*value && h.onData) h.onData(**value);
        });
        return async::Subscription([live] { *live = false; });
    });
}

// Builds a ticket that uses the table id as its own id and has one line of quantity 1, so the
// ticket's total equals the price: order("1", "u1", "Arta", 12) makes the card read "Arta · 12".
Ticket order(const QString& table, const QString& uid, const QString& name, double price) {
    Ticket t;
    t.id = table;
    t.tableId = table;
    t.operatorUid = uid;
    t.operatorName = name;
    TicketLine l;
    l.unitPrice = price;
    l.qty = 1;
    t.lines.push_back(l);
    return t;
}

// Clicks the table where the plan, flat or 2.5D, draws it.
bool tapOnPlan(FloorPlanView* plan, const QString& tableId) {
    // The two looks find a table differently: the 2.5D view answers for a point itself, while the
    // flat canvas asks its renderer, which also needs the canvas size to map the point. Both give
    // tapPlanTable a function from point to table, and the result is false when the tap did not
    // succeed, so callers assert it.
    if (plan->showsIso()) {
        IsoPlanView* iso = plan->isoView();
        return testsupport::tapPlanTable(iso, [iso](QPointF at) { return iso->tableAt(at); }, tableId);
    }
    FlatPlanCanvas* flat = plan->flatCanvas();
    return testsupport::tapPlanTable(
        flat, [flat](QPointF at) { return flat->renderer().tableAt(QSizeF(flat->size()), at); }, tableId);
}

// Common ground for the tests of the gate and the overview. It holds the data behind the
// overridden providers, counts how often those providers are built and records the routes that
// would have been opened.
class HomeScreensTest : public ShiftScreenTest {
protected:
    // The default data is small enough to add up by hand: four tables in two zones, with tables 1
    // and 2 taken by u1 and u2. That gives two free tables and an active value of 12 + 30 = 42.
    // Tests that need other data change it before they mount.
    HomeScreensTest() {
        SalesCatalog c;
        c.salesMode = "tables";
        Zone z;
        z.id = "z1";
        z.name = "Terrace";
        z.tables = {{"1", "T1"}, {"2", "T2"}, {"3", "T3"}};
        Zone bar;
        bar.id = "z2";
        bar.name = "Bar";
        bar.tables = {{"9", "B9"}};
        c.zones = {z, bar};
        *catalog = c;
        *orders = std::vector<Ticket>{order("1", "u1", "Arta", 12), order("2", "u2", "Besnik", 30)};
    }
    // Some tests apply the smart theme, and the colours outlive the fixture, so the next test
    // would start in the wrong look without this.
    ~HomeScreensTest() override { AppColors::apply(AppThemeId::classic); }

    // The closures capture the fixture and its shared holders. Tests that need more append to the
    // returned list before mounting; the current shift is not overridden here, so it follows the
    // shift documents.
    std::vector<state::Override> overrides() {
        return {
            salesCatalogProvider.overrideWith([this](state::Ref&) {
                // Counts builds of the provider, not listeners, so a test can tell a real reload
                // from a screen that merely redrew.
                ++catalogLoads;
                return heldStream(catalog, catalogFailure);
            }),
            openOrdersProvider.overrideWith([this](state::Ref&) {
                ++orderLoads;
                return heldStream(orders, ordersFailure);
            }),
            currentOperatorPermissionsProvider.overrideWith(
                [](state::Ref&) { return singleValueStream(OperatorPermissions::defaults()); }),
            pushRouteProvider.overrideWithValue(PushRoute([this](const QString& l) { pushed << l; })),
        };
    }
    // Writes the shift as u1, the operator whose orders the overview treats as the user's own. The
    // id s1 is fixed, so tests can later close or remove this same document.
    void openShift() {
        testsupport::await(shiftDocs().doc("s1").set(
            {{"operatorUid", "u1"}, {"operatorName", "Arta"}, {"status", "open"}, {"openingCash", 50.0}}));
    }
    // Text of the message bar now showing, or an empty string when there is none.
    QString bar() const { return host_->currentBar() ? host_->currentBar()->text() : QString(); }

    // Held behind shared pointers so that streams already handed out see later changes. An empty
    // optional means that nothing has been delivered yet, which differs from a delivered catalogue
    // without zones.
    std::shared_ptr<std::optional<SalesCatalog>> catalog = std::make_shared<std::optional<SalesCatalog>>();
    std::shared_ptr<std::exception_ptr> catalogFailure = std::make_shared<std::exception_ptr>();
    std::shared_ptr<std::optional<std::vector<Ticket>>> orders = std::make_shared<std::optional<std::vector<Ticket>>>();
    std::shared_ptr<std::exception_ptr> ordersFailure = std::make_shared<std::exception_ptr>();
    int catalogLoads = 0;
    int orderLoads = 0;
    // Routes in the order they were requested. Nothing navigates, so a refused table can be proved
    // by its absence from this list.
    QStringList pushed;
};

// Walks the gate through its states: no shift, failed catalogue, tables, counter, and back to no
// shift. The order matters, because the catalogue failure is set from the start and must stay
// hidden until a shift is open.
TEST_F(HomeScreensTest, GateShowsTheOpenShiftScreenThenTheSalesModesScreen) {
    *catalogFailure = std::make_exception_ptr(std::runtime_error("catalogue down"));
    // The gate is given a builder for the counter screen; the object name lets the test recognise
    // that screen without depending on the real one.
    auto* gate = new HomeGateScreen([] {
        auto* w = new QLabel("counter");
        w->setObjectName("counterSales");
        return w;
    });
    mount(gate, overrides());
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::openShift; }));
    EXPECT_NE(qobject_cast<OpenShiftScreen*>(gate->current()), nullptr) << "a failed catalogue waits for the shift";

    openShift();
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::catalogFailed; }));
    EXPECT_EQ(gate->current()->findChild<QLabel*>("homeFailureText")->text(), "Failed to load: catalogue down");
    // Taken just before the retry, so the later comparison shows that the click loaded the
    // catalogue again instead of only changing the view.
    const int loads = catalogLoads;
    *catalogFailure = nullptr;
    gate->current()->findChild<QPushButton*>("homeRetry")->click();
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::tables; }));
    EXPECT_GT(catalogLoads, loads);
    QWidget* tables = gate->current();
    EXPECT_NE(qobject_cast<TablesScreen*>(tables), nullptr);

    // The same outcome keeps the same screen; another sales mode switches at once.
    container_->invalidate(salesCatalogProvider);
    // The gate already shows the tables, so the wait below would succeed at once on the old state.
    // Settling first gives the reloaded catalogue time to arrive, and only then does the pointer
    // comparison mean something.
    settle();
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::tables; }));
    EXPECT_EQ(gate->current(), tables);
    catalog->value().salesMode = "simple";
    container_->invalidate(salesCatalogProvider);
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::counter; }));
    EXPECT_EQ(gate->current()->objectName(), "counterSales");

    // The catalogue is still good here, so this shows that a missing shift outranks it.
    testsupport::await(shiftDocs().doc("s1").update({{"status", "closed"}}));
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::openShift; }));
}

// The shift and the catalogue fail separately, and a retry must reload only the one that failed.
TEST_F(HomeScreensTest, AFailedShiftShowsItsErrorAndRetriesTheShiftAlone) {
    auto shiftFails = std::make_shared<bool>(true);
    auto shiftLoads = std::make_shared<int>(0);
    auto extra = overrides();
    extra.push_back(currentShiftProvider.overrideWith([shiftFails, shiftLoads](state::Ref&) {
        ++*shiftLoads;
        // The outer optional says there is something to deliver and the inner one says there is no
        // shift. An empty outer optional would leave the stream silent, and the gate would wait
        // instead of reaching the open-shift screen.
        auto value = std::make_shared<std::optional<std::optional<PosShift>>>(std::optional<PosShift>());
        auto failure = std::make_shared<std::exception_ptr>(
            *shiftFails ? std::make_exception_ptr(std::runtime_error("no shifts")) : nullptr);
        // shiftFails is read when the provider is built, so setting it to false takes effect only
        // once the retry builds the provider again. That is why exactly two loads are expected:
        // the failed one and the retry.
        return heldStream(value, failure);
    }));
    auto* gate = new HomeGateScreen(nullptr);
    mount(gate, extra);
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::shiftFailed; }));
    EXPECT_EQ(gate->current()->findChild<QLabel*>("homeFailureText")->text(), "Failed to load shift: no shifts");
    const int catalogBefore = catalogLoads;
    *shiftFails = false;
    gate->current()->findChild<QPushButton*>("homeRetry")->click();
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::openShift; }));
    EXPECT_EQ(*shiftLoads, 2);
    EXPECT_EQ(catalogLoads, catalogBefore);
}

// Covers the rule for opening tables: one's own and free tables lead to a route, while a table
// held by another operator gives a message and no route.
TEST_F(HomeScreensTest, OverviewOpensOwnAndFreeTablesAndRefusesAnothersTable) {
    auto* screen = new TablesScreen;
    mount(screen, overrides(), {1100, 760});
    // Three cards and not four: only the tables of the selected zone get cards, and the first zone
    // is selected by default.
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 3; }));
    EXPECT_EQ(screen->selectedZoneId(), QString("z1"));
    QStringList status;
    for (TableCard* c : screen->cards()) status << c->statusText();
    EXPECT_EQ(status, (QStringList{"Arta · 12", "Besnik · 30", "Free"}));
    QStringList stats;
    for (QLabel* l : screen->content()->findChildren<QLabel*>("tablesStat")) stats << l->text();
    // The figures cover all zones, unlike the cards. Zone z1 has three tables and z2 has one,
    // which makes 4; two have orders, which leaves 2 free, and 12 + 30 gives 42.
    EXPECT_EQ(stats, (QStringList{"Tables: <b>4</b>", "Free: <b>2</b>", "Occupied: <b>2</b>", "Pending fiscal: <b>0</b>",
                                  "Active value: <b>42</b>"}));

    screen->openTable("2");
    settle();
    EXPECT_EQ(bar(), "This table is occupied by Besnik");
    screen->openTable("1");
    screen->openTable("3");
    // The whole list is compared, so it also proves that the refused table 2 requested no route.
    EXPECT_EQ(pushed, (QStringList{"/home/table/1", "/home/table/3"}));

    screen->selectZone("z2");
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 1; }));
    EXPECT_EQ(screen->cards()[0]->table().id, "9");
}

// Checks that an order change updates cards in place. Rebuilding the grid would lose the waiter's
// scroll position and destroy cards that did not change.
TEST_F(HomeScreensTest, AnOrderChangeRebuildsOnlyItsCardAndKeepsTheScrollAndTheSignOutFollowsTheWindow) {
    Zone big;
    big.id = "z1";
    big.name = "Terrace";
    // Sixty tables make the grid taller than the 760 px window, which gives the scroll bar a range
    // to move in.
    for (int i = 1; i <= 60; ++i) big.tables.push_back({QString::number(i), QStringLiteral("T%1").arg(i)});
    catalog->value().zones = {big};
    AppColors::apply(AppThemeId::smart);
    auto* screen = new TablesScreen;
    mount(screen, overrides(), {1100, 760});
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 60; }));
    auto* scroll = screen->findChild<QScrollArea*>("tableCards");
    ASSERT_NE(scroll, nullptr);
    settle();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int scrolled = scroll->verticalScrollBar()->value();
    // Without a real scroll offset the later comparison would be 0 against 0 and would prove
    // nothing.
    ASSERT_GT(scrolled, 0);
    // A QPointer turns null when its card is deleted, so a rebuilt card is noticed even if a new
    // one takes the same place and shows the same text.
    QList<QPointer<TableCard>> before;
    QStringList statusBefore;
    for (TableCard* c : screen->cards()) {
        before << QPointer<TableCard>(c);
        statusBefore << c->statusText();
    }

    orders->value()[1].lines[0].qty = 2;  // table 2: 30 -> 60
    container_->invalidate(openOrdersProvider);
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 60 && screen->cards()[1]->statusText() == "Besnik · 60"; }));
    settle();
    EXPECT_EQ(screen->findChild<QScrollArea*>("tableCards"), scroll) << "the same cards, not a new grid";
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled) << "the list stays where the waiter scrolled it";
    for (int i = 0; i < before.size(); ++i) {
        ASSERT_FALSE(before[i].isNull()) << "the cards stay: none builds again, table " << i + 1;
        // Index 1 is table 2, the one card whose text is meant to change, from 30 to 60. The
        // others must read as they did before.
        if (i != 1) {
            EXPECT_EQ(before[i]->statusText(), statusBefore[i]);
        }
    }

    // The rail (with its own sign-out) shows from 600 px of the shorter side; the bar's
    // sign-out stands in for it below.
    auto* signOut = screen->findChild<QWidget*>("tablesSignOut");
    EXPECT_FALSE(signOut->isVisibleTo(screen));
    // The shorter side drops from 760 to 560 while the width stays at 1100, so it is the height
    // alone that takes the rail away.
    scope_->resize(1100, 560);
    settle();
    EXPECT_TRUE(signOut->isVisibleTo(screen));
    scope_->resize(1100, 760);
    settle();
    EXPECT_FALSE(signOut->isVisibleTo(screen));
}

// Covers the way out of a failed order load, then checks that a tap on the plan follows the same
// opening rules as a card.
TEST_F(HomeScreensTest, AFailedLoadOffersRetryAndThePlanOpensTablesToo) {
    *ordersFailure = std::make_exception_ptr(std::runtime_error("orders down"));
    auto* screen = new TablesScreen;
    mount(screen, overrides(), {1100, 760});
    // content() may still be null before the first build, so it is tested ahead of the search for
    // the button.
    ASSERT_TRUE(eventually([&] { return screen->content() && screen->content()->findChild<QPushButton*>("tablesRetry"); }));
    EXPECT_EQ(screen->content()->findChild<QLabel*>("tablesMessageText")->text(), "Failed to load tables: orders down");
    *ordersFailure = nullptr;
    screen->content()->findChild<QPushButton*>("tablesRetry")->click();
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 3; }));

    // The view mode is a saved setting and not part of the screen, so the test sets it through its
    // notifier and waits for the screen to follow.
    testsupport::await(container_->notifier(tablesViewModeProvider).set("plan"));
    ASSERT_TRUE(eventually([&] { return screen->planView() != nullptr; }));
    FloorPlanView* plan = screen->planView();
    EXPECT_FALSE(plan->showsIso()) << "without a stored plan the default flat look";
    settle();
    ASSERT_TRUE(tapOnPlan(plan, "2"));
    settle();
    EXPECT_EQ(bar(), "This table is occupied by Besnik");
    ASSERT_TRUE(tapOnPlan(plan, "3"));
    // Only table 3 was added: the tap on table 2 reached the table, as the message shows, but
    // requested no route.
    EXPECT_EQ(pushed, QStringList{"/home/table/3"});
}

// A zone's stored plan decides its look, and a change of orders must reach the existing plan view
// without the costly room being drawn again.
TEST_F(HomeScreensTest, AStoredTwoAndAHalfDPlanShowsItsLookAndKeepsItsViewWhileOrdersChange) {
    const Zone terrace = catalog->value().zones[0];
    // The plan starts empty and is arranged from the zone's own tables, so it has a place for each
    // table the test taps. Only its view kind is then switched to the 2.5D look.
    FloorPlan stored = FloorPlan{"z1", {}, {}, {}, std::nullopt}.autoArranged(terrace);
    stored = stored.copyWith({.style = stored.style.copyWith({.view = PlanViewKind::iso})});
    testsupport::await(db.collection("companies/co1/businessUnits/bu1/floorPlans").doc("z1").set(stored.toMap()));
    auto extra = overrides();
    // Points the screen at the same database the plan was just written to, so that it finds the
    // stored document.
    extra.push_back(databaseProvider.overrideWithValue(db));
    auto* screen = new TablesScreen;
    mount(screen, extra, {1100, 760});
    // No saved mode: the zone's stored plan shows by itself, in its own look.
    ASSERT_TRUE(eventually([&] { return screen->planView() && screen->planView()->showsIso(); }));
    FloorPlanView* plan = screen->planView();
    // The first drawing of the room must be over before the count is taken. A late first render
    // would otherwise look like a redraw caused by the order.
    ASSERT_TRUE(eventually([&] { return plan->isoView()->isVisible() && plan->isoView()->roomRenders() > 0; }));
    const int rooms = plan->isoView()->roomRenders();

    ASSERT_TRUE(tapOnPlan(plan, "1"));
    ASSERT_TRUE(tapOnPlan(plan, "2"));
    settle();
    EXPECT_EQ(pushed, QStringList{"/home/table/1"});
    EXPECT_EQ(bar(), "This table is occupied by Besnik");

    // A new order elsewhere: the same view takes the new facts, the room is not drawn again.
    orders->value().push_back(order("3", "u1", "Arta", 5));
    container_->invalidate(openOrdersProvider);
    // Waits for the facts inside the plan, since nothing else tells when the order has arrived.
    // Index 2 is table 3, free until now.
    ASSERT_TRUE(eventually([&] {
        const auto tables = floorPlanTables(plan->inputs());
        return tables.size() == 3 && tables[2].status == PlanTableStatus::occupied;
    }));
    settle();
    // The same pointer means the view was kept, and the same render count means its room was too.
    // Either check alone would miss one kind of rebuild.
    EXPECT_EQ(screen->planView(), plan);
    EXPECT_EQ(plan->isoView()->roomRenders(), rooms);
    const auto tables = floorPlanTables(plan->inputs());
    EXPECT_TRUE(tables[0].mine);
    EXPECT_FALSE(tables[1].mine) << "Besnik's order is not the signed-in operator's";

    // No saved mode: a zone without a stored plan shows its cards; saved "plan" shows it
    // too, with a view of its own in the default look; cards leave no plan behind.
    screen->selectZone("z2");
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 1; }));
    EXPECT_EQ(screen->planView(), nullptr);
    testsupport::await(container_->notifier(tablesViewModeProvider).set("plan"));
    // Checking the zone id makes sure that the plan belongs to z2 and is not one left from the
    // terrace.
    ASSERT_TRUE(eventually([&] { return screen->planView() && screen->planView()->inputs().zone.id == "z2"; }));
    EXPECT_FALSE(screen->planView()->showsIso());
    testsupport::await(container_->notifier(tablesViewModeProvider).set("grid"));
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 1; }));
    EXPECT_EQ(screen->planView(), nullptr);
}

// Base for the tests that go through themes and languages and keep pictures of the screens.
class HomeLookTest : public HomeScreensTest {
protected:
    // Lets a sheet finish sliding in before its picture is taken.
    void letAnimationsEnd() { testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(350)); }
    // Other tests compare English texts, so the language must not stay Albanian after the last
    // pass. The base destructor then restores the colours.
    ~HomeLookTest() override { AppI18n::setLang(AppLang::en); }
    testsupport::KeepAppLook keepLook_;
};

// Takes every main screen through two themes and two languages, four passes in all. Each pass ends
// by undoing what it stored about the shift, because the database lives on across passes while the
// widgets and the container do not.
TEST_F(HomeLookTest, ScreensReadWholeInBothThemesAndLanguages) {
    *orders = std::vector<Ticket>{order("1", "u1", "Arta", 12), order("2", "u2", "Besnik Krasniqi", 1230)};
    // Points asset lookup at the source tree, so the pictures do not depend on the directory the
    // test runs from.
    setAssetRoot(TOLV_SOURCE_DIR);
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            const QString name = QStringLiteral("%1-%2").arg(theme.code(), lang.code());
            SCOPED_TRACE(name.toStdString());
            AppColors::apply(theme);
            AppTheme::apply(*qApp, theme);
            AppI18n::setLang(lang);
            // Each pass starts with fresh widgets and providers. The widgets go first, so none is
            // left using a container that is gone.
            scope_.reset();
            container_.reset();
            auto extra = overrides();
            extra.push_back(databaseProvider.overrideWithValue(db));
            auto* screen = new TablesScreen;
            mount(screen, extra, {1280, 800});
            scope_->setAutoFillBackground(true);
            openShift();
            ASSERT_TRUE(eventually([&] { return screen->cards().size() == 3; }));
            // The first operation fills every line a tile can show: created ten minutes ago, three
            // attempts made, the next one due in 90 seconds, and an error text.
            PendingFiscalOp op;
            op.id = "op1";
            op.label = "Send order — T3";
            op.createdAt = clock.nowDateTime().addSecs(-600);
            op.attemptCount = 3;
            op.nextAttemptAt = clock.nowDateTime().addSecs(90);
            op.lastError = "The fiscal service did not answer in time.";
            op.data = {{"tableId", "3"}};
            // The second is a copy that was never attempted and has no error, so the sheet is
            // checked with a short tile beside the long one.
            PendingFiscalOp second = op;
            second.id = "op2";
            second.label = "Invoice — T1";
            second.attemptCount = 0;
            second.lastError.reset();
            container_->notifier(pendingFiscalOpsProvider).setOps({op, second});
            settle();
            ASSERT_TRUE(eventually([&] { return screen->cards().size() == 3; }));
            // The faults are joined into one string, so a failing run prints what is wrong and not
            // just a count.
            EXPECT_EQ(testsupport::layoutFaults(screen).join(" | ").toStdString(), "");
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "overview-cards-" + name);

            screen->findChild<FiscalQueueBadge*>()->openSheet();
            settle();
            letAnimationsEnd();
            // Sheets are searched for under the host and not under the screen, because they lie
            // above it in a layer of their own.
            auto* sheet = host_->findChild<PendingOpsSheet*>();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->tiles().size(), 2);
            EXPECT_EQ(testsupport::layoutFaults(sheet).join(" | ").toStdString(), "");
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "pending-sheet-" + name);
            // The sheet is closed before the menu opens; otherwise it would still be in the menu's
            // picture.
            for (ui::ModalLayer* m : host_->modals()) m->dismiss();
            settle();

            screen->findChild<OperatorMenuButton*>()->openMenu();
            settle();
            letAnimationsEnd();
            auto* menu = host_->findChild<QWidget*>("operatorMenuSheet");
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(testsupport::layoutFaults(menu).join(" | ").toStdString(), "");
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "menu-" + name);
            for (ui::ModalLayer* m : host_->modals()) m->dismiss();
            settle();

            testsupport::await(container_->notifier(tablesViewModeProvider).set("plan"));
            ASSERT_TRUE(eventually([&] { return screen->planView() != nullptr; }));
            settle();
            // No plan is stored for this zone, so the default flat look is expected.
            EXPECT_TRUE(screen->planView()->flatCanvas()->isVisible());
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "overview-plan-" + name);
            // Back to cards, since the narrow-window check below counts them.
            testsupport::await(container_->notifier(tablesViewModeProvider).set("grid"));

            scope_->resize(1024, 720);  // the narrow rail
            settle();
            ASSERT_TRUE(eventually([&] { return screen->cards().size() == 3; }));
            // The rail belongs to the smart theme, so the check is skipped when there is none. At
            // 1024 px the window is under the 1100 px limit for the wide rail, hence 84 px.
            if (auto* shell = screen->findChild<SmartNavShell*>(); shell && shell->rail()) {
                EXPECT_EQ(shell->rail()->width(), 84);
            }
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "overview-narrow-" + name);

            PrinterConfig kitchen;
            kitchen.id = "p1";
            kitchen.name = "Kitchen";
            kitchen.host = "192.168.1.60";
            kitchen.categoryCodes = {"FOOD", "DESSERT"};
            testsupport::await(db.collection("companies/co1/businessUnits/bu1/printers").doc("p1").set(kitchen.toDocument()));
            scope_->resize(1280, 800);
            // Runs the action directly, without opening the menu. Its result is ignored because
            // the test waits for the printers screen itself.
            OperatorMenuButton::run(screen, *container_, OperatorMenuAction::printers).ignore();
            ASSERT_TRUE(eventually([&] {
                auto* p = host_->findChild<PrintersScreen*>();
                // The screen can appear before its printer document has been read, so the wait
                // also asks for a tile, which the edit below needs.
                return p && !p->tiles().isEmpty();
            }));
            auto* printers = host_->findChild<PrintersScreen*>();
            EXPECT_EQ(testsupport::clippedLabels(printers), QStringList{});
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "printers-" + name);
            printers->edit(printers->tiles()[0]->printer());
            settle();
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "printer-dialog-" + name);
            for (ui::ModalLayer* m : host_->modals()) m->dismiss();
            printers->findChild<QAbstractButton*>("pageBack")->click();
            settle();

            auto* gate = new HomeGateScreen(nullptr);
            *catalogFailure = std::make_exception_ptr(std::runtime_error("the catalogue could not be read"));
            // The new gate would otherwise start from the catalogue already loaded in this pass;
            // invalidating makes the provider deliver the failure that was just set.
            container_->invalidate(salesCatalogProvider);
            scope_->setChild(gate);
            ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::catalogFailed; }));
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "gate-failed-" + name);
            *catalogFailure = nullptr;
            // The catalogue is not invalidated after its failure is cleared, so it is the closed
            // shift alone that moves the gate on.
            testsupport::await(shiftDocs().doc("s1").update({{"status", "closed"}}));
            ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::openShift; }));
            settle();
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "gate-open-shift-" + name);
            // Removes the closed shift so that the next pass starts without one.
            testsupport::await(shiftDocs().doc("s1").remove());
        }
    }
}


// The overview at the window sizes a till runs at, in both looks and languages: zones
// named as venues name them, a zone of many tables (short and long names, free, taken
// and one waiting for fiscalisation), as cards and as the plan. Everything reads whole
// and takes a finger. With TOLV_SHOT_DIR set, each view is kept there for looking at.
class TablesOverviewLayout : public HomeLookTest, public ::testing::WithParamInterface<std::tuple<int, int, QSize>> {};

// Runs once for each combination of look, language and window size, with enough tables to fill the
// window and texts long enough to strain it.
TEST_P(TablesOverviewLayout, CardsAndPlanReadWholeWithManyTablesAndAPendingOne) {
    const QSize size = std::get<2>(GetParam());
    const QString tag = testsupport::applyLayoutCase(GetParam());
    Zone terrace;
    terrace.id = "z1";
    terrace.name = "Tarraca & bar";
    // Every ninth table gets a long name, so 9, 18, 27 and 36 read "Tavolina 9" and so on, while
    // the others stay short like "T1".
    for (int i = 1; i <= 36; ++i)
        terrace.tables.push_back({QString::number(i), i % 9 == 0 ? QStringLiteral("Tavolina %1").arg(i) : QStringLiteral("T%1").arg(i)});
    Zone garden;
    garden.id = "z2";
    garden.name = "Kopshti";
    garden.tables = {{"g1", "G1"}};
    Zone lounge;
    lounge.id = "z3";
    lounge.name = "Lounge & VIP";
    lounge.tables = {{"v1", "VIP 1"}};
    catalog->value().zones = {terrace, garden, lounge};
    *orders = std::vector<Ticket>{order("1", "u1", "Arta", 12), order("2", "u2", "Besnik Krasniqi", 1230),
                                  order("9", "u1", "Arta", 48), order("12", "u2", "Besnik Krasniqi", 7)};
    auto extra = overrides();
    extra.push_back(databaseProvider.overrideWithValue(db));
    auto* screen = new TablesScreen;
    mount(screen, extra, size);
    scope_->setAutoFillBackground(true);
    openShift();
    // Only the 36 terrace tables have cards; the other two zones are there to fill the row of zone
    // names.
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 36; }));
    PendingFiscalOp op;
    op.id = "op1";
    op.label = "Send order — T12";
    op.createdAt = clock.nowDateTime().addSecs(-600);
    op.data = {{"tableId", "12"}};
    container_->notifier(pendingFiscalOpsProvider).setOps({op});
    settle();
    // The mark for pending work reaches the card after the operations are set, so the test waits
    // until some card carries it before taking pictures.
    ASSERT_TRUE(eventually([&] {
        const auto cards = screen->cards();
        return std::any_of(cards.begin(), cards.end(), [](TableCard* c) { return c->findChild<QWidget*>("tablePending") != nullptr; });
    }));
    // Checks the whole scope, bar and rail included, and then keeps the picture. The check is an
    // EXPECT, so a fault still leaves a picture to look at.
    const auto shot = [&](const QString& name) {
        settle();
        EXPECT_EQ(testsupport::layoutFaults(scope_.get()).join(" | ").toStdString(), "") << name.toStdString() << " " << tag.toStdString();
        testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), "overview-" + name + "-" + tag);
    };
    shot("cards");
    // The cards paint their own texts: each shows whole, a long waiter's name on a line
    // of its own above the amount.
    for (TableCard* card : screen->cards()) {
        EXPECT_EQ(card->cutTexts().join(" | ").toStdString(), "") << card->table().name.toStdString() << " " << tag.toStdString();
    }

    testsupport::await(container_->notifier(tablesViewModeProvider).set("plan"));
    ASSERT_TRUE(eventually([&] { return screen->planView() != nullptr; }));
    shot("plan");
}

INSTANTIATE_TEST_SUITE_P(LooksLanguagesSizes, TablesOverviewLayout, testsupport::layoutCases(),
                         testsupport::layoutCaseName);

}  // namespace
}  // namespace tolv

namespace tolv {
namespace {

// The close-shift page is opened from a menu on the tables screen, and closing the shift replaces
// that very screen. The page must survive its opener and go only when the gate's route is left.
TEST_F(HomeScreensTest, TheCloseShiftPageOutlivesTheSwitchToTheOpenShiftScreen) {
    // The gate is placed in a router view so that its route can be removed at the end, which a
    // gate mounted directly would not allow.
    auto* view = new router::RouterView;
    auto* gate = new HomeGateScreen(nullptr);
    view->pushPage(gate);
    mount(view, overrides(), {1100, 760});
    openShift();
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::tables; }));
    auto* menu = gate->current()->findChild<OperatorMenuButton*>();
    ASSERT_NE(menu, nullptr);
    OperatorMenuButton::run(menu, *container_, OperatorMenuAction::closeShift).ignore();
    ASSERT_TRUE(eventually([&] { return host_->findChild<CloseShiftScreen*>() != nullptr; }));
    // A QPointer, since the question is whether the page still exists after the gate has switched
    // screens.
    QPointer<CloseShiftScreen> page = host_->findChild<CloseShiftScreen*>();
    EXPECT_EQ(page->shift().id, "s1");

    // Closing turns the current shift into none; the page stays over the open-shift screen.
    testsupport::await(shiftDocs().doc("s1").update({{"status", "closed"}}));
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::openShift; }));
    settle();
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page->isVisible());

    // Leaving the route takes the page along.
    view->removePage(gate);
    ASSERT_TRUE(eventually([&] {
        // Qt does not run deleteLater for every kind of event processing, so the deferred
        // deletions are delivered by hand on each poll. A page that is hidden but not yet deleted
        // counts as gone too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull() || !page->isVisible();
    }));
}

}  // namespace
}  // namespace tolv

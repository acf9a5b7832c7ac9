#include <QLabel>
#include <QPushButton>

#include "core/theme/app_colors.h"
#include "features/floor_plan/application/tables_view_mode_provider.h"
#include "features/floor_plan/presentation/flat_plan_canvas.h"
#include "features/home/presentation/home_gate_screen.h"
#include "features/home/presentation/tables_screen.h"
#include "features/navigation/application/page_navigation.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "platform/ui/transient_bar.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;

// Delivers the value the test holds when listened to; a held failure fails instead.
template <class T>
async::Stream<T> heldStream(std::shared_ptr<std::optional<T>> value, std::shared_ptr<std::exception_ptr> failure) {
    return async::Stream<T>([value, failure](async::Handlers<T> h) {
        auto live = std::make_shared<bool>(true);
        async::post([live, value, failure, h] {
            if (!*live) return;
            if (*failure && h.onError) h.onError(*failure);
            else if (*value && h.onData) h.onData(**value);
        });
        return async::Subscription([live] { *live = false; });
    });
}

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

class HomeScreensTest : public ShiftScreenTest {
protected:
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
    ~HomeScreensTest() override { AppColors::apply(AppThemeId::classic); }

    std::vector<state::Override> overrides() {
        return {
            salesCatalogProvider.overrideWith([this](state::Ref&) {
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
    void openShift() {
        testsupport::await(shiftDocs().doc("s1").set(
            {{"operatorUid", "u1"}, {"operatorName", "Arta"}, {"status", "open"}, {"openingCash", 50.0}}));
    }
    QString bar() const { return host_->currentBar() ? host_->currentBar()->text() : QString(); }

    std::shared_ptr<std::optional<SalesCatalog>> catalog = std::make_shared<std::optional<SalesCatalog>>();
    std::shared_ptr<std::exception_ptr> catalogFailure = std::make_shared<std::exception_ptr>();
    std::shared_ptr<std::optional<std::vector<Ticket>>> orders = std::make_shared<std::optional<std::vector<Ticket>>>();
    std::shared_ptr<std::exception_ptr> ordersFailure = std::make_shared<std::exception_ptr>();
    int catalogLoads = 0;
    int orderLoads = 0;
    QStringList pushed;
};

TEST_F(HomeScreensTest, GateShowsTheOpenShiftScreenThenTheSalesModesScreen) {
    *catalogFailure = std::make_exception_ptr(std::runtime_error("catalogue down"));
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
    const int loads = catalogLoads;
    *catalogFailure = nullptr;
    gate->current()->findChild<QPushButton*>("homeRetry")->click();
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::tables; }));
    EXPECT_GT(catalogLoads, loads);
    QWidget* tables = gate->current();
    EXPECT_NE(qobject_cast<TablesScreen*>(tables), nullptr);

    // The same outcome keeps the same screen; another sales mode switches at once.
    container_->invalidate(salesCatalogProvider);
    settle();
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::tables; }));
    EXPECT_EQ(gate->current(), tables);
    catalog->value().salesMode = "simple";
    container_->invalidate(salesCatalogProvider);
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::counter; }));
    EXPECT_EQ(gate->current()->objectName(), "counterSales");

    testsupport::await(shiftDocs().doc("s1").update({{"status", "closed"}}));
    ASSERT_TRUE(eventually([&] { return gate->shownView() == HomeView::openShift; }));
}

TEST_F(HomeScreensTest, AFailedShiftShowsItsErrorAndRetriesTheShiftAlone) {
    auto shiftFails = std::make_shared<bool>(true);
    auto shiftLoads = std::make_shared<int>(0);
    auto extra = overrides();
    extra.push_back(currentShiftProvider.overrideWith([shiftFails, shiftLoads](state::Ref&) {
        ++*shiftLoads;
        auto value = std::make_shared<std::optional<std::optional<PosShift>>>(std::optional<PosShift>());
        auto failure = std::make_shared<std::exception_ptr>(
            *shiftFails ? std::make_exception_ptr(std::runtime_error("no shifts")) : nullptr);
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

TEST_F(HomeScreensTest, OverviewOpensOwnAndFreeTablesAndRefusesAnothersTable) {
    auto* screen = new TablesScreen;
    mount(screen, overrides(), {1100, 760});
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 3; }));
    EXPECT_EQ(screen->selectedZoneId(), QString("z1"));
    QStringList status;
    for (TableCard* c : screen->cards()) status << c->statusText();
    EXPECT_EQ(status, (QStringList{"Arta · 12", "Besnik · 30", "Free"}));
    QStringList stats;
    for (QLabel* l : screen->content()->findChildren<QLabel*>("tablesStat")) stats << l->text();
    EXPECT_EQ(stats, (QStringList{"Tables: <b>4</b>", "Free: <b>2</b>", "Occupied: <b>2</b>", "Pending fiscal: <b>0</b>",
                                  "Active value: <b>42</b>"}));

    screen->openTable("2");
    settle();
    EXPECT_EQ(bar(), "This table is occupied by Besnik");
    screen->openTable("1");
    screen->openTable("3");
    EXPECT_EQ(pushed, (QStringList{"/home/table/1", "/home/table/3"}));

    screen->selectZone("z2");
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 1; }));
    EXPECT_EQ(screen->cards()[0]->table().id, "9");
}

TEST_F(HomeScreensTest, AFailedLoadOffersRetryAndThePlanOpensTablesToo) {
    *ordersFailure = std::make_exception_ptr(std::runtime_error("orders down"));
    auto* screen = new TablesScreen;
    mount(screen, overrides(), {1100, 760});
    ASSERT_TRUE(eventually([&] { return screen->content() && screen->content()->findChild<QPushButton*>("tablesRetry"); }));
    EXPECT_EQ(screen->content()->findChild<QLabel*>("tablesMessageText")->text(), "Failed to load tables: orders down");
    *ordersFailure = nullptr;
    screen->content()->findChild<QPushButton*>("tablesRetry")->click();
    ASSERT_TRUE(eventually([&] { return screen->cards().size() == 3; }));

    testsupport::await(container_->notifier(tablesViewModeProvider).set("plan"));
    ASSERT_TRUE(eventually([&] { return screen->content()->findChild<FlatPlanCanvas*>() != nullptr; }));
    auto* plan = screen->content()->findChild<FlatPlanCanvas*>();
    emit plan->tableTapped("2");
    settle();
    EXPECT_EQ(bar(), "This table is occupied by Besnik");
    emit plan->tableTapped("3");
    EXPECT_EQ(pushed, QStringList{"/home/table/3"});
}

}  // namespace
}  // namespace tolv

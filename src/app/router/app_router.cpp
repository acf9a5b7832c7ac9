/*
 * Builds the route table, joins it to the guard and publishes the resulting router through
 * routerProvider. appRoutes() gives every path a page; appRouterConfig() then swaps the table
 * route's builder for one that makes the sales screen with its navigation callbacks. Those
 * callbacks look the router up when they are called, because it does not exist yet while its
 * configuration is being built.
 */
#include "app/router/app_router.h"

#include "app/pages/placeholder_page.h"
#include "app/router/route_guard.h"
#include "app/splash_screen.h"
#include "features/auth/application/auth_providers.h"
#include "features/home/presentation/home_gate_screen.h"
#include "features/operator/presentation/operator_picker_screen.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/pairing/presentation/setup_screen.h"
#include "features/returns/presentation/returns_screen.h"
#include "features/sales_screens/presentation/simple_sales_screen.h"
#include "features/sales_screens/presentation/table_sales_screen.h"
#include "platform/async/while_alive.h"

namespace tolv {

RouterRefreshNotifier::RouterRefreshNotifier(state::Ref& ref) {
    // The new state is ignored in both listeners: they only signal, and the redirect reads the two
    // providers itself.
    ref.listen(pairedDeviceProvider, [this](const PairingState&) { notifyListeners(); });
    ref.listen(authStateChangesProvider, [this](const SignInState&) { notifyListeners(); });
}

namespace {
const QString kTableRoute = QStringLiteral("/home/table/:tableId");

// Counter sales carries its own badge and operator menu in its bar.
QWidget* makeCounterSales() { return new SimpleSalesScreen; }

}  // namespace

std::vector<router::Route> appRoutes() {
    using router::RouteMatch;
    return {
        {kSplashLocation, [](const RouteMatch&) -> QWidget* { return new SplashScreen; }},
        {kSetupLocation, [](const RouteMatch&) -> QWidget* { return new SetupScreen; }},
        {kOperatorsLocation, [](const RouteMatch&) -> QWidget* { return new OperatorPickerScreen; }},
        {kHomeLocation,
         [](const RouteMatch&) -> QWidget* { return new HomeGateScreen(makeCounterSales); }},
        {kTableRoute,
         [](const RouteMatch& m) { return makeTableSalesPlaceholder(m.param(QStringLiteral("tableId"))); }},
        {kReturnsLocation,
         [](const RouteMatch&) -> QWidget* {
             auto* page = new ReturnsScreen;
             // The page is both sender and context, so the connection ends with it. The router is
             // looked up at the tap, and only if the page has a container.
             QObject::connect(page, &ReturnsScreen::backRequested, page, [page] {
                 if (state::ProviderContainer* c = page->container()) c->read(routerProvider)->pop();
             });
             return page;
         }},
    };
}

router::RouterConfig appRouterConfig(state::ProviderContainer& c, std::shared_ptr<router::Listenable> refresh) {
    router::RouterConfig config;
    config.routes = appRoutes();
    // The table screen leaves through this router: back, or to "/home" when it is the
    // only page; a transfer swaps it for the new table's screen.
    auto withRouter = async::whileAlive(
        c.lifetime(), [&c](const std::function<void(router::Router&)>& f) { f(*c.read(routerProvider)); });
    for (router::Route& r : config.routes) {
        // The table and this test share kTableRoute; a path spelled differently in the table would
        // leave the placeholder in place.
        if (r.path != kTableRoute) continue;
        r.page = [withRouter](const router::RouteMatch& m) -> QWidget* {
            TableNavigation nav;
            nav.returnToTables = [withRouter] {
                withRouter([](router::Router& r) {
                    if (r.canPop()) r.pop();
                    else r.go(kHomeLocation);
                });
            };
            nav.replaceWithTable = [withRouter](const QString& tableId) {
                withRouter([tableId](router::Router& r) { r.replace(tableLocation(tableId)); });
            };
            const QString tableId = m.param(QStringLiteral("tableId"));
            auto* screen = new TableSalesScreen(tableId, std::move(nav));
            // The same property name as on the placeholder, so either page can be matched to its
            // table.
            screen->setProperty("tableId", tableId);
            return screen;
        };
    }
    // Reads, never watches: the refresh signal is what re-runs it.
    config.redirect = [&c](const QString& path) {
        return routeRedirect(c.read(pairedDeviceProvider), c.read(authStateChangesProvider), path);
    };
    config.refresh = std::move(refresh);
    // The guard itself settles in one step while the states hold still: unpaired, "/home" goes to
    // "/setup", and there it answers none.
    config.redirectLimit = 5;
    return config;
}

const state::Provider<std::shared_ptr<router::Router>> routerProvider("router", [](state::Ref& ref) {
    // The notifier subscribes through this provider's own ref, and the configuration then shares
    // ownership of it as the refresh signal.
    auto refresh = std::make_shared<RouterRefreshNotifier>(ref);
    return std::make_shared<router::Router>(appRouterConfig(ref.container(), std::move(refresh)));
});

}  // namespace tolv

/*
 * Shows a selling page over a real sales repository, with the other providers overridden by fixed
 * values. mountWidget builds the repository, the overrides and the container in one go and reads
 * the catalogue and permissions then, so a test sets those before mounting. Afterwards the test
 * acts on the page, lets eventually run the event loop until a condition holds, and reads the
 * outcome through openTickets or ticketById.
 */
#pragma once
// The counter sales screen on the shared sales till, on real time: a paired till, a
// signed-in operator with an open shift, a fixed catalogue and a functions endpoint the
// test scripts.
#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "core/services/auth_client_provider.h"
#include "core/services/core_providers.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales_screens/presentation/simple_sales_screen.h"
#include "features/shift/application/shift_providers.h"
#include "platform/async/event_loop.h"
#include "tests/src/features/sales/support/sales_till.h"
#include "tests/support/async_helpers.h"

namespace tolv::counter_screen {

using salestest::FixedPairing;
using salestest::kPairing;

// Every item is active, in category C1 and at 20 percent VAT; only code, text, price and group
// vary.
inline PosItem catalogItem(const QString& code, const QString& description, double price, const QString& group = "G1") {
    PosItem i;
    i.code = code;
    i.description = description;
    i.basePrice = price;
    i.groupCode = group;
    i.categoryCode = QStringLiteral("C1");
    i.active = true;
    i.vat = 20;
    return i;
}

// The five named items come first and in a fixed order, which tests use by index; extra items only
// follow them.
inline SalesCatalog demoCatalog(int extraItems = 0) {
    SalesCatalog c;
    std::vector<PosItem> items{catalogItem("ESP", "Espresso", 1.5), catalogItem("CAP", "Cappuccino", 2.2),
                               catalogItem("WAT", "Water 0.5 l", 1.0, "G2"), catalogItem("BIR", "Birrë Korça", 3.0, "G2"),
                               catalogItem("SAN", "Sandwich with ham and cheese, toasted", 4.5, "G3")};
    // Prices run from 1 to 17 and start over: item 16 costs 17, item 17 costs 1 again.
    for (int i = 0; i < extraItems; ++i)
        items.push_back(catalogItem(QStringLiteral("X%1").arg(i), QStringLiteral("Item %1").arg(i), 1 + i % 17, "G3"));
    c.items = std::make_shared<const CatalogItems>(std::move(items));
    c.groups = {{QStringLiteral("G1"), QStringLiteral("Coffee")},
                {QStringLiteral("G2"), QStringLiteral("Drinks")},
                {QStringLiteral("G3"), QStringLiteral("Food")}};
    c.customers = {{QStringLiteral("RET"), QStringLiteral("Retail"), QStringLiteral("1")}};
    c.locations = {{QStringLiteral("BAR"), QStringLiteral("Bar counter")}};
    // Both defaults must name an entry of the lists above.
    c.defaultCustomerCode = QStringLiteral("RET");
    c.defaultLocationCode = QStringLiteral("BAR");
    return c;
}

class CounterScreenTest : public ::testing::Test, protected salestest::SalesTill, protected salestest::ScreenMount {
protected:
    CounterScreenTest() : SalesTill(salestest::Time::real) {
        // Answers every request with the same success; a test that needs another reply sets its
        // own handler.
        server.setHandler([](const testsupport::HttpRequest&) {
            testsupport::HttpReply r;
            r.body = R"({"result":{"ok":true}})";
            return r;
        });
        permissions.canApplyDiscounts = true;
        permissions.canVoidInvoices = true;
    }
    // The overrides use members of this class, which are gone by the time the ScreenMount
    // destructor runs, so the page and container have to go here.
    ~CounterScreenTest() override { unmount(); }

    void mount(QSize size = {1280, 720}) {
        screen = new SimpleSalesScreen;
        mountWidget(screen, size);
    }

    // Any selling screen on the same till, repository and catalogue.
    void mountWidget(QWidget* page, QSize size = {1280, 720}) {
        // Each mount gets a new repository over the same database and queue, so stored tickets
        // outlast a remount.
        sales = makeSalesRepository();
        std::vector<state::Override> overrides{
            pairedDeviceProvider.overrideWith([] { return new FixedPairing; }),
            authStateChangesProvider.overrideWithValue(
                state::AsyncValue<std::optional<auth::User>>::data(auth::User{"u1", "arta@venue.test", "Arta"})),
            salesRepositoryProvider.overrideWithValue(sales),
            preferencesProvider.overrideWithValue(prefs),
            salesCatalogProvider.overrideWithValue(state::AsyncValue<SalesCatalog>::data(catalog)),
            businessUnitFiscalProvider.overrideWithValue(state::AsyncValue<bool>::data(true)),
            currentOperatorPermissionsProvider.overrideWithValue(
                state::AsyncValue<OperatorPermissions>::data(permissions)),
            currentShiftProvider.overrideWithValue(
                state::AsyncValue<std::optional<PosShift>>::data(PosShift{QStringLiteral("shift1")})),
            isOnlineProvider.overrideWithValue(state::AsyncValue<bool>::data(true)),
        };
        mountPage(page, std::move(overrides), size);
    }

    // Tests the condition before the first pump and once more at the end, so it can run many times
    // and must tolerate that. The default is 600 rounds of 5 ms, about three seconds.
    template <class F>
    bool eventually(F done, int rounds = 600) {
        for (int i = 0; i < rounds && !done(); ++i) testsupport::pump(std::chrono::milliseconds(5));
        return done();
    }

    // Needs a mounted page, as it reads the container. While the provider has no value yet the
    // list is empty, which looks the same as having no open tickets.
    std::vector<Ticket> openTickets() const {
        const auto* v = container_->read(openTicketsProvider).value();
        return v ? *v : std::vector<Ticket>{};
    }
    // Returns a copy that later edits do not touch; a ticket that has left the open list gives
    // nullopt.
    std::optional<Ticket> ticketById(const QString& id) const {
        for (const Ticket& t : openTickets())
            if (t.id == id) return t;
        return std::nullopt;
    }

    std::shared_ptr<SalesRepository> sales;
    SalesCatalog catalog = demoCatalog();
    OperatorPermissions permissions;
    // Set by mount() only; after a direct mountWidget it remains null.
    SimpleSalesScreen* screen = nullptr;
};

}  // namespace tolv::counter_screen

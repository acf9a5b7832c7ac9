#pragma once
// The counter sales screen on a real sales repository over a temporary database: a paired
// till, a signed-in operator with an open shift, a fixed catalogue and a functions
// endpoint the test scripts.
#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/functions/callables.h"
#include "core/i18n/app_lang.h"
#include "core/services/auth_client_provider.h"
#include "core/services/core_providers.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales_screens/presentation/simple_sales_screen.h"
#include "features/shift/application/shift_providers.h"
#include "platform/async/event_loop.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/state/consumer_widget.h"
#include "platform/store/store.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"
#include "tests/support/http_responder.h"

namespace tolv::counter_screen {

inline const PairedDevice kPairing{"co1", "Acme", "bu1", "Beach Bar"};

class FixedPairing : public PairedDeviceController {
public:
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(std::optional(kPairing)); }
};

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

inline SalesCatalog demoCatalog(int extraItems = 0) {
    SalesCatalog c;
    std::vector<PosItem> items{catalogItem("ESP", "Espresso", 1.5), catalogItem("CAP", "Cappuccino", 2.2),
                               catalogItem("WAT", "Water 0.5 l", 1.0, "G2"), catalogItem("BIR", "Birrë Korça", 3.0, "G2"),
                               catalogItem("SAN", "Sandwich with ham and cheese, toasted", 4.5, "G3")};
    for (int i = 0; i < extraItems; ++i)
        items.push_back(catalogItem(QStringLiteral("X%1").arg(i), QStringLiteral("Item %1").arg(i), 1 + i % 17, "G3"));
    c.items = std::make_shared<const CatalogItems>(std::move(items));
    c.groups = {{QStringLiteral("G1"), QStringLiteral("Coffee")},
                {QStringLiteral("G2"), QStringLiteral("Drinks")},
                {QStringLiteral("G3"), QStringLiteral("Food")}};
    c.customers = {{QStringLiteral("RET"), QStringLiteral("Retail"), QStringLiteral("1")}};
    c.locations = {{QStringLiteral("BAR"), QStringLiteral("Bar counter")}};
    c.defaultCustomerCode = QStringLiteral("RET");
    c.defaultLocationCode = QStringLiteral("BAR");
    return c;
}

class CounterScreenTest : public ::testing::Test {
protected:
    CounterScreenTest() {
        savedLang_ = AppI18n::lang();
        AppI18n::setLang(AppLang::en);
        server.setHandler([](const testsupport::HttpRequest&) {
            testsupport::HttpReply r;
            r.body = R"({"result":{"ok":true}})";
            return r;
        });
        permissions.canApplyDiscounts = true;
        permissions.canVoidInvoices = true;
    }
    ~CounterScreenTest() override {
        scope_.reset();
        container_.reset();
        AppI18n::setLang(savedLang_);
    }

    std::shared_ptr<SalesRepository> makeSales() {
        Callables::Options o;
        o.region = "europe-west8";
        o.baseUrl = server.baseUrl();
        o.http = std::make_shared<net::HttpClient>();
        o.idToken = [] { return async::makeReady(std::optional<QString>("token-1")); };
        return std::make_shared<SalesRepository>(SalesRepository::Dependencies{
            .database = db,
            .callables = Callables::create(o),
            .fiscalQueue = queue,
            .afterNonFiscal = [](const auto&) {},
            .afterFiscal = [](const QString&, const store::Map&, const QJsonObject&) {},
        });
    }

    void mount(QSize size = {1280, 720}) {
        screen = new SimpleSalesScreen;
        sales = makeSales();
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
        container_ = std::make_unique<state::ProviderContainer>(overrides);
        scope_ = std::make_unique<state::ProviderScope>(container_.get());
        scope_->resize(size);
        host_ = ui::OverlayHost::install(scope_.get());
        scope_->setChild(screen);
        scope_->show();
    }

    template <class F>
    bool eventually(F done, int rounds = 600) {
        for (int i = 0; i < rounds && !done(); ++i) testsupport::pump(std::chrono::milliseconds(5));
        return done();
    }

    std::vector<Ticket> openTickets() const {
        const auto* v = container_->read(openTicketsProvider).value();
        return v ? *v : std::vector<Ticket>{};
    }
    std::optional<Ticket> ticketById(const QString& id) const {
        for (const Ticket& t : openTickets())
            if (t.id == id) return t;
        return std::nullopt;
    }

    QTemporaryDir dir;
    store::Database db{dir.filePath("store.db")};
    std::shared_ptr<prefs::Preferences> prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    std::shared_ptr<FiscalQueueRepository> queue = std::make_shared<FiscalQueueRepository>(prefs);
    testsupport::HttpResponder server;
    std::shared_ptr<SalesRepository> sales;
    SalesCatalog catalog = demoCatalog();
    OperatorPermissions permissions;
    SimpleSalesScreen* screen = nullptr;
    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<state::ProviderScope> scope_;
    ui::OverlayHost* host_ = nullptr;
    AppLang savedLang_;
};

}  // namespace tolv::counter_screen

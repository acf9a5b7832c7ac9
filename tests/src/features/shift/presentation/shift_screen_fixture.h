#pragma once
// A container for the shift screens: a paired till, a signed-in operator, the shift
// repository on a temporary database, the sales repository calling a scripted server and
// a persisted fiscal queue, a recording operator repository and a manual clock.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/functions/callables.h"
#include "core/i18n/app_lang.h"
#include "core/services/core_providers.h"
#include "features/auth/application/auth_providers.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/application/shift_report_service.h"
#include "platform/async/event_loop.h"
#include "platform/async/stream.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/state/consumer_widget.h"
#include "platform/store/store.h"
#include "tests/support/async_helpers.h"
#include "tests/support/http_responder.h"

namespace tolv::shift_screens {

inline const PairedDevice kPairing{"co1", "Acme", "bu1", "Beach Bar"};
inline const auth::User kArta{"u1", "arta@venue.test", "Arta"};

class RecordingOperators : public OperatorRepository {
public:
    async::Future<void> signOut() override {
        ++signOuts;
        return async::makeReady();
    }
    int signOuts = 0;
};

class FixedPairing : public PairedDeviceController {
public:
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(std::optional(kPairing)); }
};

class ShiftScreenTest : public ::testing::Test {
protected:
    ShiftScreenTest() {
        savedLang_ = AppI18n::lang();
        AppI18n::setLang(AppLang::en);
        server.setHandler([](const testsupport::HttpRequest&) {
            testsupport::HttpReply r;
            r.body = R"({"result":{"ok":true}})";
            return r;
        });
    }
    ~ShiftScreenTest() override {
        scope_.reset();
        container_.reset();
        AppI18n::setLang(savedLang_);
    }

    std::shared_ptr<SalesRepository> makeSales() {
        Callables::Options o;
        o.region = "europe-west8";
        o.baseUrl = server.baseUrl();
        o.http = std::make_shared<net::HttpClient>(&clock);
        o.idToken = [] { return async::makeReady(std::optional<QString>("token-1")); };
        return std::make_shared<SalesRepository>(SalesRepository::Dependencies{
            .database = db,
            .callables = Callables::create(o),
            .fiscalQueue = queue,
            .afterNonFiscal = [](const auto&) {},
            .afterFiscal = [](const QString&, const store::Map&, const QJsonObject&) {},
            .scheduler = &clock,
        });
    }

    // Extra overrides come first, so a test may replace any of the defaults.
    void mount(QWidget* screen, std::vector<state::Override> extra = {}, QSize size = {1024, 720}) {
        std::vector<state::Override> overrides = std::move(extra);
        overrides.push_back(pairedDeviceProvider.overrideWith([] { return new FixedPairing; }));
        overrides.push_back(authStateChangesProvider.overrideWith([this](state::Ref&) { return signIn.stream(); }));
        overrides.push_back(shiftRepositoryProvider.overrideWithValue(shifts));
        overrides.push_back(salesRepositoryProvider.overrideWithValue(makeSales()));
        overrides.push_back(operatorRepositoryProvider.overrideWithValue(operators));
        overrides.push_back(preferencesProvider.overrideWithValue(prefs));
        container_ = std::make_unique<state::ProviderContainer>(overrides);
        scope_ = std::make_unique<state::ProviderScope>(container_.get());
        scope_->setChild(screen);
        scope_->resize(size);
        scope_->show();
        settle();
        signIn.add(user);
        settle();
    }

    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            async::drainPosted();
            QCoreApplication::processEvents();
        }
    }
    // Runs the loop (real time, for the store and the server) until done() holds.
    template <class F>
    bool eventually(F done, int rounds = 400) {
        for (int i = 0; i < rounds && !done(); ++i) testsupport::pump(std::chrono::milliseconds(5));
        return done();
    }

    store::CollectionReference shiftDocs() const { return shifts->shiftsRef(kPairing.companyId, kPairing.businessUnitId); }

    QTemporaryDir dir;
    async::ManualScheduler clock;
    async::ScopedScheduler scoped{clock};
    store::Database db{dir.filePath("store.db")};
    std::shared_ptr<prefs::Preferences> prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    std::shared_ptr<FiscalQueueRepository> queue = std::make_shared<FiscalQueueRepository>(prefs, &clock);
    testsupport::HttpResponder server;
    std::shared_ptr<ShiftRepository> shifts = std::make_shared<ShiftRepository>(db);
    std::shared_ptr<RecordingOperators> operators = std::make_shared<RecordingOperators>();
    async::StreamController<std::optional<auth::User>> signIn;
    std::optional<auth::User> user = kArta;
    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<state::ProviderScope> scope_;
    AppLang savedLang_;
};

}  // namespace tolv::shift_screens

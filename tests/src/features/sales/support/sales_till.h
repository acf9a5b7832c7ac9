#pragma once
// The till the sales tests stand on, in parts a fixture takes as it needs them:
// - TestClock: a manual clock installed as the scheduler, or real time;
// - TillFiles: a fresh database file and preferences;
// - SalesTill: both, the fiscal queue, a local HTTP responder as the functions' endpoint,
//   and sales repositories over them whose receipt hooks are recorded;
// - ScreenMount: a page in a provider scope with an overlay host, in English while shown;
// - FixedPairing and kPairing: the paired unit the screens read.
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include "core/functions/callables.h"
#include "core/i18n/app_lang.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/data/sales_repository.h"
#include "platform/async/event_loop.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/state/consumer_widget.h"
#include "platform/store/store.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/http_responder.h"

namespace salestest {

inline const QString kCompany = QStringLiteral("co1");
inline const QString kUnit = QStringLiteral("bu1");
inline const tolv::SalesScope kScope{kCompany, kUnit};
inline const tolv::PairedDevice kPairing{kCompany, QStringLiteral("Acme"), kUnit, QStringLiteral("Beach Bar")};

// Gives the device it was made with; none: the till is not paired.
class FixedPairing : public tolv::PairedDeviceController {
public:
    explicit FixedPairing(std::optional<tolv::PairedDevice> device = kPairing) : device_(std::move(device)) {}
    async::Future<std::optional<tolv::PairedDevice>> build() override { return async::makeReady(device_); }

private:
    std::optional<tolv::PairedDevice> device_;
};

enum class Time { manual, real };

// First among a fixture's bases, so that everything built after it runs on its clock.
class TestClock {
public:
    explicit TestClock(Time time = Time::manual)
        : scoped_(time == Time::manual ? std::make_unique<async::ScopedScheduler>(clock) : nullptr) {}
    // The manual clock, or nullptr (the default scheduler) on real time.
    async::Scheduler* scheduler() { return scoped_ ? &clock : nullptr; }

    async::ManualScheduler clock;  // not installed on real time

private:
    std::unique_ptr<async::ScopedScheduler> scoped_;
};

class TillFiles {
public:
    QTemporaryDir dir;
    store::Database db{dir.filePath(QStringLiteral("store.db"))};
    std::shared_ptr<prefs::Preferences> prefs =
        std::make_shared<prefs::Preferences>(dir.filePath(QStringLiteral("prefs.json")));
};

struct FiscalHookCall {
    QString functionName;
    store::Map arguments;
    QJsonObject result;
};

class SalesTill : public TestClock, public TillFiles {
public:
    explicit SalesTill(Time time = Time::manual) : TestClock(time) {}

    // A functions client of the endpoint below, with the ID token of idToken.
    std::shared_ptr<tolv::Callables> functions() {
        tolv::Callables::Options o;
        o.region = QStringLiteral("europe-west8");
        o.baseUrl = server.baseUrl();
        o.http = std::make_shared<net::HttpClient>(scheduler());
        http = o.http;
        o.idToken = idToken;
        return tolv::Callables::create(o);
    }
    std::weak_ptr<net::HttpClient> http;  // the client functions() made last
    // A new client, this queue, hooks that record into fiscalCalls and nonFiscalCalls.
    tolv::SalesRepository::Dependencies repositoryDependencies() {
        return {
            .database = db,
            .callables = functions(),
            .fiscalQueue = queue,
            .afterNonFiscal = [this](const auto& refs) { nonFiscalCalls.push_back(refs); },
            .afterFiscal =
                [this](const QString& fn, const store::Map& args, const QJsonObject& result) {
                    fiscalCalls.push_back({fn, args, result});
                },
            .scheduler = scheduler(),
        };
    }
    std::shared_ptr<tolv::SalesRepository> makeSalesRepository() {
        return std::make_shared<tolv::SalesRepository>(repositoryDependencies());
    }

    std::shared_ptr<tolv::FiscalQueueRepository> queue =
        std::make_shared<tolv::FiscalQueueRepository>(prefs, scheduler());
    testsupport::HttpResponder server;
    tolv::IdTokenFn idToken = [] { return async::makeReady(std::optional<QString>(QStringLiteral("token-1"))); };
    std::vector<FiscalHookCall> fiscalCalls;
    std::vector<std::vector<store::DocumentReference>> nonFiscalCalls;
};

// Comes after the till among a fixture's bases, so the page goes before what it reads.
class ScreenMount {
public:
    ScreenMount() : savedLang_(tolv::AppI18n::lang()) { tolv::AppI18n::setLang(tolv::AppLang::en); }
    ~ScreenMount() {
        unmount();
        tolv::AppI18n::setLang(savedLang_);
    }
    ScreenMount(const ScreenMount&) = delete;
    ScreenMount& operator=(const ScreenMount&) = delete;

    // A new container of the overrides, and the page shown in its scope.
    void mountPage(QWidget* page, std::vector<state::Override> overrides, QSize size) {
        container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope_ = std::make_unique<state::ProviderScope>(container_.get());
        scope_->resize(size);
        host_ = ui::OverlayHost::install(scope_.get());
        scope_->setChild(page);
        scope_->show();
    }

    // The page, then the container. A fixture whose overrides read its own members calls
    // this in its destructor, before those members go.
    void unmount() {
        scope_.reset();
        container_.reset();
        host_ = nullptr;
    }

    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<state::ProviderScope> scope_;
    ui::OverlayHost* host_ = nullptr;

private:
    tolv::AppLang savedLang_;
};

}  // namespace salestest

#include "app/startup/app_runtime.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include "app/my_app.h"
#include "app/root_message_bar.h"
#include "app/router/app_router.h"
#include "core/errors/failure_text.h"
#include "core/config/asset_paths.h"
#include "core/i18n/app_lang.h"
#include "core/i18n/language_preferences.h"
#include "core/i18n/tr.h"
#include "core/services/core_providers.h"
#include "core/theme/app_colors.h"
#include "features/desktop_update/application/desktop_update_controller.h"
#include "features/desktop_update/data/update_files.h"
#include "features/fiscal_queue/application/fiscal_queue_hooks.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/navigation/application/page_navigation.h"
#include "features/printing/application/customer_receipt_printer.h"
#include "features/printing/application/print_queue_worker.h"
#include "features/printing/application/printers_provider.h"
#include "features/sales/application/item_popularity_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/theme/data/theme_preferences.h"
#include "platform/async/event_loop.h"
#include "platform/async/while_alive.h"
#include "platform/prefs/preferences.h"
#include "platform/ui/icons.h"
#include "platform/ui/transient_bar.h"

namespace tolv {
namespace {

// Loop turns the till's end gives its waiting work to finish; a chain of work posting
// work without end is cut there.
constexpr int kShutdownRounds = 1000;

}  // namespace

std::vector<state::ProviderSubscription> subscribeRunServices(state::ProviderContainer& container) {
    // The fiscal queue's failure bars go to the root's bar host, red, for 8 s; each
    // queued fiscal call that succeeds prints its customer receipt.
    container.read(fiscalQueueHooksProvider)->setShowError([](const QString& text) {
        ui::BarOptions bar;
        bar.text = text;
        bar.background = AppColors::error();
        bar.foreground = Qt::white;
        bar.duration = kFiscalBarDuration;
        if (!rootMessageBar.show(bar)) qWarning().noquote() << QStringLiteral("Fiscal queue: ") + text;
    });
    container.read(fiscalQueueHooksProvider)->setAfterFiscal(customerReceiptHooks(container).afterFiscal);
    // Queued operations are shown by their table's or ticket's name, not by its id.
    container.read(fiscalQueueHooksProvider)
        ->setNameOf(async::whileAlive(container.lifetime(), [&container](const QString& id) -> std::optional<QString> {
        if (const auto* tickets = container.read(openTicketsProvider).value())
            for (const Ticket& t : *tickets)
                if (t.id == id && !t.label.isEmpty()) return t.label;
        if (const auto* catalog = container.read(salesCatalogProvider).value())
            for (const Zone& z : catalog->zones)
                for (const ZoneTable& t : z.tables)
                    if (t.id == id && !t.name.isEmpty()) return t.name;
        if (const auto* orders = container.read(openOrdersProvider).value())
            for (const Ticket& o : *orders)
                if (o.id == id && !o.label.isEmpty()) return o.label;
        return std::nullopt;
    }));

    std::vector<state::ProviderSubscription> subscriptions;
    // In this order, each with a listener that does nothing and is not called at once:
    //   printQueueWorkerProvider, fiscalQueueProcessorProvider, itemPopularityProvider.
    // The print queue worker starts working when first read, so it is read here as well.
    const auto ignore = [](const auto&) {};
    subscriptions.push_back(container.listen(printQueueWorkerProvider, ignore));
    container.read(printQueueWorkerProvider);
    subscriptions.push_back(container.listen(fiscalQueueProcessorProvider, ignore));
    subscriptions.push_back(container.listen(itemPopularityProvider, ignore));
    return subscriptions;
}

QWidget* makeStartupErrorPage(const QString& failure) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("startupErrorPage"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, AppColors::background());
    page->setPalette(pal);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("TOLV POS could not start"), page);
    title->setObjectName(QStringLiteral("startupErrorTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 24px; font-weight: 700;")
                             .arg(AppColors::css(AppColors::textPrimary())));
    auto* text = new QLabel(failure, page);
    text->setObjectName(QStringLiteral("startupErrorText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px;").arg(AppColors::css(AppColors::textSecondary())));
    auto* hint = new QLabel(QStringLiteral("Check the deployment settings and restart the program."), page);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(AppColors::css(AppColors::textMuted())));
    column->addStretch(1);
    column->addWidget(title);
    column->addWidget(text);
    column->addWidget(hint);
    column->addStretch(2);
    return page;
}

AppRuntime::AppRuntime(StartupOptions options) : options_(std::move(options)) {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("appRoot"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    root_ = root;
}

AppRuntime::~AppRuntime() {
    *alive_ = false;
    // Pages first (they hold subscriptions on the container), then the container, whose
    // providers dispose of their timers and listeners, then the services.
    delete root_.data();
    // Work still waiting on the database (a write for its acknowledgement, a read from the
    // server) ends here, while the services it belongs to still exist: its frame holds
    // the database that holds its wait, so it would outlive the till, and resumed after
    // the container it would touch what has gone. Closing fails each wait; draining the
    // loop's queue lets each frame see the failure and end.
    if (cloud_) {
        cloud_->database.close();
        async::drainPosted(kShutdownRounds);
    }
    runServices_.clear();
    container_.reset();
    cloud_.reset();
}

async::Future<StartupResult> AppRuntime::start() {
    if (!started_) started_ = run();
    return *started_;
}

async::Future<StartupResult> AppRuntime::run() {
    std::weak_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        co_return co_await runSteps();
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = failureText(failure);
    qWarning().noquote() << "Start-up failed:" << text;
    if (alive.expired()) co_return StartupResult::Failed;
    // Whatever part of the application was built goes; the error page takes its place.
    delete scope_.data();
    runServices_.clear();
    container_.reset();
    showFailure(QStringLiteral("Start-up failed: %1").arg(text));
    co_return StartupResult::Failed;
}

async::Future<StartupResult> AppRuntime::runSteps() {
    std::weak_ptr<bool> alive = alive_;

    // 1. The toolkit is ready (the host made the application object); files come next.
    if (!options_.dataDir.isEmpty()) {
        setAssetRoot(options_.dataDir);
        ui::loadIconFont(options_.dataDir);
    }
    settings_ = options_.settings ? *options_.settings : loadDeploymentSettings(options_.programDir);
    const RunningBuild running = runningBuild(options_.dataDir);
    qInfo().noquote() << QStringLiteral("TOLV POS build %1 (version %2) starting").arg(running.build).arg(running.version);
    for (const QString& problem : settings_->problems) qWarning().noquote() << "Deployment settings:" << problem;

    // 2. A verified pending update installs before anything else starts.
    if (options_.installPendingUpdateIfAny) {
        const bool installerStarted = co_await options_.installPendingUpdateIfAny();
        if (alive.expired()) co_return StartupResult::InstallerStarted;
        if (installerStarted) {
            if (options_.exit) options_.exit(0);
            co_return StartupResult::InstallerStarted;
        }
    }

    // 3. Saved look and language, read while the cloud opens.
    prefs_ = std::make_shared<prefs::Preferences>(preferencesFilePath(*settings_));
    async::Future<AppThemeId> savedTheme = loadSavedTheme(prefs_);
    async::Future<AppLang> savedLang = loadSavedLanguage(prefs_);

    // 4. The cloud app. A failure stops start-up: no container, no service.
    try {
        cloud_.emplace(initializeCloudApp(*settings_));
    } catch (...) {
        savedTheme.ignore();
        savedLang.ignore();
        const QString failure = failureText(std::current_exception());
        qWarning().noquote() << "Cloud initialisation failed:" << failure;
        showFailure(QStringLiteral("The connection to the cloud could not be set up: %1").arg(failure));
        co_return StartupResult::CloudFailed;
    }

    // 5. Both in place before the first screen is built.
    const AppThemeId theme = co_await savedTheme;
    if (alive.expired()) co_return StartupResult::Shown;
    AppColors::apply(theme);
    const AppLang lang = co_await savedLang;
    if (alive.expired()) co_return StartupResult::Shown;
    AppI18n::setLang(lang);

    // 6. The database's client settings were given when it was opened in step 4.

    // 7. The shared container, for the whole run.
    std::vector<state::Override> overrides = cloudOverrides(*cloud_);
    overrides.push_back(deploymentSettingsProvider.overrideWithValue(*settings_));
    overrides.push_back(preferencesProvider.overrideWithValue(prefs_));
    const bool updateGiven = std::any_of(options_.overrides.begin(), options_.overrides.end(), [](const auto& o) {
        return o.target == static_cast<const void*>(&updateServiceProvider);
    });
    if (!updateGiven) overrides.push_back(updateServiceProvider.overrideWithValue(makeUpdateService()));
    // The print spooler of this system; the printing code only sees its interface.
    overrides.push_back(spoolerProvider.overrideWithValue(spooler::systemSpooler()));
    // The menus and the tables overview open routes through the application's router.
    overrides.push_back(pushRouteProvider.overrideWith([](state::Ref& ref) -> PushRoute {
        state::ProviderContainer* c = &ref.container();
        return [c](const QString& location) { c->read(routerProvider)->push(location); };
    }));
    // Printing failures without a screen of their own show in the root's bar.
    overrides.push_back(printNoticeProvider.overrideWithValue(PrintNotice([](const QString& text) {
        ui::BarOptions bar;
        bar.text = text;
        bar.background = AppColors::error();
        bar.foreground = Qt::white;
        bar.duration = std::chrono::seconds(6);
        rootMessageBar.show(bar);
    })));
    overrides.push_back(printRetryNoticeProvider.overrideWithValue(
        PrintRetryNotice([](const QString& text, std::function<void()> retry) {
            ui::BarOptions bar;
            bar.text = text;
            bar.background = AppColors::error();
            bar.foreground = Qt::white;
            bar.duration = std::chrono::seconds(30);
            bar.actionLabel = tolv::tr(kPrintAgainLabel);
            bar.onAction = std::move(retry);
            rootMessageBar.show(bar);
        })));
    // Every sale prints its customer receipt.
    overrides.push_back(saleReceiptHooksProvider.overrideWith(
        [](state::Ref& ref) { return customerReceiptHooks(ref.container()); }));
    for (auto& o : options_.overrides) overrides.push_back(o);
    container_ = std::make_unique<state::ProviderContainer>(std::move(overrides));

    // 8. The services that run whatever screen is shown.
    runServices_ = subscribeRunServices(*container_);

    // 9. The root application.
    showApplication();
    co_return StartupResult::Shown;
}

std::shared_ptr<UpdateService> AppRuntime::makeUpdateService() {
    std::weak_ptr<bool> alive = alive_;
    UpdateHooks hooks;
    hooks.exit = [this, alive](int code) {
        if (!alive.expired() && options_.exit) options_.exit(code);
    };
    hooks.quiesce = [this, alive] { return alive.expired() ? async::makeReady() : quiesceForExit(); };
    return std::make_shared<UpdateFiles>(updateSettingsFor(*settings_, options_.programDir, options_.dataDir),
                                         cloud_->http, std::move(hooks));
}

async::Future<void> AppRuntime::quiesceForExit() {
    // The popularity counts wait 2 s before they are saved: save them now.
    if (container_) {
        const auto& popularity = container_->read(itemPopularityProvider);
        if (const auto* store = popularity.value(); store && *store) (*store)->dispose();
    }
    // Writes already handed to the store and the preferences finish on the next turns.
    co_await async::delay(async::Duration(0));
    co_await async::delay(async::Duration(0));
}

void AppRuntime::showApplication() {
    auto* scope = new state::ProviderScope(container_.get());
    scope_ = scope;
    auto* app = new MyApp;
    scope->setChild(app);
    root_->layout()->addWidget(scope);
    app->rebuildNow();
    if (!settings_->problems.isEmpty()) {
        ui::BarOptions bar;
        bar.text = QStringLiteral("Deployment settings: %1").arg(settings_->problems.join(QStringLiteral("; ")));
        bar.background = AppColors::error();
        bar.foreground = Qt::white;
        bar.duration = std::chrono::seconds(8);
        rootMessageBar.show(bar);
    }
    reportFirstFrame();
}

void AppRuntime::showFailure(const QString& failure) {
    failure_ = failure;
    root_->layout()->addWidget(makeStartupErrorPage(failure));
    reportFirstFrame();
}

void AppRuntime::reportFirstFrame() {
    std::weak_ptr<bool> alive = alive_;
    async::post([this, alive] {
        if (alive.expired() || !root_ || firstFrameReported_) return;
        root_->ensurePolished();
        if (root_->layout()) root_->layout()->activate();
        firstFrameReported_ = true;
        if (options_.firstFrame) options_.firstFrame();
    });
}

}  // namespace tolv

#pragma once
// The application's start-up and everything that lives for the run: the settings, the
// preferences store, the cloud services, the shared state container and the root
// widget. The host's entry points drive it (src/main.cpp).
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/startup/cloud_app.h"
#include "core/config/deployment_settings.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace prefs {
class Preferences;
}

namespace tolv {

class UpdateService;

struct StartupOptions {
    QString programDir;  // deployment.json lies here
    QString dataDir;     // the folder the application was loaded from: assets, fonts
    // Given: used instead of reading deployment.json and the environment.
    std::optional<DeploymentSettings> settings;

    // Installs a verified pending update; true when it started an installer.
    std::function<async::Future<bool>()> installPendingUpdateIfAny;
    // Ends the run with an exit code (after an installer was started).
    std::function<void(int code)> exit;
    // The first page (or the start-up error page) is built and laid out.
    std::function<void()> firstFrame;
    // Extra overrides for the container (tests).
    std::vector<state::Override> overrides;
};

// CloudFailed and Failed show the start-up error page (Failed: any other failure,
// logged; whatever part of the application was built is taken down first).
enum class StartupResult { Shown, InstallerStarted, CloudFailed, Failed };

// Subscribes, in this order, the services that live for the whole run whatever screen
// is shown: the print queue worker, the fiscal queue processor and the item popularity
// store. Each is connected here as it lands; the subscriptions are never closed.
std::vector<state::ProviderSubscription> subscribeRunServices(state::ProviderContainer& container);

// A plain page naming a start-up failure (a sentence), so the window never stays blank.
QWidget* makeStartupErrorPage(const QString& failure);

class AppRuntime {
public:
    explicit AppRuntime(StartupOptions options);
    ~AppRuntime();
    AppRuntime(const AppRuntime&) = delete;
    AppRuntime& operator=(const AppRuntime&) = delete;

    // Exists from construction; empty until start-up shows the application or the error page.
    QWidget* rootWidget() const { return root_.data(); }

    // Runs the start-up order once; later calls return the first run's future.
    async::Future<StartupResult> start();

    // Null until the container exists (step 7), and forever after a failed start.
    state::ProviderContainer* container() const { return container_.get(); }
    const std::optional<DeploymentSettings>& settings() const { return settings_; }
    const std::optional<CloudApp>& cloud() const { return cloud_; }
    QString failure() const { return failure_; }

private:
    async::Future<StartupResult> run();
    async::Future<StartupResult> runSteps();
    void showApplication();
    void showFailure(const QString& failure);
    void reportFirstFrame();
    std::shared_ptr<UpdateService> makeUpdateService();
    async::Future<void> quiesceForExit();

    StartupOptions options_;
    QPointer<QWidget> root_;
    QPointer<QWidget> scope_;
    std::optional<async::Future<StartupResult>> started_;
    std::optional<DeploymentSettings> settings_;
    std::shared_ptr<prefs::Preferences> prefs_;
    std::optional<CloudApp> cloud_;
    std::unique_ptr<state::ProviderContainer> container_;
    std::vector<state::ProviderSubscription> runServices_;
    QString failure_;
    bool firstFrameReported_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolv

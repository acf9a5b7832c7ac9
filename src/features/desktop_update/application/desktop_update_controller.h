#pragma once
// When the till looks for an update and when it installs one. The first check runs 5 s
// after the controller is first used, then every 20 minutes; a newer build is
// downloaded and verified, then offered (ready) or required (mandatory: the running
// build is below the manifest's minimum). No two checks overlap, and none runs while
// an installation does.
#include <memory>
#include <optional>

#include "features/desktop_update/data/update_files.h"
#include "features/desktop_update/domain/update_manifest.h"
#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/state/state.h"

namespace tolv {

enum class DesktopUpdateStage { none, downloading, ready, mandatory };

struct DesktopUpdateState {
    DesktopUpdateStage stage = DesktopUpdateStage::none;
    std::optional<UpdateManifest> manifest;
    bool installing = false;
    // The version whose installation was given up, until the operator has seen it.
    std::optional<QString> failedVersion;

    bool operator==(const DesktopUpdateState&) const = default;
};

class DesktopUpdateController : public state::Notifier<DesktopUpdateState> {
public:
    static constexpr async::Duration kFirstCheck{5'000};
    static constexpr async::Duration kCheckEvery{1'200'000};

    DesktopUpdateState build() override;

    // One check; the timers call it.
    async::Future<void> check();
    // Installs the offered update: on success the process ends; a failure is logged and
    // installing clears so the operator can try again.
    async::Future<void> installNow();
    // The operator has read that the update could not be installed.
    void dismissFailure();

    bool isChecking() const { return checking_; }
    QString runningVersion() const { return service_ ? service_->runningVersion() : QString(); }

private:
    std::shared_ptr<UpdateService> service_;
    std::shared_ptr<async::Timer> firstCheck_;
    std::shared_ptr<async::Timer> periodicCheck_;
    bool checking_ = false;
    QString skippedBuild_;  // the given-up build last logged as skipped
};

// The self-update's file and network side. The default reads the deployment settings;
// start-up binds one with the till's exit and quiesce steps.
extern const state::Provider<std::shared_ptr<UpdateService>> updateServiceProvider;

extern const state::NotifierProvider<DesktopUpdateController> desktopUpdateProvider;

}  // namespace tolv

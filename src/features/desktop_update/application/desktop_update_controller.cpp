/*
 * Looks for a newer build on two timers, has the service download it, and publishes the progress
 * as one DesktopUpdateState. build() wires up the service and the timers, check() moves the state
 * from none through downloading to ready or mandatory, and installNow() hands the offered manifest
 * back to the service. check() steps aside while checking_ or installing is set. After a wait,
 * both coroutines test the lifetime token before they touch members again, since the controller
 * may be gone by then.
 */
#include "features/desktop_update/application/desktop_update_controller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

#include "core/config/asset_paths.h"
#include "core/errors/failure_text.h"
#include "core/services/core_providers.h"

namespace tolv {

const state::Provider<std::shared_ptr<UpdateService>> updateServiceProvider("updateService", [](state::Ref& ref) {
    UpdateHooks hooks;
    hooks.exit = [](int code) {
        // Queued, so the exit runs later from the event loop and not in the middle of the
        // coroutine that asked for it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    };
    // launch, quiesce and log stay unset here: UpdateFiles then starts a detached process, skips
    // the quiet step and logs through qDebug.
    return std::shared_ptr<UpdateService>(std::make_shared<UpdateFiles>(
        updateSettingsFor(ref.watch(deploymentSettingsProvider), QCoreApplication::applicationDirPath(), assetRoot()),
        ref.watch(httpClientProvider), std::move(hooks)));
});

const state::NotifierProvider<DesktopUpdateController> desktopUpdateProvider("desktopUpdate");

DesktopUpdateState DesktopUpdateController::build() {
    service_ = ref().watch(updateServiceProvider);
    firstCheck_ = std::make_shared<async::Timer>();
    periodicCheck_ = std::make_shared<async::Timer>();
    std::weak_ptr<const void> alive = lifetime();
    firstCheck_->start(kFirstCheck, [this, alive] {
        if (!alive.expired()) check().ignore();
    });
    periodicCheck_->startPeriodic(kCheckEvery, [this, alive] {
        if (!alive.expired()) check().ignore();
    });
    // The callback holds the timers through its own pointers, so it can cancel them without
    // reaching into the controller.
    ref().onDispose([first = firstCheck_, periodic = periodicCheck_] {
        first->cancel();
        periodic->cancel();
    });
    DesktopUpdateState initial;
    // Taking the failure also marks it as told on disk; from here on the notice lives in the
    // state, until dismissFailure() clears it.
    if (const std::optional<FailedUpdate> failed = service_->takeUntoldFailure()) {
        qInfo().noquote() << QStringLiteral("Desktop update: version %1 (build %2) could not be installed; the till "
                                            "keeps version %3%4")
                                 .arg(failed->version)
                                 .arg(failed->build)
                                 .arg(service_->runningVersion(),
                                      failed->reason.isEmpty() ? QString() : QStringLiteral(": ") + failed->reason);
        initial.failedVersion = failed->version;
    }
    return initial;
}

void DesktopUpdateController::dismissFailure() {
    DesktopUpdateState next = state();
    if (!next.failedVersion) return;
    next.failedVersion.reset();
    setState(next);
}

async::Future<void> DesktopUpdateController::check() {
    if (checking_ || state().installing) co_return;
    checking_ = true;
    std::weak_ptr<const void> alive = lifetime();
    // The frame holds no service: a fake one (or a real one's pending download) keeps
    // the promise this frame waits on, and both would then keep each other for ever.
    try {
        const std::optional<UpdateManifest> manifest = co_await service_->fetchUpdateManifest();
        if (alive.expired()) co_return;
        if (manifest && manifest->build > service_->runningBuild() && service_->gaveUpOn(*manifest)) {
            // Its installation failed every time: nothing is fetched or offered until
            // another build is published.
            const QString key = QStringLiteral("%1 %2").arg(manifest->version, manifest->sha256);
            // Comparing version and digest with the last skipped build gives one log line per
            // given-up build, not one every 20 minutes.
            if (key != skippedBuild_)
                qInfo().noquote() << QStringLiteral("Desktop update: version %1 (build %2) is not offered again: its "
                                                    "installation failed; waiting for another build")
                                         .arg(manifest->version)
                                         .arg(manifest->build);
            skippedBuild_ = key;
            const DesktopUpdateState now = state();
            // Withdraws an offer made earlier but keeps the failure notice.
            if (now.manifest) setState({DesktopUpdateStage::none, std::nullopt, false, now.failedVersion});
        } else if (manifest && manifest->build > service_->runningBuild()) {
            // With build 40 running, a manifest for build 42 is mandatory when minBuild is 41 and
            // merely offered when it is 40.
            const bool mandatory = manifest->minBuild > service_->runningBuild();
            const DesktopUpdateState now = state();
            // A build already fetched is not fetched again; at most it is raised to mandatory when
            // the published minimum has gone up. A stage still at downloading means an earlier
            // attempt failed, because checks do not overlap, so that build goes through the
            // download again.
            if (now.manifest && now.manifest->build == manifest->build && now.stage != DesktopUpdateStage::downloading) {
                if (mandatory) setState({DesktopUpdateStage::mandatory, manifest, false, now.failedVersion});
            } else {
                setState({DesktopUpdateStage::downloading, manifest, false, now.failedVersion});
                co_await service_->downloadUpdate(*manifest);
                if (alive.expired()) co_return;
                // failedVersion is read afresh, because the operator may have dismissed the notice
                // during the download.
                setState({mandatory ? DesktopUpdateStage::mandatory : DesktopUpdateStage::ready, manifest, false,
                          state().failedVersion});
            }
        }
    } catch (...) {
        // The state stays as it was, so a failed download remains at downloading and the next
        // periodic check retries it.
        qWarning().noquote() << QStringLiteral("Desktop update check failed: %1").arg(failureText(std::current_exception()));
    }
    if (!alive.expired()) checking_ = false;
}

async::Future<void> DesktopUpdateController::installNow() {
    const DesktopUpdateState now = state();
    if (!now.manifest || now.installing) co_return;
    // Set before the first wait, so a second press returns above and no new check starts
    // meanwhile.
    setState({now.stage, now.manifest, true, now.failedVersion});
    std::weak_ptr<const void> alive = lifetime();
    try {
        co_await service_->installDownloadedUpdateAndExit(*now.manifest);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Desktop update install failed: %1").arg(failureText(std::current_exception()));
        if (!alive.expired()) setState({state().stage, state().manifest, false, state().failedVersion});
    }
}

}  // namespace tolv

/*
 * Drives the desktop update controller against a scripted service and a clock that moves only when
 * a test advances it, so no test waits for real time. Tests set what the service offers or how it
 * fails, call the controller or advance the clock, and compare the state read through the provider
 * container. The service runs build 38, so 39 and 40 count as newer and 37 does not. Held
 * downloads and installations let a test look at the state halfway through.
 */
#include "features/desktop_update/application/desktop_update_controller.h"

#include <gtest/gtest.h>

#include "tests/src/features/desktop_update/fake_update_service.h"
#include "tests/support/async_helpers.h"
#include "tests/support/log_capture.h"

namespace tolv {
namespace {

using testing_update::FakeUpdateService;
using testing_update::manifestFor;
using Stage = DesktopUpdateStage;

class DesktopUpdateControllerTest : public ::testing::Test {
protected:
    async::ManualScheduler clock_;
    // Members are built in this order and destroyed in reverse. The scheduler therefore stands on
    // the clock before the container can create a controller that sets timers, and it outlives
    // that controller.
    async::ScopedScheduler scoped_{clock_};
    std::shared_ptr<FakeUpdateService> service_ = std::make_shared<FakeUpdateService>();
    state::ProviderContainer container_{
        {updateServiceProvider.overrideWithValue(std::shared_ptr<UpdateService>(service_))}};

    // The first read creates the controller, which starts its timers. A test must therefore
    // prepare the service before calling this or controller() if the start-up itself matters.
    const DesktopUpdateState& state() { return container_.read(desktopUpdateProvider); }
    DesktopUpdateController& controller() { return container_.notifier(desktopUpdateProvider); }
    void after(std::chrono::milliseconds d) { clock_.advance(d); }
};

TEST_F(DesktopUpdateControllerTest, ChecksFiveSecondsAfterFirstUseThenEveryTwentyMinutes) {
    EXPECT_EQ(state(), DesktopUpdateState{});
    // 4,999 ms is one short of the five seconds; the next single millisecond brings the first
    // fetch.
    after(std::chrono::milliseconds(4'999));
    EXPECT_EQ(service_->fetches, 0);
    after(std::chrono::milliseconds(1));
    EXPECT_EQ(service_->fetches, 1);
    // The twenty minutes count from the first use, not from the first check: fetches come at 5 s,
    // 20 min and 40 min. Advancing by 20 min less 5 s lands exactly on the second.
    after(std::chrono::minutes(20) - std::chrono::seconds(5));
    EXPECT_EQ(service_->fetches, 2);
    after(std::chrono::minutes(20));
    EXPECT_EQ(service_->fetches, 3);
}

TEST_F(DesktopUpdateControllerTest, ABuildNotAboveTheRunningOneChangesNothingWhateverItsMinimum) {
    // 37 is older than the running build and 38 equals it. The minimum of 99 would make an update
    // mandatory, so an unchanged state shows that the build number alone rules the offer out.
    for (qint64 build : {37, 38}) {
        service_->offered = manifestFor(build, 99);
        testsupport::await(controller().check());
        EXPECT_EQ(state(), DesktopUpdateState{});
    }
    EXPECT_TRUE(service_->downloads.empty());
}

TEST_F(DesktopUpdateControllerTest, ANewerBuildIsDownloadedThenReadyAndTurnsMandatoryWithoutDownloadingAgain) {
    service_->offered = manifestFor(39);
    service_->holdDownload = true;
    auto first = controller().check();
    // The first check cannot be awaited yet, because its download is held. Running the posted
    // continuations brings it from the fetch to the download.
    async::drainPosted();
    EXPECT_EQ(state().stage, Stage::downloading);
    EXPECT_TRUE(controller().isChecking());
    // This await can return only because the second check ends at once instead of waiting for the
    // held download.
    testsupport::await(controller().check());
    EXPECT_EQ(service_->downloads.size(), 1u) << "a check during a download does nothing";
    // Completing the held download lets the first check finish and move the stage to ready.
    service_->held.front().setValue();
    testsupport::await(first);
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::ready, manifestFor(39), false, std::nullopt}));

    // The same build now has a minimum of 39, above the running 38. Only the stage and the stored
    // manifest change, as the installer is already there.
    service_->offered = manifestFor(39, 39);
    testsupport::await(controller().check());
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::mandatory, manifestFor(39, 39), false, std::nullopt}));
    // A minimum of 0 would make build 39 optional again, but a build once mandatory keeps that
    // stage.
    service_->offered = manifestFor(39, 0);
    testsupport::await(controller().check());
    EXPECT_EQ(state().stage, Stage::mandatory) << "never downgraded";
    EXPECT_EQ(service_->downloads.size(), 1u);

    service_->holdDownload = false;
    // The rule holds per build: 40 has no minimum above 38, so it replaces the mandatory 39 and is
    // merely ready after its own download, the second.
    service_->offered = manifestFor(40);
    testsupport::await(controller().check());
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::ready, manifestFor(40), false, std::nullopt})) << "a still newer build";
}

TEST_F(DesktopUpdateControllerTest, AMandatoryBuildFoundFirstEndsMandatoryAfterItsDownload) {
    service_->offered = manifestFor(39, 39);
    testsupport::await(controller().check());
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::mandatory, manifestFor(39, 39), false, std::nullopt}));
    EXPECT_EQ(service_->downloads.size(), 1u);
}

TEST_F(DesktopUpdateControllerTest, FailuresAreLoggedAndAFailedDownloadIsRetriedAtTheNextCheck) {
    testsupport::LogCapture log(true);
    service_->failFetch = true;
    // The await does not throw: the check handles the failed fetch itself, writes it to the log
    // and leaves the state as it was.
    testsupport::await(controller().check());
    EXPECT_EQ(state(), DesktopUpdateState{});
    EXPECT_EQ(log.startingWith("Desktop update check failed: offline").size(), 1);

    service_->failFetch = false;
    service_->failDownload = true;
    service_->offered = manifestFor(39);
    testsupport::await(controller().check());
    // After a failed download the stage stays at downloading while isChecking() is false. The
    // stage alone must not block the next check, or the download would never be tried again.
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::downloading, manifestFor(39), false, std::nullopt}));
    EXPECT_FALSE(controller().isChecking());
    service_->failDownload = false;
    testsupport::await(controller().check());
    EXPECT_EQ(state().stage, Stage::ready);
    // One download that failed and one that succeeded.
    EXPECT_EQ(service_->downloads.size(), 2u);
}

TEST_F(DesktopUpdateControllerTest, InstallNowMarksInstallingBlocksChecksAndClearsOnFailure) {
    testsupport::LogCapture log(true);
    testsupport::await(controller().installNow());
    EXPECT_TRUE(service_->installs.empty()) << "nothing offered";

    service_->offered = manifestFor(39);
    testsupport::await(controller().check());
    service_->holdInstall = true;
    auto install = controller().installNow();
    // The flag is already set when installNow() returns, with nothing drained in between, so a
    // second call or a check right behind it finds it.
    EXPECT_TRUE(state().installing);
    testsupport::await(controller().installNow());
    EXPECT_EQ(service_->installs.size(), 1u) << "one installation at a time";
    // Taken as a base so that the comparison below does not depend on how many fetches came
    // before.
    const int fetches = service_->fetches;
    testsupport::await(controller().check());
    EXPECT_EQ(service_->fetches, fetches) << "no check while installing";

    // The failure ends in the log and not in the returned future, so awaiting it is no error. The
    // state drops the installing mark and keeps the ready build for another try.
    service_->heldInstall.front().setException(std::runtime_error("HTTP 403"));
    testsupport::await(install);
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::ready, manifestFor(39), false, std::nullopt}));
    EXPECT_EQ(log.startingWith("Desktop update install failed: HTTP 403").size(), 1);
}

TEST_F(DesktopUpdateControllerTest, ABuildWhoseInstallationWasGivenUpIsNeitherFetchedNorOfferedUntilAnotherIsPublished) {
    testsupport::LogCapture log(true);
    // The service recognises a given-up build by version and digest. The offer below differs only
    // in its minimum, so it still counts as the same build.
    service_->givenUp = manifestFor(39);
    service_->offered = manifestFor(39, 39);
    for (int check = 0; check < 3; ++check) testsupport::await(controller().check());
    EXPECT_TRUE(service_->downloads.empty());
    EXPECT_EQ(state(), DesktopUpdateState{}) << "not even as a mandatory one";
    EXPECT_EQ(log.startingWith("Desktop update: version 1.0.39 (build 39) is not offered again").size(), 1)
        << "said once, not at every check";

    UpdateManifest republished = manifestFor(39);
    republished.sha256 = QStringLiteral("cd");  // the same number, built anew
    // Both offers get past the given-up build: the first has the same version but digest "cd"
    // instead of "ab", the second has another version.
    for (const UpdateManifest& m : {republished, manifestFor(40)}) {
        service_->offered = m;
        testsupport::await(controller().check());
        EXPECT_EQ(state(), (DesktopUpdateState{Stage::ready, m, false, std::nullopt})) << m.sha256.toStdString();
    }
}

TEST_F(DesktopUpdateControllerTest, TheOperatorIsToldOnceThatAnUpdateCouldNotBeInstalled) {
    testsupport::LogCapture log(true);
    // Must be set before the first read of the state, since the controller takes the failure when
    // it is created.
    service_->untold = FailedUpdate{QStringLiteral("1.0.39"), 39, QStringLiteral("cannot move data aside")};
    EXPECT_EQ(state().failedVersion, QStringLiteral("1.0.39"));
    EXPECT_EQ(log.startingWith("Desktop update: version 1.0.39 (build 39) could not be installed; the till keeps "
                               "version 1.0.38: cannot move data aside")
                  .size(),
              1);
    service_->offered = manifestFor(40);
    testsupport::await(controller().check());
    // Finding and downloading a newer build does not wipe the message; only dismissFailure() does,
    // and it leaves the ready build in place.
    EXPECT_EQ(state().failedVersion, QStringLiteral("1.0.39")) << "kept until read";
    controller().dismissFailure();
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::ready, manifestFor(40), false, std::nullopt}));
}

}  // namespace
}  // namespace tolv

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
    async::ScopedScheduler scoped_{clock_};
    std::shared_ptr<FakeUpdateService> service_ = std::make_shared<FakeUpdateService>();
    state::ProviderContainer container_{
        {updateServiceProvider.overrideWithValue(std::shared_ptr<UpdateService>(service_))}};

    const DesktopUpdateState& state() { return container_.read(desktopUpdateProvider); }
    DesktopUpdateController& controller() { return container_.notifier(desktopUpdateProvider); }
    void after(std::chrono::milliseconds d) { clock_.advance(d); }
};

TEST_F(DesktopUpdateControllerTest, ChecksFiveSecondsAfterFirstUseThenEveryTwentyMinutes) {
    EXPECT_EQ(state(), DesktopUpdateState{});
    after(std::chrono::milliseconds(4'999));
    EXPECT_EQ(service_->fetches, 0);
    after(std::chrono::milliseconds(1));
    EXPECT_EQ(service_->fetches, 1);
    after(std::chrono::minutes(20) - std::chrono::seconds(5));
    EXPECT_EQ(service_->fetches, 2);
    after(std::chrono::minutes(20));
    EXPECT_EQ(service_->fetches, 3);
}

TEST_F(DesktopUpdateControllerTest, ABuildNotAboveTheRunningOneChangesNothingWhateverItsMinimum) {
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
    async::drainPosted();
    EXPECT_EQ(state().stage, Stage::downloading);
    EXPECT_TRUE(controller().isChecking());
    testsupport::await(controller().check());
    EXPECT_EQ(service_->downloads.size(), 1u) << "a check during a download does nothing";
    service_->held.front().setValue();
    testsupport::await(first);
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::ready, manifestFor(39), false}));

    service_->offered = manifestFor(39, 39);
    testsupport::await(controller().check());
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::mandatory, manifestFor(39, 39), false}));
    service_->offered = manifestFor(39, 0);
    testsupport::await(controller().check());
    EXPECT_EQ(state().stage, Stage::mandatory) << "never downgraded";
    EXPECT_EQ(service_->downloads.size(), 1u);

    service_->holdDownload = false;
    service_->offered = manifestFor(40);
    testsupport::await(controller().check());
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::ready, manifestFor(40), false})) << "a still newer build";
}

TEST_F(DesktopUpdateControllerTest, AMandatoryBuildFoundFirstEndsMandatoryAfterItsDownload) {
    service_->offered = manifestFor(39, 39);
    testsupport::await(controller().check());
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::mandatory, manifestFor(39, 39), false}));
    EXPECT_EQ(service_->downloads.size(), 1u);
}

TEST_F(DesktopUpdateControllerTest, FailuresAreLoggedAndAFailedDownloadIsRetriedAtTheNextCheck) {
    testsupport::LogCapture log(true);
    service_->failFetch = true;
    testsupport::await(controller().check());
    EXPECT_EQ(state(), DesktopUpdateState{});
    EXPECT_EQ(log.startingWith("Desktop update check failed: offline").size(), 1);

    service_->failFetch = false;
    service_->failDownload = true;
    service_->offered = manifestFor(39);
    testsupport::await(controller().check());
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::downloading, manifestFor(39), false}));
    EXPECT_FALSE(controller().isChecking());
    service_->failDownload = false;
    testsupport::await(controller().check());
    EXPECT_EQ(state().stage, Stage::ready);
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
    EXPECT_TRUE(state().installing);
    testsupport::await(controller().installNow());
    EXPECT_EQ(service_->installs.size(), 1u) << "one installation at a time";
    const int fetches = service_->fetches;
    testsupport::await(controller().check());
    EXPECT_EQ(service_->fetches, fetches) << "no check while installing";

    service_->heldInstall.front().setException(std::runtime_error("HTTP 403"));
    testsupport::await(install);
    EXPECT_EQ(state(), (DesktopUpdateState{Stage::ready, manifestFor(39), false}));
    EXPECT_EQ(log.startingWith("Desktop update install failed: HTTP 403").size(), 1);
}

}  // namespace
}  // namespace tolv

/*
 * Checks the unpair button, its confirmation dialog and the order of what follows: sign-out first,
 * then removal of the pairing. The pairing is stored through the real repository in a temporary
 * folder, while the sign-out waits on a promise that the test resolves or fails. A test presses
 * the button, works the dialog found among the host's open modals, and then reads the pairing back
 * through its provider.
 */
#include "features/operator/presentation/unpair_device_action.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/i18n/app_lang.h"
#include "core/services/core_providers.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/pairing/data/pairing_repository.h"
#include "platform/async/event_loop.h"
#include "platform/prefs/preferences.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

// Sign-out waits for the test, so the order of the two steps can be seen.
class PendingSignOut : public OperatorRepository {
public:
    // All calls return the future of one promise, so a test can answer sign-out once; the counter
    // shows whether and how often it was asked for.
    async::Future<void> signOut() override {
        ++signOuts;
        return reply.future();
    }
    int signOuts = 0;
    async::Promise<void> reply;
};

const PairedDevice kDevice{"c1", "Acme", "bu1", "Beach"};

class UnpairDeviceActionTest : public ::testing::Test {
protected:
    // The pairing is saved before the action exists, so it starts on a paired till. The overlay
    // host goes onto the scope before the action, since dialog() looks for the open dialog there.
    UnpairDeviceActionTest() {
        DeploymentSettings s;
        s.dataFolder = dir_.path();
        s.databaseFile = dir_.filePath("tolv.db");
        s.functionsBaseUrl = "http://127.0.0.1:9";
        container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            deploymentSettingsProvider.overrideWithValue(s), operatorRepositoryProvider.overrideWithValue(repo_)});
        testsupport::await(container_->read(pairingRepositoryProvider)->savePairedDevice(kDevice));
        scope_ = std::make_unique<state::ProviderScope>(container_.get());
        scope_->resize(900, 600);
        host_ = ui::OverlayHost::install(scope_.get());
        action_ = new UnpairDeviceAction;
        scope_->setChild(action_);
        scope_->show();
        savedLang_ = AppI18n::lang();
        AppI18n::setLang(AppLang::en);
        settle();
        EXPECT_TRUE(pairing().has_value());
    }
    ~UnpairDeviceActionTest() override { AppI18n::setLang(savedLang_); }

    void settle() {
        for (int i = 0; i < 4; ++i) {
            async::drainPosted();
            QCoreApplication::processEvents();
        }
    }
    std::optional<PairedDevice> pairing() { return testsupport::await(container_->future(pairedDeviceProvider)); }
    // Gives the last modal, or null when none is open or the last one is not a ui::Dialog. Ask
    // again after each press, as the pointer belongs to one opening of the dialog.
    ui::Dialog* dialog() const {
        const auto modals = host_->modals();
        return modals.isEmpty() ? nullptr : qobject_cast<ui::Dialog*>(modals.last());
    }
    void press() {
        QTest::mouseClick(action_->button(), Qt::LeftButton);
        settle();
    }

    // Destroyed from the bottom up: the scope goes before the container it uses, and the folder
    // goes last.
    QTemporaryDir dir_;
    std::shared_ptr<PendingSignOut> repo_ = std::make_shared<PendingSignOut>();
    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<state::ProviderScope> scope_;
    ui::OverlayHost* host_ = nullptr;
    UnpairDeviceAction* action_ = nullptr;
    AppLang savedLang_;
};

TEST_F(UnpairDeviceActionTest, ShowsTheBrokenLinkWithItsTooltip) {
    action_->rebuildNow();
    EXPECT_EQ(action_->button()->glyph(), "link_off");
    EXPECT_EQ(action_->button()->toolTip(), "Unpair this device");
}

TEST_F(UnpairDeviceActionTest, CancelOrDismissChangesNothing) {
    press();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->actionButton(0)->text(), "Cancel");
    QTest::mouseClick(dialog()->actionButton(0), Qt::LeftButton);
    settle();
    press();
    ASSERT_NE(dialog(), nullptr);
    dialog()->dismiss();
    settle();
    EXPECT_EQ(repo_->signOuts, 0);
    EXPECT_EQ(pairing(), kDevice);
}

TEST_F(UnpairDeviceActionTest, UnpairSignsOutFirstThenClearsThePairing) {
    press();
    ASSERT_NE(dialog(), nullptr);
    QPushButton* unpair = dialog()->actionButton(1);
    EXPECT_EQ(unpair->text(), "Unpair");
    EXPECT_EQ(unpair->property("tone").toString(), "error");
    QTest::mouseClick(unpair, Qt::LeftButton);
    settle();
    EXPECT_EQ(repo_->signOuts, 1);
    EXPECT_EQ(pairing(), kDevice) << "kept until the sign-out completes";

    repo_->reply.setValue();
    settle();
    EXPECT_EQ(pairing(), std::nullopt);
    // Looks in the stored preferences as well, so a pairing dropped from the provider alone would
    // not pass.
    EXPECT_FALSE(testsupport::await(container_->read(preferencesProvider)->get(kPairedCompanyIdKey)).has_value());
}

TEST_F(UnpairDeviceActionTest, AFailedSignOutKeepsThePairing) {
    // Called directly and not through the button, because the test needs the future to see the
    // failure. It cannot be awaited here: it finishes only after the dialog is answered and the
    // sign-out has failed.
    auto done = action_->unpair();
    settle();
    ASSERT_NE(dialog(), nullptr);
    QTest::mouseClick(dialog()->actionButton(1), Qt::LeftButton);
    settle();
    repo_->reply.setError(std::make_exception_ptr(std::runtime_error("sign-out failed")));
    ASSERT_TRUE(testsupport::waitFor(done));
    EXPECT_TRUE(done.isFailed()) << "the failure reaches the caller";
    EXPECT_EQ(pairing(), kDevice);
}

}  // namespace
}  // namespace tolv

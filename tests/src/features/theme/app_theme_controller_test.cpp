/*
 * Checks that selecting a look changes the process-wide AppColors, the provider's state and the
 * stored preferences together. Tests begin in the classic look with a preferences path in their
 * own temporary folder. Anything the controller should find when it starts, such as another look
 * or a blocked path, must be set up before makeContainer.
 */
#include "features/theme/application/app_theme_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/services/core_providers.h"
#include "core/theme/app_colors.h"
#include "features/theme/data/theme_preferences.h"
#include "platform/prefs/preferences.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

class AppThemeControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // AppColors is shared by the whole process, so the look found here is put back in TearDown
        // for the tests that follow.
        saved_ = AppColors::themeId();
        AppColors::apply(AppThemeId::classic);
        prefsPath_ = dir_.filePath(QStringLiteral("preferences.json"));
    }
    void TearDown() override {
        container_.reset();
        AppColors::apply(saved_);
    }
    void makeContainer() {
        prefs_ = std::make_shared<prefs::Preferences>(prefsPath_);
        container_ = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{preferencesProvider.overrideWithValue(prefs_)});
        // Collects changes and not the starting value, which is why one select leaves exactly one
        // entry.
        sub_ = container_->listen(appThemeProvider, [this](const AppThemeId& id) { published_.push_back(id); });
    }
    AppThemeController& controller() { return container_->notifier(appThemeProvider); }

    QTemporaryDir dir_;
    QString prefsPath_;
    std::shared_ptr<prefs::Preferences> prefs_;
    std::unique_ptr<state::ProviderContainer> container_;
    state::ProviderSubscription sub_;
    std::vector<AppThemeId> published_;
    AppThemeId saved_;
};

TEST_F(AppThemeControllerTest, StartsFromTheLookStartUpApplied) {
    // Applied before the container exists, because the controller takes its first state from
    // AppColors.
    AppColors::apply(AppThemeId::smart);
    makeContainer();
    EXPECT_EQ(container_->read(appThemeProvider), AppThemeId::smart);
}

TEST_F(AppThemeControllerTest, SelectSwitchesPublishesAndStoresSoTheNextStartLoadsIt) {
    makeContainer();
    testsupport::await(controller().select(AppThemeId::smart));
    EXPECT_TRUE(AppColors::isSmart());
    EXPECT_EQ(container_->read(appThemeProvider), AppThemeId::smart);
    ASSERT_EQ(published_.size(), 1u);
    EXPECT_EQ(published_[0], AppThemeId::smart);

    // The next run reads the file afresh.
    EXPECT_EQ(testsupport::await(loadSavedTheme(std::make_shared<prefs::Preferences>(prefsPath_))), AppThemeId::smart);

    // Going back to classic must be stored as well, or the next start would still load smart.
    testsupport::await(controller().select(AppThemeId::classic));
    EXPECT_FALSE(AppColors::isSmart());
    EXPECT_EQ(testsupport::await(loadSavedTheme(std::make_shared<prefs::Preferences>(prefsPath_))), AppThemeId::classic);
}

TEST_F(AppThemeControllerTest, SelectingTheCurrentLookStoresAndPublishesNothing) {
    makeContainer();
    // Classic is already in use, so the future is ready at once and no preferences file comes into
    // being.
    auto f = controller().select(AppThemeId::classic);
    ASSERT_TRUE(f.isReady());  // nothing to wait for
    EXPECT_FALSE(f.isFailed());
    EXPECT_TRUE(published_.empty());
    EXPECT_FALSE(QFile::exists(prefsPath_));
}

TEST_F(AppThemeControllerTest, AStoreFailureReachesTheCallerAfterTheSwitch) {
    ASSERT_TRUE(QDir().mkpath(prefsPath_));  // a folder: the write fails
    makeContainer();
    auto f = controller().select(AppThemeId::smart);
    ASSERT_TRUE(testsupport::waitFor(f));
    EXPECT_TRUE(f.isFailed());
    EXPECT_THROW(std::rethrow_exception(f.error()), prefs::PrefsException);
    // The switch stays in force although storing failed; the caller learns of the failure through
    // the future.
    EXPECT_TRUE(AppColors::isSmart());
    EXPECT_EQ(container_->read(appThemeProvider), AppThemeId::smart);
}

}  // namespace
}  // namespace tolv

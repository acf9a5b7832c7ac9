/*
 * Clicks a LanguageToggleButton and follows the choice to the process-wide language and back to
 * the button's label. The widget gets a container with a temporary preferences file and a sign-in
 * stream that delivers nothing, and is then built once by hand.
 */
#include "core/i18n/language_toggle_button.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/i18n/app_lang_controller.h"
#include "core/services/core_providers.h"
#include "features/auth/application/auth_providers.h"
#include "platform/async/stream.h"
#include "platform/prefs/preferences.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

TEST(LanguageToggleButton, ShowsTheCurrentCodeAndSwitchesToTheOther) {
    const AppLang saved = AppI18n::lang();
    AppI18n::setLang(AppLang::en);
    QTemporaryDir dir;
    async::StreamController<std::optional<auth::User>> signIn;
    state::ProviderContainer container({
        preferencesProvider.overrideWithValue(
            std::make_shared<prefs::Preferences>(dir.filePath(QStringLiteral("preferences.json")))),
        authStateChangesProvider.overrideWith([&](state::Ref&) { return signIn.stream(); }),
    });
    {
        LanguageToggleButton toggle;
        toggle.setContainer(&container);
        toggle.rebuildNow();
        EXPECT_EQ(toggle.button()->text(), "EN");
        EXPECT_FALSE(toggle.button()->icon().isNull());

        QTest::mouseClick(toggle.button(), Qt::LeftButton);
        // The language must have changed when the click returns, while the label is checked only
        // after the queued rebuild has run.
        EXPECT_EQ(AppI18n::lang(), AppLang::sq);
        async::drainPosted();  // the rebuild it asked for
        EXPECT_EQ(toggle.button()->text(), "SQ");

        QTest::mouseClick(toggle.button(), Qt::LeftButton);
        async::drainPosted();
        EXPECT_EQ(AppI18n::lang(), AppLang::en);
        EXPECT_EQ(toggle.button()->text(), "EN");
    }
    // The language outlives this test, so the value found at the start is put back.
    AppI18n::setLang(saved);
}

}  // namespace
}  // namespace tolv

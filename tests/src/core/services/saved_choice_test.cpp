#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/i18n/language_preferences.h"
#include "features/theme/data/theme_preferences.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

// A preferences file in a folder of its own; write() gives it content.
struct SavedPrefs {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("prefs.json")); }
    void write(const QByteArray& json) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    std::shared_ptr<prefs::Preferences> open() const { return std::make_shared<prefs::Preferences>(path()); }
};

// What both saved choices read from one file: (theme, language).
std::pair<AppThemeId, AppLang> loadBoth(const SavedPrefs& saved) {
    auto prefs = saved.open();
    return {testsupport::await(loadSavedTheme(prefs)), testsupport::await(loadSavedLanguage(prefs))};
}

TEST(SavedChoice, LoadsTheStoredCodeElseTheDefault) {
    struct Case {
        QByteArray file;  // empty: no file
        AppThemeId theme;
        AppLang lang;
    };
    const Case cases[] = {
        {"", AppThemeId::classic, AppLang::en},
        {R"({"app_theme":"smart","app_lang":"sq"})", AppThemeId::smart, AppLang::sq},
        {R"({"app_theme":"classic","app_lang":"en"})", AppThemeId::classic, AppLang::en},
        // Codes are exact: another case or an unknown code is the default.
        {R"({"app_theme":"Smart","app_lang":"SQ"})", AppThemeId::classic, AppLang::en},
        {R"({"app_theme":"dark","app_lang":"de"})", AppThemeId::classic, AppLang::en},
        // An operator's language is not the device's; neither key stands for the other.
        {R"({"app_lang_u1":"sq","app_lang":"smart"})", AppThemeId::classic, AppLang::en},
        // Unreadable: the store fails, both fall back.
        {"not json", AppThemeId::classic, AppLang::en},
        {"[1,2]", AppThemeId::classic, AppLang::en},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        SavedPrefs saved;
        if (!c.file.isEmpty()) saved.write(c.file);
        const auto [theme, lang] = loadBoth(saved);
        EXPECT_EQ(theme, c.theme);
        EXPECT_EQ(lang, c.lang);
    }
}

TEST(SavedChoice, UnreadableStoreGivesTheDefaults) {
    SavedPrefs saved;
    // A folder where the file should be cannot be read as preferences.
    ASSERT_TRUE(QDir().mkpath(saved.path()));
    ASSERT_ANY_THROW(testsupport::await(saved.open()->get(kAppThemePrefKey)));
    const auto [theme, lang] = loadBoth(saved);
    EXPECT_EQ(theme, AppThemeId::classic);
    EXPECT_EQ(lang, AppLang::en);
}

TEST(SavedChoice, WhatIsSavedIsReadBackByTheNextRun) {
    SavedPrefs saved;
    {
        auto prefs = saved.open();
        testsupport::await(saveTheme(prefs, AppThemeId::smart));
        testsupport::await(saveLanguage(prefs, AppLang::sq, QStringLiteral("u1")));
    }
    const auto [theme, lang] = loadBoth(saved);
    EXPECT_EQ(theme, AppThemeId::smart);
    EXPECT_EQ(lang, AppLang::sq);
    auto prefs = saved.open();
    EXPECT_EQ(testsupport::await(loadOperatorLanguage(prefs, QStringLiteral("u1"))), AppLang::sq);
    EXPECT_EQ(testsupport::await(loadOperatorLanguage(prefs, QStringLiteral("u2"))), std::nullopt);
}

TEST(SavedChoice, AFailedSaveReachesTheCaller) {
    SavedPrefs saved;
    ASSERT_TRUE(QDir().mkpath(saved.path()));
    auto prefs = saved.open();
    EXPECT_ANY_THROW(testsupport::await(saveTheme(prefs, AppThemeId::smart)));
    EXPECT_ANY_THROW(testsupport::await(saveLanguage(prefs, AppLang::sq, QStringLiteral("u1"))));
}

}  // namespace
}  // namespace tolv

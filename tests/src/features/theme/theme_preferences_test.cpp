#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "features/theme/data/theme_preferences.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

// A preferences file holding one key, or none when value is empty.
struct SavedPrefs {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("prefs.json")); }
    void write(const QByteArray& json) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
};

TEST(LoadSavedTheme, FromStoredCode) {
    struct Case {
        QByteArray file;  // empty: no file
        AppThemeId expected;
    };
    const Case cases[] = {
        {"", AppThemeId::classic},
        {R"({"app_theme":"smart"})", AppThemeId::smart},
        {R"({"app_theme":"classic"})", AppThemeId::classic},
        {R"({"app_theme":"Smart"})", AppThemeId::classic},
        {R"({"app_theme":"dark"})", AppThemeId::classic},
        {R"({"app_lang":"sq"})", AppThemeId::classic},
        {"not json", AppThemeId::classic},  // unreadable: the store fails, the look falls back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        SavedPrefs saved;
        if (!c.file.isEmpty()) saved.write(c.file);
        prefs::Preferences prefs(saved.path());
        EXPECT_EQ(testsupport::await(loadSavedTheme(prefs)), c.expected);
    }
}

TEST(LoadSavedTheme, UnreadableStoreGivesClassic) {
    QTemporaryDir dir;
    // A folder where the file should be cannot be read as preferences.
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    prefs::Preferences prefs(path);
    ASSERT_ANY_THROW(testsupport::await(prefs.get(QStringLiteral("app_theme"))));
    EXPECT_EQ(testsupport::await(loadSavedTheme(prefs)), AppThemeId::classic);
}

}  // namespace
}  // namespace tolv

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/i18n/language_preferences.h"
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

TEST(LoadSavedLanguage, FromStoredCode) {
    struct Case {
        QByteArray file;
        AppLang expected;
    };
    const Case cases[] = {
        {"", AppLang::en},
        {R"({"app_lang":"sq"})", AppLang::sq},
        {R"({"app_lang":"en"})", AppLang::en},
        {R"({"app_lang":"de"})", AppLang::en},
        {R"({"app_lang":"SQ"})", AppLang::en},
        {R"({"app_lang_u1":"sq"})", AppLang::en},  // an operator's choice is not the device's
        {"[1,2]", AppLang::en},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        SavedPrefs saved;
        if (!c.file.isEmpty()) saved.write(c.file);
        prefs::Preferences prefs(saved.path());
        EXPECT_EQ(testsupport::await(loadSavedLanguage(prefs)), c.expected);
    }
}

TEST(LoadSavedLanguage, UnreadableStoreGivesEnglish) {
    QTemporaryDir dir;
    // A folder where the file should be cannot be read as preferences.
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    prefs::Preferences prefs(path);
    ASSERT_ANY_THROW(testsupport::await(prefs.get(QStringLiteral("app_lang"))));
    EXPECT_EQ(testsupport::await(loadSavedLanguage(prefs)), AppLang::en);
}

}  // namespace
}  // namespace tolv

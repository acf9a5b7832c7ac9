/*
 * Checks that prefs::Preferences keeps text values under keys in one JSON file and that a failed
 * write changes neither the file nor the values in memory. Tests open a second Preferences on the
 * same path to see what reached the disk, not what the first instance remembers. Failures come
 * from real obstacles: a regular file where a folder is needed, a folder where the file should be,
 * a file-size limit and broken content.
 */
#include "platform/prefs/preferences.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>

#include "tests/support/async_helpers.h"
#include "tests/support/failures.h"

using prefs::Preferences;
using prefs::PrefsException;
using testsupport::await;
using testsupport::failureOf;

namespace {

// A file that cannot be opened and an empty file both give an empty result, so a comparison proves
// something only when the expected content is not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper; the calling test runs
// on. The file is closed on return, so the bytes can be read by others.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class PreferencesTest : public ::testing::Test {
protected:
    // Fresh for each test and removed with its content afterwards. The path names a file that does
    // not exist until something writes it.
    QTemporaryDir dir;
    QString path() const { return dir.filePath("prefs.json"); }
};

TEST_F(PreferencesTest, ValuesPersistAcrossInstancesAsOneJsonObject) {
    {
        Preferences p(path());
        EXPECT_EQ(await(p.get("app_lang")), std::nullopt);
        await(p.set("app_lang", "sq"));
        await(p.set("paired_companyId", "c1"));
        await(p.set("pos_operators_cache_bu1", R"([{"uid":"u1"}])"));
        // Replaces "sq", so only "en" may be found later.
        await(p.set("app_lang", "en"));
        await(p.remove("paired_companyId"));
        // Removing a key that was never stored succeeds quietly.
        await(p.remove("never-stored"));
        EXPECT_EQ(await(p.get("app_lang")), std::optional<QString>("en"));
    }
    const QJsonDocument doc = QJsonDocument::fromJson(readAll(path()));
    ASSERT_TRUE(doc.isObject());
    // A value that is itself JSON text stays a plain string in the file and is not nested as an
    // array, so it comes back character for character.
    EXPECT_EQ(doc.object(), (QJsonObject{{"app_lang", "en"}, {"pos_operators_cache_bu1", R"([{"uid":"u1"}])"}}));

    Preferences again(path());
    EXPECT_EQ(await(again.get("app_lang")), std::optional<QString>("en"));
    EXPECT_EQ(await(again.get("paired_companyId")), std::nullopt);
    EXPECT_EQ(await(again.get("pos_operators_cache_bu1")), std::optional<QString>(R"([{"uid":"u1"}])"));
    EXPECT_EQ(await(again.keys()), (QStringList{"app_lang", "pos_operators_cache_bu1"}));
}

TEST_F(PreferencesTest, EmptyValueIsStoredAndDistinctFromAbsent) {
    Preferences p(path());
    await(p.set("k", ""));
    Preferences again(path());
    // An absent key gives nullopt, while an empty text gives an optional that holds an empty
    // string, and the difference must survive the file.
    EXPECT_EQ(await(again.get("k")), std::optional<QString>(""));
}

TEST_F(PreferencesTest, UpdateSetsAndRemovesSeveralKeysInOneWriteOrNone) {
    Preferences p(path());
    await(p.set("a", "1"));
    await(p.set("b", "2"));
    // A nullopt value means remove. From a=1 and b=2 this drops a, changes b to 20 and adds c,
    // which leaves the keys b and c.
    await(p.update({{"a", std::nullopt}, {"b", "20"}, {"c", "3"}}));
    Preferences again(path());
    EXPECT_EQ(await(again.keys()), (QStringList{"b", "c"}));
    EXPECT_EQ(await(again.get("b")), std::optional<QString>("20"));

    // A failed write changes no key, neither in memory nor on disk.
    writeAll(dir.filePath("blocker"), "x");
    // "blocker" is a regular file, so no path below it can be created.
    Preferences blocked(dir.filePath("blocker/prefs.json"));
    EXPECT_FALSE(failureOf<PrefsException>(blocked.update({{"a", "1"}, {"b", "2"}})).message().isEmpty());
    EXPECT_EQ(await(blocked.keys()), QStringList{});
}

TEST_F(PreferencesTest, WriteWhereNoFileCanBeCreatedFails) {
    // Root ignores permissions, so the folder of the file is made a regular file instead.
    writeAll(dir.filePath("blocker"), "x");
    Preferences p(dir.filePath("blocker/prefs.json"));
    EXPECT_EQ(await(p.get("a")), std::nullopt);  // nothing to read is not a failure
    EXPECT_FALSE(failureOf<PrefsException>(p.set("a", "1")).message().isEmpty());
    // The value that could not be saved must not be readable from memory either, or it would
    // vanish at the next start.
    EXPECT_EQ(await(p.get("a")), std::nullopt);
}

// A missing file reads as no values, but a folder at the path is an error even for reading. The
// folder must not be replaced by a file.
TEST_F(PreferencesTest, PathThatIsAFolderFailsEveryOperation) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("prefs.json"));
    Preferences p(path());
    EXPECT_FALSE(failureOf<PrefsException>(p.get("a")).message().isEmpty());
    EXPECT_FALSE(failureOf<PrefsException>(p.set("a", "1")).message().isEmpty());
    EXPECT_FALSE(failureOf<PrefsException>(p.keys()).message().isEmpty());
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(PreferencesTest, FailedWriteLeavesThePreviousFileWhole) {
    Preferences p(path());
    await(p.set("app_theme", "classic"));
    const QByteArray before = readAll(path());

    // A file-size limit makes the write fail part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Lowers only the soft limit; the hard limit stays, so the old value can be restored without
    // privileges. The 65536 characters written below cannot fit in 4096 bytes.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString failure = failureOf<PrefsException>(p.set("big", QString(64 * 1024, 'x'))).message();
    // The limit holds for the whole process, so it is lifted before any check can produce output
    // of its own.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(readAll(path()), before);
    EXPECT_EQ(await(p.get("big")), std::nullopt);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"prefs.json"});  // no temporary left behind
    // The same instance must remain usable after the failure.
    await(p.set("after", "ok"));
    EXPECT_EQ(await(Preferences(path()).get("after")), std::optional<QString>("ok"));
}

TEST_F(PreferencesTest, UnreadableFileIsCopiedAsideReportedThenStartsFresh) {
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"half-written", R"({"app_lang": "sq", "app_th)"},
        {"not an object", "[1, 2]"},
        {"value not a text", R"({"app_lang": 1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so that the copy set aside in one cannot be mistaken for
        // that of another.
        QTemporaryDir d;
        const QString file = d.filePath("prefs.json");
        writeAll(file, c.content);
        Preferences p(file);
        const QString failure = failureOf<PrefsException>(p.get("app_lang")).message();
        EXPECT_FALSE(failure.isEmpty());
        // Must come before the contains() check, because every string contains the empty string
        // and that check would then prove nothing.
        ASSERT_FALSE(p.corruptCopyPath().isEmpty());
        EXPECT_TRUE(failure.contains(p.corruptCopyPath()));
        EXPECT_EQ(readAll(p.corruptCopyPath()), c.content);

        // The failure is reported once; from here the instance works with an empty set of values,
        // and the new write must leave the copy alone.
        await(p.set("app_lang", "en"));
        EXPECT_EQ(await(p.get("app_lang")), std::optional<QString>("en"));
        EXPECT_EQ(readAll(p.corruptCopyPath()), c.content);
        EXPECT_EQ(await(Preferences(file).get("app_lang")), std::optional<QString>("en"));
    }
}

// Zero bytes are not valid JSON, yet they count as no values and not as damage, so no copy is
// made.
TEST_F(PreferencesTest, EmptyFileReadsAsNoValues) {
    writeAll(path(), "");
    Preferences p(path());
    EXPECT_EQ(await(p.keys()), QStringList{});
    EXPECT_TRUE(p.corruptCopyPath().isEmpty());
}

}  // namespace

/*
 * Feeds raw JSON and a made-up environment to parseDeploymentSettings() and checks the resolved
 * settings. The rules pinned down are that the environment beats the file, relative paths resolve
 * against the program folder, and bad input turns into one entry in problems while the defaults
 * stay. The store address also decides which database file a till uses when none is named.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "core/config/deployment_settings.h"

namespace {

// Variables come from the map, so the machine's real environment has no influence. A name not in
// the map gives a null QString, which stands for an unset variable.
tolv::DeploymentSettings parse(const QByteArray& json, QMap<QString, QString> env = {}) {
    return tolv::parseDeploymentSettings(json, "/opt/tolv",
                                         [env](const char* n) { return env.value(QString::fromUtf8(n)); });
}

}  // namespace

TEST(DeploymentSettings, FileValuesResolveAndEnvironmentWins) {
    auto s = parse(R"({"pinSuffix":"-x9","databaseFile":"db/tolv.db","dataFolder":"/var/tolv",
                      "functionsBaseUrl":"http://127.0.0.1:5001/"})");
    EXPECT_TRUE(s.problems.isEmpty()) << s.problems.join("; ").toStdString();
    EXPECT_EQ(s.pinSuffix, "-x9");
    // "db/tolv.db" is joined to "/opt/tolv", while the absolute "/var/tolv" is kept as it is and
    // the functions address loses its trailing slash.
    EXPECT_EQ(s.databaseFile, "/opt/tolv/db/tolv.db");
    EXPECT_EQ(s.dataFolder, "/var/tolv");
    EXPECT_EQ(s.functionsBaseUrl, "http://127.0.0.1:5001");

    auto e = parse(R"({"pinSuffix":"-x9"})", {{"TOLV_PIN_SUFFIX", "-env"}, {"TOLV_DATA_FOLDER", "/d"}});
    EXPECT_EQ(e.pinSuffix, "-env");
    // With no databaseFile given, the path follows the data folder, here the one from the
    // environment: "/d" gives "/d/tolv.db".
    EXPECT_EQ(e.databaseFile, "/d/tolv.db");
}

TEST(DeploymentSettings, NoSecretHasABuiltInValue) {
    // Empty input counts as no settings, not as broken JSON, so no problem is reported; compare
    // "{oops" in the next test.
    auto s = parse("");
    EXPECT_FALSE(s.hasPinSuffix());
    EXPECT_TRUE(s.problems.isEmpty());
    EXPECT_EQ(s.functionsBaseUrl, tolv::defaultFunctionsBaseUrl());
    EXPECT_TRUE(s.functionsBaseUrl.startsWith("https://europe-west8-"));
}

TEST(DeploymentSettings, ProblemsAreReportedAndDefaultsKept) {
    struct Case {
        QByteArray json;
        QString problem;
    };
    const Case cases[] = {
        {R"({"pinSufix":"-x"})", "unknown key \"pinSufix\""},
        {R"({"pinSuffix":1234})", "\"pinSuffix\" must be a text"},
        {"[1,2]", "not a JSON object"},
        {"{oops", "not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        auto s = parse(c.json);
        ASSERT_EQ(s.problems.size(), 1);
        EXPECT_TRUE(s.problems.front().contains(c.problem)) << s.problems.front().toStdString();
        // The misspelt key and the number are reported, never taken as a suffix.
        EXPECT_FALSE(s.hasPinSuffix());
    }
}

TEST(DeploymentSettings, StoreUrlChoosesTheServerAndABadOneKeepsTheTillOnItsOwn) {
    const auto none = parse("");
    EXPECT_FALSE(none.usesStoreServer());

    const auto fromFile = parse(R"({"storeUrl":"http://192.168.1.10:5001/"})");
    EXPECT_TRUE(fromFile.problems.isEmpty()) << fromFile.problems.join("; ").toStdString();
    EXPECT_EQ(fromFile.storeUrl, "http://192.168.1.10:5001");
    EXPECT_TRUE(fromFile.usesStoreServer());
    EXPECT_EQ(parse(R"({"storeUrl":"http://a:1"})", {{"TOLV_STORE_URL", "http://b:2"}}).storeUrl, "http://b:2");

    // In order: no scheme, a scheme other than http, no host, a query, and a user name with a
    // password.
    for (const char* bad : {"192.168.1.10:5001", "ftp://host:21", "http://", "http://host:5001?x=1",
                            "http://user:pw@host:5001"}) {
        SCOPED_TRACE(bad);
        // The address is pasted into the JSON unescaped, which works as long as no entry contains
        // a quote or a backslash.
        const auto s = parse(QByteArray(R"({"storeUrl":")") + bad + "\"}");
        EXPECT_FALSE(s.usesStoreServer());
        ASSERT_EQ(s.problems.size(), 1);
        EXPECT_TRUE(s.problems.front().contains("storeUrl")) << s.problems.front().toStdString();
    }
}

// A till moved onto a server must not take its own database for the server's cache.
TEST(DeploymentSettings, ANetworkedTillsDefaultCacheIsNotTheOneMachineDatabase) {
    // The default name depends on whether a store address was accepted: "/d" gives "/d/tolv.db"
    // alone and "/d/tolv-cache.db" with a server. A databaseFile given in the file is used
    // unchanged.
    const struct {
        const char* json;
        const char* file;
    } cases[] = {
        {R"({"dataFolder":"/d"})", "/d/tolv.db"},
        {R"({"dataFolder":"/d","storeUrl":"http://192.168.1.10:5001"})", "/d/tolv-cache.db"},
        {R"({"dataFolder":"/d","storeUrl":"http://192.168.1.10:5001","databaseFile":"/x/mine.db"})", "/x/mine.db"},
        // A bad server address leaves the till on its own, with its own database.
        {R"({"dataFolder":"/d","storeUrl":"192.168.1.10"})", "/d/tolv.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(parse(c.json).databaseFile, c.file);
    }
}

#include <gtest/gtest.h>

#include <QMap>

#include "core/config/deployment_settings.h"

namespace {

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
    EXPECT_EQ(s.databaseFile, "/opt/tolv/db/tolv.db");
    EXPECT_EQ(s.dataFolder, "/var/tolv");
    EXPECT_EQ(s.functionsBaseUrl, "http://127.0.0.1:5001");

    auto e = parse(R"({"pinSuffix":"-x9"})", {{"TOLV_PIN_SUFFIX", "-env"}, {"TOLV_DATA_FOLDER", "/d"}});
    EXPECT_EQ(e.pinSuffix, "-env");
    EXPECT_EQ(e.databaseFile, "/d/tolv.db");
}

TEST(DeploymentSettings, NoSecretHasABuiltInValue) {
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
        EXPECT_FALSE(s.hasPinSuffix());
    }
}

#include "cloud/server/update_files_route.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cloud {
namespace {

TEST(UpdateFilesRoute, OnlyAPlainFileNameUnderTheManifestsFolderIsServed) {
    QTemporaryDir dir;
    const auto named = [&](const char* installer) {
        QFile f(QDir(dir.path()).filePath("version.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(R"({"version":"1","build":39,"sha256":"aa","installer":)") + installer + "}");
        f.close();
        return manifestInstallerName(dir.path());
    };
    struct Case {
        const char* installer;
        QString name;
    };
    const Case cases[] = {
        {R"("TolvPOS-Setup-1.0.39+39.tar")", "TolvPOS-Setup-1.0.39+39.tar"},
        {R"("/desktop/setup.exe")", "setup.exe"},
        {R"("../setup.exe")", ""},
        {R"("sub/setup.exe")", ""},
        {R"("%2e%2e/secret")", ""},
        {R"(".pending")", ""},
        {R"("http://elsewhere.example/desktop/setup.exe")", ""},
        {R"(7)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(named(c.installer), c.name) << c.installer;
    EXPECT_EQ(manifestInstallerName(dir.filePath("missing")), "");
}

TEST(HttpRouter, ExactPathsComeFirstThenTheLongestPrefixThenTheFallback) {
    HttpRouter router;
    const auto answering = [](int status) {
        return [status](HttpRequest) { return async::makeReady(HttpResponse{status, {}, {}}); };
    };
    router.setFallback(answering(1));
    router.addPrefixRoute("/desktop/", answering(2));
    router.addPrefixRoute("/desktop/beta/", answering(3));
    router.addRoute("/desktop/beta/exact", answering(4));
    const auto statusFor = [&](const QString& path) {
        const HttpHandler* h = router.find(path);
        return h ? (*h)(HttpRequest{}).value().status : 0;
    };
    EXPECT_EQ(statusFor("/pairDevice"), 1);
    EXPECT_EQ(statusFor("/desktop/version.json"), 2);
    EXPECT_EQ(statusFor("/desktop/beta/x"), 3);
    EXPECT_EQ(statusFor("/desktop/beta/exact"), 4);
    EXPECT_EQ(statusFor("/desktop"), 1);
}

}  // namespace
}  // namespace cloud

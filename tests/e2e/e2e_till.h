#pragma once
// What every end-to-end suite needs to start a till against a running tolv_cloud.
#include <QCoreApplication>
#include <QDir>
#include <QString>

#include "app/startup/app_runtime.h"
#include "platform/async/future.h"
#include "tests/support/cloud_fixture.h"

namespace e2e {

// The build folder: the test's environment names it, else the one above the test binary.
inline QString buildDir() {
    const QString env = qEnvironmentVariable("TOLV_BUILD_DIR");
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
}

// A till on cloud's database and functions, its own files in dataFolder; it never
// installs an update nor exits the test process.
inline tolv::StartupOptions tillOptions(const testsupport::CloudProcess& cloud, const QString& dataFolder) {
    tolv::DeploymentSettings s;
    s.pinSuffix = cloud.pinSuffix();
    s.functionsBaseUrl = cloud.baseUrl();
    s.databaseFile = cloud.databasePath();
    s.dataFolder = dataFolder;
    QDir().mkpath(dataFolder);
    tolv::StartupOptions o;
    o.settings = s;
    o.dataDir = buildDir() + "/data";
    o.installPendingUpdateIfAny = [] { return async::makeReady(false); };
    o.exit = [](int) {};
    o.firstFrame = [] {};
    return o;
}

// A till of a venue with several: documents and sign-in from cloud's server, its own
// offline cache in dataFolder.
inline tolv::StartupOptions networkedTillOptions(const testsupport::CloudProcess& cloud, const QString& dataFolder) {
    tolv::StartupOptions o = tillOptions(cloud, dataFolder);
    o.settings->storeUrl = cloud.baseUrl();
    o.settings->databaseFile = QDir(dataFolder).filePath(QStringLiteral("cache.db"));
    return o;
}

}  // namespace e2e

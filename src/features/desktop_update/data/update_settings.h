#pragma once
// Where the self-update reads its manifest, keeps its files and installs to, and the
// build that is running.
#include <QString>
#include <QUrl>

#include "core/config/deployment_settings.h"
#include "platform/async/scheduler.h"

namespace tolv {

struct RunningBuild {
    qint64 build = 0;
    QString version;
};

struct UpdateSettings {
    QUrl manifestUrl;   // empty: no update is looked for
    RunningBuild running;
    QString updatesDir;  // the update folder
    QString installDir;  // the folder holding tolv_pos and data/
    async::Duration manifestTimeout{15'000};
    // A download that receives no byte for this long fails.
    async::Duration downloadIdleTimeout{30'000};
};

// The build's number and version, unless <dataDir>/build.json (written by the build
// beside the application library) names others.
RunningBuild runningBuild(const QString& dataDir);

// %LOCALAPPDATA%/TolvPOS/updates when that variable is set, else <dataFolder>/updates:
// a folder only this user can write, since what lies there gets run.
QString updatesDirFor(const DeploymentSettings& settings, const QString& localAppData);

// The settings of this run: the deployment's manifest location (the build's by default).
UpdateSettings updateSettingsFor(const DeploymentSettings& settings, const QString& installDir,
                                 const QString& dataDir);

}  // namespace tolv

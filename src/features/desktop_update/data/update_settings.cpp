/*
 * Gathers what one run of the self-update needs, with updateSettingsFor asking runningBuild for
 * the build and updatesDirFor for the folder, and reading LOCALAPPDATA itself so that
 * updatesDirFor depends on its arguments alone.
 */
#include "features/desktop_update/data/update_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "build_settings.h"

namespace tolv {

RunningBuild runningBuild(const QString& dataDir) {
    RunningBuild running{build_settings::kBuildNumber, QString::fromUtf8(build_settings::kVersion)};
    if (dataDir.isEmpty()) return running;
    QFile file(QDir(dataDir).filePath(QStringLiteral("build.json")));
    if (!file.open(QIODevice::ReadOnly)) return running;
    // Text that does not parse, also because it was cut at 4096 bytes, gives an empty object and
    // changes nothing. Each member replaces its compiled-in value on its own: a file with only
    // "build": 57 changes the number and keeps the version.
    const QJsonObject info = QJsonDocument::fromJson(file.read(4096)).object();
    if (info.value(QLatin1String("build")).isDouble()) running.build = info.value(QLatin1String("build")).toInteger();
    if (info.value(QLatin1String("version")).isString()) running.version = info.value(QLatin1String("version")).toString();
    return running;
}

QString updatesDirFor(const DeploymentSettings& settings, const QString& localAppData) {
    if (!localAppData.isEmpty()) return QDir(localAppData).absoluteFilePath(QStringLiteral("TolvPOS/updates"));
    return QDir(settings.dataFolder).absoluteFilePath(QStringLiteral("updates"));
}

UpdateSettings updateSettingsFor(const DeploymentSettings& settings, const QString& installDir,
                                 const QString& dataDir) {
    UpdateSettings s;
    s.manifestUrl = QUrl(settings.updateManifestUrl);
    s.running = runningBuild(dataDir);
    s.updatesDir = updatesDirFor(settings, qEnvironmentVariable("LOCALAPPDATA"));
    s.installDir = installDir;
    return s;
}

}  // namespace tolv

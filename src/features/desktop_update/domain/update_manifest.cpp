/*
 * Turns the manifest's JSON into an UpdateManifest, treating a missing or mistyped required member
 * as no manifest at all and the other malformed content it checks for as an UpdateFormatError.
 */
#include "features/desktop_update/domain/update_manifest.h"

#include <QRegularExpression>
#include <cmath>

namespace tolv {

bool isSafeVersionText(const QString& version) {
    static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z.+-]+$"));
    return safe.match(version).hasMatch();
}

std::optional<UpdateManifest> UpdateManifest::tryParse(const QJsonObject& json, const QUrl& manifestUrl) {
    const QJsonValue version = json.value(QLatin1String("version"));
    const QJsonValue build = json.value(QLatin1String("build"));
    const QJsonValue installer = json.value(QLatin1String("installer"));
    const QJsonValue sha256 = json.value(QLatin1String("sha256"));
    if (!version.isString() || !build.isDouble() || !installer.isString() || !sha256.isString()) return std::nullopt;

    UpdateManifest m;
    m.version = version.toString();
    if (!isSafeVersionText(m.version))
        throw UpdateFormatError(QStringLiteral("Update manifest: \"version\" %1 is not a plain version text")
                                    .arg(m.version.left(40)));
    // JSON numbers arrive as doubles; a fraction is cut off, so 120.9 becomes build 120.
    m.build = qint64(std::trunc(build.toDouble()));
    const QJsonValue minBuild = json.value(QLatin1String("minBuild"));
    // Absent or null leaves minBuild at 0; any other kind is refused rather than read as 0.
    if (minBuild.isDouble())
        m.minBuild = qint64(std::trunc(minBuild.toDouble()));
    else if (!minBuild.isUndefined() && !minBuild.isNull())
        throw UpdateFormatError(QStringLiteral("Update manifest: \"minBuild\" must be a number"));
    // A relative installer is taken from the manifest's own place: "setup.exe" named by
    // /updates/latest.json becomes /updates/setup.exe. An absolute one stays as it is.
    m.installerUrl = manifestUrl.resolved(QUrl(installer.toString()));
    m.sha256 = sha256.toString().toLower();
    // The notes are checked for their kind but not kept.
    const QJsonValue notes = json.value(QLatin1String("notes"));
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        throw UpdateFormatError(QStringLiteral("Update manifest: \"notes\" must be a text"));
    return m;
}

}  // namespace tolv

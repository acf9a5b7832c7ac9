/*
 * Merges the settings of a deployment in layers: the JSON file first, then environment variables
 * over it, then defaults for whatever is still empty. One table drives both sources, so a new
 * setting needs a field and a table row. Bad input does not stop the loading; it adds a line to
 * the problems and the rest carries on.
 */
#include "core/config/deployment_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

#include "build_settings.h"

namespace tolv {
namespace {

// The member pointer lets the same loops fill whichever field a row names. isPath marks values
// that must be made absolute.
struct Key {
    const char* json;
    const char* env;
    QString DeploymentSettings::*field;
    bool isPath;
};

const Key kKeys[] = {
    {"pinSuffix", "TOLV_PIN_SUFFIX", &DeploymentSettings::pinSuffix, false},
    {"functionsBaseUrl", "TOLV_FUNCTIONS_BASE_URL", &DeploymentSettings::functionsBaseUrl, false},
    {"databaseFile", "TOLV_DATABASE_FILE", &DeploymentSettings::databaseFile, true},
    {"dataFolder", "TOLV_DATA_FOLDER", &DeploymentSettings::dataFolder, true},
    {"updateManifestUrl", "TOLV_UPDATE_MANIFEST_URL", &DeploymentSettings::updateManifestUrl, false},
    {"storeUrl", "TOLV_STORE_URL", &DeploymentSettings::storeUrl, false},
};

bool isServerUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

QString resolvePath(const QString& baseDir, const QString& p) {
    // An empty path must stay empty: joined to baseDir it would become the folder itself, and the
    // defaults would no longer apply.
    if (p.isEmpty() || QDir::isAbsolutePath(p)) return p;
    return QDir(baseDir).absoluteFilePath(p);
}

}  // namespace

QString defaultFunctionsBaseUrl() {
    return QStringLiteral("https://%1-%2.%3")
        .arg(QString::fromUtf8(build_settings::kFunctionsRegion), QString::fromUtf8(build_settings::kProjectId),
             QString::fromUtf8(build_settings::kFunctionsDomain));
}

DeploymentSettings parseDeploymentSettings(const QByteArray& json, const QString& baseDir,
                                           const std::function<QString(const char*)>& env) {
    DeploymentSettings s;
    // An absent or blank file is no problem and simply leaves every field to the environment and
    // the defaults.
    if (!json.trimmed().isEmpty()) {
        QJsonParseError err;
        const auto doc = QJsonDocument::fromJson(json, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()) {
            s.problems << QStringLiteral("deployment.json is not a JSON object (%1); its settings are ignored")
                              .arg(err.error != QJsonParseError::NoError ? err.errorString()
                                                                         : QStringLiteral("wrong kind"));
        } else {
            const auto obj = doc.object();
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                const Key* key = nullptr;
                for (const auto& k : kKeys)
                    if (it.key() == QLatin1String(k.json)) key = &k;
                // One bad entry is reported and skipped; the other keys of the file still count.
                if (!key) {
                    s.problems << QStringLiteral("deployment.json: unknown key \"%1\"").arg(it.key());
                    continue;
                }
                if (!it.value().isString()) {
                    s.problems << QStringLiteral("deployment.json: \"%1\" must be a text").arg(it.key());
                    continue;
                }
                const QString v = it.value().toString();
                s.*(key->field) = key->isPath ? resolvePath(baseDir, v) : v;
            }
        }
    }
    // Runs after the file, so the environment wins. An empty variable counts as not set and cannot
    // clear a value from the file. Relative paths here resolve against the working directory, not
    // against the program's folder.
    for (const auto& k : kKeys) {
        const QString v = env(k.env);
        if (!v.isEmpty()) s.*(k.field) = k.isPath ? QDir::current().absoluteFilePath(v) : v;
    }
    if (s.functionsBaseUrl.isEmpty()) s.functionsBaseUrl = defaultFunctionsBaseUrl();
    while (s.functionsBaseUrl.endsWith('/')) s.functionsBaseUrl.chop(1);
    while (s.storeUrl.endsWith('/')) s.storeUrl.chop(1);
    if (!s.storeUrl.isEmpty() && !isServerUrl(s.storeUrl)) {
        // The value is not repeated: it may carry a password.
        s.problems << QStringLiteral("\"storeUrl\" must be the server's address, such as http://192.168.1.10:5001; "
                                     "this till keeps its documents on its own");
        // Clearing the address makes usesStoreServer() false. This has to happen before the
        // database file is chosen below, so that a refused address leads to tolv.db and not to the
        // cache file.
        s.storeUrl.clear();
    }
    if (s.updateManifestUrl.isEmpty()) s.updateManifestUrl = QString::fromUtf8(build_settings::kUpdateManifestUrl);
    // The data folder is settled before the database file, whose default lies inside it.
    // writableLocation() can return an empty text, and then a folder in the user's home is used.
    if (s.dataFolder.isEmpty())
        s.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (s.dataFolder.isEmpty()) s.dataFolder = QDir::home().absoluteFilePath(QStringLiteral(".tolv_pos"));
    // A networked till's cache is a file of its own, never a one-machine till's database.
    if (s.databaseFile.isEmpty())
        s.databaseFile = QDir(s.dataFolder).absoluteFilePath(s.usesStoreServer() ? QStringLiteral("tolv-cache.db")
                                                                                 : QStringLiteral("tolv.db"));
    return s;
}

DeploymentSettings loadDeploymentSettings(const QString& programDir) {
    QByteArray json;
    QFile f(QDir(programDir).absoluteFilePath(QStringLiteral("deployment.json")));
    QStringList readProblems;
    // A missing file is normal and is not reported. One that exists but cannot be opened is, and
    // loading goes on as if it were empty.
    if (f.exists()) {
        if (f.open(QIODevice::ReadOnly))
            json = f.readAll();
        else
            readProblems << QStringLiteral("deployment.json cannot be read: %1").arg(f.errorString());
    }
    auto s = parseDeploymentSettings(json, programDir,
                                     [](const char* name) { return qEnvironmentVariable(name); });
    // Parsing returns a fresh list, so the read problem is put in front of it afterwards.
    s.problems = readProblems + s.problems;
    return s;
}

}  // namespace tolv

#pragma once
// Settings of one deployment, read at start-up from deployment.json beside the program;
// each key can be overridden by an environment variable. Secrets have no built-in value.
#include <QString>
#include <QStringList>
#include <functional>

namespace tolv {

struct DeploymentSettings {
    QString pinSuffix;         // "pinSuffix" / TOLV_PIN_SUFFIX: turns a PIN into the account password
    QString functionsBaseUrl;  // "functionsBaseUrl" / TOLV_FUNCTIONS_BASE_URL
    QString databaseFile;      // "databaseFile" / TOLV_DATABASE_FILE
    QString dataFolder;        // "dataFolder" / TOLV_DATA_FOLDER: preferences, session, updates
    // "updateManifestUrl" / TOLV_UPDATE_MANIFEST_URL: the self-update's manifest; the
    // build's own location when not set.
    QString updateManifestUrl;
    // "storeUrl" / TOLV_STORE_URL: the venue's tolv_cloud (e.g. http://192.168.1.10:5001),
    // which then serves the documents and sign-in; databaseFile is this till's offline
    // cache. Empty: one machine, everything in databaseFile.
    QString storeUrl;

    // Problems found while loading (unknown keys, wrong types, unreadable file), one
    // readable line each; the values that had problems keep their defaults.
    QStringList problems;

    bool hasPinSuffix() const { return !pinSuffix.isEmpty(); }
    bool usesStoreServer() const { return !storeUrl.isEmpty(); }
};

// The callable-function endpoint of the build's region and project, used when the
// deployment names none.
QString defaultFunctionsBaseUrl();

// Loads <programDir>/deployment.json (absent is fine) and applies the environment.
// Relative paths in the file resolve against programDir; the data folder defaults to
// the user's application data folder named by the application's organisation and name
// (the host sets "TOLV" and "TOLV POS": %APPDATA%\TOLV\TOLV POS on Windows,
// ~/.local/share/TOLV/TOLV POS on Linux) and the database to <dataFolder>/tolv.db, or
// with a storeUrl to the cache <dataFolder>/tolv-cache.db.
DeploymentSettings loadDeploymentSettings(const QString& programDir);

// The same from a JSON text and an environment lookup, for tests.
DeploymentSettings parseDeploymentSettings(const QByteArray& json, const QString& baseDir,
                                           const std::function<QString(const char*)>& env);

}  // namespace tolv

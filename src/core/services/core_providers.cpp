/*
 * Builds the default services: settings loaded from the program's own folder, a preferences store
 * whose file path follows from those settings, and an HTTP client that needs neither.
 */
#include "core/services/core_providers.h"

#include <QCoreApplication>
#include <QDir>

#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"

namespace tolv {

const state::Provider<DeploymentSettings> deploymentSettingsProvider("deploymentSettings", [](state::Ref&) {
    return loadDeploymentSettings(QCoreApplication::applicationDirPath());
});

// A dataFolder of /data/till gives /data/till/preferences.json; filePath puts in the separator.
QString preferencesFilePath(const DeploymentSettings& settings) {
    return QDir(settings.dataFolder).filePath(QStringLiteral("preferences.json"));
}

const state::Provider<std::shared_ptr<prefs::Preferences>> preferencesProvider(
    "preferences", [](state::Ref& ref) {
        return std::make_shared<prefs::Preferences>(preferencesFilePath(ref.watch(deploymentSettingsProvider)));
    });

const state::Provider<std::shared_ptr<net::HttpClient>> httpClientProvider("httpClient", [](state::Ref&) {
    return std::make_shared<net::HttpClient>();
});

}  // namespace tolv

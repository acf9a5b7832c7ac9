/*
 * Opens the document database as a non-admin client, passing the store server's address along when
 * the deployment names one.
 */
#include "core/services/database_provider.h"

#include "core/services/core_providers.h"

namespace tolv {

store::Database::Settings clientDatabaseSettings() {
    store::Database::Settings s;
    s.admin = false;
    return s;
}

store::Database::Settings clientDatabaseSettings(const DeploymentSettings& settings) {
    // Starts from the plain client settings, so admin stays off with a server too.
    store::Database::Settings s = clientDatabaseSettings();
    if (settings.usesStoreServer()) s.server = QUrl(settings.storeUrl);
    return s;
}

const state::Provider<store::Database> databaseProvider("database", [](state::Ref& ref) {
    const DeploymentSettings& s = ref.read(deploymentSettingsProvider);
    return store::Database(s.databaseFile, clientDatabaseSettings(s));
});

}  // namespace tolv

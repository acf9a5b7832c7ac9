#include "core/services/database_provider.h"

#include "core/services/core_providers.h"

namespace tolv {

store::Database::Settings clientDatabaseSettings() {
    store::Database::Settings s;
    s.admin = false;
    return s;
}

const state::Provider<store::Database> databaseProvider("database", [](state::Ref& ref) {
    return store::Database(ref.read(deploymentSettingsProvider).databaseFile, clientDatabaseSettings());
});

}  // namespace tolv

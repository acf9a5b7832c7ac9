#pragma once
// The deployment's document database, as the till's client opens it.
#include "core/config/deployment_settings.h"
#include "platform/state/state.h"
#include "platform/store/database.h"

namespace tolv {

// The till is a client (rules apply); the file itself is its offline store, never
// trimmed, so selling goes on when the network is down.
store::Database::Settings clientDatabaseSettings();
// The same for the deployment: with a store server named, the file is this till's
// offline cache of the server's database and its log of writes not yet confirmed.
store::Database::Settings clientDatabaseSettings(const DeploymentSettings& settings);

// The shared database handle; start-up binds the one it opened. Default: the
// deployment's database file with the client settings.
extern const state::Provider<store::Database> databaseProvider;

}  // namespace tolv

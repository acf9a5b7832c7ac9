#pragma once
// The deployment's document database, as the till's client opens it.
#include "platform/state/state.h"
#include "platform/store/database.h"

namespace tolv {

// Offline persistence on, cache unlimited: selling goes on when the network is down.
store::Database::Settings clientDatabaseSettings();

// The shared database handle; start-up binds the one it opened. Default: the
// deployment's database file with the client settings.
extern const state::Provider<store::Database> databaseProvider;

}  // namespace tolv

#pragma once
// The deployment's document database, as the till's client opens it.
#include "platform/state/state.h"
#include "platform/store/database.h"

namespace tolv {

// The till is a client (rules apply); the file itself is its offline store, never
// trimmed, so selling goes on when the network is down.
store::Database::Settings clientDatabaseSettings();

// The shared database handle; start-up binds the one it opened. Default: the
// deployment's database file with the client settings.
extern const state::Provider<store::Database> databaseProvider;

}  // namespace tolv

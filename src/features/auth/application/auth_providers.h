#pragma once
// Who is signed in on this till, as features read it. The client and its raw stream
// are core services (core/services/auth_client_provider.h).
#include <QString>
#include <optional>

#include "core/services/auth_client_provider.h"
#include "platform/state/state.h"

namespace tolv {

// The signed-in user's uid, none while loading, failed or signed out. Changes only when
// the account changes, so watchers do not rebuild on a loading state.
extern const state::Provider<std::optional<QString>> signedInUidProvider;

}  // namespace tolv

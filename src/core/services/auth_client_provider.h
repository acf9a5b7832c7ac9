#pragma once
// The authentication client and its raw sign-in stream, beside the other services
// start-up binds (database, preferences, HTTP). What features derive from the sign-in
// state lives in features/auth.
#include <memory>
#include <optional>

#include "platform/auth/user.h"
#include "platform/state/state.h"

namespace auth {
class Auth;
}

namespace tolv {

// The shared authentication client; start-up binds the one it opened. Default: on the
// deployment's database file and data folder.
extern const state::Provider<std::shared_ptr<auth::Auth>> firebaseAuthProvider;

// The signed-in user or none; the first value is the user the client has when the
// stream starts. Loading until then; a failed stream counts as nobody signed in.
extern const state::StreamProvider<std::optional<auth::User>> authStateChangesProvider;

}  // namespace tolv

#pragma once
// Who is signed in on this till: the authentication client and its sign-in state.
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

// The signed-in user's uid, none while loading, failed or signed out. Changes only when
// the account changes, so watchers do not rebuild on a loading state.
extern const state::Provider<std::optional<QString>> signedInUidProvider;

}  // namespace tolv

#pragma once
// The authentication client and its raw sign-in stream, beside the other services
// start-up binds (database, preferences, HTTP). What features derive from the sign-in
// state lives in features/auth.
#include <memory>
#include <optional>

#include "core/config/deployment_settings.h"
#include "platform/auth/user.h"
#include "platform/state/state.h"

namespace auth {
class Auth;
}

namespace tolv {

// The deployment's sign-in client: at its store server when it names one, else on its
// database file; the session in its data folder.
std::shared_ptr<auth::Auth> openAuth(const DeploymentSettings& settings);

// The shared authentication client; start-up binds the one it opened. Default: openAuth
// of the deployment's settings.
extern const state::Provider<std::shared_ptr<auth::Auth>> firebaseAuthProvider;

// The signed-in user or none; the first value is the user the client has when the
// stream starts. Loading until then; a failed stream counts as nobody signed in.
extern const state::StreamProvider<std::optional<auth::User>> authStateChangesProvider;

}  // namespace tolv

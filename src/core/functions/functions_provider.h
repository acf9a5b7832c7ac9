#pragma once
// The shared client of the build's region, created on first use and never recreated.
#include <memory>

#include "core/functions/callables.h"
#include "platform/state/state.h"

namespace auth {
class Auth;
}

namespace tolv {

extern const state::Provider<std::shared_ptr<Callables>> functionsProvider;

// The ID token of auth's current user (no forced refresh), or none without a user.
IdTokenFn idTokenOf(std::shared_ptr<auth::Auth> auth);

}  // namespace tolv

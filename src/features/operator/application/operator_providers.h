#pragma once
// The shared operator repository and the signed-in operator's live permissions.
#include <memory>

#include "features/operator/data/operator_repository.h"
#include "features/operator/domain/operator_permissions.h"
#include "platform/state/state.h"

namespace tolv {

// Built from the shared functions client, the sign-in client, the preferences and the
// deployment's PIN suffix; rebuilt only if one of them changes.
extern const state::Provider<std::shared_ptr<OperatorRepository>> operatorRepositoryProvider;

// The live rights of the signed-in operator from companies/{companyId}/users/{uid}:
// defaults() without a pairing or a signed-in operator; whileUnknown() while either of
// them is still loading; a user document of the wrong shape is the failed state until a
// snapshot reads cleanly.
extern const state::StreamProvider<OperatorPermissions> currentOperatorPermissionsProvider;

// The rights to act on now: the provider's value, or whileUnknown() while it loads or
// after it failed, so that rights nobody has read yet are never granted.
const OperatorPermissions& effectivePermissions(const state::AsyncValue<OperatorPermissions>& value);

}  // namespace tolv

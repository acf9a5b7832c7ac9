/*
 * Reduces the auth stream's state to an optional uid, testing for data before looking at the user
 * inside.
 */
#include "features/auth/application/auth_providers.h"

namespace tolv {

const state::Provider<std::optional<QString>> signedInUidProvider("signedInUid", [](state::Ref& ref) {
    const auto& s = ref.watch(authStateChangesProvider);
    if (!s.isData() || !*s.value()) return std::optional<QString>();
    return std::optional<QString>((*s.value())->uid);
});

}  // namespace tolv

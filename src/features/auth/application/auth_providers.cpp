#include "features/auth/application/auth_providers.h"

#include "core/services/core_providers.h"
#include "platform/auth/auth.h"

namespace tolv {

const state::Provider<std::shared_ptr<auth::Auth>> firebaseAuthProvider("firebaseAuth", [](state::Ref& ref) {
    const DeploymentSettings& s = ref.read(deploymentSettingsProvider);
    return std::make_shared<auth::Auth>(s.databaseFile, s.dataFolder);
});

const state::StreamProvider<std::optional<auth::User>> authStateChangesProvider(
    "authStateChanges", [](state::Ref& ref) { return ref.watch(firebaseAuthProvider)->authStateChanges(); });

const state::Provider<std::optional<QString>> signedInUidProvider("signedInUid", [](state::Ref& ref) {
    const auto& s = ref.watch(authStateChangesProvider);
    if (!s.isData() || !*s.value()) return std::optional<QString>();
    return std::optional<QString>((*s.value())->uid);
});

}  // namespace tolv

#include "core/services/auth_client_provider.h"

#include "core/services/core_providers.h"
#include "platform/auth/auth.h"

namespace tolv {

const state::Provider<std::shared_ptr<auth::Auth>> firebaseAuthProvider("firebaseAuth", [](state::Ref& ref) {
    const DeploymentSettings& s = ref.read(deploymentSettingsProvider);
    return std::make_shared<auth::Auth>(s.databaseFile, s.dataFolder);
});

const state::StreamProvider<std::optional<auth::User>> authStateChangesProvider(
    "authStateChanges", [](state::Ref& ref) { return ref.watch(firebaseAuthProvider)->authStateChanges(); });

}  // namespace tolv

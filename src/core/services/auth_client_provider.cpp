/*
 * Opens the sign-in client from the deployment's settings and publishes it, with its stream of
 * users, through two providers.
 */
#include "core/services/auth_client_provider.h"

#include "core/services/core_providers.h"
#include "platform/auth/auth.h"

namespace tolv {

std::shared_ptr<auth::Auth> openAuth(const DeploymentSettings& s) {
    if (s.usesStoreServer()) return std::make_shared<auth::Auth>(QUrl(s.storeUrl), s.dataFolder);
    return std::make_shared<auth::Auth>(s.databaseFile, s.dataFolder);
}

const state::Provider<std::shared_ptr<auth::Auth>> firebaseAuthProvider(
    "firebaseAuth", [](state::Ref& ref) { return openAuth(ref.read(deploymentSettingsProvider)); });

// The stream is taken from the client firebaseAuthProvider holds, so a client bound there supplies
// it too.
const state::StreamProvider<std::optional<auth::User>> authStateChangesProvider(
    "authStateChanges", [](state::Ref& ref) { return ref.watch(firebaseAuthProvider)->authStateChanges(); });

}  // namespace tolv

/*
 * Builds the one callable-functions client from the deployment settings, the shared HTTP client
 * and the auth service. The token function it hands over is asked later, so sign-in and sign-out
 * take effect without a new client.
 */
#include "core/functions/functions_provider.h"

#include "build_settings.h"
#include "core/services/auth_client_provider.h"
#include "core/services/core_providers.h"
#include "platform/auth/auth.h"

namespace tolv {

IdTokenFn idTokenOf(std::shared_ptr<auth::Auth> auth) {
    return [auth]() -> async::Future<std::optional<QString>> {
        // Checked on each request for a token: without an auth object or a user the answer is an
        // immediate none.
        if (!auth || !auth->currentUser()) return async::makeReady(std::optional<QString>());
        return auth->idToken(false).then([](const QString& token) { return std::optional<QString>(token); });
    };
}

const state::Provider<std::shared_ptr<Callables>> functionsProvider("functions", [](state::Ref& ref) {
    // read, not watch: the client is made once for the run.
    const DeploymentSettings& settings = ref.read(deploymentSettingsProvider);
    Callables::Options o;
    o.region = QString::fromUtf8(build_settings::kFunctionsRegion);
    // A base URL in the settings wins over the default one.
    o.baseUrl = settings.functionsBaseUrl.isEmpty() ? defaultFunctionsBaseUrl() : settings.functionsBaseUrl;
    o.http = ref.read(httpClientProvider);
    o.idToken = idTokenOf(ref.read(firebaseAuthProvider));
    return Callables::create(std::move(o));
});

}  // namespace tolv

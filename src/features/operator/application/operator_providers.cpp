/*
 * Supplies the shared operator repository and a stream of the operator's rights. The rights
 * provider combines the sign-in state with the pairing: until both are known, or if either is
 * absent, it emits one fixed value, and otherwise it follows the operator's user document.
 * effectivePermissions() then turns the provider's state into rights that callers can use
 * directly.
 */
#include "features/operator/application/operator_providers.h"

#include "core/functions/functions_provider.h"
#include "core/services/core_providers.h"
#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/event_loop.h"
#include "platform/store/snapshot.h"

namespace tolv {
namespace {

async::Stream<OperatorPermissions> singleValue(OperatorPermissions value) {
    return async::Stream<OperatorPermissions>([value](async::Handlers<OperatorPermissions> h) {
        auto live = std::make_shared<bool>(true);
        // Posting the value lets the subscription be returned first. Cancelling clears the shared
        // flag, so a value still queued is dropped.
        async::post([live, h, value] {
            if (*live && h.onData) h.onData(value);
        });
        return async::Subscription([live] { *live = false; });
    });
}

}  // namespace

const state::Provider<std::shared_ptr<OperatorRepository>> operatorRepositoryProvider(
    "operatorRepository", [](state::Ref& ref) {
        auto functions = ref.watch(functionsProvider);
        auto auth = ref.watch(firebaseAuthProvider);
        auto prefs = ref.watch(preferencesProvider);
        const QString suffix = ref.watch(deploymentSettingsProvider).pinSuffix;
        return std::make_shared<OperatorRepository>(std::move(functions), std::move(auth), std::move(prefs), suffix);
    });

const state::StreamProvider<OperatorPermissions> currentOperatorPermissionsProvider(
    "currentOperatorPermissions", [](state::Ref& ref) {
        const auto& signIn = ref.watch(authStateChangesProvider);
        const auto& pairing = ref.watch(pairedDeviceProvider);
        // Must come before the tests below: a loading state is not data and would otherwise pass
        // for signed out or unpaired.
        if (signIn.isLoading() || pairing.isLoading()) return singleValue(OperatorPermissions::whileUnknown());
        // A failed sign-in or pairing state is not data either, so it ends in defaults().
        const bool signedIn = signIn.isData() && signIn.value()->has_value();
        const bool paired = pairing.isData() && pairing.value()->has_value();
        if (!signedIn || !paired) return singleValue(OperatorPermissions::defaults());
        const QString path = QStringLiteral("companies/%1/users/%2")
                                 .arg((*pairing.value())->companyId, (*signIn.value())->uid);
        return ref.read(databaseProvider).doc(path).snapshots(false).map([](const store::DocumentSnapshot& snap) {
            return OperatorPermissions::fromDoc(snap);
        });
    });

const OperatorPermissions& effectivePermissions(const state::AsyncValue<OperatorPermissions>& value) {
    // The result refers into value, so it must not be kept longer than value lives.
    if (value.isData()) return *value.value();
    return OperatorPermissions::whileUnknown();
}

}  // namespace tolv

/*
 * Joins the sign-in state and the paired device into one scope, which the printer list uses to
 * find its collection, and builds collection paths below the scope's business unit.
 */
#include "features/printing/application/print_scope.h"

#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"

namespace tolv {

const state::Provider<std::optional<PrintScope>> printScopeProvider("printScope", [](state::Ref& ref) {
    const auto& signIn = ref.watch(authStateChangesProvider);
    const auto& pairing = ref.watch(pairedDeviceProvider);
    // The order matters: isData() proves a value has loaded, then the optional inside it must hold
    // a user or a device, and only then is the double dereference below valid.
    if (!signIn.isData() || !pairing.isData() || !*signIn.value() || !*pairing.value())
        return std::optional<PrintScope>();
    const auth::User& user = **signIn.value();
    const PairedDevice& device = **pairing.value();
    return std::optional<PrintScope>(PrintScope{device.companyId, device.businessUnitId, user.uid,
                                                user.displayName.isEmpty() ? user.uid : user.displayName});
});

async::Future<std::optional<PrintScope>> resolvePrintScope(state::ProviderContainer& container) {
    try {
        co_await container.future(pairedDeviceProvider);
        co_await container.future(authStateChangesProvider);
    } catch (...) {
        co_return std::nullopt;  // a failed pairing or sign-in state counts as none
    }
    // Read after both waits, because the provider gives none while either input is still loading.
    co_return container.read(printScopeProvider);
}

store::CollectionReference printCollection(const store::Database& db, const PrintScope& scope, const QString& name) {
    return db.collection(scope.businessUnitPath() + QLatin1Char('/') + name);
}

}  // namespace tolv

/*
 * Chooses between a fixed one-value stream and a live one, depending on the pairing. Unpaired,
 * both providers still deliver a value, an empty catalogue or false, so watchers are not left
 * waiting. Both watch the pairing first and the repository only when a device exists.
 */
#include "features/sales/application/sales_catalog_provider.h"

#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/live_catalog.h"
#include "features/sales/application/paired_device_of.h"
#include "features/sales/application/sales_repository_provider.h"
#include "platform/store/snapshot.h"

namespace tolv {

const state::StreamProvider<SalesCatalog> salesCatalogProvider(
    "salesCatalog", [](state::Ref& ref) -> async::Stream<SalesCatalog> {
        const PairedDevice* device = pairedDeviceOf(ref.watch(pairedDeviceProvider));
        if (!device) return singleValueStream(SalesCatalog{});
        std::shared_ptr<const SalesRepository> repo = ref.watch(salesRepositoryProvider);
        return salesCatalogStream(std::move(repo), device->companyId, device->businessUnitId);
    });

const state::StreamProvider<bool> businessUnitFiscalProvider(
    "businessUnitFiscal", [](state::Ref& ref) -> async::Stream<bool> {
        const PairedDevice* device = pairedDeviceOf(ref.watch(pairedDeviceProvider));
        if (!device) return singleValueStream(false);
        return ref.watch(salesRepositoryProvider)
            ->watchBusinessUnit(SalesScope::of(*device))
            .map([](const store::DocumentSnapshot& snap) {
                // A missing document, a missing field and a value of another type all count as
                // false; the text "true" is not a boolean and gives false too.
                const store::Value* v = snap.exists() ? snap.data().find(QStringLiteral("fiscalTokenConfigured")) : nullptr;
                return v && v->isBool() && v->toBool();
            });
    });

}  // namespace tolv

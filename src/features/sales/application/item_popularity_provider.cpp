/*
 * Ties the store's life to the provider's: the dispose callback and the load share one holder,
 * which the load fills once the store exists. The callback is registered before the load starts,
 * so it can reach a store that arrives later. If it runs while the holder is still empty, it does
 * nothing.
 */
#include "features/sales/application/item_popularity_provider.h"

#include "core/services/core_providers.h"
#include "features/pairing/application/paired_device_provider.h"

namespace tolv {

namespace {

using StoreHolder = std::shared_ptr<std::shared_ptr<ItemPopularityStore>>;

async::Future<std::shared_ptr<ItemPopularityStore>> loadInto(StoreHolder holder,
                                                              std::shared_ptr<prefs::Preferences> prefs,
                                                              QString companyId, QString businessUnitId) {
    auto store = co_await ItemPopularityStore::load(std::move(prefs), companyId, businessUnitId);
    *holder = store;
    co_return store;
}

}  // namespace

const state::FutureProvider<std::shared_ptr<ItemPopularityStore>> itemPopularityProvider(
    "itemPopularity", [](state::Ref& ref) -> async::Future<std::shared_ptr<ItemPopularityStore>> {
        const auto& pairing = ref.watch(pairedDeviceProvider);
        // A reload of the pairing keeps its previous value; a failed read counts as unpaired.
        const std::optional<PairedDevice>* device = pairing.hasError() ? nullptr : pairing.value();
        // Two cases end here, no pairing value at all and a value that says unpaired, so readers
        // of this provider must expect a null store.
        if (!device || !device->has_value()) return async::makeReady(std::shared_ptr<ItemPopularityStore>());

        auto holder = std::make_shared<std::shared_ptr<ItemPopularityStore>>();
        ref.onDispose([holder] {
            if (*holder) (*holder)->dispose();
        });
        return loadInto(holder, ref.watch(preferencesProvider), (*device)->companyId, (*device)->businessUnitId);
    });

}  // namespace tolv

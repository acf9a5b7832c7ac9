/*
 * Builds the one queue store from the preferences provider, which it watches; the store's clock
 * stays the default scheduler.
 */
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"

#include "core/services/core_providers.h"

namespace tolv {

const state::Provider<std::shared_ptr<FiscalQueueRepository>> fiscalQueueRepositoryProvider(
    "fiscalQueueRepository",
    [](state::Ref& ref) { return std::make_shared<FiscalQueueRepository>(ref.watch(preferencesProvider)); });

}  // namespace tolv

#pragma once
// The shared fiscal queue store on the device's preferences. One instance per container,
// so every change of the queue runs through its one chain.
#include <memory>

#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "platform/state/state.h"

namespace tolv {

extern const state::Provider<std::shared_ptr<FiscalQueueRepository>> fiscalQueueRepositoryProvider;

}  // namespace tolv

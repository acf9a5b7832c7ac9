#pragma once
// The item popularity store of the paired business unit; none without a pairing. A new
// pairing loads a new store; the old one is disposed (saving a pending count) first.
#include <memory>

#include "features/sales/application/item_popularity_store.h"
#include "platform/state/state.h"

namespace tolv {

extern const state::FutureProvider<std::shared_ptr<ItemPopularityStore>> itemPopularityProvider;

}  // namespace tolv

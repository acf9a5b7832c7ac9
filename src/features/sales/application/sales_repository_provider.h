#pragma once
// The shared sales repository, built once on first read from the till's database, the
// functions client of the build's region and the fiscal queue store.
#include <memory>

#include "features/sales/data/sales_repository.h"
#include "platform/state/state.h"

namespace tolv {

extern const state::Provider<std::shared_ptr<SalesRepository>> salesRepositoryProvider;

}  // namespace tolv

#pragma once
// The shared sales repository, built once on first read from the till's database, the
// functions client of the build's region and the fiscal queue store.
#include <memory>

#include "features/sales/data/sales_repository.h"
#include "platform/state/state.h"

namespace tolv {

extern const state::Provider<std::shared_ptr<SalesRepository>> salesRepositoryProvider;

// What prints a sale's customer receipt: the repository's two hooks, and the fiscal
// queue processor's after each queued fiscal call that succeeds. Start-up binds the
// customer receipt printer; by default nothing is printed.
struct SaleReceiptHooks {
    AfterNonFiscalHook afterNonFiscal;
    AfterFiscalHook afterFiscal;
};
extern const state::Provider<SaleReceiptHooks> saleReceiptHooksProvider;

}  // namespace tolv

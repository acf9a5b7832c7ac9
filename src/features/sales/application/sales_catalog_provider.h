#pragma once
// The live sales catalogue of the paired business unit, and its fiscal flag.
#include "features/sales/domain/sales_catalog.h"
#include "platform/async/stream.h"
#include "platform/state/state.h"

namespace tolv {

// The empty catalogue without a pairing; otherwise the cached catalogue, the server's,
// then one per burst of live changes. Rebuilt (cache read, server read, live stage) when
// the pairing changes or the provider is invalidated.
extern const state::StreamProvider<SalesCatalog> salesCatalogProvider;

// False once without a pairing; otherwise true exactly while the business unit's
// document has "fiscalTokenConfigured" set to the boolean true.
extern const state::StreamProvider<bool> businessUnitFiscalProvider;

// A stream that delivers v once, on a later loop turn.
template <class T>
async::Stream<T> singleValueStream(T v) {
    return async::Stream<T>([v](async::Handlers<T> h) {
        auto live = std::make_shared<bool>(true);
        async::post([live, v, h] {
            if (*live && h.onData) h.onData(v);
        });
        return async::Subscription([live] { *live = false; });
    });
}

}  // namespace tolv

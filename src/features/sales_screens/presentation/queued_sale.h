#pragma once
// What a selling screen tells the operator after queueing a fiscal sale: whether it went
// through at once or waits in the queue.
#include <QString>

#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

// Runs the fiscal queue now and completes with true when the sale's operation (function
// and table or ticket id) has left the queue within the direct-call limit; false while
// it waits, at once when the till is offline.
async::Future<bool> runQueuedSale(state::ProviderContainer& container, QString functionName, QString entityId);

}  // namespace tolv

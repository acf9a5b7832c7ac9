#pragma once
// Waiting a bounded time for a write that the offline cache may hold back until the
// connection returns.
#include <functional>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"

namespace tolv {

// The write's own failure when it fails within limit; true when it completed within
// limit; false when it is still running then. A failure after that goes to onLateFailure.
async::Future<bool> completesWithin(async::Future<void> write, async::Duration limit,
                                    std::function<void(std::exception_ptr)> onLateFailure = {});

}  // namespace tolv

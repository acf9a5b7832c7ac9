/*
 * Races a write against a timer and answers through one promise. A flag shared by both callbacks
 * tells the completion handler that the timer has already answered, and a completion in time
 * cancels the timer. Reaching the limit does not stop the write.
 */
#include "features/shift/application/bounded_wait.h"

#include <memory>

namespace tolv {

async::Future<bool> completesWithin(async::Future<void> write, async::Duration limit,
                                    std::function<void(std::exception_ptr)> onLateFailure) {
    async::Promise<bool> result;
    auto late = std::make_shared<bool>(false);
    async::Scheduler* scheduler = &async::Scheduler::instance();
    const async::TimerId timer = scheduler->start(limit, [result, late]() mutable {
        *late = true;
        result.setValue(false);
    });
    write.onComplete([result, late, scheduler, alive = scheduler->lifetime(), timer,
                      onLateFailure](const async::Future<void>& done) mutable {
        // With a limit of 5 s and a write that ends after 7 s, the promise already got false at 5
        // s and must not be set again.
        if (*late) {
            if (done.isFailed() && onLateFailure) onLateFailure(done.error());
            return;
        }
        if (!alive.expired()) scheduler->cancel(timer);  // a test's scheduler may be gone
        if (done.isFailed())
            result.setError(done.error());
        else
            result.setValue(true);
    });
    return result.future();
}

}  // namespace tolv

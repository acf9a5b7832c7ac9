/*
 * Holds the non-template parts of the futures: the warning for lost failures, the void whenAll and
 * the timer-backed delay.
 */
#include "platform/async/future.h"

#include <QDebug>

namespace async {

namespace detail {

void reportUnobserved(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Unhandled async failure:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Unhandled async failure of an unknown kind";
    }
}

}  // namespace detail

Future<void> whenAll(std::vector<Future<void>> futures) {
    Promise<void> p;
    if (futures.empty()) {
        p.setValue();
        return p.future();
    }
    auto remaining = std::make_shared<std::size_t>(futures.size());
    for (auto& f : futures) {
        // A failed future never lowers the count, so with three futures and one failure it stops
        // at 1 and setValue isn't reached. Each callback's copy of p keeps the promise from
        // breaking while futures are pending.
        f.onComplete([p, remaining](const Future<void>& done) mutable {
            if (done.isFailed()) {
                p.setError(done.error());
                return;
            }
            if (--*remaining == 0) p.setValue();
        });
    }
    return p.future();
}

Future<void> delay(Duration d, Scheduler& s) {
    Promise<void> p;
    s.start(d, [p]() mutable { p.setValue(); });
    return p.future();
}

}  // namespace async

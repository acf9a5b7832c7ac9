/*
 * Takes turns between the async queue and Qt's events, at least once even for a zero duration.
 */
#include "tests/support/async_helpers.h"

namespace testsupport {

void pump(std::chrono::milliseconds d) {
    QElapsedTimer clock;
    clock.start();
    do {
        async::drainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < d.count());
    async::drainPosted();
}

}  // namespace testsupport

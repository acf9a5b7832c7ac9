#pragma once
// Waiting for futures in tests: spins Qt's loop (for sockets and real timers) and the
// async queue until the future completes or the wall-clock limit passes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>

#include "platform/async/future.h"

namespace testsupport {

template <class T>
bool waitFor(const async::Future<T>& f, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer clock;
    clock.start();
    while (!f.isReady() && clock.elapsed() < limit.count()) {
        async::drainPosted();
        if (f.isReady()) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    async::drainPosted();
    return f.isReady();
}

// Resolves f (failing the test's wait if it does not complete) and returns its value,
// rethrowing its failure.
template <class T>
async::Stored<T> await(const async::Future<T>& f, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!waitFor(f, limit)) throw std::runtime_error("future did not complete in time");
    return f.value();
}

// Runs Qt's loop and the async queue for a while (real time).
void pump(std::chrono::milliseconds d);

// Runs Qt's loop and the async queue until done() holds or the limit passes; done()'s
// last answer.
template <class P>
bool waitUntil(P done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit.count()) {
        async::drainPosted();
        if (done()) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    async::drainPosted();
    return done();
}

}  // namespace testsupport

#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/async/while_alive.h"
#include "tests/support/async_helpers.h"

using namespace std::chrono_literals;

namespace {

// Counts its destruction, so a test sees that a coroutine's locals were released.
struct Local {
    int* destroyed;
    ~Local() { ++*destroyed; }
};

async::Future<void> showWhenReady(QObject* owner, async::Future<int> value, int* shown, int* destroyed) {
    Local local{destroyed};
    const int v = co_await async::whileAlive(owner, value);
    *shown = v;
}

async::Future<int> doubleWhenReady(QObject* owner, async::Future<int> value) {
    const int v = co_await async::whileAlive(owner, value);
    co_return v * 2;
}

TEST(WhileAlive, ResumesWhileTheOwnerExists) {
    QObject owner;
    async::Promise<int> value;
    int shown = 0, destroyed = 0;
    auto done = showWhenReady(&owner, value.future(), &shown, &destroyed);
    value.setValue(7);
    testsupport::await(done);
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(testsupport::await(doubleWhenReady(&owner, async::makeReady(4))), 8);
}

TEST(WhileAlive, EndsTheCoroutineWhenTheOwnerIsGone) {
    auto owner = std::make_unique<QObject>();
    async::Promise<int> value;
    int shown = 0, destroyed = 0;
    auto done = showWhenReady(owner.get(), value.future(), &shown, &destroyed);
    auto doubled = doubleWhenReady(owner.get(), value.future());
    owner.reset();
    value.setValue(7);
    testsupport::await(done);  // a void coroutine completes normally
    EXPECT_EQ(shown, 0) << "nothing after the await ran";
    EXPECT_EQ(destroyed, 1) << "its locals were released";
    ASSERT_TRUE(testsupport::waitFor(doubled));
    EXPECT_THROW(doubled.value(), async::OwnerGone);
}

TEST(WhileAlive, AFailureReachesTheCoroutineOnlyWhileTheOwnerExists) {
    QObject owner;
    async::Promise<int> value;
    auto doubled = doubleWhenReady(&owner, value.future());
    value.setError(std::make_exception_ptr(std::runtime_error("refused")));
    ASSERT_TRUE(testsupport::waitFor(doubled));
    EXPECT_THROW(doubled.value(), std::runtime_error);

    auto gone = std::make_unique<QObject>();
    async::Promise<int> late;
    int shown = 0, destroyed = 0;
    auto done = showWhenReady(gone.get(), late.future(), &shown, &destroyed);
    gone.reset();
    late.setError(std::make_exception_ptr(std::runtime_error("refused")));
    EXPECT_NO_THROW(testsupport::await(done));
    EXPECT_EQ(destroyed, 1);
}

TEST(Timer, OutlivesItsSchedulerSafely) {
    auto clock = std::make_unique<async::ManualScheduler>();
    async::Timer timer(*clock);
    int fired = 0;
    timer.start(5s, [&] { ++fired; });
    EXPECT_TRUE(timer.isActive());
    clock.reset();
    EXPECT_FALSE(timer.isActive());
    timer.cancel();  // and the destructor's cancel: no call into the gone scheduler
    EXPECT_THROW(timer.start(1s, [&] { ++fired; }), std::logic_error);
    EXPECT_EQ(fired, 0);
}

}  // namespace

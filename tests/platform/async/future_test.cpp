/*
 * Exercises promises, futures and the coroutines that await them, including timeouts, whenAll,
 * dropped promises and the release of suspended frames. Completing a promise only queues its
 * awaiters; a test then runs the queue through await, waitFor or drainPosted, or throws it away
 * with discardPosted. Expectations placed before that step check that nothing ran early. The small
 * coroutines supply frames to suspend, and a destructor counter makes the end of a frame visible.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "tests/support/async_helpers.h"

using namespace std::chrono_literals;

namespace {

// Has no try block, so a failure of f leaves through the co_await and becomes the failure of the
// returned future.
async::Future<int> twice(async::Future<int> f) {
    int v = co_await f;
    co_return v * 2;
}

async::Future<int> failsAfterAwait(async::Future<int> f) {
    co_await f;
    throw std::runtime_error("boom");
}

// Tells apart two outcomes: -1 when the exception arrives with its message intact, -2 when only
// its type matches.
async::Future<int> catches(async::Future<int> f) {
    try {
        co_return co_await failsAfterAwait(f);
    } catch (const std::runtime_error& e) {
        co_return std::string(e.what()) == "boom" ? -1 : -2;
    }
}

// The log is a plain pointer kept in the suspended frame, so the vector must live until the
// coroutine has finished.
async::Future<void> appendAfter(async::Future<void> f, std::vector<int>* log, int v) {
    co_await f;
    log->push_back(v);
}

}  // namespace

TEST(Future, CoroutineChainsPassValuesAndFailures) {
    async::Promise<int> p;
    // One promise feeds both chains, so it must serve several awaiters. The value 5 becomes 10 in
    // the inner coroutine and 20 in the outer one.
    auto doubled = twice(twice(p.future()));
    auto caught = catches(p.future());
    EXPECT_FALSE(doubled.isReady());
    p.setValue(5);
    EXPECT_EQ(testsupport::await(doubled), 20);
    EXPECT_EQ(testsupport::await(caught), -1);
}

TEST(Future, FailurePropagatesToTheAwaiter) {
    async::Promise<int> p;
    auto f = twice(p.future());
    p.setException(std::invalid_argument("bad"));
    ASSERT_TRUE(testsupport::waitFor(f));
    EXPECT_THROW(f.value(), std::invalid_argument);
}

TEST(Future, ContinuationsNeverRunInsideTheCompleter) {
    async::Promise<void> p;
    std::vector<int> log;
    auto done = appendAfter(p.future(), &log, 1);
    bool ranInline = false;
    // Records whether the log was still empty when the continuation ran. Run inside setValue it
    // would see an empty log and store true; run later it sees the 0 pushed below and stores
    // false.
    p.future().then([&] { ranInline = log.empty(); });
    p.setValue();
    // Nothing ran yet: completion only queues the continuations.
    EXPECT_TRUE(log.empty());
    log.push_back(0);
    testsupport::await(done);
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
    EXPECT_FALSE(ranInline);

    // Awaiting an already completed future still resumes on a later turn.
    std::vector<int> log2;
    auto ready = async::makeReady();
    auto d2 = appendAfter(ready, &log2, 7);
    EXPECT_TRUE(log2.empty());
    testsupport::await(d2);
    EXPECT_EQ(log2, std::vector<int>{7});
}

TEST(Future, ThenMapsFlattensAndCarriesThrows) {
    auto f = async::makeReady(3).then([](int v) { return v + 1; });
    EXPECT_EQ(testsupport::await(f), 4);
    // The callback returns a future itself; then() must unwrap it, so that awaiting the result
    // gives 20 and not another future.
    auto flat = async::makeReady(2).then([](int v) { return async::makeReady(v * 10); });
    EXPECT_EQ(testsupport::await(flat), 20);
    auto thrown = async::makeReady(1).then([](int) -> int { throw std::runtime_error("x"); });
    ASSERT_TRUE(testsupport::waitFor(thrown));
    EXPECT_TRUE(thrown.isFailed());
}

TEST(Future, WithTimeoutFailsAndDropsTheLateResult) {
    async::ManualScheduler clock;
    async::Promise<int> slow;
    auto timed = async::withTimeout(slow.future(), 9s, clock);
    // One millisecond short of the 9 s limit, so the next advance lands exactly on it.
    clock.advance(8999ms);
    EXPECT_FALSE(timed.isReady());
    clock.advance(1ms);
    // Ready without draining the queue: the timer's callback settles the future during advance().
    ASSERT_TRUE(timed.isReady());
    EXPECT_THROW(timed.value(), async::TimeoutError);
    slow.setValue(42);  // late: must not change the outcome
    async::drainPosted();
    EXPECT_THROW(timed.value(), async::TimeoutError);

    async::Promise<int> fast;
    auto inTime = async::withTimeout(fast.future(), 9s, clock);
    fast.setValue(1);
    // On this path the result travels through a queued continuation, so the queue must run before
    // value() is read.
    async::drainPosted();
    EXPECT_EQ(inTime.value(), 1);
    EXPECT_EQ(clock.activeTimers(), 0);  // the timer went with the result
}

TEST(Future, WithTimeoutCompletesAfterItsSchedulerIsGone) {
    // A test's clock may go before the future it timed; the result still arrives and
    // nothing calls into the gone clock (its timer went with it).
    auto clock = std::make_unique<async::ManualScheduler>();
    async::Promise<int> late;
    auto timed = async::withTimeout(late.future(), 9s, *clock);
    clock.reset();
    late.setValue(7);
    EXPECT_EQ(testsupport::await(timed), 7);
}

TEST(Future, WhenAllKeepsOrderAndFailsOnFirstFailure) {
    async::Promise<int> a, b;
    auto all = async::whenAll<int>({a.future(), b.future()});
    // Completed in reverse, to show that results follow the order of the inputs and not of
    // completion.
    b.setValue(2);
    a.setValue(1);
    EXPECT_EQ(testsupport::await(all), (std::vector<int>{1, 2}));

    async::Promise<int> c, d;
    auto failing = async::whenAll<int>({c.future(), d.future()});
    // c stays pending, so the combined future must fail on d alone instead of waiting for the
    // rest.
    d.setException(std::runtime_error("d"));
    ASSERT_TRUE(testsupport::waitFor(failing));
    EXPECT_TRUE(failing.isFailed());
    // With no inputs there is no completion to wait for; the result must still arrive, as an empty
    // vector.
    EXPECT_TRUE(testsupport::await(async::whenAll<int>({})).empty());
}

TEST(Future, PromiseCompletesOnlyOnce) {
    async::Promise<int> p;
    // The return value tells whether this call settled the promise. Later calls are refused with
    // false, do not throw, and leave the 1 in place.
    EXPECT_TRUE(p.setValue(1));
    EXPECT_FALSE(p.setValue(2));
    EXPECT_FALSE(p.setException(std::runtime_error("late")));
    EXPECT_EQ(testsupport::await(p.future()), 1);
}

namespace {

struct Counted {
    int* destroyed;
    ~Counted() { ++*destroyed; }
};

async::Future<int> waitsHolding(async::Future<int> f, int* destroyed) {
    // Declared before the await, so it lives in the frame across the suspension and is counted
    // only when that frame ends.
    Counted local{destroyed};
    co_return co_await f;
}

}  // namespace

TEST(Future, ADroppedPromiseFailsItsFutureAndReleasesItsAwaiters) {
    int destroyed = 0;
    async::Future<int> waiting;
    {
        async::Promise<int> p;
        // Both copies stand for the same promise, so the future breaks only when the second one is
        // gone.
        auto copy = p;
        waiting = waitsHolding(p.future(), &destroyed);
    }  // the last copy goes without a result
    ASSERT_TRUE(testsupport::waitFor(waiting));
    EXPECT_THROW(waiting.value(), async::BrokenPromise);
    EXPECT_EQ(destroyed, 1) << "the awaiting frame ran to its end";

    async::Promise<int> kept;
    auto stillPending = kept.future();
    { auto copy = kept; }
    async::drainPosted();
    EXPECT_FALSE(stillPending.isReady()) << "a remaining copy keeps the promise";
}

TEST(Future, APendingFutureIsNotKeptAliveByItsCallbacks) {
    // Weak pointers watch the shared state without owning it. A callback stored in a state that
    // also held that state strongly would form a cycle, and the pointer would never expire.
    std::weak_ptr<async::detail::State<int>> onCompleteState, whenAllState;
    {
        async::Future<int> pending;  // no producer: never completes
        onCompleteState = pending.state();
        pending.onComplete([](const async::Future<int>&) {});
        pending.then([](int v) { return v; }).ignore();
    }
    EXPECT_TRUE(onCompleteState.expired());
    {
        async::Future<int> pending;
        whenAllState = pending.state();
        async::whenAll(std::vector<async::Future<int>>{pending, async::makeReady(1)}).ignore();
    }
    // The input that was ready has queued a continuation; it runs first, so that nothing waiting
    // in the queue affects the check.
    async::drainPosted();
    EXPECT_TRUE(whenAllState.expired());
}

TEST(Future, AFrameWhoseResumptionIsDiscardedIsDestroyed) {
    int destroyed = 0;
    async::Promise<int> p;
    auto waiting = waitsHolding(p.future(), &destroyed);
    p.setValue(3);  // queues the resumption
    // The queue holds the only way to resume the frame. Dropping the entry must therefore destroy
    // the frame and fail its future, or the locals would leak and an awaiter would wait forever;
    // the value 3 is lost.
    async::discardPosted();
    EXPECT_EQ(destroyed, 1) << "the frame and its locals were released";
    ASSERT_TRUE(waiting.isFailed());
    EXPECT_THROW(waiting.value(), async::BrokenPromise);
}

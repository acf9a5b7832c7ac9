/*
 * Checks timers, debouncing and streams, mostly without real waiting. ManualScheduler moves time
 * only when advance() is called, so due times can be tested to the millisecond, while
 * RealScheduler needs the Qt event loop to turn. Streams deliver on a later turn unless built as
 * synchronous, so those tests add values first and then drain the queue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/async/scheduler.h"
#include "platform/async/stream.h"
#include "tests/support/async_helpers.h"

using namespace std::chrono_literals;

TEST(ManualScheduler, FiresDueTimersInOrderAndPeriodicsRepeat) {
    async::ManualScheduler clock;
    std::vector<std::string> log;
    async::Timer periodic(clock), once(clock);
    // Turns milliseconds into seconds and keeps the last three digits, so 45 s after a start on a
    // multiple of 1000 s reads "tick@45".
    periodic.startPeriodic(45s, [&] { log.push_back("tick@" + std::to_string(clock.nowMs() / 1000 % 1000)); });
    once.start(60s, [&] { log.push_back("once"); });
    // A single advance passes the due times 45, 60 and 90 s. Callbacks must run in that order and
    // see the clock at their own due time, not at 100 s.
    clock.advance(100s);
    EXPECT_EQ(log, (std::vector<std::string>{"tick@45", "once", "tick@90"}));
    EXPECT_FALSE(once.isActive());
    EXPECT_TRUE(periodic.isActive());
    periodic.cancel();
    clock.advance(100s);
    EXPECT_EQ(log.size(), 3u);
}

TEST(ManualScheduler, DebouncerRunsOnceAfterTheLastTrigger) {
    async::ManualScheduler clock;
    int runs = 0;
    async::Debouncer save(2s, [&] { ++runs; }, clock);
    save.trigger();
    clock.advance(1500ms);
    // Restarts the delay: the first trigger was due at 2 s, this one at 1.5 s moves it to 3.5 s.
    // Hence no run at 3 s and one run after another 500 ms.
    save.trigger();
    clock.advance(1500ms);
    EXPECT_EQ(runs, 0);
    clock.advance(500ms);
    EXPECT_EQ(runs, 1);
    clock.advance(10s);
    EXPECT_EQ(runs, 1);
    save.trigger();
    // Runs the pending call at once, with no advance of the clock, and clears it so that it does
    // not run again.
    save.flush();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(save.isPending());
}

TEST(ManualScheduler, TimerDestroyedBeforeItFiresDoesNothing) {
    async::ManualScheduler clock;
    int runs = 0;
    {
        async::Timer t(clock);
        t.start(1s, [&] { ++runs; });
    }
    clock.advance(5s);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(RealScheduler, OneShotFiresOnTheQtLoop) {
    async::RealScheduler real;
    bool fired = false;
    real.start(10ms, [&] { fired = true; });
    EXPECT_FALSE(fired) << "not inside start";
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired; }));
}

TEST(RealScheduler, GoesSafelyWhenATimersCallbackOwnsWhatCancelsAndStartsTimers) {
    // At exit the process-wide scheduler goes with timers whose callbacks own connections
    // that cancel their own time limits as they close.
    struct ClosesOnExit {
        ClosesOnExit(async::Scheduler& s, async::TimerId limit, int& closed) : s(s), limit(limit), closed(closed) {}
        ~ClosesOnExit() {
            // Both calls come back into the scheduler while its own destructor is releasing
            // callbacks, so it must cope with timers being removed and added at that moment.
            s.cancel(limit);
            s.start(1s, [] {});
            ++closed;
        }
        async::Scheduler& s;
        async::TimerId limit;
        int& closed;
    };
    int closed = 0;
    auto real = std::make_unique<async::RealScheduler>();
    for (int i = 0; i < 8; ++i) {
        const async::TimerId limit = real->start(10s, [] {});
        auto owned = std::make_shared<ClosesOnExit>(*real, limit, closed);
        // The callback's copy becomes the last owner when the iteration ends. Destroying the
        // scheduler without firing the timer thus runs the destructor above, once per iteration.
        real->start(10s, [owned] {});
    }
    real.reset();
    EXPECT_EQ(closed, 8);
}

TEST(Stream, DeliversLaterToCurrentListenersAndStopsAfterCancel) {
    async::StreamController<int> c;
    std::vector<int> got;
    auto sub = c.stream().listen([&](const int& v) { got.push_back(v); });
    c.add(1);
    EXPECT_TRUE(got.empty());  // delivered on a later turn
    async::drainPosted();
    c.add(2);
    sub.cancel();  // cancelled before delivery: 2 never arrives
    async::drainPosted();
    EXPECT_EQ(got, std::vector<int>{1});
}

TEST(Stream, SubscriptionCancelsOnDestructionAndReportsListenChanges) {
    async::StreamController<int> c;
    int listens = 0, cancels = 0;
    c.setOnListen([&] { ++listens; });
    c.setOnCancel([&] { ++cancels; });
    {
        // The hooks follow the change between no listener and some: the second listen and the
        // first cancellation stay silent, so two listeners give one call each.
        auto a = c.stream().listen([](const int&) {});
        auto b = c.stream().listen([](const int&) {});
        EXPECT_EQ(c.listenerCount(), 2);
    }
    EXPECT_EQ(c.listenerCount(), 0);
    EXPECT_EQ(listens, 1);
    EXPECT_EQ(cancels, 1);
}

TEST(Stream, ListenerCancellingItselfDuringDeliveryIsSafe) {
    // In synchronous mode add() calls the listener directly, so cancel() runs while the very
    // callback it removes is still executing.
    async::StreamController<int> c(/*sync=*/true);
    std::vector<int> got;
    async::Subscription sub;
    sub = c.stream().listen([&](const int& v) {
        got.push_back(v);
        sub.cancel();
    });
    c.add(1);
    c.add(2);
    EXPECT_EQ(got, std::vector<int>{1});
}

TEST(Stream, MapWhereDistinctAndErrors) {
    async::StreamController<int> c;
    std::vector<int> got;
    int errors = 0;
    bool done = false;
    auto sub = c.stream()
                   .where([](int v) { return v >= 0; })
                   .map([](int v) { return v / 10; })
                   .distinct()
                   .listen([&](const int& v) { got.push_back(v); }, [&](std::exception_ptr) { ++errors; },
                           [&] { done = true; });
    // The filter drops -3, and division leaves 0, 0, 1, 1, 0. distinct() compares only with the
    // value just before, so the last 0 passes again and the result is 0, 1, 0.
    for (int v : {1, 5, -3, 12, 15, 3}) c.add(v);
    c.addError(std::make_exception_ptr(std::runtime_error("e")));
    c.close();
    async::drainPosted();
    EXPECT_EQ(got, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(done);
}

TEST(Stream, FirstResolvesWithTheFirstValue) {
    async::StreamController<int> c;
    // Starts listening right here, before the values are added; the later 10 has no effect on the
    // result.
    auto f = c.stream().first();
    c.add(9);
    c.add(10);
    EXPECT_EQ(testsupport::await(f), 9);
}

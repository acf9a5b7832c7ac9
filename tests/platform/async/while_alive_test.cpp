/*
 * Checks that whileAlive ties a coroutine or a callback to the life of an owner, either a QObject
 * or a shared token. Each case prepares work that depends on the owner, often destroys the owner
 * before the work is due, and then lets the queue run. Counters outside the owner show what still
 * ran, and destructor counts show that an ended coroutine released its locals. The last test
 * covers the related case of a timer that outlives its scheduler.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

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

// The write to shown comes after the await, so a changed value proves that the body resumed. Both
// pointers must stay valid until the coroutine ends.
async::Future<void> showWhenReady(QObject* owner, async::Future<int> value, int* shown, int* destroyed) {
    Local local{destroyed};
    const int v = co_await async::whileAlive(owner, value);
    *shown = v;
}

// Unlike a void coroutine, this one has no result to give when its owner is gone, so its future
// fails with OwnerGone.
async::Future<int> doubleWhenReady(QObject* owner, async::Future<int> value) {
    const int v = co_await async::whileAlive(owner, value);
    co_return v * 2;
}

// A screen stand-in: a callback that outlives it would write into freed memory.
class Owner : public QObject {
public:
    int hits = 0;
    void hit() { ++hits; }
};

// Any shared_ptr converts to this weak pointer, so the waiting coroutine watches the lifetime
// without prolonging it.
async::Future<void> countWhenReady(std::weak_ptr<const void> lifetime, async::Future<int> value, int* shown) {
    *shown = co_await async::whileAlive(std::move(lifetime), value);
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
    // The owner goes while both coroutines are suspended and before the value exists, so the check
    // has to happen on resumption and not only at the start of the await.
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
    // With no owner left the error is not rethrown into the coroutine: it ends at the await, and
    // its future completes without failing.
    late.setError(std::make_exception_ptr(std::runtime_error("refused")));
    EXPECT_NO_THROW(testsupport::await(done));
    EXPECT_EQ(destroyed, 1);
}

TEST(WhileAlive, ACallbackDoesNothingOnceItsOwnerIsGone) {
    auto owner = std::make_unique<Owner>();
    Owner* raw = owner.get();
    int calls = 0;
    const auto hit = async::whileAlive(raw, [raw, &calls] {
        // Counted outside the owner, because hits goes with it and cannot be read after the reset.
        ++calls;
        raw->hit();
    });
    hit();
    EXPECT_EQ(raw->hits, 1);

    // The same guard on each path that calls back later: a posted call, a future's
    // continuation and a signal with more arguments than the callback takes.
    async::Promise<int> value;
    QObject sender;
    // Queued while the owner is alive and run after it is gone, so the guard must decide at the
    // time of the call, not when the callback is wrapped.
    async::post(hit);
    value.future().onComplete(async::whileAlive(raw, [raw, &calls](const async::Future<int>&) {
        ++calls;
        raw->hit();
    }));
    // Connected without a context object, so Qt does not disconnect it when the owner dies; only
    // the guard stops the call.
    QObject::connect(&sender, &QObject::objectNameChanged, hit);
    owner.reset();
    value.setValue(1);
    // The signal is emitted directly from this call, so this path is tested before the queue is
    // drained.
    sender.setObjectName(QStringLiteral("renamed"));
    async::drainPosted();
    hit();
    EXPECT_EQ(calls, 1) << "under ASan, a call reaching the owner is also a use after free";
}

TEST(WhileAlive, ACallbackForAGoneOwnerAnswersWithNothing) {
    auto owner = std::make_unique<QObject>();
    const auto number = async::whileAlive(owner.get(), [] { return 7; });
    const auto name = async::whileAlive(owner.get(), [] { return std::optional<QString>(QStringLiteral("T1")); });
    // A default-constructed future stays pending. The completed one expected below must therefore
    // come from the guard and not from this lambda.
    const auto work = async::whileAlive(owner.get(), [] { return async::Future<void>(); });
    const auto answer = async::whileAlive(owner.get(), [] { return async::makeReady(7); });
    EXPECT_EQ(number(), 7);
    EXPECT_EQ(name(), QStringLiteral("T1"));
    EXPECT_EQ(testsupport::await(answer()), 7);

    owner.reset();
    EXPECT_EQ(number(), 0);
    EXPECT_EQ(name(), std::nullopt);
    EXPECT_TRUE(work().hasValue()) << "a caller awaiting it is not left waiting";
    const async::Future<int> gone = answer();
    ASSERT_TRUE(gone.isReady());
    EXPECT_THROW(gone.value(), async::OwnerGone);
}

TEST(WhileAlive, ALifetimeTokenStandsForAnOwnerThatIsNoQObject) {
    // The char has no meaning; only the count of strong references matters, and this variable
    // holds the sole one.
    auto lifetime = std::make_shared<char>();
    int hits = 0;
    const auto hit = async::whileAlive(lifetime, [&hits] { ++hits; });
    async::Promise<int> first, second;
    int shown = 0, late = 0;
    auto done = countWhenReady(lifetime, first.future(), &shown);
    auto after = countWhenReady(lifetime, second.future(), &late);
    first.setValue(3);
    testsupport::await(done);
    hit();
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(hits, 1);

    // The second coroutine is still suspended here. Dropping the token ends it at its await, so
    // late stays 0 although the value 4 arrives.
    lifetime.reset();
    second.setValue(4);
    testsupport::await(after);
    hit();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(hits, 1);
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
    // Starting is refused with an exception, not ignored, since a timer that never fires would go
    // unnoticed by its caller.
    EXPECT_THROW(timer.start(1s, [&] { ++fired; }), std::logic_error);
    EXPECT_EQ(fired, 0);
}

}  // namespace

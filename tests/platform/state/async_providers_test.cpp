/*
 * Drives asynchronous providers by hand and compares the full sequence of states that a listener
 * saw. The tests keep the promise or stream controller that feeds a provider, settle it, and call
 * async::drainPosted() before checking what arrived. describe() turns a state into a short text,
 * so one vector comparison covers order, count and kept value. Explicit states set through a
 * notifier need no drain, and they take precedence over a build that is still loading.
 */
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/async/event_loop.h"
#include "platform/async/stream.h"
#include "platform/state/state.h"

namespace {

using IntValue = state::AsyncValue<int>;

// Loading / data / error as a short text, with the kept value: "L", "D5", "E(boom)5".
QString describe(const IntValue& v) {
    // when() picks one branch, but a loading or failed state may still carry an earlier value, so
    // hasValue() is asked separately. Loading after data 5 gives "L5"; an error with nothing kept
    // ends at the bracket.
    QString s = v.when([](const int&) { return QString("D"); }, [] { return QString("L"); },
                       [&v](std::exception_ptr) { return "E(" + v.errorText() + ")"; });
    if (v.hasValue()) s += QString::number(*v.value());
    return s;
}

class Pairing : public state::AsyncNotifier<int> {
public:
    async::Promise<int> load;
    async::Future<int> build() override {
        // Each build needs its own promise: reusing the old one would hand a rebuild the future
        // that the previous build had already settled.
        load = async::Promise<int>();
        return load.future();
    }
    void pair(int id) { setData(id); }
    // This error carries no earlier value and setState adds none, so a listener sees "E(cleared)"
    // even after data 2. A failed rebuild, by contrast, keeps the old value.
    void fail() { setState(IntValue::error(std::runtime_error("cleared"))); }
};

}  // namespace

TEST(AsyncValue, KeepsThePreviousValueThroughLoadingAndError) {
    const auto data = IntValue::data(5);
    const auto reloading = IntValue::loading().copyWithPrevious(data);
    // The 5 travels in two steps: the error takes it from the reloading state, which took it from
    // the data.
    const auto failed = IntValue::error(std::runtime_error("boom")).copyWithPrevious(reloading);
    EXPECT_EQ(describe(IntValue::loading()), "L");
    EXPECT_EQ(describe(data), "D5");
    EXPECT_EQ(describe(reloading), "L5");
    EXPECT_EQ(describe(failed), "E(boom)5");
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.requireValue(), 5);
    // With nothing kept, requireValue() rethrows the stored error, or throws a logic_error while
    // loading. A kept value wins over the error, as the line above shows.
    EXPECT_THROW(IntValue::error(std::runtime_error("x")).requireValue(), std::runtime_error);
    EXPECT_THROW(IntValue::loading().requireValue(), std::logic_error);
    EXPECT_EQ(IntValue::loading().valueOr(-1), -1);
    EXPECT_EQ(data, IntValue::data(5));
    EXPECT_FALSE(data == reloading);
}

TEST(FutureProvider, GoesFromLoadingToDataAndKeepsTheValueOnRebuildAndError) {
    std::vector<async::Promise<int>> calls;
    state::FutureProvider<int> remote("remote", [&](state::Ref&) {
        // One promise per build, so calls[n] belongs to the n-th build, counted from 0.
        calls.emplace_back();
        return calls.back().future();
    });
    state::ProviderContainer c;
    std::vector<QString> seen;
    // The final true reports the current state at once, which records the first "L". The
    // subscription also makes each later invalidate rebuild immediately, so that calls[1] exists
    // when it is settled.
    auto sub = c.listen(remote, [&](const IntValue& v) { seen.push_back(describe(v)); }, true);

    calls[0].setValue(5);
    async::drainPosted();
    c.invalidate(remote);
    calls[1].setError(std::make_exception_ptr(std::runtime_error("offline")));
    async::drainPosted();
    EXPECT_EQ(seen, (std::vector<QString>{"L", "D5", "L5", "E(offline)5"}));

    // A result of a build that was replaced meanwhile is dropped.
    c.invalidate(remote);
    c.invalidate(remote);
    calls[2].setValue(100);
    calls[3].setValue(6);
    async::drainPosted();
    EXPECT_EQ(describe(c.read(remote)), "D6");
}

TEST(FutureProvider, FutureOfTheProviderWaitsForTheFirstSettledValue) {
    async::Promise<int> p;
    state::FutureProvider<int> remote("remote", [&](state::Ref&) { return p.future(); });
    state::ProviderContainer c;
    auto f = c.future(remote);
    // Draining while the promise is still open shows that the loading state does not complete the
    // future.
    async::drainPosted();
    EXPECT_FALSE(f.isReady());
    p.setValue(9);
    async::drainPosted();
    ASSERT_TRUE(f.hasValue());
    EXPECT_EQ(f.value(), 9);
    auto again = c.future(remote);  // already data: ready at once
    EXPECT_TRUE(again.hasValue());
}

TEST(StreamProvider, FollowsTheStreamAndCancelsOnRebuild) {
    // Declared before the container, so the controllers are destroyed after it and its stream
    // subscription.
    async::StreamController<int> first, second;
    class Switch : public state::Notifier<bool> {
    public:
        bool build() override { return false; }
        void set(bool v) { setState(v); }
    };
    state::NotifierProvider<Switch> which("which");
    state::StreamProvider<int> live("live", [&](state::Ref& ref) {
        return ref.watch(which) ? second.stream() : first.stream();
    });

    state::ProviderContainer c;
    std::vector<QString> seen;
    auto sub = c.listen(live, [&](const IntValue& v) { seen.push_back(describe(v)); }, true);
    EXPECT_EQ(first.listenerCount(), 1);

    first.add(1);
    first.add(2);
    async::drainPosted();
    first.addError(std::make_exception_ptr(std::runtime_error("lost")));
    async::drainPosted();
    EXPECT_EQ(seen, (std::vector<QString>{"L", "D1", "D2", "E(lost)2"}));

    c.notifier(which).set(true);
    // Checked before any drain: the rebuild, with its cancel and new subscription, has happened by
    // the time set() returns.
    EXPECT_EQ(first.listenerCount(), 0);
    EXPECT_EQ(second.listenerCount(), 1);
    first.add(99);  // the old stream no longer reaches the provider
    second.add(3);
    async::drainPosted();
    EXPECT_EQ(seen.back(), "D3");
    // Looking at the last entry alone would miss a 99 that arrived before the 3.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), QString("D99")), 0);
}

TEST(AsyncNotifierProvider, LoadsThenTakesExplicitStates) {
    state::AsyncNotifierProvider<Pairing> pairing("pairing");
    state::ProviderContainer c;
    std::vector<QString> seen;
    auto sub = c.listen(pairing, [&](const IntValue& v) { seen.push_back(describe(v)); }, true);

    // The promise comes from build(), which the listen above has started; settling load before
    // that would settle an unrelated promise.
    c.notifier(pairing).load.setValue(1);
    async::drainPosted();
    c.notifier(pairing).pair(2);
    c.notifier(pairing).fail();
    EXPECT_EQ(seen, (std::vector<QString>{"L", "D1", "D2", "E(cleared)"}));

    // An explicit state set while the build is still loading wins over its late result.
    c.invalidate(pairing);
    auto& n = c.notifier(pairing);
    n.pair(7);
    n.load.setValue(1);
    async::drainPosted();
    EXPECT_EQ(describe(c.read(pairing)), "D7");
}

TEST(AsyncFamilies, EachKeyHasItsOwnStreamAndFuture) {
    std::map<QString, async::StreamController<int>> feeds;
    state::StreamProviderFamily<int, QString> feed("feed", [&](state::Ref&, const QString& key) {
        return feeds[key].stream();
    });
    state::FutureProviderFamily<int, int> doubled("doubled", [](state::Ref&, const int& n) {
        return async::makeReady(n * 2);
    });
    // The override covers key 3 alone: it reads -1 where the factory would give 6, while key 2 is
    // still computed as 4.
    state::ProviderContainer c({doubled(3).overrideWithValue(IntValue::data(-1))});
    auto a = c.listen(feed(QString("a")), [](const IntValue&) {});
    auto b = c.listen(feed(QString("b")), [](const IntValue&) {});
    feeds["a"].add(1);
    feeds["b"].add(2);
    async::drainPosted();
    EXPECT_EQ(describe(c.read(feed(QString("a")))), "D1");
    EXPECT_EQ(describe(c.read(feed(QString("b")))), "D2");

    c.invalidate(feed(QString("a")));  // a's stream starts again, b keeps its own
    // The new subscription has delivered nothing yet, so the state is loading with the old 1 kept.
    // One listener on the feed means that the old subscription ended.
    EXPECT_EQ(describe(c.read(feed(QString("a")))), "L1");
    EXPECT_EQ(feeds["a"].listenerCount(), 1);
    EXPECT_EQ(describe(c.read(feed(QString("b")))), "D2");

    c.read(doubled(2));
    async::drainPosted();
    EXPECT_EQ(describe(c.read(doubled(2))), "D4");
    EXPECT_EQ(describe(c.read(doubled(3))), "D-1");
}

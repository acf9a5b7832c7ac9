/*
 * Pins down the rules of the provider container: when factories run, in what order resources are
 * disposed, who is notified, and how overrides, families, failures and cycles behave. Factories
 * and callbacks write to local counters and logs, which the tests compare after changing a
 * notifier, invalidating a provider or destroying the container. A provider object is only a
 * description; its value lives in the container that reads it, so two containers can give
 * different results for one provider. Nothing here needs a drain, as changes take effect within
 * the call that makes them.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/scheduler.h"
#include "platform/state/state.h"

using namespace std::chrono_literals;

namespace {

class Counter : public state::Notifier<int> {
public:
    int build() override { return 0; }
    void set(int v) { setState(v); }
};

// Derives from Counter so that it can stand in for it in an override and still offer set(). The 42
// tells it apart from the real start value, 0.
class FakeCounter : public Counter {
public:
    int build() override { return 42; }
};

// A notifier of a family: constructed from its argument.
class Greeting : public state::Notifier<QString> {
public:
    explicit Greeting(QString who) : who_(std::move(who)) {}
    QString build() override { return "hello " + who_; }
    void shout() { setState(state().toUpper()); }

private:
    QString who_;
};

}  // namespace

TEST(ProviderContainer, RebuildDisposesOldResourcesBeforeTheFactoryRunsAgain) {
    async::ManualScheduler sched;
    // Puts the manual scheduler in place for the timers made below, so that they tick on advance()
    // and not with real time.
    async::ScopedScheduler scope(sched);
    QStringList log;
    int ticks = 0;
    int otherChanges = 0;

    state::NotifierProvider<Counter> source("source");
    state::NotifierProvider<Counter> other("other");
    state::Provider<int> derived("derived", [&](state::Ref& ref) {
        const int v = ref.watch(source);
        log << QString("build %1").arg(v);
        // Shared because the dispose callback holds a copy: that copy keeps the timer alive after
        // the factory returns.
        auto timer = std::make_shared<async::Timer>();
        // The step encodes the build: build 0 adds 1 per tick and build 3 adds 301. A surviving
        // timer of build 0 would make the later sum 302.
        timer->startPeriodic(1s, [&ticks, v] { ticks += 1 + v * 100; });
        ref.listen(other, [&otherChanges](const int&) { ++otherChanges; });
        ref.onDispose([&log, v, timer] {
            timer->cancel();
            log << QString("dispose %1").arg(v);
        });
        return v * 10;
    });

    {
        state::ProviderContainer c;
        // Being listened to makes derived rebuild inside set(), so the log can be checked before
        // the next read.
        auto keep = c.listen(derived, [](const int&) {});
        EXPECT_EQ(c.read(derived), 0);
        sched.advance(1s);
        EXPECT_EQ(ticks, 1);

        c.notifier(source).set(3);
        EXPECT_EQ(log, QStringList({"build 0", "dispose 0", "build 3"}));
        EXPECT_EQ(c.read(derived), 30);

        // Only the new build's timer and listener are alive.
        ticks = 0;
        sched.advance(1s);
        EXPECT_EQ(ticks, 301);
        c.notifier(other).set(1);
        // A listener left over from the first build would raise this to 2.
        EXPECT_EQ(otherChanges, 1);
    }
    // The end of the block destroyed the container, which disposed the last build too. The log and
    // counters are declared outside the block because dispose callbacks still write to them at
    // that point.
    EXPECT_EQ(log.last(), "dispose 3");
    EXPECT_EQ(sched.activeTimers(), 0);
}

TEST(ProviderContainer, DisposesInReverseCreationOrder) {
    QStringList log;
    state::Provider<int> a("a", [&](state::Ref& ref) {
        ref.onDispose([&] { log << "a"; });
        return 1;
    });
    state::Provider<int> b("b", [&](state::Ref& ref) {
        ref.onDispose([&] { log << "b"; });
        return ref.watch(a) + 1;
    });
    state::Provider<int> c("c", [&](state::Ref& ref) {
        ref.onDispose([&] { log << "c"; });
        return ref.watch(b) + 1;
    });
    state::Provider<int> lone("lone", [&](state::Ref& ref) {
        ref.onDispose([&] { log << "lone"; });
        return 0;
    });
    {
        state::ProviderContainer container;
        container.read(lone);
        EXPECT_EQ(container.read(c), 3);  // c starts first, but a is ready first
    }
    // The builds finished in the order lone, a, b, c, and disposal is the exact reverse. A
    // provider is thus disposed before those it watches, and its clean-up can still count on them.
    EXPECT_EQ(log, QStringList({"c", "b", "a", "lone"}));
}

TEST(ProviderContainer, DependantsRebuildOncePerChangeWithoutGlitches) {
    // source -> left -> sum, source -> right -> viaRight -> sum: sum must build once per
    // change and never see a new left with an old right.
    state::NotifierProvider<Counter> source("source");
    int sumBuilds = 0;
    std::vector<std::pair<int, int>> seen;
    state::Provider<int> left("left", [&](state::Ref& ref) { return ref.watch(source) + 1; });
    state::Provider<int> right("right", [&](state::Ref& ref) { return ref.watch(source) * 2; });
    state::Provider<int> viaRight("viaRight", [&](state::Ref& ref) { return ref.watch(right); });
    state::Provider<int> sum("sum", [&](state::Ref& ref) {
        ++sumBuilds;
        const int l = ref.watch(left);
        const int r = ref.watch(viaRight);
        seen.emplace_back(l, r);
        return l + r;
    });

    state::ProviderContainer c;
    std::vector<int> heard;
    auto sub = c.listen(sum, [&](const int& v) { heard.push_back(v); });
    // With source at 0, left is 1 and viaRight is 0. This first build is then cleared from the
    // records, so that what follows counts the change alone.
    EXPECT_EQ(c.read(sum), 1);
    sumBuilds = 0;
    seen.clear();

    c.notifier(source).set(5);
    EXPECT_EQ(sumBuilds, 1);
    ASSERT_EQ(seen.size(), 1u);
    // Source 5 gives left 6 and right 10, sum 16. A build that ran too early would have recorded
    // (6, 0) and told the listener about 6.
    EXPECT_EQ(seen[0], std::make_pair(6, 10));
    EXPECT_EQ(heard, std::vector<int>({16}));
}

TEST(ProviderContainer, NotifiesOnlyWhenTheValueDiffers) {
    state::NotifierProvider<Counter> source("source");
    int parityBuilds = 0, labelBuilds = 0;
    // Works as a filter: 0 and 2 both give 0, so the change between them ends here, and only a
    // move to an odd number reaches label.
    state::Provider<int> parity("parity", [&](state::Ref& ref) {
        ++parityBuilds;
        return ref.watch(source) % 2;
    });
    state::Provider<QString> label("label", [&](state::Ref& ref) {
        ++labelBuilds;
        return ref.watch(parity) ? QString("odd") : QString("even");
    });

    state::ProviderContainer c;
    int sourceCalls = 0;
    QStringList labels;
    // This listener form also receives the previous value, as a pointer.
    auto sub = c.listen(source, [&](const int*, const int&) { ++sourceCalls; });
    auto labelSub = c.listen(label, [&](const QString& v) { labels << v; });
    EXPECT_EQ(c.read(label), "even");

    c.notifier(source).set(0);  // same value: nothing runs
    EXPECT_EQ(sourceCalls, 0);
    EXPECT_EQ(parityBuilds, 1);

    c.notifier(source).set(2);  // parity rebuilds to the same value: label does not
    EXPECT_EQ(sourceCalls, 1);
    EXPECT_EQ(parityBuilds, 2);
    EXPECT_EQ(labelBuilds, 1);

    c.notifier(source).set(3);
    EXPECT_EQ(labelBuilds, 2);
    // The first "even" is missing because a plain listen reports changes, not the value already
    // there.
    EXPECT_EQ(labels, QStringList({"odd"}));
}

TEST(ProviderContainer, OverridesSwapProvidersNotifiersAndFamilies) {
    state::Provider<QString> base("base", [](state::Ref&) { return QString("real"); });
    // Not overridden itself, yet it reads "fake!": an override also reaches the providers that
    // watch the replaced one.
    state::Provider<QString> user("user", [&](state::Ref& ref) { return ref.watch(base) + "!"; });
    state::NotifierProvider<Counter> counter("counter");
    state::FutureProvider<int> remote("remote", [](state::Ref&) { return async::Future<int>(); });
    state::ProviderFamily<QString, QString> named("named", [](state::Ref&, const QString& k) { return "real " + k; });
    state::ProviderFamily<QString, QString> other("other", [](state::Ref&, const QString& k) { return "real " + k; });

    // The entries replace, in turn, a plain value, a notifier, an asynchronous state, a whole
    // family and one member of a family.
    state::ProviderContainer c({
        base.overrideWithValue("fake"),
        counter.overrideWith([] { return std::make_unique<FakeCounter>(); }),
        remote.overrideWithValue(state::AsyncValue<int>::data(7)),
        named.overrideWith([](state::Ref&, const QString& k) { return "fake " + k; }),
        other(QString("x")).overrideWith([](state::Ref&) { return QString("only x"); }),
    });
    EXPECT_EQ(c.read(user), "fake!");
    EXPECT_EQ(c.read(counter), 42);
    // An overridden notifier is still live: it starts at 42 and takes new states as usual.
    c.notifier(counter).set(1);
    EXPECT_EQ(c.read(counter), 1);
    // An overriding AsyncValue is there at the first read, with no loading state before it and
    // nothing to drain.
    ASSERT_TRUE(c.read(remote).hasValue());
    EXPECT_EQ(*c.read(remote).value(), 7);
    EXPECT_EQ(c.read(named(QString("a"))), "fake a");
    EXPECT_EQ(c.read(other(QString("x"))), "only x");
    EXPECT_EQ(c.read(other(QString("y"))), "real y");

    // Another container without overrides sees the real ones.
    state::ProviderContainer plain;
    EXPECT_EQ(plain.read(user), "real!");
    EXPECT_EQ(plain.read(counter), 0);
}

TEST(ProviderContainer, FamiliesKeepOneInstancePerKey) {
    std::vector<QString> made;
    state::ProviderFamily<QString, QString> upper("upper", [&](state::Ref&, const QString& k) {
        made.push_back(k);
        return k.toUpper();
    });
    // A pair as key: both parts count, so ("ab", 3) and ("ab", 4) are separate members, with 2 * 3
    // = 6 and 2 * 4 = 8.
    state::ProviderFamily<int, std::pair<QString, int>> keyed(
        "keyed", [](state::Ref&, const std::pair<QString, int>& k) { return int(k.first.size()) * k.second; });
    state::NotifierProviderFamily<Greeting, QString> greeting("greeting");

    state::ProviderContainer c;
    const QString key = QString("ab").append("c");  // equal, not the same object
    EXPECT_EQ(c.read(upper(QString("abc"))), "ABC");
    EXPECT_EQ(c.read(upper(key)), "ABC");
    EXPECT_EQ(c.read(upper(QString("x"))), "X");
    // Three reads but two builds: the equal key found the member already made.
    EXPECT_EQ(made, std::vector<QString>({"abc", "x"}));
    // Equal keys lead to the same provider object, not merely to equal ones.
    EXPECT_EQ(&upper(QString("abc")), &upper(key));
    EXPECT_EQ(upper(QString("x")).name(), "upper(x)");

    EXPECT_EQ(c.read(keyed({QString("ab"), 3})), 6);
    EXPECT_EQ(c.read(keyed({QString("ab"), 4})), 8);

    c.notifier(greeting(QString("ana"))).shout();
    EXPECT_EQ(c.read(greeting(QString("ana"))), "HELLO ANA");
    EXPECT_EQ(c.read(greeting(QString("ben"))), "hello ben");

    // Invalidating the family rebuilds every created member.
    c.invalidate(upper);
    c.read(upper(QString("abc")));
    c.read(upper(QString("x")));
    // Two first builds and two more after the invalidation. Nobody listens to the members, so each
    // rebuild waits for its read; without the two reads above the count would stay at 2.
    EXPECT_EQ(made.size(), 4u);
}

TEST(ProviderContainer, ListenWithAndWithoutFireImmediately) {
    state::NotifierProvider<Counter> counter("counter");
    state::ProviderContainer c;
    // Creates the counter at 0 before anyone listens, which is why the first change is reported as
    // {0, 1}.
    c.read(counter);

    std::vector<std::pair<int, int>> quiet, eager;  // (previous or -1, next)
    auto record = [](std::vector<std::pair<int, int>>& into) {
        // The previous value is null on the immediate first call. The -1 marks that case, since 0
        // is a real value of the counter.
        return [&into](const int* prev, const int& next) { into.emplace_back(prev ? *prev : -1, next); };
    };
    auto quietSub = c.listen(counter, record(quiet));
    auto eagerSub = c.listen(counter, record(eager), true);
    EXPECT_TRUE(quiet.empty());
    EXPECT_EQ(eager, (std::vector<std::pair<int, int>>{{-1, 0}}));

    c.notifier(counter).set(1);
    c.notifier(counter).set(1);
    c.notifier(counter).set(2);
    // The repeated set(1) leaves no entry, because an equal value is not reported.
    EXPECT_EQ(quiet, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));

    quietSub.cancel();
    {
        // Moving hands the subscription over, so it ends with scoped at the closing brace and not
        // with eagerSub at the end of the test.
        auto scoped = std::move(eagerSub);
    }  // ends on destruction
    c.notifier(counter).set(3);
    EXPECT_EQ(quiet.size(), 2u);
    // The three entries are the immediate call, 1 and 2; the 3 came after the subscription had
    // ended.
    EXPECT_EQ(eager.size(), 3u);
}

TEST(ProviderContainer, ListenersRunAfterTheBuildAndMayChangeState) {
    state::NotifierProvider<Counter> a("a");
    state::NotifierProvider<Counter> mirror("mirror");
    bool inBuild = false;
    std::vector<bool> calledDuringBuild;
    state::Provider<int> watcher("watcher", [&](state::Ref& ref) {
        inBuild = true;
        // Asks for an immediate call while the build is still running. The call has to wait until
        // the build is done, so the recorded flag must be false each time.
        ref.listen(a, [&](const int*, const int&) { calledDuringBuild.push_back(inBuild); }, true);
        const int v = ref.watch(a);
        inBuild = false;
        return v;
    });

    state::ProviderContainer c;
    // A listener that writes another provider: its watchers see it before the call returns.
    auto sub = c.listen(a, [&](const int& v) { c.notifier(mirror).set(v * 2); });
    c.read(watcher);
    c.notifier(a).set(4);
    // The listener set mirror to 4 * 2 within the set(4) call, so 8 is readable straight after it.
    EXPECT_EQ(c.read(mirror), 8);
    EXPECT_EQ(c.read(watcher), 4);
    // Without this check the loop below would pass on an empty list, even if the listener had
    // never been called.
    ASSERT_FALSE(calledDuringBuild.empty());
    for (bool during : calledDuringBuild) EXPECT_FALSE(during);
}

TEST(ProviderContainer, InvalidateRebuildsLazilyOrAtOnceWhenWatched) {
    int builds = 0, disposals = 0;
    state::Provider<int> lazy("lazy", [&](state::Ref& ref) {
        ref.onDispose([&] { ++disposals; });
        // Returns the number of the build, so a value read also tells how often the factory ran.
        return ++builds;
    });
    state::ProviderContainer c;

    c.invalidate(lazy);  // never created: stays so
    EXPECT_FALSE(c.exists(lazy));
    EXPECT_EQ(c.read(lazy), 1);
    c.invalidate(lazy);
    // Nobody observes it: its resources go now, the factory waits for the next read.
    EXPECT_EQ(disposals, 1);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(c.read(lazy), 2);
    // Still 1: the resources of build 1 went at the invalidation, so the rebuild has nothing left
    // to dispose, and build 2 is still in use.
    EXPECT_EQ(disposals, 1);

    int eagerBuilds = 0;
    state::Provider<int> eager("eager", [&](state::Ref&) { return ++eagerBuilds; });
    state::Provider<int> watcher("watcher", [&](state::Ref& ref) { return ref.watch(eager) * 10; });
    std::vector<int> heard;
    auto sub = c.listen(watcher, [&](const int& v) { heard.push_back(v); });
    c.invalidate(eager);
    // Nobody listens to eager directly. The listener on watcher is enough to count it as observed,
    // so both rebuild within invalidate().
    EXPECT_EQ(eagerBuilds, 2);
    EXPECT_EQ(heard, std::vector<int>({20}));
}

TEST(ProviderContainer, FailedBuildsRethrowAndRecoverOnRebuild) {
    bool fail = true;
    state::Provider<int> flaky("flaky", [&](state::Ref&) {
        if (fail) throw std::runtime_error("no data");
        return 5;
    });
    state::Provider<int> user("user", [&](state::Ref& ref) { return ref.watch(flaky) + 1; });
    // Each factory refers to the other provider, so the pointers must exist before either is made.
    // They are captured by reference and followed when a factory runs, by which time both are set.
    std::unique_ptr<state::Provider<int>> loopA, loopB;
    loopA = std::make_unique<state::Provider<int>>("loopA", [&](state::Ref& ref) { return ref.watch(*loopB); });
    loopB = std::make_unique<state::Provider<int>>("loopB", [&](state::Ref& ref) { return ref.watch(*loopA); });
    state::Ref* kept = nullptr;
    state::Provider<int> keeper("keeper", [&](state::Ref& ref) {
        // Keeps the Ref beyond its build, so that the test can call watch() on it when no build is
        // running.
        kept = &ref;
        return 1;
    });

    state::ProviderContainer c;
    // The failure comes from flaky and passes through the watch in user to the reader with its
    // type unchanged.
    EXPECT_THROW(c.read(user), std::runtime_error);
    fail = false;
    c.invalidate(flaky);
    // Only flaky was invalidated, yet user builds again as well: it does not stay stuck on the
    // failure it got from flaky. The result is 5 + 1.
    EXPECT_EQ(c.read(user), 6);

    // A provider that watches itself through another fails instead of recursing.
    EXPECT_THROW(c.read(*loopA), state::CircularDependencyError);

    // watch outside a build is a programming error.
    c.read(keeper);
    ASSERT_NE(kept, nullptr);
    EXPECT_THROW(kept->watch(flaky), std::logic_error);
}

TEST(ProviderContainerCycles, ACycleFailsEachReadAndABrokenCycleBuildsAgain) {
    bool loop = true;
    state::Provider<int> base("base", [](state::Ref&) { return 1; });
    std::unique_ptr<state::Provider<int>> a, b, self;
    // The flag decides the dependency at build time: with it set, a and b wait for each other;
    // without it, a is base + 1.
    a = std::make_unique<state::Provider<int>>("a", [&](state::Ref& ref) { return loop ? ref.watch(*b) : ref.watch(base) + 1; });
    b = std::make_unique<state::Provider<int>>("b", [&](state::Ref& ref) { return ref.watch(*a) + 1; });
    // Uses read() and not watch(), so the cycle must be noticed even where no dependency is
    // recorded.
    self = std::make_unique<state::Provider<int>>("self", [&](state::Ref& ref) { return ref.read(*self); });

    state::ProviderContainer c;
    // Through another provider, whichever end is read first, and on every read.
    EXPECT_THROW(c.read(*b), state::CircularDependencyError);
    EXPECT_THROW(c.read(*a), state::CircularDependencyError);
    // Reading b again after a shows that the earlier failures neither left a half-built state
    // behind nor turned into a value.
    EXPECT_THROW(c.read(*b), state::CircularDependencyError);
    // A provider reading itself directly.
    EXPECT_THROW(c.read(*self), state::CircularDependencyError);
    // Nothing is left marked as building: once the cycle is gone both build.
    loop = false;
    // The flag is a plain variable that the container cannot observe, so both ends have to be
    // invalidated by hand.
    c.invalidate(*a);
    c.invalidate(*b);
    // The chain now resolves from base: 1, then a = 2, then b = 3.
    EXPECT_EQ(c.read(*b), 3);
    EXPECT_EQ(c.read(*a), 2);
    EXPECT_EQ(c.read(base), 1);
}

// Runtime overhead of the provider container and of Future continuations.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/async/event_loop.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace {

class Source : public state::Notifier<int> {
public:
    int build() override { return 0; }
    void set(int v) { setState(v); }
};

// One source watched by N dependants, each with a listener (as a screen would have):
// one iteration is one change of the source, every dependant rebuilt and heard.
void BM_RebuildFanOut(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    state::NotifierProvider<Source> source("source");
    std::vector<std::unique_ptr<state::Provider<int>>> dependants;
    for (int i = 0; i < n; ++i)
        dependants.push_back(std::make_unique<state::Provider<int>>(
            "dependant", [&source, i](state::Ref& ref) { return ref.watch(source) + i; }));
    long heard = 0;
    state::ProviderContainer c;
    std::vector<state::ProviderSubscription> subs;
    for (auto& d : dependants) subs.push_back(c.listen(*d, [&heard](const int&) { ++heard; }));
    auto& notifier = c.notifier(source);
    int v = 0;
    for (auto _ : s) notifier.set(++v);
    benchmark::DoNotOptimize(heard);
    s.counters["rebuilds/s"] = benchmark::Counter(double(n) * s.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RebuildFanOut)->Arg(100)->Arg(1000);

// A chain of depth N (each provider watches the one before): one change rebuilds all.
void BM_RebuildChain(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    state::NotifierProvider<Source> source("source");
    std::vector<std::unique_ptr<state::Provider<int>>> chain;
    for (int i = 0; i < n; ++i) {
        if (i == 0)
            chain.push_back(std::make_unique<state::Provider<int>>(
                "link", [&source](state::Ref& ref) { return ref.watch(source) + 1; }));
        else
            chain.push_back(std::make_unique<state::Provider<int>>(
                "link", [prev = chain.back().get()](state::Ref& ref) { return ref.watch(*prev) + 1; }));
    }
    state::ProviderContainer c;
    auto sub = c.listen(*chain.back(), [](const int&) {});
    auto& notifier = c.notifier(source);
    int v = 0;
    for (auto _ : s) notifier.set(++v);
}
BENCHMARK(BM_RebuildChain)->Arg(100);

// Reading a provider that is up to date (a lookup).
void BM_ReadCleanProvider(benchmark::State& s) {
    state::Provider<int> p("p", [](state::Ref&) { return 1; });
    state::ProviderContainer c;
    c.read(p);
    for (auto _ : s) benchmark::DoNotOptimize(c.read(p));
}
BENCHMARK(BM_ReadCleanProvider);

// N `then` steps on a completed future, drained by the async queue.
void BM_FutureThenChain(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    for (auto _ : s) {
        async::Future<int> f = async::makeReady(0);
        for (int i = 0; i < n; ++i) f = f.then([](const int& v) { return v + 1; });
        async::drainPosted();
        benchmark::DoNotOptimize(f.value());
    }
    s.counters["steps/s"] = benchmark::Counter(double(n) * s.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FutureThenChain)->Arg(100)->Arg(1000);

async::Future<int> awaitSteps(int n) {
    int total = 0;
    for (int i = 0; i < n; ++i) total += co_await async::makeReady(1);
    co_return total;
}

// One coroutine awaiting N completed futures (each resumes on a later loop turn).
void BM_CoAwaitChain(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    for (auto _ : s) {
        auto f = awaitSteps(n);
        async::drainPosted();
        benchmark::DoNotOptimize(f.value());
    }
    s.counters["steps/s"] = benchmark::Counter(double(n) * s.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoAwaitChain)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();

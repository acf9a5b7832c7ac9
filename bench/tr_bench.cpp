// Every visible text goes through tolv::tr on every rebuild of a screen, so a lookup must
// cost well under a microsecond.
#include <benchmark/benchmark.h>

#include "core/i18n/tr.h"

namespace {

// Times single calls of tolv::tr for a key held ready, a literal, a key meant to be absent, a text
// with two arguments, and English. The language is global state, so each benchmark sets it before
// its loop and does not depend on which ran before.
void BM_TrAlbanianHit(benchmark::State& state) {
    tolv::AppI18n::setLang(tolv::AppLang::sq);
    const QString key = QStringLiteral("Discard this fiscalization?");
    for (auto _ : state) benchmark::DoNotOptimize(tolv::tr(key));
}
BENCHMARK(BM_TrAlbanianHit);

// Passes the literal inside the loop, so any cost of turning it into a key is counted, unlike
// above, where the QString is made once.
void BM_TrAlbanianLiteral(benchmark::State& state) {
    tolv::AppI18n::setLang(tolv::AppLang::sq);
    for (auto _ : state) benchmark::DoNotOptimize(tolv::tr("Cancel"));
}
BENCHMARK(BM_TrAlbanianLiteral);

void BM_TrAlbanianMiss(benchmark::State& state) {
    tolv::AppI18n::setLang(tolv::AppLang::sq);
    const QString key = QStringLiteral("A text that no table row has");
    for (auto _ : state) benchmark::DoNotOptimize(tolv::tr(key));
}
BENCHMARK(BM_TrAlbanianMiss);

void BM_TrWithTwoArguments(benchmark::State& state) {
    tolv::AppI18n::setLang(tolv::AppLang::sq);
    for (auto _ : state) benchmark::DoNotOptimize(tolv::tr("{0} receipts · {1} shift(s)", 128, 3));
}
BENCHMARK(BM_TrWithTwoArguments);

void BM_TrEnglish(benchmark::State& state) {
    tolv::AppI18n::setLang(tolv::AppLang::en);
    const QString key = QStringLiteral("Discard this fiscalization?");
    for (auto _ : state) benchmark::DoNotOptimize(tolv::tr(key));
}
BENCHMARK(BM_TrEnglish);

}  // namespace

BENCHMARK_MAIN();

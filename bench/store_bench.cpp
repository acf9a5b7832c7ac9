// Store speed at POS scale: 5,000 item documents. Run: <build>/bench/store_bench
// (TOLV_BENCH_DIR picks the folder of the database file; default the system temp).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "platform/async/event_loop.h"
#include "platform/store/store.h"

namespace {

using store::List;
using store::Map;
using store::Value;

// Builds one database of items and orders on first use, then times reads, queries, counts, writes
// and listener delivery against it. The benchmarks share that file, so what one writes stays for
// those that run later; the writes here leave the number of items and their groups as they were.
// Results come back through wait, which runs posted work on the calling thread until the future is
// ready. The fixture is fetched before the timed loop, so building it is not measured. Unexpected
// result sizes are reported as errors, so that a wrong answer does not pass as a fast one.
constexpr int kItems = 5000;

// The result by value: a reference into a temporary future would outlive it.
template <class T>
async::Stored<T> wait(const async::Future<T>& f) {
    while (!f.isReady()) async::drainPosted();
    // The loop above spins instead of sleeping, so no sleep interval blurs a measured time; a
    // future that never completes would hold the run here for good.
    return f.value();
}

// The modulo fields fix how many items a query matches: item 7 gets code IT00007 and group G07,
// and 5,000 items over 50 groups make 100 per group. syncedAt rises by a second per item and jumps
// by 10,000 from item 4950 on, which leaves a gap where a range query can cut.
Map itemDoc(int i) {
    return Map{
        {"Code", QStringLiteral("IT%1").arg(i, 5, 10, QChar('0'))},
        {"Description", QStringLiteral("Item number %1 with a longer name").arg(i)},
        {"ItemGroupCode", QStringLiteral("G%1").arg(i % 50, 2, 10, QChar('0'))},
        {"CategoryCode", QStringLiteral("C%1").arg(i % 12)},
        {"VatCode", "TVSH20"},
        {"VatPercent", 20},
        {"Active", i % 17 != 0},
        {"Unit", "cope"},
        {"Barcode", QStringLiteral("2000000%1").arg(i, 6, 10, QChar('0'))},
        {"SalesPrices", List{Map{{"PriceLevel", "P1"}, {"Price", 100.0 + i % 40}},
                             Map{{"PriceLevel", "P2"}, {"Price", 90.0 + i % 40}}}},
        // The newest 50 items were synchronised last.
        {"syncedAt", store::Timestamp{1'750'000'000 + (i >= kItems - 50 ? 10'000 : 0) + i, 0}},
    };
}

Map ticketLine(int i) {
    return Map{{"itemCode", QStringLiteral("IT%1").arg(i, 5, 10, QChar('0'))},
               {"description", QStringLiteral("Item number %1").arg(i)},
               {"unitPrice", 120.0},
               {"qty", 1 + i % 3},
               {"roundNumber", 0},
               {"note", ""},
               {"discountType", ""},
               {"discountValue", 0},
               {"vatCode", "TVSH20"},
               {"vatPercent", 20}};
}

// Member order matters: file is derived from dir, and destruction runs backwards, so the
// references and the database go before the temporary folder is removed.
struct Fixture {
    QTemporaryDir dir{qEnvironmentVariableIsSet("TOLV_BENCH_DIR")
                          ? QDir(qEnvironmentVariable("TOLV_BENCH_DIR")).filePath("store-bench-XXXXXX")
                          : QDir::temp().filePath("store-bench-XXXXXX")};
    QString file = dir.filePath("bench.db");
    std::unique_ptr<store::Database> db;
    store::CollectionReference items, orders;

    Fixture() {
        db = std::make_unique<store::Database>(file);
        items = db->collection("companies/c1/ITEM");
        orders = db->collection("companies/c1/businessUnits/bu1/orders");
        // kItems has to stay a multiple of 500, because the inner loop checks only its batch end.
        // With 5,200 the last batch would run on to item05499 and the size checks below would
        // fail.
        for (int start = 0; start < kItems; start += 500) {
            auto batch = db->batch();
            for (int i = start; i < start + 500; ++i)
                batch.set(items.doc(QStringLiteral("item%1").arg(i, 5, 10, QChar('0'))), itemDoc(i));
            wait(batch.commit());
        }
        auto batch = db->batch();
        for (int t = 0; t < 30; ++t) {
            List lines;
            for (int l = 0; l < 8; ++l) lines.push_back(ticketLine(t * 8 + l));
            batch.set(orders.doc(QStringLiteral("table%1").arg(t)),
                      {{"label", QStringLiteral("T%1").arg(t)}, {"lines", lines}, {"operatorUid", "op1"}, {"currentRound", 0}});
        }
        wait(batch.commit());
        wait(items.get());  // warm the process cache as a running till has it
    }
};

// The static is built on the first call and kept until exit, so the 5,000 items are written once
// per run, whichever benchmarks are selected.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FullCollectionRead(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        // The limit equals kItems and so cuts nothing off; raising kItems alone would make the
        // count check fail.
        const auto snap = wait(f.items.limit(5000).get());
        benchmark::DoNotOptimize(snap.docs.data());
        if (snap.size() != kItems) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_FullCollectionRead)->Unit(benchmark::kMillisecond);

void BM_EqualityQuery(benchmark::State& state) {
    auto& f = fixture();
    // Built once outside the loop, so only running the query is timed. Groups are i % 50, hence
    // exactly kItems / 50 = 100 matches.
    const auto q = f.items.where("ItemGroupCode", "==", "G07");
    for (auto _ : state) {
        const auto snap = wait(q.get());
        if (snap.size() != kItems / 50) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_EqualityQuery)->Unit(benchmark::kMicrosecond);

void BM_SyncedAtRangeQuery(benchmark::State& state) {
    auto& f = fixture();
    // The bound lies in the gap that itemDoc leaves: counted from the base second, older items end
    // at 4,949, the bound is 5,001 and the newest 50 start at 14,950.
    const auto q = f.items.where("syncedAt", ">", store::Timestamp{1'750'000'000 + kItems + 1, 0});
    for (auto _ : state) {
        const auto snap = wait(q.get(store::Source::Server));
        if (snap.size() != 50) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_SyncedAtRangeQuery)->Unit(benchmark::kMicrosecond);

void BM_Count(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(wait(f.items.count()));
}
BENCHMARK(BM_Count)->Unit(benchmark::kMicrosecond);

void BM_TicketSet50Lines(benchmark::State& state) {
    auto& f = fixture();
    List lines;
    for (int l = 0; l < 50; ++l) lines.push_back(ticketLine(l));
    // The same document id is written each time, so the collection does not grow with the
    // iteration count, and n changes the content from one write to the next.
    const auto ref = f.db->collection("companies/c1/businessUnits/bu1/tickets").doc("bench-ticket");
    int n = 0;
    for (auto _ : state) {
        wait(ref.set({{"status", "open"}, {"label", "Counter"}, {"lines", lines}, {"operatorUid", "op1"},
                      {"n", ++n}, {"createdAt", Value::serverTimestamp()}, {"updatedAt", Value::serverTimestamp()}}));
    }
}
BENCHMARK(BM_TicketSet50Lines)->Unit(benchmark::kMicrosecond);

void BM_Batch20Documents(benchmark::State& state) {
    auto& f = fixture();
    const auto plans = f.db->collection("companies/c1/businessUnits/bu1/floorPlans");
    int n = 0;
    for (auto _ : state) {
        // A batch is made afresh for each commit, and filling it is part of the measured time. The
        // 20 ids repeat, so later rounds rewrite the same documents, with n changing the first
        // table's x.
        auto batch = f.db->batch();
        ++n;
        for (int i = 0; i < 20; ++i)
            batch.set(plans.doc(QStringLiteral("zone%1").arg(i)),
                      {{"zoneId", QStringLiteral("zone%1").arg(i)}, {"tables", List{Map{{"id", "t1"}, {"x", n}}, Map{{"id", "t2"}, {"x", i}}}},
                       {"updatedAt", Value::serverTimestamp()}, {"updatedBy", "op1"}});
        wait(batch.commit());
    }
}
BENCHMARK(BM_Batch20Documents)->Unit(benchmark::kMicrosecond);

// One commit, then every one of 20 listeners has its snapshot.
template <class Make>
void fanOut(benchmark::State& state, Make makeQuery, const store::DocumentReference& changed, const char* field) {
    // Shared with the callbacks by value, so the counter lives as long as any listener that may
    // still increment it.
    auto received = std::make_shared<int>(0);
    std::vector<async::Subscription> subs;
    for (int i = 0; i < 20; ++i)
        subs.push_back(makeQuery(i).snapshots().listen([received](const store::QuerySnapshot&) { ++*received; }));
    // Runs what subscribing has posted before timing starts; the counter is then set back to 0 in
    // each round, so first snapshots delivered here are not taken for updates.
    async::drainPosted();
    static int n = 0;  // new content every time: rewriting equal content notifies nobody
    for (auto _ : state) {
        *received = 0;
        // n is static because the library may call the benchmark again with another iteration
        // count. A local n could start by writing the value already stored, nobody would be
        // notified, and the loop below would never reach 20.
        const auto done = changed.update({{field, ++n}});
        while (*received < 20) async::drainPosted();
        // The listeners may be served before the write's own future is ready; waiting here keeps
        // rounds from overlapping.
        wait(done);
    }
}

void BM_FanOut20Listeners_OpenOrders(benchmark::State& state) {
    auto& f = fixture();
    fanOut(state, [&](int) { return static_cast<store::Query>(f.orders); }, f.orders.doc("table3"), "currentRound");
}
BENCHMARK(BM_FanOut20Listeners_OpenOrders)->Unit(benchmark::kMicrosecond);

void BM_FanOut20Listeners_ItemQueries(benchmark::State& state) {
    auto& f = fixture();
    // Item 3 is in group G03 (3 % 50), so the changed document matches all 20 queries. Writing
    // Stock leaves its group alone, and it stays in their results.
    fanOut(state, [&](int) { return f.items.where("ItemGroupCode", "==", "G03"); }, f.items.doc("item00003"), "Stock");
}
BENCHMARK(BM_FanOut20Listeners_ItemQueries)->Unit(benchmark::kMicrosecond);

void BM_DocumentRead_CachedCollection(benchmark::State& state) {
    auto& f = fixture();
    const auto ref = f.items.doc("item02500");
    for (auto _ : state) {
        const auto snap = wait(ref.get());
        if (!snap.exists()) state.SkipWithError("missing");
    }
}
BENCHMARK(BM_DocumentRead_CachedCollection)->Unit(benchmark::kMicrosecond);

void BM_DocumentRead_FromFile(benchmark::State& state) {
    auto& f = fixture();
    store::Database fresh(f.file);  // a connection that has loaded no collection
    const auto ref = fresh.doc("companies/c1/ITEM/item02500");
    for (auto _ : state) {
        const auto snap = wait(ref.get());
        if (!snap.exists()) state.SkipWithError("missing");
    }
}
BENCHMARK(BM_DocumentRead_FromFile)->Unit(benchmark::kMicrosecond);

void BM_ColdCollectionLoad(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        // Opening, loading and closing all fall inside the timed loop: a database kept from the
        // last round would already have the collection loaded.
        store::Database fresh(f.file);
        const auto snap = wait(fresh.collection("companies/c1/ITEM").get());
        if (snap.size() != kItems) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_ColdCollectionLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the poll timer of live listeners needs one
    // Takes the library's own flags out of argc and argv before the benchmarks are run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

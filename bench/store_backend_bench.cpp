// A commit on each back-end: the SQLite file (synchronous=FULL) against PostgreSQL on a
// throwaway local cluster with fsync on (synchronous_commit on), over its unix socket.
// Run: <build>/bench/store_backend_bench (TOLV_BENCH_DIR picks the SQLite file's folder).
// Arg 0: SQLite, 1: PostgreSQL. Without PostgreSQL's binaries its cases are skipped.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "platform/async/event_loop.h"
#include "platform/store/store.h"
#include "tests/support/pg_cluster.h"

namespace {

using store::List;
using store::Map;
using store::Value;

template <class T>
async::Stored<T> wait(const async::Future<T>& f) {
    while (!f.isReady()) async::drainPosted();
    return f.value();
}

Map ticketLine(int i) {
    return Map{{"itemCode", QStringLiteral("IT%1").arg(i, 5, 10, QChar('0'))},
               {"description", QStringLiteral("Item number %1").arg(i)},
               {"unitPrice", 120.0},
               {"qty", 1 + i % 3},
               {"vatCode", "TVSH20"},
               {"vatPercent", 20}};
}

struct Backends {
    QTemporaryDir dir{qEnvironmentVariableIsSet("TOLV_BENCH_DIR")
                          ? QDir(qEnvironmentVariable("TOLV_BENCH_DIR")).filePath("store-backend-XXXXXX")
                          : QDir::temp().filePath("store-backend-XXXXXX")};
    testsupport::PgCluster pg{true};
    std::unique_ptr<store::Database> sqlite;
    std::unique_ptr<store::Database> postgres;

    Backends() {
        sqlite = std::make_unique<store::Database>(dir.filePath("bench.db"));
        if (pg.isRunning()) postgres = std::make_unique<store::Database>(store::Database::onPostgres(pg.conninfo(), {}));
    }
};

Backends& backends() {
    static Backends b;
    return b;
}

store::Database* databaseFor(benchmark::State& state) {
    auto& b = backends();
    if (state.range(0) == 0) return b.sqlite.get();
    if (!b.postgres) state.SkipWithError(("no PostgreSQL: " + b.pg.problem().toStdString()).c_str());
    return b.postgres.get();
}

// One ticket line added to an open ticket: the commit a till makes most.
void BM_CommitOneDocument(benchmark::State& state) {
    store::Database* db = databaseFor(state);
    if (!db) return;
    const auto ticket = db->collection("companies/c1/businessUnits/bu1/tickets").doc("bench");
    int n = 0;
    for (auto _ : state)
        wait(ticket.set({{"status", "open"}, {"lines", List{ticketLine(++n)}}, {"updatedAt", Value::serverTimestamp()}},
                        store::SetOptions{true}));
}
BENCHMARK(BM_CommitOneDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A batch of 20 documents in one commit.
void BM_CommitBatchOf20(benchmark::State& state) {
    store::Database* db = databaseFor(state);
    if (!db) return;
    const auto plans = db->collection("companies/c1/businessUnits/bu1/floorPlans");
    int n = 0;
    for (auto _ : state) {
        auto batch = db->batch();
        ++n;
        for (int i = 0; i < 20; ++i)
            batch.set(plans.doc(QStringLiteral("zone%1").arg(i)), {{"x", n}, {"tables", List{Map{{"id", "t1"}}}}});
        wait(batch.commit());
    }
}
BENCHMARK(BM_CommitBatchOf20)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A counter raised in a transaction (the Z number's shape): read, then commit against it.
void BM_TransactionCounter(benchmark::State& state) {
    store::Database* db = databaseFor(state);
    if (!db) return;
    const auto counter = db->doc("companies/c1/counters/z");
    for (auto _ : state) {
        wait(db->runTransaction([counter](store::Transaction& tx) -> async::Future<void> {
            return tx.get(counter).then([counter, &tx](const store::DocumentSnapshot& snap) {
                const std::int64_t next = snap.exists() ? snap.data().value("n").toInt() + 1 : 1;
                tx.set(counter, {{"n", next}});
            });
        }));
    }
}
BENCHMARK(BM_TransactionCounter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

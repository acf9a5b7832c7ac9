// The store at a year of data (1,000, 20,000 and 100,000 invoices), side by side with
// plain SQLite on the same machine in the same run. Run: <build>/bench/store_scale_bench
// (TOLV_BENCH_DIR picks the folder of the files; default the system temp).
//
//   OneMatchEquality   a query with one match: store vs SQLite with an index on the field
//   OpenAndFirstQuery  opening the file and answering that query
//   ResidentMemory     a till process holding the invoices and listening to the open
//                      tickets, against one on an empty store (rss_above_empty_mb)
//   CommitToListener   a commit in one process until a listener in another has it
//                      (p50_ms, p99_ms, max_ms)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <unistd.h>

#include "platform/async/event_loop.h"
#include "platform/sqlite/connection.h"
#include "platform/store/internal/codec.h"
#include "platform/store/store.h"

namespace {

using store::List;
using store::Map;
using store::Value;

// Fills a store file and a plain SQLite file with the same invoices, then times the same lookups
// on both and measures a store process's memory and the delay from a commit to a listener in
// another process. scale() builds each size once and keeps it, so benchmarks of one size share
// files. For the last two measurements the program starts itself again with --till or --writer,
// and main sends such a child to its own function before any benchmark code runs. The children
// report on standard output, which the parent parses.
const QString kInvoices = QStringLiteral("companies/c1/businessUnits/bu1/invoices");
const QString kTickets = QStringLiteral("companies/c1/businessUnits/bu1/tickets");
constexpr int kInvoicesPerShift = 300;

template <class T>
async::Stored<T> wait(const async::Future<T>& f) {
    while (!f.isReady()) async::drainPosted();
    return f.value();
}

// Runs Qt's loop and the async queue until done() holds.
template <class P>
void pumpUntil(P done) {
    // Both queues need turns: drainPosted runs the async work, while timers and the state of a
    // QProcess advance only through Qt's events. The second check skips the Qt pass when the drain
    // has already met the condition. There is no timeout here, so a condition that may never hold
    // must carry its own deadline.
    while (!done()) {
        async::drainPosted();
        if (done()) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

// number is unique, which is what gives the equality queries a single match. Shifts are blocks of
// 300: invoice 299 is in shift0 and invoice 300 in shift1. With 120 seconds between invoices, a
// full shift spans ten hours.
Map invoiceDoc(int i) {
    List lines;
    for (int l = 0; l < 3; ++l)
        lines.push_back(Map{{"itemCode", QStringLiteral("IT%1").arg((i * 7 + l) % 5000, 5, 10, QChar('0'))},
                            {"description", QStringLiteral("Item number %1").arg((i * 7 + l) % 5000)},
                            {"qty", 1 + l},
                            {"unitPrice", 120.0 + l},
                            {"vatPercent", 20}});
    return Map{
        {"number", i},
        {"shiftId", QStringLiteral("shift%1").arg(i / kInvoicesPerShift)},
        {"operatorUid", QStringLiteral("op%1").arg(i % 7)},
        {"status", "fiscalised"},
        {"total", 480.0 + i % 100},
        {"createdAt", store::Timestamp{1'735'689'600 + i * 120ll, 0}},
        {"fiscalCode", QStringLiteral("FIC-%1-7f3a9c2e").arg(i)},
        {"lines", lines},
    };
}

QString benchFolder() {
    return qEnvironmentVariableIsSet("TOLV_BENCH_DIR") ? qEnvironmentVariable("TOLV_BENCH_DIR") : QDir::tempPath();
}

// One store file and one plain SQLite file holding the same invoices.
struct Scale {
    // Declared before the file paths, which are built from it. The folder lives as long as the
    // Scale, so later benchmarks and child processes can open the files by path.
    QTemporaryDir dir{QDir(benchFolder()).filePath("store-scale-XXXXXX")};
    QString storeFile = dir.filePath("store.db");
    QString plainFile = dir.filePath("plain.db");
    int n;

    explicit Scale(int count) : n(count) {
        {
            // The inner block closes this database before the SQLite file is built, so no
            // connection from the setup stays open during the measurements.
            store::Database db(storeFile);
            auto invoices = db.collection(kInvoices);
            for (int start = 0; start < n; start += 1000) {
                auto batch = db.batch();
                // The min keeps the last batch within n when n is not a multiple of 1,000.
                for (int i = start; i < std::min(n, start + 1000); ++i)
                    batch.set(invoices.doc(QStringLiteral("inv%1").arg(i, 6, 10, QChar('0'))), invoiceDoc(i));
                wait(batch.commit());
            }
            auto batch = db.batch();
            // Tickets 0 to 11 are open and the other 48 paid. ticket0 has to be open, since the
            // writer child updates it and the listener sees only open tickets.
            for (int t = 0; t < 60; ++t)
                batch.set(db.collection(kTickets).doc(QStringLiteral("ticket%1").arg(t)),
                          {{"status", t < 12 ? "open" : "paid"}, {"label", QStringLiteral("T%1").arg(t)}, {"seq", 0}});
            wait(batch.commit());
            // The queries a till runs, so that their indexes exist as they would after a day.
            wait(invoices.where("number", "==", 0).get());
            wait(invoices.where("shiftId", "==", "shift0").get());
            wait(db.collection(kTickets).where("status", "==", "open").get());
        }
        sqlite::Connection plain(plainFile, "plain");
        // Without a rowid the table is keyed by id and the index on number stores that id, so a
        // lookup searches the index first and then the table for the body.
        plain.exec("CREATE TABLE invoices(id TEXT PRIMARY KEY, number INTEGER, body BLOB) WITHOUT ROWID");
        plain.exec("CREATE INDEX invoices_number ON invoices(number)");
        plain.immediate([&] {
            auto insert = plain.prepare("INSERT INTO invoices(id, number, body) VALUES(?, ?, ?)");
            for (int i = 0; i < n; ++i) {
                insert.bind(1, QStringLiteral("inv%1").arg(i, 6, 10, QChar('0')))
                    .bind(2, qint64{i})
                    .bindBlob(3, store::detail::encodeDocument(invoiceDoc(i)));
                insert.run();
            }
        });
    }
};

Scale& scale(int n) {
    static std::map<int, std::unique_ptr<Scale>> all;
    // all[n] inserts an empty pointer for a new size, which the next line fills. The Scale sits
    // behind a pointer in a static map, so the returned reference stays valid until exit.
    auto& s = all[n];
    if (!s) s = std::make_unique<Scale>(n);
    return *s;
}

void countOne(benchmark::State& state, int size) {
    if (size != 1) state.SkipWithError("wrong count");
}

void BM_Store_OneMatchEquality(benchmark::State& state) {
    Scale& s = scale(static_cast<int>(state.range(0)));
    store::Database db(s.storeFile);
    auto invoices = db.collection(kInvoices);
    int k = 0;
    for (auto _ : state) {
        // The step of 7919 shares no factor with 1,000, 20,000 or 100,000, so k visits every
        // number before one repeats: at 1,000 it goes 919, 838, 757. Repeated lookups of a single
        // invoice would mostly measure a warm cache.
        const auto snap = wait(invoices.where("number", "==", (k = (k + 7919) % s.n)).get());
        countOne(state, snap.size());
    }
}

// Fetches the matching row's body as the store does; the store decodes it too.
void BM_Sqlite_OneMatchEquality(benchmark::State& state) {
    Scale& s = scale(static_cast<int>(state.range(0)));
    sqlite::Connection plain(s.plainFile, "plain");
    auto select = plain.prepare("SELECT id, body FROM invoices WHERE number = ?", true);
    int k = 0;
    for (auto _ : state) {
        // The same sequence of numbers as in the store's benchmark, so both sides look up the same
        // invoices.
        select.bind(1, qint64{(k = (k + 7919) % s.n)});
        int rows = 0;
        while (select.step()) {
            // Columns count from 0, so 1 is the body, whereas bound parameters count from 1.
            benchmark::DoNotOptimize(select.blobData(1));
            ++rows;
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // has to come before the next round's bind.
        select.reset();
        countOne(state, rows);
    }
}

void BM_Store_OpenAndFirstQuery(benchmark::State& state) {
    Scale& s = scale(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Opened inside the loop because opening is part of what is measured; the close at the end
        // of each round counts too, as it does on the SQLite side.
        store::Database db(s.storeFile);
        const auto snap = wait(db.collection(kInvoices).where("number", "==", s.n / 2).get());
        countOne(state, snap.size());
    }
}

void BM_Sqlite_OpenAndFirstQuery(benchmark::State& state) {
    Scale& s = scale(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sqlite::Connection plain(s.plainFile, "plain");
        // Prepared again each round, since a statement belongs to its connection. Declared after
        // the connection, it is also destroyed before it.
        auto select = plain.prepare("SELECT id, body FROM invoices WHERE number = ?");
        select.bind(1, qint64{s.n / 2});
        int rows = 0;
        while (select.step()) {
            benchmark::DoNotOptimize(select.blobData(1));
            ++rows;
        }
        countOne(state, rows);
    }
}

// --- child processes

qint64 residentBytes() {
    // Linux only. The second field is the resident size in pages, so 5,000 pages of 4,096 bytes
    // give 20,480,000 bytes. An unreadable file or a short line gives -1, which the caller treats
    // as a failed child.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const auto fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// A till: listens to the open tickets, reads its shift's invoices and counts them all,
// then prints its resident memory.
int tillChild(const QString& file) {
    store::Database db(file);
    auto invoices = db.collection(kInvoices);
    auto got = std::make_shared<int>(0);
    auto sub = db.collection(kTickets).where("status", "==", "open").snapshots().listen([got](const store::QuerySnapshot&) { ++*got; });
    // The first snapshot has to arrive on an empty store too, or the baseline child would wait
    // here until its parent gives up.
    pumpUntil([&] { return *got > 0; });
    const auto count = wait(invoices.count());
    // Finds the last shift from the count: 100,000 invoices give 99,999 / 300 = 333, and shift333
    // holds the final 100. On an empty store the max turns -1 into 0, and the query for shift0
    // finds nothing.
    const auto shift = wait(invoices.where("shiftId", "==", QStringLiteral("shift%1").arg(std::max<qint64>(0, count - 1) / kInvoicesPerShift)).get());
    benchmark::DoNotOptimize(shift.docs.data());
    // Printed while the database, the subscription and the shift's snapshot are still alive, so
    // their memory is part of the figure.
    QTextStream(stdout) << residentBytes() << "\n";
    return 0;
}

// Another till: updates an open ticket every few milliseconds and prints, for each
// commit, its number and the monotonic time it returned.
int writerChild(const QString& file, int commits) {
    store::Database db(file);
    auto ticket = db.collection(kTickets).doc("ticket0");
    QTextStream out(stdout);
    for (int i = 1; i <= commits; ++i) {
        wait(ticket.update({{"seq", i}}));
        // Taken after the commit has returned. On Linux the steady clock is shared by all
        // processes since boot, which is why the parent may subtract this from its own reading.
        const auto t = std::chrono::steady_clock::now().time_since_epoch();
        out << i << ' ' << std::chrono::duration_cast<std::chrono::nanoseconds>(t).count() << '\n';
        out.flush();
        // The pause gives listeners time to see commits one by one; 300 commits therefore take at
        // least 1.5 seconds.
        usleep(5000);
    }
    return 0;
}

QByteArray runChild(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), args);
    // The result is not checked: a child that could not start or printed nothing leaves an empty
    // string, which the caller parses as 0 and reports as a failure. After two minutes the wait
    // ends, and the QProcess destructor kills a child still running.
    p.waitForFinished(120'000);
    return p.readAllStandardOutput();
}

void BM_Store_ResidentMemory(benchmark::State& state) {
    Scale& s = scale(static_cast<int>(state.range(0)));
    QTemporaryDir empty(QDir(benchFolder()).filePath("store-empty-XXXXXX"));
    double above = 0, full = 0;
    for (auto _ : state) {
        // Both figures come from fresh processes running the same steps, so their difference is
        // what the invoices and tickets add, without this process's own memory getting in.
        const qint64 base = runChild({"--till", empty.filePath("empty.db")}).trimmed().toLongLong();
        const qint64 held = runChild({"--till", s.storeFile}).trimmed().toLongLong();
        if (base <= 0 || held <= 0) state.SkipWithError("the till child failed");
        above = (held - base) / 1048576.0;
        full = held / 1048576.0;
    }
    state.counters["rss_above_empty_mb"] = above;
    state.counters["rss_mb"] = full;
}

void BM_Store_CommitToListener(benchmark::State& state) {
    Scale& s = scale(static_cast<int>(state.range(0)));
    constexpr int kCommits = 300;
    std::vector<double> latencies;
    for (auto _ : state) {
        store::Database db(s.storeFile);
        // The callback holds this map by reference, so it is declared before the subscription and
        // outlives it.
        std::map<int, std::int64_t> seen;  // commit number -> when this listener had it
        auto sub = db.collection(kTickets).where("status", "==", "open").snapshots().listen([&](const store::QuerySnapshot& snap) {
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
            for (const auto& c : snap.docChanges)
                if (c.doc.id() == "ticket0") seen.emplace(static_cast<int>(c.doc.data().value("seq").toInt()), now);
        });
        // The writer starts only after the first snapshot is in and cleared. A leftover seq of 300
        // from an earlier run would otherwise look like the last commit and end the wait below at
        // once.
        pumpUntil([&] { return !seen.empty(); });
        seen.clear();  // the first snapshot shows what an earlier run left
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {"--writer", s.storeFile, QString::number(kCommits)});
        writer.waitForStarted();
        // Stops at the last commit or when the writer has ended, so a writer that fails early does
        // not hang the benchmark.
        pumpUntil([&] { return writer.state() == QProcess::NotRunning || seen.count(kCommits); });
        // The writer can exit before its last commit reaches this listener, so that one gets up to
        // 300 ms more; if it is already seen, the wait ends at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        pumpUntil([&] { return seen.count(kCommits) || std::chrono::steady_clock::now() > deadline; });
        // The last commit may be seen before the writer has printed its line, so the output is
        // read only after it has finished.
        writer.waitForFinished();
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            const auto fields = line.split(' ');
            // Skips the empty piece after the final newline.
            if (fields.size() != 2) continue;
            auto it = seen.find(fields[0].toInt());
            // Commits with no snapshot of their own, such as several arriving as one change, have
            // no entry and are left out. Nanoseconds over 1e6 give milliseconds: 2,500,000 is 2.5.
            if (it != seen.end()) latencies.push_back((it->second - fields[1].toLongLong()) / 1e6);
        }
    }
    // At least 270 of the 300 commits must have been seen, or the percentiles would describe too
    // small a share of them.
    if (latencies.size() < kCommits * 9 / 10) state.SkipWithError("commits went unseen");
    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted list. The index is rounded down: with 300 values p50 reads index 149 and
    // p99 index 296. An empty list gives 0.
    auto at = [&](double q) { return latencies.empty() ? 0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencies.empty() ? 0 : latencies.back();
    state.counters["seen"] = static_cast<double>(latencies.size());
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(20000)->Arg(100000); }

BENCHMARK(BM_Store_OneMatchEquality)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sqlite_OneMatchEquality)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Store_OpenAndFirstQuery)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sqlite_OpenAndFirstQuery)->Apply(sizes)->Unit(benchmark::kMicrosecond);
// One iteration is enough, as the result lies in the counters and not in the time; more iterations
// would only overwrite them with the last round's values.
BENCHMARK(BM_Store_ResidentMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_CommitToListener)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the listeners' watch and poll need one
    const QStringList args = app.arguments();
    // Child modes are handled before the library sees the arguments, so a child prints only the
    // lines its parent parses.
    if (args.size() >= 3 && args[1] == "--till") return tillChild(args[2]);
    if (args.size() >= 4 && args[1] == "--writer") return writerChild(args[2], args[3].toInt());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

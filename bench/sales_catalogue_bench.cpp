// The sales catalogue and ticket writes at venue scale: 20,000 items. Run:
// <build>/bench/sales_catalogue_bench (TOLV_BENCH_DIR picks the folder of the files).
//   BM_CatalogueReady_*      the catalogue's first emission from the cache (goal: 100 ms cold)
//   BM_PlainRead_Cold        the same documents read plainly on a new connection: the floor
//   BM_LiveItemChange        one changed item applied and the catalogue rebuilt (goal: 1 ms)
//   BM_AddLineTo60LineTicket adding a line through the repository, to the local commit (goal: 2 ms)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "core/functions/callables.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "features/sales/application/live_catalog.h"
#include "features/sales/data/raw_catalog.h"
#include "features/sales/data/sales_repository.h"
#include "platform/async/event_loop.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/store/store.h"

namespace {

using namespace tolv;

constexpr int kItems = 20000;
const QString kCompany = QStringLiteral("co1");
const QString kUnit = QStringLiteral("bu1");

template <class T>
const async::Stored<T>& wait(const async::Future<T>& f) {
    while (!f.isReady()) async::drainPosted();
    return f.value();
}

store::Map itemDoc(int i, int version = 0) {
    const QString prices = QStringLiteral(R"([{"priceLevel":"1","value":%1,"quantity":0},)"
                                          R"({"priceLevel":"2","value":%2,"quantity":0},)"
                                          R"({"priceLevel":"2","value":%3,"quantity":10}])")
                               .arg(2 + i % 13)
                               .arg(1.5 + i % 11)
                               .arg(1.2 + i % 11);
    return {{"Code", QStringLiteral("IT%1").arg(i, 5, 10, QChar('0'))},
            {"Description", QStringLiteral("Item number %1 v%2").arg(i).arg(version)},
            {"BasePrice", 3.5},
            {"GroupCode", QStringLiteral("G%1").arg(i % 40)},
            {"CategoryCode", QStringLiteral("C%1").arg(i % 25)},
            {"Active", true},
            {"SalesPrices", prices},
            {"VAT", 20},
            {"ExemptFromVAT", ""},
            {"syncedAt", store::Timestamp{1'750'000'000 + i, 0}}};
}

struct Venue {
    QTemporaryDir dir{qEnvironmentVariableIsSet("TOLV_BENCH_DIR")
                          ? QDir(qEnvironmentVariable("TOLV_BENCH_DIR")).filePath("sales-bench-XXXXXX")
                          : QDir::temp().filePath("sales-bench-XXXXXX")};
    QString file = dir.filePath("store.db");
    std::shared_ptr<prefs::Preferences> prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));

    Venue() {
        store::Database db(file);
        for (int start = 0; start < kItems; start += 500) {
            store::WriteBatch b = db.batch();
            for (int i = start; i < start + 500; ++i)
                b.set(db.doc(QStringLiteral("companies/co1/ITEM/I%1").arg(i, 5, 10, QChar('0'))), itemDoc(i));
            wait(b.commit());
        }
        store::WriteBatch b = db.batch();
        for (int g = 0; g < 40; ++g)
            b.set(db.doc(QStringLiteral("companies/co1/ITEM_GROUP/G%1").arg(g)), {{"description", "Group"}});
        for (int c = 0; c < 200; ++c)
            b.set(db.doc(QStringLiteral("companies/co1/CUSTOMER/C%1").arg(c)), {{"priceLevel", c % 2 ? "2" : "1"}});
        b.set(db.doc("companies/co1/businessUnits/bu1"), {{"salesMode", "simple"}, {"defaultCustomerCode", "C0"}});
        wait(b.commit());
    }

    std::shared_ptr<SalesRepository> repository(store::Database db) const {
        Callables::Options o;
        o.region = "europe-west8";
        o.baseUrl = "http://127.0.0.1:9";
        o.http = std::make_shared<net::HttpClient>();
        return std::make_shared<SalesRepository>(SalesRepository::Dependencies{
            .database = std::move(db),
            .callables = Callables::create(o),
            .fiscalQueue = std::make_shared<FiscalQueueRepository>(prefs),
            .afterNonFiscal = [](const auto&) {},
            .afterFiscal = [](const QString&, const store::Map&, const QJsonObject&) {},
        });
    }
};

Venue& venue() {
    static Venue v;
    return v;
}

// The time to the first catalogue; the server's catalogue that follows is waited for
// outside the timing, so no iteration carries the previous one's work.
std::size_t firstCatalog(benchmark::State& state, std::shared_ptr<SalesRepository> repo) {
    auto seen = std::make_shared<std::vector<SalesCatalog>>();
    auto sub = std::make_unique<async::Subscription>(
        salesCatalogStream(repo, kCompany, kUnit).listen([seen](const SalesCatalog& c) { seen->push_back(c); }));
    while (seen->empty()) async::drainPosted(1);  // one round at a time: stop at the first catalogue
    state.PauseTiming();
    while (seen->size() < 2) async::drainPosted();
    const std::size_t items = seen->front().items->size();
    sub.reset();  // the live stage and both catalogues go away outside the timing
    seen.reset();
    async::drainPosted();
    state.ResumeTiming();
    return items;
}

// A till starting: a new connection, nothing decoded yet.
void BM_CatalogueReady_Cold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto repo = venue().repository(store::Database(venue().file));
        state.ResumeTiming();
        const std::size_t items = firstCatalog(state, repo);
        state.PauseTiming();
        repo.reset();  // closing the connection is no part of the next start
        state.ResumeTiming();
        if (items != kItems) state.SkipWithError("wrong item count");
    }
}
BENCHMARK(BM_CatalogueReady_Cold)->Unit(benchmark::kMillisecond)->Iterations(10);

// The plain read alone on a new connection: the same collections queried from the cache
// in the same pages, into the store's documents, with nothing converted. The floor for
// the cold catalogue.
void BM_PlainRead_Cold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<store::Database>(venue().file);
        state.ResumeTiming();
        std::size_t docs = 0;
        for (const QString& name : master_data::kCollections) {
            const store::Query ordered = db->collection("companies/co1/" + name).orderBy(store::FieldPath::documentId());
            store::Query page = ordered.limit(master_data::kPageSize);
            for (;;) {
                const store::QuerySnapshot snap = wait(page.get(store::Source::Cache));
                docs += snap.docs.size();
                if (snap.size() < master_data::kPageSize) break;
                page = ordered.startAfter({store::Value(snap.docs.back().id())}).limit(master_data::kPageSize);
            }
        }
        benchmark::DoNotOptimize(wait(db->doc("companies/co1/businessUnits/bu1").get(store::Source::Cache)));
        state.PauseTiming();
        if (docs != kItems + 40 + 200) state.SkipWithError("wrong document count");
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainRead_Cold)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same connection again (the home gate's retry).
void BM_CatalogueReady_Warm(benchmark::State& state) {
    auto repo = venue().repository(store::Database(venue().file));
    for (auto _ : state) benchmark::DoNotOptimize(firstCatalog(state, repo));
}
BENCHMARK(BM_CatalogueReady_Warm)->Unit(benchmark::kMillisecond)->Iterations(5);

// The cache read alone: the 20,000 item documents, in pages.
void BM_ItemCacheRead(benchmark::State& state) {
    auto repo = venue().repository(store::Database(venue().file));
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(repo->fetchMasterData(kCompany, master_data::kItems, MasterDataSource::cacheOnly)));
}
BENCHMARK(BM_ItemCacheRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// The conversion alone: 20,000 item documents into a catalogue.
void BM_CatalogueBuild(benchmark::State& state) {
    auto repo = venue().repository(store::Database(venue().file));
    const RawCatalog raw = wait(RawCatalog::load(repo, kCompany, kUnit, MasterDataSource::cacheOnly));
    for (auto _ : state) {
        RawCatalog fresh = raw;
        fresh.replaceCollection(master_data::kItems, {});  // nothing converted yet
        for (const auto& e : raw.collection(master_data::kItems).entries())
            fresh.setDocument(master_data::kItems, e.id, e.data);
        benchmark::DoNotOptimize(fresh.build());
    }
}
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the live stage does for one changed item: store it in the base, then rebuild.
void BM_LiveItemChange(benchmark::State& state) {
    auto repo = venue().repository(store::Database(venue().file));
    RawCatalog raw = wait(RawCatalog::load(repo, kCompany, kUnit, MasterDataSource::cacheOnly));
    raw.build();
    int n = 0;
    for (auto _ : state) {
        const int i = n++ % kItems;
        raw.setDocument(master_data::kItems, QStringLiteral("I%1").arg(i, 5, 10, QChar('0')), itemDoc(i, n));
        benchmark::DoNotOptimize(raw.build());
    }
}
BENCHMARK(BM_LiveItemChange)->Unit(benchmark::kMicrosecond);

void BM_AddLineTo60LineTicket(benchmark::State& state) {
    store::Database db(venue().file);
    auto repo = venue().repository(db);
    const QString id = wait(repo->createTicket({kCompany, kUnit}, "Bench", "", "", "u1", "Ana"));
    std::vector<TicketLine> lines;
    for (int i = 0; i < 60; ++i) {
        TicketLine l;
        l.itemCode = QStringLiteral("IT%1").arg(i, 5, 10, QChar('0'));
        l.description = QStringLiteral("Item number %1").arg(i);
        l.unitPrice = 2.5;
        l.qty = 1;
        l.vatCode = "B";
        l.vatPercent = 20;
        lines.push_back(l);
    }
    wait(repo->updateTicketLines({kCompany, kUnit}, id, lines));
    const Pricer price = [](const QString&, double) { return std::optional<double>(2.5); };
    int n = 0;
    for (auto _ : state) {
        // Each time the 60 lines plus a new one: the written ticket stays at 61 lines.
        const ItemToAdd item{QStringLiteral("NEW%1").arg(n++), "New", 3, "B", 20};
        wait(repo->addOrIncrementItem({kCompany, kUnit}, id, lines, item, price));
    }
}
BENCHMARK(BM_AddLineTo60LineTicket)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the store's poll timer needs one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Catalogue indexing, line pricing and bill splitting at venue scale.
#include <benchmark/benchmark.h>

#include "features/sales/domain/bill_split.h"
#include "features/sales/domain/pricing.h"
#include "features/sales/domain/sales_catalog.h"

namespace {

using namespace tolv;

// Builds one item document whose prices depend only on i, so each run works on the same data.
// SalesPrices is JSON held as text, with one row for level 1 and two for level 2, the second from
// quantity 10. For i = 14 the values are 2 + 1 = 3, 1.5 + 3 = 4.5 and 1.2 + 3 = 4.2.
store::Map itemDoc(int i) {
    const QString prices = QStringLiteral(R"([{"priceLevel":"1","value":%1,"quantity":0},)"
                                          R"({"priceLevel":"2","value":%2,"quantity":0},)"
                                          R"({"priceLevel":"2","value":%3,"quantity":10}])")
                               .arg(2 + i % 13)
                               .arg(1.5 + i % 11)
                               .arg(1.2 + i % 11);
    return {{"Code", QStringLiteral("ITEM%1").arg(i)},
            {"Description", QStringLiteral("Item number %1").arg(i)},
            {"BasePrice", 3.5},
            {"GroupCode", QStringLiteral("G%1").arg(i % 40)},
            {"CategoryCode", QStringLiteral("C%1").arg(i % 25)},
            {"Active", true},
            {"SalesPrices", prices},
            {"VAT", 20},
            {"ExemptFromVAT", ""}};
}

std::vector<store::Map> itemDocs(int n) {
    std::vector<store::Map> docs;
    for (int i = 0; i < n; ++i) docs.push_back(itemDoc(i));
    return docs;
}

// Converts every document again on each call, so timing this function covers the parsing, the
// indexing and the 200 customers. Odd customers get price level "2" and even ones an empty level,
// which includes the default CUST0.
SalesCatalog catalogOf(const std::vector<store::Map>& docs) {
    std::vector<PosItem> items;
    for (const auto& d : docs) items.push_back(PosItem::fromDoc(d));
    SalesCatalog c;
    c.items = std::make_shared<const CatalogItems>(std::move(items));
    for (int i = 0; i < 200; ++i)
        c.customers.push_back({QStringLiteral("CUST%1").arg(i), QStringLiteral("Customer %1").arg(i), i % 2 ? "2" : ""});
    c.defaultCustomerCode = QStringLiteral("CUST0");
    return c;
}

void BM_BuildCatalogueFromItemDocs(benchmark::State& state) {
    // The documents are made before the loop, which leaves their string building out of the
    // measurement.
    const auto docs = itemDocs(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(catalogOf(docs));
}
BENCHMARK(BM_BuildCatalogueFromItemDocs)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_IndexItems(benchmark::State& state) {
    const SalesCatalog c = catalogOf(itemDocs(5000));
    // The items are taken back out of a finished catalogue, so the loop indexes converted items
    // and parses no document. The vector is const, so every pass starts from the same input.
    const std::vector<PosItem> items(c.items->begin(), c.items->end());
    for (auto _ : state) benchmark::DoNotOptimize(CatalogItems(items));
}
BENCHMARK(BM_IndexItems)->Unit(benchmark::kMicrosecond);

void BM_Price1000Lines(benchmark::State& state) {
    const SalesCatalog c = catalogOf(itemDocs(5000));
    std::vector<TicketLine> lines(1000);
    for (int i = 0; i < 1000; ++i) {
        // 37 shares no factor with 5000, so the 1000 lines name 1000 different items scattered
        // over the catalogue: 0, 37, 74, and at i = 136 the count wraps to 32.
        lines[i].itemCode = QStringLiteral("ITEM%1").arg((i * 37) % 5000);
        lines[i].qty = 1;
    }
    for (auto _ : state) {
        // Making the pricer is part of the timed work. CUST199 is the last customer added and,
        // being odd, has price level "2".
        const Pricer pricer = pricerFor(QStringLiteral("CUST%1").arg(199), c);
        double sum = 0;
        // Each line is asked for 1 + 1 * 11 = 12 pieces, past the level 2 row at quantity 10. The
        // lines themselves stay at quantity 1, so passes are alike.
        for (const TicketLine& l : lines) sum += l.withQty(1 + l.qty * 11, pricer).unitPrice;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Price1000Lines)->Unit(benchmark::kMicrosecond);

void BM_EvenSplit60LinesInto6(benchmark::State& state) {
    SplitLines lines;
    for (int i = 0; i < 60; ++i) {
        TicketLine l;
        l.itemCode = QStringLiteral("ITEM%1").arg(i);
        l.unitPrice = 1 + (i % 9) * 0.8;
        l.qty = 1 + i % 4 + (i % 3 == 0 ? 0.5 : 0);
        if (i % 6 == 0) {
            l.discountType = QStringLiteral("value");
            l.discountValue = 1;
        }
        lines.push_back(l);
    }
    for (auto _ : state) {
        Split s = evenSplit(lines, 6);
        // The assignment check runs inside the loop, so the figure covers the split and its check
        // together.
        benchmark::DoNotOptimize(isFullyAssigned(lines, s));
    }
}
BENCHMARK(BM_EvenSplit60LinesInto6)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

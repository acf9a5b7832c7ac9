// The counter screen's interaction cost on the real widgets, offscreen: a tap on an item
// tile with a 60-line ticket and 20,000 catalogue items, until the cart has repainted
// with the new line; and one keystroke in the search field over the same catalogue,
// until the grid has repainted. The goal for both is one 16 ms frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include "features/sales/domain/line_edits.h"
#include "features/sales/domain/pricing.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/item_grid.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "platform/state/consumer_widget.h"
#include "platform/state/provider_container.h"
#include "platform/ui/overlay_host.h"

namespace {

using namespace tolv;

SalesCatalog bigCatalog(int n) {
    std::vector<PosItem> items;
    items.reserve(size_t(n));
    const char* words[] = {"Espresso", "Latte", "Water", "Juice", "Beer", "Wine", "Salad", "Burger", "Pizza", "Toast"};
    for (int i = 0; i < n; ++i) {
        PosItem it;
        it.code = QStringLiteral("I%1").arg(i);
        it.description = QStringLiteral("%1 %2").arg(QString::fromUtf8(words[i % 10])).arg(i);
        it.basePrice = 1 + i % 23;
        it.groupCode = QStringLiteral("G%1").arg(i % 8);
        it.categoryCode = QStringLiteral("C%1").arg(i % 16);
        it.active = true;
        items.push_back(std::move(it));
    }
    SalesCatalog c;
    c.items = std::make_shared<const CatalogItems>(std::move(items));
    for (int g = 0; g < 8; ++g) c.groups.push_back({QStringLiteral("G%1").arg(g), QStringLiteral("Group %1").arg(g)});
    return c;
}

struct Bench {
    state::ProviderContainer container;
    state::ProviderScope scope{&container};
    SalesWorkspaceMixin* workspace = new SalesWorkspaceMixin;
    SalesCatalog catalog = bigCatalog(20000);
    Ticket ticket;

    Bench() {
        ticket.id = QStringLiteral("t1");
        ticket.label = QStringLiteral("Ticket 1");
        for (int i = 0; i < 60; ++i) {
            TicketLine l;
            l.itemCode = QStringLiteral("I%1").arg(100 + i);
            l.description = QStringLiteral("Line %1").arg(i);
            l.unitPrice = 2;
            l.qty = 1;
            ticket.lines.push_back(l);
        }
        ticket.paymentMethod = QStringLiteral("card");
        scope.resize(1280, 720);
        ui::OverlayHost::install(&scope);
        scope.setChild(workspace);
        scope.show();
        build();
        QCoreApplication::processEvents();
    }

    // What the screen does once its live ticket delivers: the workspace is rebuilt.
    void build() {
        WorkspaceInputs in;
        in.catalog = catalog;
        in.ticket = ticket;
        in.onAddItem = [this](const PosItem& item) {
            ItemToAdd add{item.code, item.description, priceForCode(item, ticket.customerCode, catalog, 1), "B", 20.0};
            ticket.lines = addOrIncrementLine(ticket.lines, add, pricerFor(ticket.customerCode, catalog), LineMatch::anyRound);
            build();
            return async::makeReady();
        };
        workspace->buildWorkspace(std::move(in));
    }
};

void BM_TapAddsLineWith60LinesAnd20000Items(benchmark::State& state) {
    Bench b;
    ItemGrid* grid = b.workspace->grid();
    int i = 0;
    for (auto _ : state) {
        // A new item each time, so that every tap adds a line.
        b.ticket.lines.resize(60);
        const QPoint at = grid->tileRect(i++ % 20).center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)),
                          Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)),
                            Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(grid->viewport(), &press);
        QCoreApplication::sendEvent(grid->viewport(), &release);
        b.scope.repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(b.workspace->cart());
    }
    if (b.ticket.lines.size() != 61) state.SkipWithError("the tap added no line");
}
BENCHMARK(BM_TapAddsLineWith60LinesAnd20000Items)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeOver20000Items(benchmark::State& state) {
    Bench b;
    QLineEdit* search = b.workspace->searchField();
    const QString typed = QStringLiteral("burger 12");
    int n = 0;
    for (auto _ : state) {
        // One keystroke: the text grows by a character, then starts over.
        const int len = 1 + n++ % typed.size();
        search->setText(typed.left(len));
        b.scope.repaint();
        benchmark::DoNotOptimize(b.workspace->grid()->tiles().size());
    }
}
BENCHMARK(BM_SearchKeystrokeOver20000Items)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

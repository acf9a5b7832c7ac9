// The tables overview's card grid at 200 tables, offscreen, in the light look with the
// application's style sheet: the first paint of the grid; one order change as the
// overview used to take it (every card built again) and as it takes it now (only the
// changed table's card builds again), each until the window has repainted. The goals:
// first paint under 30 ms, one order change under 8 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "core/theme/app_colors.h"
#include "features/home/presentation/tables_screen.h"
#include "platform/ui/max_extent_grid.h"

namespace {

using namespace tolv;

constexpr int kTables = 200;

Ticket order(int table, double total) {
    Ticket t;
    t.id = QString::number(table);
    t.tableId = t.id;
    t.operatorName = QStringLiteral("Arta Hoxha");
    TicketLine l;
    l.unitPrice = total;
    l.qty = 1;
    t.lines.push_back(l);
    return t;
}

struct Room {
    QWidget window;
    QScrollArea* scroll = new QScrollArea(&window);
    std::vector<ZoneTable> tables;
    std::vector<Ticket> orders;  // every other table has one

    Room() {
        AppColors::apply(AppThemeId::smart);
        AppTheme::apply(*qApp, AppThemeId::smart);
        for (int i = 0; i < kTables; ++i) {
            tables.push_back({QString::number(i), QStringLiteral("S%1").arg(i + 1)});
            orders.push_back(order(i, 10 + i));
        }
        (new QVBoxLayout(&window))->addWidget(scroll);
        scroll->setWidgetResizable(true);
        window.resize(1280, 720);
        window.show();
    }

    const Ticket* orderOf(int i) const { return i % 2 ? nullptr : &orders[size_t(i)]; }

    // What the overview builds for a zone's cards.
    void buildGrid() {
        auto* grid = new QWidget;
        ui::GridOptions o;
        o.maxExtent = 300;
        o.spacing = 14;
        o.aspectRatio = 1.6;
        auto* layout = new ui::MaxExtentGridLayout(o, grid);
        layout->setContentsMargins(16, 16, 16, 16);
        for (int i = 0; i < kTables; ++i) layout->addWidget(new TableCard(tables[size_t(i)], orderOf(i), false));
        delete scroll->takeWidget();
        scroll->setWidget(grid);
    }
    void paint() {
        window.repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_TablesFirstPaint200(benchmark::State& state) {
    Room room;
    for (auto _ : state) {
        room.buildGrid();
        room.paint();
    }
}
BENCHMARK(BM_TablesFirstPaint200)->Unit(benchmark::kMillisecond);

void BM_TablesOrderChange200_EveryCardAgain(benchmark::State& state) {
    Room room;
    room.buildGrid();
    room.paint();
    int n = 0;
    for (auto _ : state) {
        room.orders[0] = order(0, 20 + n++ % 50);
        room.buildGrid();
        room.paint();
    }
}
BENCHMARK(BM_TablesOrderChange200_EveryCardAgain)->Unit(benchmark::kMillisecond);

void BM_TablesOrderChange200_OnlyItsCard(benchmark::State& state) {
    Room room;
    room.buildGrid();
    room.paint();
    const QList<TableCard*> cards = room.scroll->widget()->findChildren<TableCard*>();
    int n = 0;
    int rebuilt = 0;
    for (auto _ : state) {
        room.orders[0] = order(0, 20 + n++ % 50);
        // The overview hands every card its table's facts; only the changed one builds.
        for (int i = 0; i < kTables; ++i) rebuilt += cards[i]->setState(room.orderOf(i), false) ? 1 : 0;
        room.paint();
    }
    if (rebuilt != int(state.iterations())) state.SkipWithError("a card that did not change was built again");
}
BENCHMARK(BM_TablesOrderChange200_OnlyItsCard)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

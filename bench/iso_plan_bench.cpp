// The 2.5D room of a 200-table zone at 1920x1080: the frame after an orders change (the
// furniture and badges of the changed area drawn again over the cached room, and that
// area put on the screen, as its paint event does), the same by night, and the room
// layer itself.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "features/floor_plan/presentation/iso_plan_view.h"
#include "features/floor_plan/presentation/iso_room_painter.h"

namespace {

using namespace tolv;

const QSize kScreen(1920, 1080);
const QDateTime kNow(QDate(2026, 6, 1), QTime(20, 0));

FloorPlan zone(bool night) {
    FloorPlan plan;
    plan.zoneId = "z";
    plan.style.floor = PlanFloorKind::herringbone;
    plan.style.view = PlanViewKind::iso;
    plan.style.night = night;
    for (int i = 0; i < 200; ++i)
        plan.tables.push_back({QString("T%1").arg(i), 15 + 49.0 * (i % 20), 15 + 95.0 * (i / 20), 40, 40,
                               i % 3 == 0 ? TableShape::round : TableShape::square});
    plan.decor = {{"bar", DecorKind::bar, 600, 960, 320, 110, ""}, {"door", DecorKind::door, 30, 980, 110, 24, ""},
                  {"plant", DecorKind::plant, 300, 960, 60, 60, ""}};
    return plan;
}

std::vector<IsoTableInfo> infos(int shift) {
    std::vector<IsoTableInfo> out;
    for (int i = 0; i < 200; ++i) {
        IsoTableInfo v;
        v.tableId = QString("T%1").arg(i);
        v.name = QString::number(i + 1);
        v.status = (i + shift) % 5 == 0 ? PlanTableStatus::occupied
                   : (i + shift) % 7 == 0 ? PlanTableStatus::pending
                                          : PlanTableStatus::free;
        if (v.status != PlanTableStatus::free) {
            v.waiter = "Ana";
            v.total = 1200 + i;
            v.openedAt = kNow.addSecs(-60 * (i % 90));
        }
        out.push_back(v);
    }
    return out;
}

// One order opens or closes: the usual change. With `all`, every table's status moves on
// at once, so every badge and busy table is drawn anew.
void ordersChange(benchmark::State& state, bool night, bool all) {
    IsoPlanView view;
    view.resize(kScreen);
    view.setClock([] { return kNow; });
    view.setPlan(zone(night));
    view.setTables(infos(0));
    view.renderLayers();
    QImage screen(kScreen, QImage::Format_ARGB32_Premultiplied);
    int shift = 0;
    qint64 pixels = 0;
    std::vector<IsoTableInfo> current = infos(0);
    for (auto _ : state) {
        ++shift;
        if (all) {
            current = infos(shift);
        } else {
            IsoTableInfo& t = current[std::size_t(shift * 37 % 200)];
            t.status = t.status == PlanTableStatus::free ? PlanTableStatus::occupied : PlanTableStatus::free;
            t.total = 900 + shift;
            t.openedAt = kNow.addSecs(-60 * (shift % 90));
        }
        view.setTables(current);
        view.renderLayers();
        QPainter p(&screen);
        pixels += qint64(view.lastChange().width()) * view.lastChange().height();
        view.paintContent(p, view.lastChange());
        benchmark::ClobberMemory();
    }
    state.counters["roomRenders"] = view.roomRenders();
    state.counters["spriteRenders"] = view.sprites().renders();
    state.counters["changedPixels"] = benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
}

void BM_IsoOrdersChange200(benchmark::State& state) { ordersChange(state, false, false); }
BENCHMARK(BM_IsoOrdersChange200)->Unit(benchmark::kMillisecond);

void BM_IsoOrdersChange200Night(benchmark::State& state) { ordersChange(state, true, false); }
BENCHMARK(BM_IsoOrdersChange200Night)->Unit(benchmark::kMillisecond);

void BM_IsoEveryTableChanges200(benchmark::State& state) { ordersChange(state, false, true); }
BENCHMARK(BM_IsoEveryTableChanges200)->Unit(benchmark::kMillisecond);

// The frame when nothing changed: both layers copied from their images.
void BM_IsoFrameCached200(benchmark::State& state) {
    IsoPlanView view;
    view.resize(kScreen);
    view.setClock([] { return kNow; });
    view.setPlan(zone(false));
    view.setTables(infos(0));
    QImage screen(kScreen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&screen);
        view.paintContent(p);
        benchmark::ClobberMemory();
    }
    state.counters["spriteRenders"] = view.sprites().renders();
}
BENCHMARK(BM_IsoFrameCached200)->Unit(benchmark::kMillisecond);

// Working out the draw list and hit regions from nothing, as a new plan, look or size
// does (an orders change takes the unchanged tables over from the previous list).
void BM_IsoObjectsBuild200(benchmark::State& state) {
    const FloorPlan plan = zone(false);
    const Iso iso = Iso::fit(QSizeF(kScreen), plan.canvasHeight());
    const auto tables = infos(0);
    for (auto _ : state) {
        IsoObjectsPainter painter(iso, plan, tables);
        benchmark::DoNotOptimize(painter.items().data());
    }
}
BENCHMARK(BM_IsoObjectsBuild200)->Unit(benchmark::kMillisecond);

void BM_IsoRoomLayer(benchmark::State& state) {
    const FloorPlan plan = zone(state.range(0) != 0);
    const Iso iso = Iso::fit(QSizeF(kScreen), plan.canvasHeight());
    QImage layer(kScreen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        IsoRoomPainter(iso, plan, nullptr).paint(p, QSizeF(kScreen));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_IsoRoomLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Painting a 200-table flat plan at 1920x1080: the frame that every repaint takes once the
// ground layer (floor and decor) and the tiles are cached, a frame whose tiles all change
// (new minutes or statuses everywhere), and the ground layer itself for each floor kind.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "features/floor_plan/presentation/flat_plan_painters.h"
#include "features/floor_plan/presentation/flat_plan_renderer.h"

namespace {

using namespace tolv;

const QSizeF kScreen(1920, 1080);
const QDateTime kNow(QDate(2026, 6, 1), QTime(20, 0));

FloorPlan zone(PlanFloorKind floor) {
    FloorPlan plan;
    plan.zoneId = "z";
    plan.style.floor = floor;
    for (int i = 0; i < 200; ++i)
        plan.tables.push_back({QString("T%1").arg(i), 15 + 49.0 * (i % 20), 15 + 95.0 * (i / 20), 40, 40,
                               i % 3 == 0 ? TableShape::round : TableShape::square});
    plan.decor = {{"bar", DecorKind::bar, 600, 960, 320, 110, ""}, {"door", DecorKind::door, 30, 980, 110, 24, ""},
                  {"palm", DecorKind::palm, 300, 950, 110, 110, ""}};
    return plan;
}

std::vector<PlanTableView> views(int minutesShift) {
    std::vector<PlanTableView> out;
    for (int i = 0; i < 200; ++i) {
        PlanTableView v;
        v.tableId = QString("T%1").arg(i);
        v.name = QString::number(i + 1);
        v.status = i % 5 == 0 ? PlanTableStatus::occupied : i % 7 == 0 ? PlanTableStatus::pending : PlanTableStatus::free;
        if (v.status == PlanTableStatus::occupied) {
            v.waiter = "Ana";
            v.total = 1200 + i;
            v.openedAt = kNow.addSecs(-60 * (i % 90 + minutesShift));
        }
        out.push_back(v);
    }
    return out;
}

void BM_FramePlan200Cached(benchmark::State& state) {
    QImage screen(kScreen.toSize(), QImage::Format_ARGB32_Premultiplied);
    FlatPlanRenderer r;
    r.setBackground(QColor(0xF4, 0xF5, 0xF7));
    r.setPlan(zone(PlanFloorKind::woodLight));
    r.setTables(views(0));
    {
        QPainter warm(&screen);
        r.paint(warm, kScreen, kNow);
    }
    for (auto _ : state) {
        QPainter p(&screen);
        r.paint(p, kScreen, kNow);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramePlan200Cached)->Unit(benchmark::kMillisecond);

// Every occupied table's minutes change, so its badge and chip are drawn again: the frame
// after the 30 s repaint when the minute has turned.
void BM_FramePlan200NewMinutes(benchmark::State& state) {
    QImage screen(kScreen.toSize(), QImage::Format_ARGB32_Premultiplied);
    FlatPlanRenderer r;
    r.setBackground(QColor(0xF4, 0xF5, 0xF7));
    r.setPlan(zone(PlanFloorKind::woodLight));
    int shift = 0;
    for (auto _ : state) {
        r.setTables(views(++shift));
        QPainter p(&screen);
        r.paint(p, kScreen, kNow);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramePlan200NewMinutes)->Unit(benchmark::kMillisecond);

// The whole first frame: ground layer and every tile drawn from nothing.
void BM_FramePlan200Cold(benchmark::State& state) {
    QImage screen(kScreen.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        FlatPlanRenderer r;
        r.setPlan(zone(PlanFloorKind::woodLight));
        r.setTables(views(0));
        QPainter p(&screen);
        r.paint(p, kScreen, kNow);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramePlan200Cold)->Unit(benchmark::kMillisecond);

// The ground layer alone, as the renderer draws it: floor, frame, hedge and decor at the
// screen's scale.
void BM_GroundLayer(benchmark::State& state) {
    const PlanFloorKind kind = PlanFloorKind::Value(state.range(0));
    state.SetLabel(kind.code().toStdString());
    const FloorPlan plan = zone(kind);
    const PlanViewportFit fit = planViewportFit(kScreen, plan.canvasHeight());
    QImage layer(kScreen.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        layer.fill(QColor(0xF4, 0xF5, 0xF7));
        QPainter p(&layer);
        p.translate(fit.target.topLeft());
        p.scale(fit.scale, fit.scale);
        paintPlanFloor(p, QSizeF(kPlanCanvasWidth, plan.canvasHeight()), plan.style, nullptr, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GroundLayer)->DenseRange(0, int(PlanFloorKind::carpet))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the badges and chips
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

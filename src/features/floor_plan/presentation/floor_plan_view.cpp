/*
 * Shows one zone's plan with its live tables, either flat or in 2.5D, and reports taps as the
 * zone's own table. Inputs arrive as a whole through setInputs(); rebuild() turns them into table
 * views and hands them to whichever of the two stacked views the plan's style asks for. A timer
 * that runs only while the widget is shown keeps time-dependent parts current between inputs.
 */
#include "features/floor_plan/presentation/floor_plan_view.h"

#include <QStackedLayout>
#include <algorithm>

#include "core/theme/app_colors.h"
#include "features/floor_plan/domain/plan_table_status.h"
#include "features/floor_plan/presentation/flat_plan_canvas.h"

namespace tolv {

// Keeps the zone's table order and leaves out tables the plan has no place for. Without an order,
// waiter, total and opening time stay unset.
std::vector<PlanTableView> floorPlanTables(const FloorPlanViewInputs& in) {
    // An empty uid names nobody: an order without an operator is never the user's own.
    const std::optional<QString> uid =
        in.operatorUid && !in.operatorUid->isEmpty() ? in.operatorUid : std::nullopt;
    std::vector<PlanTableView> out;
    for (const ZoneTable& table : in.zone.tables) {
        if (!in.plan.placement(table.id)) continue;
        const PlanTableState state = planTableState(table.id, in.orders, in.pendingTableIds, uid);
        PlanTableView v;
        v.tableId = table.id;
        v.name = table.name;
        v.status = state.status;
        // The order is tested before it is dereferenced, and one with an empty operator uid does
        // not count as the user's own whatever the state says.
        v.mine = state.mine && state.order && !state.order->operatorUid.isEmpty();
        if (state.order) {
            v.waiter = state.order->operatorName;
            v.total = state.order->total();
            v.openedAt = state.order->createdAt;
        }
        // Calling an empty std::function throws, so it is tested first; without a filter no table
        // is dimmed.
        v.dimmed = in.passesFilter && !in.passesFilter(table);
        out.push_back(std::move(v));
    }
    return out;
}

// Both conditions must hold: 500 by 800 is narrow, 500 by 400 and 700 by 900 are not.
bool floorPlanNarrow(QSizeF box) { return box.width() < 600 && box.width() < box.height(); }

// Scales the canvas width by the factor that fits its height. The 16 is the margin of 8 on both
// sides: a box 816 high and a canvas 800 high give factor 1, so the canvas width plus 16. The
// result is at least the box's width.
double floorPlanNarrowWidth(QSizeF box, double canvasHeight) {
    return std::max(box.width(), (box.height() - 16) / canvasHeight * kPlanCanvasWidth + 16);
}

FloorPlanView::FloorPlanView(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    flat_ = new FlatPlanCanvas;
    iso_ = new IsoPlanView;
    stack_->addWidget(flat_);
    stack_->addWidget(iso_);
    connect(flat_, &FlatPlanCanvas::tableTapped, this, &FloorPlanView::openTable);
    connect(iso_, &IsoPlanView::tableTapped, this, &FloorPlanView::openTable);
    timer_.setInterval(30'000);
    connect(&timer_, &QTimer::timeout, this, &FloorPlanView::tick);
}

void FloorPlanView::setInputs(FloorPlanViewInputs inputs) {
    in_ = std::move(inputs);
    rebuild();
}

// Copied to the first view and moved into the second, so the order of these lines matters.
void FloorPlanView::setClock(std::function<QDateTime()> now) {
    flat_->setClock(now);
    iso_->setClock(std::move(now));
}

bool FloorPlanView::showsIso() const { return in_.plan.style.view == PlanViewKind::iso; }

bool FloorPlanView::tickRedraws() const {
    return !in_.orders.empty() && (in_.plan.style.showWaiter || in_.plan.style.showTimeRing);
}

void FloorPlanView::tick() {
    if (!tickRedraws()) return;
    // The 2.5D view redraws only the badges whose minutes have turned.
    if (showsIso()) iso_->refresh();
    else flat_->update();
}

// Runs for new inputs and for every resize, as narrowness depends on the box. The 2.5D branch
// returns early and leaves the flat view and flatNarrow_ as they were.
void FloorPlanView::rebuild() {
    std::vector<PlanTableView> tables = floorPlanTables(in_);
    const QSizeF box(size());
    const bool narrow = floorPlanNarrow(box);
    if (showsIso()) {
        iso_->setPlan(in_.plan);
        iso_->setTables(std::move(tables));
        iso_->setFill(narrow);
        stack_->setCurrentWidget(iso_);
        return;
    }
    flat_->setPlan(in_.plan);
    flat_->setTables(std::move(tables));
    flat_->resize(size());  // as the stack lays it out, so that the middle is the box's
    if (narrow) {
        // The whole canvas height in view, the plan wider than the box: it opens on its middle.
        flat_->renderer().setMargin(8);
        flat_->setZoomLimits(0.4, 4);
        flat_->setContentSize(QSizeF(floorPlanNarrowWidth(box, flatPlanHeight(in_.plan)), box.height()));
    } else {
        flat_->renderer().setMargin(12);
        flat_->setZoomLimits(1, 4);
        flat_->setContentSize({});
    }
    // A rebuild keeps the user's zoom and pan; turning narrow or wide starts afresh.
    if (narrow != flatNarrow_) flat_->centreContent();
    // Stored after the comparison, which needs the previous value.
    flatNarrow_ = narrow;
    stack_->setCurrentWidget(flat_);
}

// The views know only ids. One that is no longer in the zone is ignored.
void FloorPlanView::openTable(const QString& id) {
    const auto& tables = in_.zone.tables;
    const auto it = std::find_if(tables.begin(), tables.end(), [&](const ZoneTable& t) { return t.id == id; });
    if (it != tables.end()) emit tableTapped(*it);
}

void FloorPlanView::resizeEvent(QResizeEvent*) { rebuild(); }

void FloorPlanView::showEvent(QShowEvent*) { timer_.start(); }

void FloorPlanView::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace tolv

#include "features/floor_plan/presentation/flat_plan_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/theme/app_colors.h"
#include "platform/async/scheduler.h"

namespace tolv {

FlatPlanCanvas::FlatPlanCanvas(QWidget* parent)
    : QWidget(parent), now_([] { return async::Scheduler::instance().nowDateTime(); }) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FlatPlanCanvas::setPlan(const FloorPlan& plan) {
    renderer_.setPlan(plan);
    update();
}

void FlatPlanCanvas::setTables(std::vector<PlanTableView> tables) {
    renderer_.setTables(std::move(tables));
    update();
}

void FlatPlanCanvas::setSelectedId(std::optional<QString> id) {
    renderer_.setSelectedId(std::move(id));
    update();
}

void FlatPlanCanvas::setShowGrid(bool on) {
    renderer_.setShowGrid(on);
    update();
}

void FlatPlanCanvas::setClock(std::function<QDateTime()> now) {
    now_ = std::move(now);
    update();
}

void FlatPlanCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    renderer_.setBackground(AppColors::background());
    renderer_.paint(p, QSizeF(size()), now_());
}

void FlatPlanCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (const auto id = renderer_.tableAt(QSizeF(size()), e->position())) emit tableTapped(*id);
}

}  // namespace tolv

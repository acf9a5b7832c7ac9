/*
 * Shows the floor plan in a widget by joining a renderer, which draws, to a pan and zoom state,
 * which places the drawing. The setters hand their value to one of the two or store it, then call
 * update(), so the picture changes at the next paint event. Mouse, wheel and pinch input goes
 * through the same pan state, and a left release that it accepts is mapped back to content
 * coordinates and emitted as tableTapped.
 */
#include "features/floor_plan/presentation/flat_plan_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "core/theme/app_colors.h"
#include "platform/async/scheduler.h"

namespace tolv {

FlatPlanCanvas::FlatPlanCanvas(QWidget* parent)
    : QWidget(parent), now_([] { return async::Scheduler::instance().nowDateTime(); }) {
    // Qt does not clear the widget before painting, so both branches of paintEvent must cover its
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    grabGesture(Qt::PinchGesture);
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

void FlatPlanCanvas::setZoomLimits(double minZoom, double maxZoom) {
    pan_.setLimits(minZoom, maxZoom);
    // Fixed limits also drop any pan or zoom left from before.
    if (minZoom == 1 && maxZoom == 1) pan_.centre();
    update();
}

void FlatPlanCanvas::setContentSize(QSizeF size) {
    content_ = size;
    pan_.setSizes(QSizeF(this->size()), contentSize());
    update();
}

QSizeF FlatPlanCanvas::contentSize() const { return content_.isEmpty() ? QSizeF(size()) : content_; }

void FlatPlanCanvas::centreContent() {
    pan_.centre();
    update();
}

void FlatPlanCanvas::panBy(QPointF delta) {
    pan_.panBy(delta);
    update();
}

void FlatPlanCanvas::zoomAt(QPointF widgetPoint, double factor) {
    pan_.zoomAt(widgetPoint, factor);
    update();
}

std::optional<QString> FlatPlanCanvas::tableAt(QPointF widgetPoint) const {
    return renderer_.tableAt(contentSize(), pan_.toContent(widgetPoint));
}

void FlatPlanCanvas::resizeEvent(QResizeEvent*) { pan_.setSizes(QSizeF(size()), contentSize()); }

void FlatPlanCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor background = AppColors::background();
    // The background is part of the renderer's ground key, so setting it at each paint picks up a
    // theme change.
    renderer_.setBackground(background);
    if (pan_.identity() && contentSize() == QSizeF(size())) {
        renderer_.paint(p, QSizeF(size()), now_());
        return;
    }
    // Zoomed or panned: the fitted picture of the content box, magnified.
    p.fillRect(rect(), background);
    // Translation comes before scaling, so the offset counts widget units: content point c lands
    // at offset + zoom * c.
    p.translate(pan_.offset());
    p.scale(pan_.zoom(), pan_.zoom());
    p.setRenderHint(QPainter::SmoothPixmapTransform, pan_.zoom() != 1);
    // Drawn at the zoomed scale: a magnified picture of the fitted plan would be blurred.
    renderer_.setRenderScale(planRenderScale(pan_.zoom(), contentSize(), devicePixelRatioF()));
    renderer_.paint(p, contentSize(), now_());
    // The unzoomed branch above does not set the scale and relies on it being 1 again.
    renderer_.setRenderScale(1);
}

void FlatPlanCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pan_.press(e->position());
}

void FlatPlanCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (pan_.move(e->position())) update();
}

void FlatPlanCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (!pan_.release()) return;
    if (const auto id = tableAt(e->position())) emit tableTapped(*id);
}

void FlatPlanCanvas::wheelEvent(QWheelEvent* e) {
    // Without a zoom range the event goes to QWidget, which ignores it, so a scrolling parent can
    // use it.
    if (pan_.maxZoom() <= pan_.minZoom()) return QWidget::wheelEvent(e);
    zoomAt(e->position(), e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1);
}

bool FlatPlanCanvas::event(QEvent* e) {
    if (pan_.maxZoom() > pan_.minZoom())
        if (const auto pinch = planPinch(e, this)) {
            zoomAt(pinch->first, pinch->second);
            return true;
        }
    return QWidget::event(e);
}

}  // namespace tolv

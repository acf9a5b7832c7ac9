/*
 * Shows the plan being edited and turns mouse and key input into signals in canvas units.
 * present() hands a daytime copy of the plan to the renderer and keeps the selected item's
 * rectangle for the handle that paintEvent draws on top. Painting and input both take their scale
 * and offset from the renderer's fit, so a press lands on what is seen there. A press becomes a
 * tap or a drag depending on how far the pointer moves before release.
 */
#include "features/floor_plan/presentation/plan_editor_canvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/theme/app_colors.h"
#include "platform/async/scheduler.h"
#include "platform/ui/icons.h"

namespace tolv {

PlanEditorCanvas::PlanEditorCanvas(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before painting, so paintEvent has to cover all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    renderer_.setShowGrid(true);
    renderer_.setCanopyOpacity(0.75);
}

void PlanEditorCanvas::present(const FloorPlan& plan, const Zone& zone, double height,
                            const std::optional<PlanItem>& selection) {
    // Tables in zone order, so the last of the zone is drawn on top as the hit test expects;
    // the editor always shows the room by day.
    FloorPlan shown = plan;
    shown.style.night = false;
    shown.tables.clear();
    std::vector<PlanTableView> views;
    for (const ZoneTable& t : zone.tables) {
        // Tables without a placement are skipped. Placements and views are added in pairs, so the
        // same index means the same table in both lists.
        if (const TablePlacement* p = plan.placement(t.id)) {
            shown.tables.push_back(*p);
            PlanTableView v;
            v.tableId = t.id;
            v.name = t.name;
            views.push_back(v);
        }
    }
    renderer_.setPlan(shown);
    renderer_.setTables(std::move(views));
    renderer_.setCanvasHeight(height);
    renderer_.setSelectedId(selection ? std::optional(selection->id) : std::nullopt);
    handleFor_ = selection ? itemRect(plan, *selection) : std::nullopt;
    update();
}

QPointF PlanEditorCanvas::toCanvas(QPointF widgetPos) const {
    const PlanViewportFit f = renderer_.fit(QSizeF(size()));
    // With a scale of 0.5 and the plan's corner at (20, 10), widget point (120, 60) becomes (200,
    // 100); toWidget reverses this.
    return (widgetPos - f.target.topLeft()) / f.scale;
}

QPointF PlanEditorCanvas::toWidget(QPointF canvasPos) const {
    const PlanViewportFit f = renderer_.fit(QSizeF(size()));
    return f.target.topLeft() + canvasPos * f.scale;
}

void PlanEditorCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    renderer_.setBackground(AppColors::background());
    renderer_.paint(p, QSizeF(size()), async::Scheduler::instance().nowDateTime());
    if (!handleFor_) return;
    const PlanViewportFit f = renderer_.fit(QSizeF(size()));
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(f.target.topLeft());
    p.scale(f.scale, f.scale);
    const QPointF corner(handleFor_->x + handleFor_->w, handleFor_->y + handleFor_->h);
    const double r = kEditorHandleSide / 2;
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(AppColors::info());
    // The 3 unit outline straddles the edge, so 1.5 less radius makes the whole handle exactly
    // kEditorHandleSide across.
    p.drawEllipse(corner, r - 1.5, r - 1.5);
    // The glyph is drawn in widget pixels, so its corner and side are scaled by hand below.
    p.resetTransform();
    const QPointF c = f.target.topLeft() + corner * f.scale;
    const double side = kEditorHandleSide * f.scale;
    ui::paintGlyph(p, QRectF(c.x() - side / 2, c.y() - side / 2, side, side), QStringLiteral("open_in_full"),
                   std::max(8, int(side * 0.55)), Qt::white);
}

void PlanEditorCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    pressedAt_ = e->position();
    dragging_ = false;
}

void PlanEditorCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!pressedAt_ || !(e->buttons() & Qt::LeftButton)) return;
    if (!dragging_) {
        // Small jitters below the platform's drag distance still count as a tap.
        if ((e->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
        dragging_ = true;
        // The drag starts where the finger went down, so the grab offset is exact.
        emit dragStarted(toCanvas(*pressedAt_));
    }
    emit dragMoved(toCanvas(e->position()));
}

void PlanEditorCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressedAt_) return;
    // Cleared before any signal goes out, so a slot already finds the press finished.
    pressedAt_.reset();
    if (dragging_) {
        dragging_ = false;
        emit dragEnded();
        return;
    }
    emit tapped(toCanvas(e->position()));
}

void PlanEditorCanvas::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
        emit deletePressed();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace tolv

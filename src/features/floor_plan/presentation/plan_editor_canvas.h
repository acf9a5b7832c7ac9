#pragma once
// The editing canvas: the zone's plan flat, with the dot grid, every table free and the
// canopy see-through, and a resize handle on the selected item. Pointer input arrives
// as taps and drags in canvas units; the screen decides what they do.
#include <QPointF>
#include <QWidget>
#include <optional>

#include "features/floor_plan/domain/plan_editing.h"
#include "features/floor_plan/presentation/flat_plan_renderer.h"

namespace tolv {

class PlanEditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PlanEditorCanvas(QWidget* parent = nullptr);

    // What to show: the plan, the zone's tables (for their names and drawing order), the
    // canvas height and the selection, which must exist in the plan or be none.
    void present(const FloorPlan& plan, const Zone& zone, double height, const std::optional<PlanItem>& selection);

    // Widget position to canvas units, and back.
    QPointF toCanvas(QPointF widgetPos) const;
    QPointF toWidget(QPointF canvasPos) const;
    const FlatPlanRenderer& renderer() const { return renderer_; }

signals:
    void tapped(QPointF at);
    void dragStarted(QPointF at);
    void dragMoved(QPointF at);
    void dragEnded();
    // Delete or Backspace with the canvas focused.
    void deletePressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    FlatPlanRenderer renderer_;
    std::optional<PlanRect> handleFor_;
    std::optional<QPointF> pressedAt_;  // widget position of a press not yet a drag
    bool dragging_ = false;
};

}  // namespace tolv

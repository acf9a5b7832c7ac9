#pragma once
// The flat plan as a widget: the renderer fitted into the widget's rectangle on the
// theme's background. The plan views and the editor feed it the plan and the tables.
// With zoom limits set, the plan can be zoomed within them and dragged about, and may be
// laid out larger than the widget (a narrow window pans across a wider plan).
#include <QWidget>
#include <functional>

#include "features/floor_plan/presentation/flat_plan_renderer.h"
#include "features/floor_plan/presentation/plan_zoom.h"

namespace tolv {

class FlatPlanCanvas : public QWidget {
    Q_OBJECT
public:
    explicit FlatPlanCanvas(QWidget* parent = nullptr);

    void setPlan(const FloorPlan& plan);
    void setTables(std::vector<PlanTableView> tables);
    void setSelectedId(std::optional<QString> id);
    void setShowGrid(bool on);
    // The clock the minutes are read from; the scheduler's by default.
    void setClock(std::function<QDateTime()> now);

    FlatPlanRenderer& renderer() { return renderer_; }

    // Zoom from minZoom to maxZoom; 1 to 1 (the default) keeps the plan fitted and still.
    void setZoomLimits(double minZoom, double maxZoom);
    // The box the plan is laid out in at zoom 1; empty (the default) is the widget's size.
    void setContentSize(QSizeF size);
    QSizeF contentSize() const;
    // Shows the content's middle at zoom 1.
    void centreContent();
    const PlanZoom& panZoom() const { return pan_; }
    void panBy(QPointF delta);
    void zoomAt(QPointF widgetPoint, double factor);
    // The table under a widget point, zoom and pan undone.
    std::optional<QString> tableAt(QPointF widgetPoint) const;

signals:
    void tableTapped(const QString& tableId);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    FlatPlanRenderer renderer_;
    std::function<QDateTime()> now_;
    QSizeF content_;
    PlanZoom pan_;
};

}  // namespace tolv

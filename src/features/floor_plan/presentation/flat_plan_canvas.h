#pragma once
// The flat plan as a widget: the renderer fitted into the widget's rectangle on the
// theme's background. The plan views and the editor feed it the plan and the tables.
#include <QWidget>
#include <functional>

#include "features/floor_plan/presentation/flat_plan_renderer.h"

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

signals:
    void tableTapped(const QString& tableId);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    FlatPlanRenderer renderer_;
    std::function<QDateTime()> now_;
};

}  // namespace tolv

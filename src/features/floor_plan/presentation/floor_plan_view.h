#pragma once
// One zone's live floor plan for the tables overview: each table's status from the open
// orders and the queued fiscal operations, the signed-in operator's own tables flagged,
// tables outside the overview's filter dimmed, shown flat or in 2.5D as the plan's look
// says, zoomed and dragged about within limits: flat 1 to 4 and 2.5D 1 to 3, and on a
// narrow portrait box a plan wider than the box that pans sideways (flat 0.4 to 4, 2.5D
// 0.5 to 3). A tap on a table emits it. Every 30 s, while orders are open and the look
// shows waiters or time rings, the minutes are redrawn.
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/floor_plan/presentation/iso_plan_view.h"
#include "features/sales/domain/ticket.h"
#include "features/sales/domain/zone.h"

class QStackedLayout;

namespace tolv {

class FlatPlanCanvas;

struct FloorPlanViewInputs {
    Zone zone;
    FloorPlan plan;  // already resolved for the zone
    std::vector<Ticket> orders;  // the open table orders; an order's id is its table's id
    QSet<QString> pendingTableIds;
    std::function<bool(const ZoneTable&)> passesFilter;  // none: every table passes
    std::optional<QString> operatorUid;
};

// The tables of a zone as the plan shows them, in zone order; tables without a
// placement are left out.
std::vector<PlanTableView> floorPlanTables(const FloorPlanViewInputs& in);

// A narrow portrait box: under 600 wide and narrower than high.
bool floorPlanNarrow(QSizeF box);
// The flat plan's width on a narrow box: the whole canvas height visible, panned sideways.
double floorPlanNarrowWidth(QSizeF box, double canvasHeight);

class FloorPlanView : public QWidget {
    Q_OBJECT
public:
    explicit FloorPlanView(QWidget* parent = nullptr);

    void setInputs(FloorPlanViewInputs inputs);
    const FloorPlanViewInputs& inputs() const { return in_; }
    // The clock the minutes are read from; the scheduler's by default.
    void setClock(std::function<QDateTime()> now);

    bool showsIso() const;
    IsoPlanView* isoView() const { return iso_; }
    FlatPlanCanvas* flatCanvas() const { return flat_; }
    // What the 30 s tick would do now: redraw the minutes or nothing.
    bool tickRedraws() const;
    // Runs the 30 s tick at once.
    void tick();

signals:
    void tableTapped(const ZoneTable& table);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void rebuild();
    void openTable(const QString& id);

    FloorPlanViewInputs in_;
    QStackedLayout* stack_ = nullptr;
    FlatPlanCanvas* flat_ = nullptr;
    bool flatNarrow_ = false;  // the flat plan was last laid out for a narrow box
    IsoPlanView* iso_ = nullptr;
    QTimer timer_;
};

}  // namespace tolv

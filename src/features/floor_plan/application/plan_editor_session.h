#pragma once
// One visit to the floor plan editor: the plan of every given zone, which of them were
// changed and in what order, the zone shown, the selection and the drag under way.
// Every edit, from a gesture, the side panel or the look sheet, goes through update(),
// which flags the zone. No widgets: the editor screen shows it and feeds it input.
#include <QPointF>
#include <optional>
#include <vector>

#include "features/floor_plan/application/floor_plans_provider.h"
#include "features/floor_plan/domain/plan_editing.h"

namespace tolv {

class PlanEditorSession {
public:
    // Every zone gets its stored plan, or a new one, fitted to its current tables. Fitting
    // flags nothing, though what it adds is saved with the zone's next save. An unknown
    // zoneId shows the first zone.
    PlanEditorSession(std::vector<Zone> zones, const QString& zoneId, const FloorPlanMap& stored);

    const std::vector<Zone>& zones() const { return zones_; }
    const QString& zoneId() const { return zoneId_; }
    const Zone& zone() const;
    const FloorPlan& plan() const { return planOf(zoneId_); }
    const FloorPlan& planOf(const QString& zoneId) const;
    // In the order in which the zones were first changed.
    const std::vector<QString>& changedZones() const { return changed_; }
    bool isChanged(const QString& zoneId) const;
    bool hasChanges() const { return !changed_.empty(); }

    // The stored selection may name an item that is gone; the effective one never does.
    const std::optional<PlanItem>& storedSelection() const { return selection_; }
    std::optional<PlanItem> selection() const;
    // The canvas height: held while a drag is under way, else the content's plus 150.
    double editorHeight() const;
    bool resizing() const { return resizing_; }

    void switchZone(const QString& zoneId);
    void update(FloorPlan plan);
    void select(std::optional<PlanItem> item);

    void tapUp(QPointF at);
    void panStart(QPointF at);
    void panUpdate(QPointF at);
    void panEnd();

    void grow(double step);
    void rotate();
    void setShape(const QString& tableId, TableShape shape);
    void addDecor(DecorKind kind, qint64 micros);
    void duplicateDecor(const QString& decorId, qint64 micros);
    void deleteDecor(const QString& decorId);
    void setDecorText(const QString& decorId, const QString& text);
    void autoArrange();

    // The changed zones' plans, in the order of changedZones().
    std::vector<FloorPlan> plansToSave() const;
    // After a save of those plans: a zone is clean again unless it changed since.
    void markSaved(const std::vector<FloorPlan>& saved);
    void discardChanges() { changed_.clear(); }

private:
    std::vector<Zone> zones_;
    QString zoneId_;
    std::map<QString, FloorPlan> plans_;
    std::vector<QString> changed_;
    std::optional<PlanItem> selection_;
    bool resizing_ = false;
    QPointF grab_;
    std::optional<double> frozenHeight_;
};

}  // namespace tolv

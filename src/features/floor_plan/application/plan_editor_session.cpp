/*
 * Holds the floor plans of all zones during one editing session and applies gestures and buttons
 * to the zone shown. Each edit derives a new plan from the current one and passes it to update,
 * which stores it and marks the zone as changed. A drag runs through panStart, panUpdate and
 * panEnd, which share the frozen height, the grab offset and the resize flag. Saving takes
 * plansToSave, and markSaved then clears what was stored.
 */
#include "features/floor_plan/application/plan_editor_session.h"

#include <algorithm>

namespace tolv {

PlanEditorSession::PlanEditorSession(std::vector<Zone> zones, const QString& zoneId, const FloorPlanMap& stored)
    : zones_(std::move(zones)) {
    for (const Zone& z : zones_) {
        const auto it = stored.find(z.id);
        const FloorPlan base = it != stored.end() ? it->second : FloorPlan{z.id, {}, {}, {}, std::nullopt};
        // Written straight to plans_ and not through update, so opening the editor marks no zone
        // as changed.
        plans_.insert_or_assign(z.id, base.resolvedFor(z));
    }
    const bool known = std::any_of(zones_.begin(), zones_.end(), [&](const Zone& z) { return z.id == zoneId; });
    // An unknown id falls back to the first zone. With no zones at all the requested id stays, and
    // the next line gives it an empty plan.
    zoneId_ = known || zones_.empty() ? zoneId : zones_.front().id;
    if (!plans_.count(zoneId_)) plans_.insert_or_assign(zoneId_, FloorPlan{zoneId_, {}, {}, {}, std::nullopt});
}

const Zone& PlanEditorSession::zone() const {
    // Static because a reference is returned, which must outlive the call.
    static const Zone none;
    for (const Zone& z : zones_)
        if (z.id == zoneId_) return z;
    return none;
}

const FloorPlan& PlanEditorSession::planOf(const QString& zoneId) const {
    static const FloorPlan none;
    const auto it = plans_.find(zoneId);
    return it != plans_.end() ? it->second : none;
}

bool PlanEditorSession::isChanged(const QString& zoneId) const {
    return std::find(changed_.begin(), changed_.end(), zoneId) != changed_.end();
}

std::optional<PlanItem> PlanEditorSession::selection() const {
    // The stored selection can outlast its item, so it is checked against the current plan on each
    // read.
    if (selection_ && itemExists(plan(), *selection_)) return selection_;
    return std::nullopt;
}

double PlanEditorSession::editorHeight() const { return frozenHeight_.value_or(editorCanvasHeight(plan())); }

void PlanEditorSession::switchZone(const QString& zoneId) {
    if (!plans_.count(zoneId)) return;
    zoneId_ = zoneId;
    selection_.reset();
}

void PlanEditorSession::update(FloorPlan plan) {
    plans_.insert_or_assign(zoneId_, std::move(plan));
    if (!isChanged(zoneId_)) changed_.push_back(zoneId_);
}

void PlanEditorSession::select(std::optional<PlanItem> item) { selection_ = std::move(item); }

void PlanEditorSession::tapUp(QPointF at) { selection_ = hitItem(plan(), zone(), at); }

void PlanEditorSession::panStart(QPointF at) {
    // The canvas height depends on the plan, so it is held for the whole drag; otherwise the
    // limits would shift while the item moves.
    frozenHeight_ = editorCanvasHeight(plan());
    // The handle of the selected item goes first, before hitItem can choose another item at that
    // point.
    if (onResizeHandle(plan(), selection(), at)) {
        resizing_ = true;
        return;
    }
    resizing_ = false;
    selection_ = hitItem(plan(), zone(), at);
    // An item at (100, 50) grabbed at (110, 65) gives an offset of (10, 15), which keeps it from
    // jumping to the pointer on the first move.
    if (const auto r = selection_ ? itemRect(plan(), *selection_) : std::nullopt) grab_ = at - QPointF(r->x, r->y);
}

void PlanEditorSession::panUpdate(QPointF at) {
    const auto item = selection();
    if (!item) return;
    const double height = editorHeight();
    update(resizing_ ? dragResized(plan(), *item, at, height) : dragMoved(plan(), *item, at, grab_, height));
}

void PlanEditorSession::panEnd() {
    frozenHeight_.reset();
    // Snapping waits for the end, so the item follows the pointer freely during the drag.
    if (const auto item = selection()) update(snappedToGrid(plan(), *item));
}

void PlanEditorSession::grow(double step) {
    if (const auto item = selection()) update(grown(plan(), *item, step));
}

void PlanEditorSession::rotate() {
    if (const auto item = selection()) update(rotated(plan(), *item));
}

void PlanEditorSession::setShape(const QString& tableId, TableShape shape) {
    if (!plan().placement(tableId)) return;
    update(withTableShape(plan(), tableId, shape));
}

void PlanEditorSession::addDecor(DecorKind kind, qint64 micros) {
    auto [next, id] = withAddedDecor(plan(), kind, micros);
    update(std::move(next));
    selection_ = PlanItem{id, ItemType::decor};
}

void PlanEditorSession::duplicateDecor(const QString& decorId, qint64 micros) {
    auto [next, id] = withDuplicatedDecor(plan(), decorId, micros);
    // An empty id means there is no copy: the zone is not marked as changed and the selection
    // stays.
    if (id.isEmpty()) return;
    update(std::move(next));
    selection_ = PlanItem{id, ItemType::decor};
}

void PlanEditorSession::deleteDecor(const QString& decorId) {
    update(withoutDecor(plan(), decorId));
    selection_.reset();
}

void PlanEditorSession::setDecorText(const QString& decorId, const QString& text) {
    update(withDecorText(plan(), decorId, text));
}

void PlanEditorSession::autoArrange() {
    update(plan().autoArranged(zone()));
    selection_.reset();
}

std::vector<FloorPlan> PlanEditorSession::plansToSave() const {
    std::vector<FloorPlan> out;
    // In the order in which the zones were first changed.
    for (const QString& id : changed_) out.push_back(planOf(id));
    return out;
}

// A zone edited while its save was running no longer equals the saved plan, so it stays marked and
// goes out with the next save.
void PlanEditorSession::markSaved(const std::vector<FloorPlan>& saved) {
    for (const FloorPlan& p : saved)
        if (planOf(p.zoneId) == p) changed_.erase(std::remove(changed_.begin(), changed_.end(), p.zoneId), changed_.end());
}

}  // namespace tolv

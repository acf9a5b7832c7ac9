/*
 * Works out each edit on a copy of the plan and returns it, so callers can compare or drop the
 * result. Rectangle edits share one path: itemRect() finds the item, the new sides and corner are
 * bounded, and withItemRect() writes them back. Edits of the decor list rebuild it and go through
 * withDecorList(). During a drag, dragMoved() and dragResized() follow the pointer freely;
 * rounding to the grid is left to snappedToGrid(). An id that is not in the plan leaves its
 * content unchanged.
 */
#include "features/floor_plan/domain/plan_editing.h"

#include <algorithm>
#include <cmath>

namespace tolv {
namespace {

// The lower bound wins when the bounds cross, so an item never gets below its smallest side.
double bounded(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// The pointer leads into the given plan's decor and must not outlive it.
const FloorDecor* decorOf(const FloorPlan& plan, const QString& id) {
    for (const FloorDecor& d : plan.decor)
        if (d.id == id) return &d;
    return nullptr;
}

// Left and top edges count as inside, right and bottom ones do not; the slack widens all four
// sides.
bool within(QPointF p, const PlanRect& r, double slack) {
    return r.x - slack <= p.x() && p.x() < r.x + r.w + slack && r.y - slack <= p.y() && p.y() < r.y + r.h + slack;
}

FloorPlan withDecorList(const FloorPlan& plan, std::vector<FloorDecor> decor) {
    FloorPlan::Changes c;
    c.decor = std::move(decor);
    return plan.copyWith(c);
}

}  // namespace

// An empty plan gives 625 + 150 = 775.
double editorCanvasHeight(const FloorPlan& plan) { return plan.canvasHeight() + kEditorExtraHeight; }

bool itemExists(const FloorPlan& plan, const PlanItem& item) { return itemRect(plan, item).has_value(); }

std::optional<PlanRect> itemRect(const FloorPlan& plan, const PlanItem& item) {
    if (item.type == ItemType::table) {
        const TablePlacement* p = plan.placement(item.id);
        return p ? std::optional(p->rect()) : std::nullopt;
    }
    const FloorDecor* d = decorOf(plan, item.id);
    return d ? std::optional(d->rect()) : std::nullopt;
}

// A missing decor item gets the smallest side of a default kind. The edits below check itemRect()
// first, so they do not depend on that answer.
double itemMinSide(const FloorPlan& plan, const PlanItem& item) {
    if (item.type == ItemType::table) return kTableMinSide;
    const FloorDecor* d = decorOf(plan, item.id);
    return d ? d->kind.minSide() : DecorKind().minSide();
}

bool itemKeepsSquare(const FloorPlan& plan, const PlanItem& item) {
    if (item.type != ItemType::table) return false;
    const TablePlacement* p = plan.placement(item.id);
    return p && p->shape != TableShape::rect && p->shape != TableShape::sunbed;
}

FloorPlan withItemRect(const FloorPlan& plan, const PlanItem& item, const RectChanges& c) {
    FloorPlan::Changes changes;
    if (item.type == ItemType::table) {
        if (!plan.placement(item.id)) return plan;
        std::vector<TablePlacement> tables = plan.tables;
        // The braces fill Changes by position (x, y, w, h, shape), so reordering its fields would
        // silently mix up values. None in the last place keeps the shape.
        for (TablePlacement& t : tables)
            if (t.tableId == item.id) t = t.copyWith({c.x, c.y, c.w, c.h, std::nullopt});
        changes.tables = std::move(tables);
        return plan.copyWith(changes);
    }
    if (!decorOf(plan, item.id)) return plan;
    std::vector<FloorDecor> decor = plan.decor;
    for (FloorDecor& d : decor) {
        if (d.id != item.id) continue;
        d.x = c.x.value_or(d.x);
        d.y = c.y.value_or(d.y);
        d.w = c.w.value_or(d.w);
        d.h = c.h.value_or(d.h);
    }
    return withDecorList(plan, std::move(decor));
}

std::optional<PlanItem> hitItem(const FloorPlan& plan, const Zone& zone, QPointF at) {
    // Walks the zone's list rather than the placements, so a placement whose table the zone lacks
    // cannot be hit.
    for (auto t = zone.tables.rbegin(); t != zone.tables.rend(); ++t) {
        const TablePlacement* p = plan.placement(t->id);
        if (p && within(at, p->rect(), 4)) return PlanItem{p->tableId, ItemType::table};
    }
    // Two passes over the decor: the first skips flat items, the second takes only those, so a
    // carpet-like item never hides what stands on it.
    for (bool flat : {false, true}) {
        for (auto d = plan.decor.rbegin(); d != plan.decor.rend(); ++d) {
            if ((decorLayer(d->kind) == DecorLayer::flat) != flat) continue;
            // One thin side is enough to widen the margin all round: an item 20 wide at x = 100 is
            // hit from 90 up to 130.
            const double slack = d->w < 30 || d->h < 30 ? 10 : 4;
            if (within(at, d->rect(), slack)) return PlanItem{d->id, ItemType::decor};
        }
    }
    return std::nullopt;
}

bool onResizeHandle(const FloorPlan& plan, const std::optional<PlanItem>& item, QPointF at) {
    if (!item) return false;
    const auto r = itemRect(plan, *item);
    if (!r) return false;
    // The touch square is centred on the corner, so half of it lies outside the item. For a 110
    // square at 100, 100 it runs from 186 to 234 on both axes.
    const double half = kEditorHandleHitSide / 2;
    return within(at, {r->x + r->w - half, r->y + r->h - half, kEditorHandleHitSide, kEditorHandleHitSide}, 0);
}

FloorPlan dragMoved(const FloorPlan& plan, const PlanItem& item, QPointF pointer, QPointF grab, double height) {
    const auto r = itemRect(plan, item);
    if (!r) return plan;
    // With the pointer at 990, a grab offset of 20 and a width of 110, 970 is cut to 890 and the
    // item stops at the right edge.
    const double x = bounded(pointer.x() - grab.x(), 0, kPlanCanvasWidth - r->w);
    const double y = bounded(pointer.y() - grab.y(), 0, std::max(0.0, height - r->h));
    return withItemRect(plan, item, {x, y, std::nullopt, std::nullopt});
}

FloorPlan dragResized(const FloorPlan& plan, const PlanItem& item, QPointF pointer, double height) {
    const auto r = itemRect(plan, item);
    if (!r) return plan;
    const double m = itemMinSide(plan, item);
    // The top-left corner stays fixed, so the room left of the edge is the canvas minus x. Where
    // that room is less than the smallest side, the smallest side wins.
    double w = bounded(pointer.x() - r->x, m, kPlanCanvasWidth - r->x);
    double h = bounded(pointer.y() - r->y, m, height - r->y);
    if (itemKeepsSquare(plan, item)) {
        // The longer side leads, then must fit both directions. At x = 900, y = 0 and height 775,
        // a pointer at 990, 300 gives 90 by 300, and the side becomes 100.
        const double side = bounded(std::max(w, h), m, std::min(kPlanCanvasWidth - r->x, height - r->y));
        w = h = side;
    }
    return withItemRect(plan, item, {std::nullopt, std::nullopt, w, h});
}

// The step must not be zero, since v is divided by it.
double roundToStep(double v, double step) { return std::round(v / step) * step; }

FloorPlan snappedToGrid(const FloorPlan& plan, const PlanItem& item) {
    const auto r = itemRect(plan, item);
    if (!r) return plan;
    const double m = itemMinSide(plan, item);
    // Rounding may go below the smallest side, which then wins even if it is not a multiple of the
    // step.
    const double w = std::max(m, roundToStep(r->w, kEditorGridStep));
    const double h = std::max(m, roundToStep(r->h, kEditorGridStep));
    // The snapped width decides how far right the item may stand.
    const double x = bounded(roundToStep(r->x, kEditorGridStep), 0, kPlanCanvasWidth - w);
    // No lower edge is applied, as the canvas grows with its content. For x the edge matters: x =
    // 885 and w = 115 snap to 890 and 120, and x is then pulled back to 880.
    const double y = std::max(0.0, roundToStep(r->y, kEditorGridStep));
    return withItemRect(plan, item, {x, y, w, h});
}

FloorPlan grown(const FloorPlan& plan, const PlanItem& item, double step) {
    const auto r = itemRect(plan, item);
    if (!r) return plan;
    const double m = itemMinSide(plan, item);
    // A negative step shrinks, down to the smallest side. Growth in width stops at the right edge,
    // while height has no upper bound here.
    const double w = std::max(m, std::min(kPlanCanvasWidth - r->x, r->w + step));
    const double h = std::max(m, r->h + step);
    if (item.type == ItemType::table) return withItemRect(plan, item, {std::nullopt, std::nullopt, w, h});
    // Equal sides count as wide. Decor of 200 by 20 with a step of 10 becomes 210 by 20, keeping
    // its thickness.
    if (r->w >= r->h) return withItemRect(plan, item, {std::nullopt, std::nullopt, w, std::nullopt});
    return withItemRect(plan, item, {std::nullopt, std::nullopt, std::nullopt, h});
}

FloorPlan rotated(const FloorPlan& plan, const PlanItem& item) {
    const auto r = itemRect(plan, item);
    if (!r) return plan;
    // An item of 40 by 300 at x = 900 becomes 300 by 40 and moves left to 700. Turning it again
    // does not bring x back.
    const double w = std::min(r->h, kPlanCanvasWidth);
    return withItemRect(plan, item, {std::min(r->x, kPlanCanvasWidth - w), std::nullopt, w, r->w});
}

FloorPlan withTableShape(const FloorPlan& plan, const QString& tableId, TableShape shape) {
    const TablePlacement* p = plan.placement(tableId);
    if (!p) return plan;
    double w = p->w, h = p->h;
    switch (shape) {
    case TableShape::sunbed:
        w = 50;
        h = 110;
        break;
    case TableShape::rect:
        // Widened only when coming from another shape, so choosing rect twice does not stretch it
        // again: 110 * 1.6 = 176 rounds to 180, less if the right edge is nearer.
        if (p->shape != TableShape::rect) w = std::min(kPlanCanvasWidth - p->x, roundToStep(p->w * 1.6, 10));
        break;
    case TableShape::square:
    case TableShape::round: {
        const double s = std::max(w, h);
        // Evens out the sides after a long shape: 180 by 110 becomes 120, 50 by 110 becomes 110,
        // and 60 by 60 becomes 80.
        w = h = s > 160 ? 120 : s <= 80 ? 80 : s;
        break;
    }
    }
    std::vector<TablePlacement> tables = plan.tables;
    for (TablePlacement& t : tables)
        if (t.tableId == tableId) t = t.copyWith({std::nullopt, std::nullopt, w, h, shape});
    FloorPlan::Changes c;
    c.tables = std::move(tables);
    return plan.copyWith(c);
}

// Counts upwards from the reading until no decor item has the number as its id.
QString freshDecorId(const FloorPlan& plan, qint64 micros) {
    QString id = QString::number(micros);
    while (decorOf(plan, id)) id = QString::number(++micros);
    return id;
}

std::pair<FloorPlan, QString> withAddedDecor(const FloorPlan& plan, DecorKind kind, qint64 micros) {
    const auto [w, h] = kind.defaultSize();
    // Shifts new items diagonally so that they do not cover each other exactly: with 7 items
    // already there, 7 % 5 * 20 = 40, so y is 300. Every fifth addition starts over.
    const double k = double(plan.decor.size() % 5) * 20;
    FloorDecor d;
    d.id = freshDecorId(plan, micros);
    d.kind = kind;
    d.x = (kPlanCanvasWidth - w) / 2 + k;
    d.y = 260 + k;
    d.w = w;
    d.h = h;
    std::vector<FloorDecor> decor = plan.decor;
    decor.push_back(d);
    return {withDecorList(plan, std::move(decor)), d.id};
}

std::pair<FloorPlan, QString> withDuplicatedDecor(const FloorPlan& plan, const QString& decorId, qint64 micros) {
    const FloorDecor* source = decorOf(plan, decorId);
    // An empty id tells the caller that nothing was copied.
    if (!source) return {plan, QString()};
    FloorDecor d = *source;
    d.id = freshDecorId(plan, micros);
    // At the right edge the copy moves down only: x = 890 with a width of 110 stays 890. Being
    // last in the list, it is also hit before its source.
    d.x = std::min(kPlanCanvasWidth - d.w, d.x + 20);
    d.y += 20;
    std::vector<FloorDecor> decor = plan.decor;
    decor.push_back(d);
    return {withDecorList(plan, std::move(decor)), d.id};
}

FloorPlan withoutDecor(const FloorPlan& plan, const QString& decorId) {
    std::vector<FloorDecor> decor;
    for (const FloorDecor& d : plan.decor)
        if (d.id != decorId) decor.push_back(d);
    return withDecorList(plan, std::move(decor));
}

FloorPlan withDecorText(const FloorPlan& plan, const QString& decorId, const QString& text) {
    std::vector<FloorDecor> decor = plan.decor;
    for (FloorDecor& d : decor)
        if (d.id == decorId) d.text = text;
    return withDecorList(plan, std::move(decor));
}

}  // namespace tolv

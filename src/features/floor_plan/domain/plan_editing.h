#pragma once
// What the floor plan editor does to a plan, as pure functions: finding the item under a
// point, moving and resizing it by the pointer, snapping it to the grid, and the side
// panel's edits. Each returns the new plan; the item keeps its id.
#include <QPointF>
#include <QString>
#include <optional>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/sales/domain/zone.h"

namespace tolv {

// The editing canvas is always this much taller than the plan's content, so that items
// can be dragged below it and the plan grows downwards.
inline constexpr double kEditorExtraHeight = 150;
inline constexpr double kEditorGridStep = 10;
inline constexpr double kEditorHandleSide = 30;     // drawn
inline constexpr double kEditorHandleHitSide = 48;  // touched

enum class ItemType { table, decor };

// A table (by table id) or a decor item (by decor id).
struct PlanItem {
    QString id;
    ItemType type = ItemType::table;
    bool operator==(const PlanItem&) const = default;
};

struct RectChanges {
    std::optional<double> x, y, w, h;
};

double editorCanvasHeight(const FloorPlan& plan);

bool itemExists(const FloorPlan& plan, const PlanItem& item);
// The table's placement or the first decor with the id; none for a missing item.
std::optional<PlanRect> itemRect(const FloorPlan& plan, const PlanItem& item);
// The smallest side the model accepts for the item.
double itemMinSide(const FloorPlan& plan, const PlanItem& item);
// Square and round tables stay square; everything else may have any proportions.
bool itemKeepsSquare(const FloorPlan& plan, const PlanItem& item);
// The plan with the item's rectangle changed; a missing item leaves it as it is.
FloorPlan withItemRect(const FloorPlan& plan, const PlanItem& item, const RectChanges& c);

// Tables first (the last drawn first), then standing decor, then the decor lying on the
// floor, each newest first. Small items get a wider margin so that a finger finds them.
std::optional<PlanItem> hitItem(const FloorPlan& plan, const Zone& zone, QPointF at);
// Whether the point is on the resize handle at the item's bottom-right corner.
bool onResizeHandle(const FloorPlan& plan, const std::optional<PlanItem>& item, QPointF at);

// The item's top-left corner follows the pointer minus the grab offset, kept inside the
// canvas width and the given height.
FloorPlan dragMoved(const FloorPlan& plan, const PlanItem& item, QPointF pointer, QPointF grab, double height);
// The bottom-right corner follows the pointer; the top-left corner stays.
FloorPlan dragResized(const FloorPlan& plan, const PlanItem& item, QPointF pointer, double height);
// The rectangle on the 10-unit grid, never past the right edge nor under the smallest side.
FloorPlan snappedToGrid(const FloorPlan& plan, const PlanItem& item);
// v to the nearest multiple of step, a half step away from zero.
double roundToStep(double v, double step);

// Tables change both sides; decor only its longer side.
FloorPlan grown(const FloorPlan& plan, const PlanItem& item, double step);
// Width and height swapped, moved left only as far as the right edge needs.
FloorPlan rotated(const FloorPlan& plan, const PlanItem& item);
FloorPlan withTableShape(const FloorPlan& plan, const QString& tableId, TableShape shape);

// A decor id from a clock reading in microseconds, unique in the plan: two additions in
// the same tick never share an id.
QString freshDecorId(const FloorPlan& plan, qint64 micros);
// The new item is the last of the list; its id is returned with the plan.
std::pair<FloorPlan, QString> withAddedDecor(const FloorPlan& plan, DecorKind kind, qint64 micros);
std::pair<FloorPlan, QString> withDuplicatedDecor(const FloorPlan& plan, const QString& decorId, qint64 micros);
FloorPlan withoutDecor(const FloorPlan& plan, const QString& decorId);
FloorPlan withDecorText(const FloorPlan& plan, const QString& decorId, const QString& text);

}  // namespace tolv

#pragma once
// One zone's floor plan: where each table stands, the decor around them, the plan's look
// and an optional room photo. Records are immutable values; every position and size is
// in canvas units on a canvas 1000 units wide, y growing downwards.
//
// Stored at companies/{companyId}/businessUnits/{businessUnitId}/floorPlans/{zoneId},
// always written whole. Reads are tolerant: missing fields, numbers of the wrong type,
// non-finite numbers and unknown codes take defaults; a field present with the wrong
// kind where text, a list or a truth value belongs fails the whole read with
// RecordFormatError.
#include <QString>
#include <optional>
#include <vector>

#include "features/floor_plan/domain/plan_enums.h"
#include "features/sales/domain/zone.h"
#include "platform/store/value.h"

namespace tolv {

inline constexpr double kPlanCanvasWidth = 1000;
inline constexpr double kPlanMinCanvasHeight = 625;
// The tallest canvas a stored item may reach: a read keeps every item within it, so an
// absurd number in a document never makes a canvas the views cannot paint.
inline constexpr double kPlanMaxCanvasHeight = 20000;
inline constexpr double kTableMinSide = 40;
inline constexpr double kTableDefaultSide = 110;

// Overlap of interiors: rectangles that only touch along an edge do not overlap.
struct PlanRect {
    double x = 0, y = 0, w = 0, h = 0;
    bool overlaps(const PlanRect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
    bool operator==(const PlanRect&) const = default;
};

struct TablePlacement {
    QString tableId;
    double x = 0, y = 0;
    double w = kTableDefaultSide, h = kTableDefaultSide;
    TableShape shape = TableShape::square;

    struct Changes {
        std::optional<double> x, y, w, h;
        std::optional<TableShape> shape;
    };
    TablePlacement copyWith(const Changes& c) const;
    PlanRect rect() const { return {x, y, w, h}; }

    static TablePlacement fromMap(const QString& tableId, const store::Map& m);
    store::Map toMap() const;
    bool operator==(const TablePlacement&) const = default;
};

struct FloorDecor {
    QString id;  // unique within the plan once read
    DecorKind kind = DecorKind::label;
    double x = 0, y = 0, w = 0, h = 0;
    QString text;  // empty: the kind's label is shown

    PlanRect rect() const { return {x, y, w, h}; }
    static FloorDecor fromMap(const store::Map& m);
    store::Map toMap() const;
    bool operator==(const FloorDecor&) const = default;
};

struct PlanStyle {
    PlanViewKind view = PlanViewKind::hd;
    PlanFloorKind floor = PlanFloorKind::woodLight;
    TableMaterial table = TableMaterial::wood;
    ChairStyle chair = ChairStyle::modern;
    bool showTotal = true;
    bool showWaiter = true;
    bool showTimeRing = true;
    bool night = false;

    struct Changes {
        std::optional<PlanViewKind> view;
        std::optional<PlanFloorKind> floor;
        std::optional<TableMaterial> table;
        std::optional<ChairStyle> chair;
        std::optional<bool> showTotal, showWaiter, showTimeRing, night;
    };
    PlanStyle copyWith(const Changes& c) const;

    // None, or any field missing, reads as the default.
    static PlanStyle fromMap(const store::Map* m);
    store::Map toMap() const;
    bool operator==(const PlanStyle&) const = default;
};

struct FloorPlan {
    QString zoneId;
    std::vector<TablePlacement> tables;  // insertion order; one per table id
    std::vector<FloorDecor> decor;       // drawing order within a layer
    PlanStyle style;
    std::optional<QString> backgroundImage;  // base64 JPEG

    struct Changes {
        std::optional<std::vector<TablePlacement>> tables;
        std::optional<std::vector<FloorDecor>> decor;
        std::optional<PlanStyle> style;
        std::optional<QString> backgroundImage;  // none keeps the photo
        bool clearBackground = false;            // wins over backgroundImage
    };
    FloorPlan copyWith(const Changes& c) const;

    const TablePlacement* placement(const QString& tableId) const;

    // The plan's logical height: at least 625, and 30 below the lowest item.
    double canvasHeight() const;
    // No placements and no decor; style and photo do not count.
    bool isEmpty() const;
    // The plan fitted to the zone's current tables: placements of tables the zone no
    // longer has are dropped, and every unplaced table lands, in zone order, on the
    // first free slot of a 6-column grid of 110-unit squares 140 units apart.
    FloorPlan resolvedFor(const Zone& zone) const;
    // Every placement dropped, then resolved: all tables on the grid in zone order.
    FloorPlan autoArranged(const Zone& zone) const;

    // Placements are normalised into the canvas; decor items with an empty or repeated
    // id get a fresh one, so no two items can be mistaken for each other.
    static FloorPlan fromMap(const QString& zoneId, const store::Map& m);
    // Without "updatedAt" and "updatedBy", which the save adds.
    store::Map toMap() const;
    bool operator==(const FloorPlan&) const = default;
};

// The slot rectangles of the free-slot grid, j = 0, 1, ...
PlanRect planGridSlot(int j);

}  // namespace tolv

/*
 * Checks the edits of a floor plan: dragging, resizing, snapping, hit testing, growing, rotating,
 * reshaping tables and changing decor. The edit functions take a plan and return a new one, so a
 * typical case builds its plan, applies one edit and reads the item's rectangle back with rectOf.
 * An item is addressed by id and type together, since tables and decor live in separate lists. The
 * same limits run through the cases: a canvas 1000 wide, a canvas height that the drag functions
 * are given, and a smallest side that depends on the item.
 */
#include <QSet>
#include <gtest/gtest.h>

#include "features/floor_plan/domain/plan_editing.h"

namespace tolv {
namespace {

const PlanItem kT1{"t1", ItemType::table};
const PlanItem kT2{"t2", ItemType::table};

// The order of the decor list matters, because hit testing prefers later items among the standing
// ones.
FloorPlan planWith(std::vector<TablePlacement> tables, std::vector<FloorDecor> decor = {}) {
    FloorPlan p;
    p.zoneId = "z";
    p.tables = std::move(tables);
    p.decor = std::move(decor);
    return p;
}

// The order given here is the stacking order for hitItem, with the last table on top.
Zone zoneOf(std::initializer_list<const char*> ids) {
    Zone z;
    z.id = "z";
    z.name = "Salla";
    for (const char* id : ids) z.tables.push_back({id, QString(id).toUpper()});
    return z;
}

// Only for items the plan holds: value() has nothing to give when the item is absent.
PlanRect rectOf(const FloorPlan& p, const PlanItem& item) { return itemRect(p, item).value(); }

TEST(PlanEditing, MovingKeepsTheItemInsideTheCanvas) {
    // The new corner is the pointer minus the grab offset, then limited to the canvas: 300 - 10 =
    // 290 and 250 - 20 = 230 in the first case. For an item taller than the canvas the largest
    // allowed y is negative, 775 - 900 = -125, and there 0 must win or the item would stick out at
    // the top.
    struct Case {
        const char* name;
        PlanRect item;
        QPointF pointer, grab;
        double height;
        PlanRect expected;
    } cases[] = {
        {"free move", {100, 100, 110, 110}, {300, 250}, {10, 20}, 775, {290, 230, 110, 110}},
        {"right edge stops at 1000 - w", {100, 100, 110, 110}, {2000, 250}, {10, 20}, 775, {890, 230, 110, 110}},
        {"left and top stop at 0", {100, 100, 110, 110}, {-50, -80}, {10, 20}, 775, {0, 0, 110, 110}},
        {"bottom stops at H - h", {100, 100, 110, 110}, {300, 5000}, {0, 0}, 775, {300, 665, 110, 110}},
        {"taller than H stays at 0", {100, 0, 110, 900}, {300, 400}, {0, 0}, 775, {300, 0, 110, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FloorPlan p = planWith({{"t1", c.item.x, c.item.y, c.item.w, c.item.h}});
        EXPECT_EQ(rectOf(dragMoved(p, kT1, c.pointer, c.grab, c.height), kT1), c.expected);
    }
}

TEST(PlanEditing, ResizingFollowsThePointerWithinTheRoomAndTheSmallestSide) {
    // The new sides run from the item's top left corner to the pointer. Round and square tables
    // take the longer of the two, cut to the room that is left: the pointer (400, 900) asks for
    // 300 from (100, 700), but only 775 - 700 = 75 units remain below, so both sides become 75.
    // Rect and sunbed tables treat width and height separately.
    struct Case {
        const char* name;
        TableShape shape;
        PlanRect item;
        QPointF pointer;
        PlanRect expected;
    } cases[] = {
        {"round keeps square by the longer side", TableShape::round, {100, 100, 110, 110}, {250, 190}, {100, 100, 150, 150}},
        {"square limited by the room to the right", TableShape::square, {900, 100, 60, 60}, {1200, 300}, {900, 100, 100, 100}},
        {"square limited by the room below", TableShape::square, {100, 700, 60, 60}, {400, 900}, {100, 700, 75, 75}},
        {"long table free", TableShape::rect, {100, 100, 110, 110}, {400, 160}, {100, 100, 300, 60}},
        {"never under 40", TableShape::rect, {100, 100, 110, 110}, {90, 90}, {100, 100, 40, 40}},
        {"sunbed free", TableShape::sunbed, {100, 100, 50, 110}, {170, 300}, {100, 100, 70, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FloorPlan p = planWith({{"t1", c.item.x, c.item.y, c.item.w, c.item.h, c.shape}});
        EXPECT_EQ(rectOf(dragResized(p, kT1, c.pointer, 775), kT1), c.expected);
    }
    // Decor has its own floors and never keeps square.
    const FloorPlan walls = planWith({}, {{"w", DecorKind::wall, 100, 100, 300, 14}, {"d", DecorKind::door, 100, 300, 110, 24}});
    // The pointer is above the wall's top edge, 90 - 100 = -10, so the height stops at the wall's
    // smallest side of 8 while the width follows to 50.
    EXPECT_EQ(rectOf(dragResized(walls, {"w", ItemType::decor}, {150, 90}, 775), {"w", ItemType::decor}),
              (PlanRect{100, 100, 50, 8}));
    // Both sides would be -10 here and stop at the door's smallest side of 16.
    EXPECT_EQ(rectOf(dragResized(walls, {"d", ItemType::decor}, {90, 290}, 775), {"d", ItemType::decor}),
              (PlanRect{100, 300, 16, 16}));
}

TEST(PlanEditing, SnappingStaysOnTheGridAndInsideTheCanvas) {
    // The position has to leave room for the snapped width, not the old one. With x = 895 and w =
    // 105 the width becomes 110, so x may be at most 890, although 895 alone would round to 900.
    struct Case {
        const char* name;
        PlanRect item;
        PlanRect expected;
    } cases[] = {
        {"nearest ten, halves away from zero", {104, 95, 115, 124}, {100, 100, 120, 120}},
        {"the snapped width decides the right edge", {896, 100, 104, 100}, {900, 100, 100, 100}},
        {"a wider snap moves left, never past the edge", {895, 100, 105, 100}, {890, 100, 110, 100}},
        {"never under the smallest side", {100, 100, 44, 41}, {100, 100, 40, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FloorPlan p = planWith({{"t1", c.item.x, c.item.y, c.item.w, c.item.h, TableShape::rect}});
        const PlanRect r = rectOf(snappedToGrid(p, kT1), kT1);
        EXPECT_EQ(r, c.expected);
        EXPECT_LE(r.x + r.w, kPlanCanvasWidth);
    }
    // All four values round to tens; 13 gives 10, which is still above the wall's smallest side of
    // 8.
    const FloorPlan wall = planWith({}, {{"w", DecorKind::wall, 3, 2, 303, 13}});
    EXPECT_EQ(rectOf(snappedToGrid(wall, {"w", ItemType::decor}), {"w", ItemType::decor}), (PlanRect{0, 0, 300, 10}));
    // Adding half a step and rounding down would give -10 here.
    EXPECT_EQ(roundToStep(-15, 10), -20);
}

TEST(PlanEditing, HitTestFindsTablesFirstThenStandingThenFlatDecorNewestFirst) {
    // The rug is first in the list and lies under several of the tested points, so those points
    // show that flat decor is tried only after the standing items.
    const FloorPlan p = planWith({{"t1", 100, 100, 110, 110}, {"t2", 150, 150, 110, 110}},
                                 {{"rug", DecorKind::rug, 0, 0, 600, 600},
                                  {"palm", DecorKind::palm, 120, 120, 110, 110},
                                  {"bar", DecorKind::bar, 400, 400, 320, 110},
                                  {"plant", DecorKind::plant, 450, 420, 50, 50},
                                  {"wall", DecorKind::wall, 700, 20, 200, 14}});
    const Zone zone = zoneOf({"t1", "t2"});
    // The widened rectangle leaves out its right and bottom edge. t1 ends at x = 210, so with 4
    // units of slack 213 hits and 214 misses. The wall is 14 high from y = 20, and 10 units of
    // slack take it down to 44, so y = 40 hits and 44 does not.
    struct Case {
        QPointF at;
        std::optional<PlanItem> expected;
    } cases[] = {
        {{160, 160}, kT2},                               // the last table of the zone is on top
        {{105, 105}, kT1},                               // and tables come before the palm above them
        {{97, 97}, kT1},                                 // 4 units of slack
        {{213, 120}, kT1},
        {{214, 120}, PlanItem{"palm", ItemType::decor}},  // the right edge is outside
        {{460, 430}, PlanItem{"plant", ItemType::decor}},  // newest standing item first
        {{600, 450}, PlanItem{"bar", ItemType::decor}},
        {{800, 40}, PlanItem{"wall", ItemType::decor}},  // a thin item gets 10 units
        {{800, 44}, std::nullopt},
        {{50, 500}, PlanItem{"rug", ItemType::decor}},   // flat decor last
        {{900, 900}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.at.x()).arg(c.at.y()).toStdString());
        EXPECT_EQ(hitItem(p, zone, c.at), c.expected);
    }
    // A table of the plan that the zone no longer has is not found.
    EXPECT_EQ(hitItem(p, zone, {125, 125}), kT1);
    // The search goes through the tables of the zone, so t1 is ignored although the plan still has
    // its placement, and the palm at that point is found.
    EXPECT_EQ(hitItem(p, zoneOf({"t2"}), {125, 125}), (PlanItem{"palm", ItemType::decor}));
}

TEST(PlanEditing, ResizeHandleIsA48SquareOnTheBottomRightCorner) {
    const FloorPlan p = planWith({{"t1", 100, 100, 110, 110}});
    // The square is centred on the corner (210, 210) and covers 186 up to but not including 234 on
    // each axis. It therefore reaches 24 units outside the table as well as inside.
    struct Case {
        QPointF at;
        bool on;
    } cases[] = {{{210, 210}, true}, {{186, 186}, true}, {{233.9, 233.9}, true}, {{234, 210}, false}, {{185, 210}, false}};
    for (const auto& c : cases) EXPECT_EQ(onResizeHandle(p, kT1, c.at), c.on) << c.at.x() << "," << c.at.y();
    // No item simply gives false, so a caller need not test for one first.
    EXPECT_FALSE(onResizeHandle(p, std::nullopt, {210, 210}));
    EXPECT_FALSE(onResizeHandle(p, kT2, {210, 210})) << "a vanished item has no handle";
}

TEST(PlanEditing, SmallerBiggerAndRotate) {
    // For decor only the longer side changes, so a thin wall keeps its 14. For tables both sides
    // change, each within its own limits: at x = 900 a width of 100 already fills the room up to
    // 1000, so only the height grows, to 120.
    struct Case {
        const char* name;
        PlanItem item;
        FloorPlan plan;
        double step;  // 0: rotate
        PlanRect expected;
    } cases[] = {
        {"smaller wall: only the longer side", {"w", ItemType::decor}, planWith({}, {{"w", DecorKind::wall, 0, 0, 300, 14}}), -20, {0, 0, 280, 14}},
        {"smaller tall decor", {"w", ItemType::decor}, planWith({}, {{"w", DecorKind::wall, 0, 0, 14, 300}}), -20, {0, 0, 14, 280}},
        {"smallest table stays", kT1, planWith({{"t1", 0, 0, 40, 40}}), -20, {0, 0, 40, 40}},
        {"bigger table at the right edge", kT1, planWith({{"t1", 900, 0, 100, 100}}), 20, {900, 0, 100, 120}},
        {"bigger long table: both sides", kT1, planWith({{"t1", 0, 0, 180, 110, TableShape::rect}}), 20, {0, 0, 200, 130}},
        {"rotate moves left at the edge", {"w", ItemType::decor}, planWith({}, {{"w", DecorKind::wall, 900, 50, 14, 300}}), 0, {700, 50, 300, 14}},
        {"rotate in place", {"w", ItemType::decor}, planWith({}, {{"w", DecorKind::wall, 100, 50, 300, 14}}), 0, {100, 50, 14, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rotating swaps the sides and keeps the top left corner. x gives way only when the new
        // width does not fit: a wall at 900 that becomes 300 wide moves to 1000 - 300 = 700.
        const FloorPlan out = c.step == 0 ? rotated(c.plan, c.item) : grown(c.plan, c.item, c.step);
        EXPECT_EQ(rectOf(out, c.item), c.expected);
    }
}

TEST(PlanEditing, TableShapesSetTheirSizes) {
    // The square and round cases agree with one rule: take the longer old side and hold it between
    // 80 and 120, so 180 by 110 gives 120 and 60 by 60 gives 80. A table that becomes rect gets
    // 180 by 110, or less where the room ends: at x = 850 only 150 remain. One that is already
    // rect keeps its size.
    struct Case {
        const char* name;
        TablePlacement from;
        TableShape to;
        double w, h;
    } cases[] = {
        {"square to long", {"t1", 0, 0, 110, 110, TableShape::square}, TableShape::rect, 180, 110},
        {"long to round", {"t1", 0, 0, 180, 110, TableShape::rect}, TableShape::round, 120, 120},
        {"sunbed to square", {"t1", 0, 0, 50, 110, TableShape::sunbed}, TableShape::square, 110, 110},
        {"small square to round", {"t1", 0, 0, 60, 60, TableShape::square}, TableShape::round, 80, 80},
        {"big square again", {"t1", 0, 0, 180, 180, TableShape::square}, TableShape::square, 120, 120},
        {"long again keeps its size", {"t1", 0, 0, 230, 90, TableShape::rect}, TableShape::rect, 230, 90},
        {"long near the right edge", {"t1", 850, 0, 110, 110, TableShape::square}, TableShape::rect, 150, 110},
        {"any to sunbed", {"t1", 0, 0, 200, 90, TableShape::rect}, TableShape::sunbed, 50, 110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FloorPlan out = withTableShape(planWith({c.from}), "t1", c.to);
        const TablePlacement& t = *out.placement("t1");
        EXPECT_EQ(t.shape, c.to);
        // The top left corner must stay put; near the edge it is the width that gives way.
        EXPECT_EQ(PlanRect(t.x, t.y, t.w, t.h), (PlanRect{c.from.x, c.from.y, c.w, c.h}));
    }
}

TEST(PlanEditing, AddDuplicateDeleteAndTextOfDecor) {
    FloorPlan p = planWith({});
    std::vector<QString> ids;
    for (int i = 0; i < 6; ++i) {
        // The same time goes into all six calls, so an id made from the clock alone would repeat.
        auto [next, id] = withAddedDecor(p, DecorKind::plant, 1000);  // one clock tick for all
        // The plan is carried over from call to call, because a new id can only avoid the ids it
        // can see.
        p = next;
        ids.push_back(id);
    }
    ASSERT_EQ(p.decor.size(), 6u);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 6) << "ids stay unique within one tick";
    EXPECT_EQ(p.decor.back().id, ids.back()) << "appended last";
    // Each item is set 20 units further right and down, so that it does not hide the one before.
    // After five places the row starts again, and the sixth item lies on the first at (475, 260).
    struct Step {
        double x, y;
    } expected[] = {{475, 260}, {495, 280}, {515, 300}, {535, 320}, {555, 340}, {475, 260}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.decor[i].x, expected[i].x) << i;
        EXPECT_EQ(p.decor[i].y, expected[i].y) << i;
        EXPECT_EQ(p.decor[i].text, "");
    }

    const FloorPlan edge = planWith({}, {{"bar", DecorKind::bar, 680, 100, 320, 110, "Bar"}});
    // The bar already ends at 680 + 320 = 1000, so the copy cannot move right and only shifts down
    // by 20, from 100 to 120.
    auto [copied, copyId] = withDuplicatedDecor(edge, "bar", 77);
    ASSERT_EQ(copied.decor.size(), 2u);
    // The time is used as the id, as plain text, when no other item has it.
    EXPECT_EQ(copyId, "77");
    EXPECT_EQ(copied.decor[1], (FloorDecor{"77", DecorKind::bar, 680, 120, 320, 110, "Bar"}));

    const FloorPlan texted = withDecorText(copied, "77", "  ");
    EXPECT_EQ(texted.decor[1].text, "  ") << "nothing trimmed";
    EXPECT_EQ(texted.decor[0].text, "Bar");
    // Removing the bar moves the copy from index 1 to 0, so code that edits decor has to hold on
    // to ids and not to indexes.
    const FloorPlan left = withoutDecor(texted, "bar");
    ASSERT_EQ(left.decor.size(), 1u);
    EXPECT_EQ(left.decor[0].id, "77");
}

TEST(PlanEditing, EditorCanvasIsTheContentPlus150) {
    // The empty plan has the minimum height of 625, and 625 + 150 = 775, the height the drag cases
    // pass in.
    EXPECT_EQ(editorCanvasHeight(planWith({})), 775);
    // 800 + 110 = 910, plus the 30 units that canvasHeight leaves below the lowest item, plus 150.
    EXPECT_EQ(editorCanvasHeight(planWith({{"t1", 0, 800, 110, 110}})), 1090);
}

}  // namespace
}  // namespace tolv

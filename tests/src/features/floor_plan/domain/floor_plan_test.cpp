/*
 * Checks how a floor plan is read from a stored map, written back, measured and filled with the
 * tables of a zone. The read tests pass small maps through fromMap and compare the plan that comes
 * out, so they fix which odd input is repaired and which throws. The round trip sends a plan
 * through toMap and back. The geometry and resolve tests build plans directly, and their expected
 * coordinates rest on a canvas 1000 units wide and on the order of tables in plan and zone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/records/record_format_error.h"
#include "features/floor_plan/domain/floor_plan.h"

using namespace tolv;

namespace {

// Tables are added in argument order, and the resolve tests depend on that, because free slots are
// handed out in zone order.
Zone zoneOf(std::initializer_list<const char*> ids) {
    Zone z;
    z.id = "z1";
    for (const char* id : ids) z.tables.push_back({id, QString("T") + id});
    return z;
}

// Keeps plan order, so a comparison checks which table got which slot as well as the coordinates.
// The doubles can be compared exactly because the slots are whole numbers.
std::vector<std::pair<double, double>> positions(const FloorPlan& p) {
    std::vector<std::pair<double, double>> out;
    for (const auto& t : p.tables) out.push_back({t.x, t.y});
    return out;
}

std::vector<QString> ids(const FloorPlan& p) {
    std::vector<QString> out;
    for (const auto& t : p.tables) out.push_back(t.tableId);
    return out;
}

// Gives the same id and kind on each call, so it suits plans with a single decor item where only
// the rectangle counts.
FloorDecor decorAt(double x, double y, double w, double h) {
    FloorDecor d;
    d.id = "d";
    d.kind = DecorKind::bar;
    d.x = x, d.y = y, d.w = w, d.h = h;
    return d;
}

}  // namespace

TEST(FloorPlanRead, EmptyDocumentGivesAnEmptyDefaultPlan) {
    const FloorPlan p = FloorPlan::fromMap("z1", {});
    EXPECT_EQ(p.zoneId, "z1");
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.style, PlanStyle{});
    EXPECT_FALSE(p.backgroundImage);
    // With nothing placed the height is the minimum of 625, not 0.
    EXPECT_EQ(p.canvasHeight(), 625);
}

TEST(FloorPlanRead, OddPlacementsReadTolerantlyAndStayInsideTheCanvas) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        store::Map entry;
        PlanRect want;
        TableShape shape;
    };
    // Missing, non-numeric and non-finite numbers fall back to a default, 0 for a position and 110
    // for a side. The limit on a position uses the side after that side has been limited itself: x
    // = 950 with w = 120 gives 1000 - 120 = 880, and w = 5000 is cut to 1000, which leaves only x
    // = 0. With 1e12 the height takes the whole maximum canvas, so y ends at 0 too.
    const Case cases[] = {
        {"all missing", {}, {0, 0, 110, 110}, TableShape::square},
        {"too narrow", {{"w", 20}, {"x", 5}, {"y", 7}}, {5, 7, 40, 110}, TableShape::square},
        {"width as text", {{"w", "wide"}, {"shape", "round"}}, {0, 0, 110, 110}, TableShape::round},
        {"infinite x", {{"x", inf}, {"y", 3.5}}, {0, 3.5, 110, 110}, TableShape::square},
        {"unknown shape", {{"shape", "hexagon"}}, {0, 0, 110, 110}, TableShape::square},
        {"integers", {{"x", 10}, {"y", 20}, {"w", 200}, {"h", 60}, {"shape", "rect"}}, {10, 20, 200, 60}, TableShape::rect},
        {"negative position", {{"x", -50}, {"y", -1}}, {0, 0, 110, 110}, TableShape::square},
        {"past the right edge", {{"x", 950}, {"w", 120}}, {880, 0, 120, 110}, TableShape::square},
        {"wider than the canvas", {{"w", 5000}, {"x", 30}}, {0, 0, 1000, 110}, TableShape::square},
        {"absurdly low", {{"y", 1e12}, {"h", 1e12}}, {0, 0, 110, kPlanMaxCanvasHeight}, TableShape::square},
        {"nan size", {{"w", std::nan("")}, {"h", -inf}}, {0, 0, 110, 110}, TableShape::square},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key in the tables map becomes the tableId; the entry itself carries no id.
        const FloorPlan p = FloorPlan::fromMap("z", {{"tables", store::Map{{"A", c.entry}}}});
        ASSERT_EQ(p.tables.size(), 1u);
        EXPECT_EQ(p.tables[0].rect(), c.want);
        EXPECT_EQ(p.tables[0].shape, c.shape);
        EXPECT_EQ(p.tables[0].tableId, "A");
    }
}

TEST(FloorPlanRead, DecorTakesKindSizesAndMinimumSides) {
    struct Case {
        store::Map entry;
        DecorKind kind;
        double w, h;
    };
    // The kind decides both the default size and the smallest side. A wall of 5 by 3 is raised to
    // 8 by 8, while a door with only h = 10 keeps its default width of 110 and gets a height of
    // 16. An unknown or missing kind reads as a label.
    const Case cases[] = {
        {{{"kind", "wall"}, {"w", 5}, {"h", 3}}, DecorKind::wall, 8, 8},
        {{{"kind", "door"}, {"h", 10}}, DecorKind::door, 110, 16},
        {{{"kind", "pool"}}, DecorKind::pool, 300, 200},
        {{{"kind", "fountain"}}, DecorKind::label, 180, 44},
        {{}, DecorKind::label, 180, 44},
        {{{"kind", "window"}, {"w", "x"}}, DecorKind::window, 160, 12},
    };
    for (const auto& c : cases) {
        store::Map entry = c.entry;
        entry.insert("id", "a");
        // The number 7 and the text are not maps and are skipped, so one decor item remains. A
        // wrongly typed field inside a decor map throws instead.
        const FloorPlan p = FloorPlan::fromMap("z", {{"decor", store::List{entry, 7, "x"}}});
        ASSERT_EQ(p.decor.size(), 1u);
        EXPECT_EQ(p.decor[0].kind, c.kind);
        EXPECT_EQ(p.decor[0].w, c.w);
        EXPECT_EQ(p.decor[0].h, c.h);
    }
}

TEST(FloorPlanRead, DecorWithoutOrWithRepeatedIdGetsAFreshUniqueOne) {
    // The second entry has no id and the third repeats the id of the first, so both need a new
    // one. The last entry already holds decor-2, so a counter that looked only at earlier entries
    // could hand that id out twice.
    const store::List decor{
        store::Map{{"id", "decor-1"}, {"kind", "plant"}},
        store::Map{{"kind", "plant"}},
        store::Map{{"id", "decor-1"}, {"kind", "wall"}},
        store::Map{{"id", ""}, {"kind", "door"}},
        store::Map{{"id", "decor-2"}, {"kind", "bar"}},
    };
    const FloorPlan p = FloorPlan::fromMap("z", {{"decor", decor}});
    ASSERT_EQ(p.decor.size(), 5u);
    EXPECT_EQ(p.decor[0].id, "decor-1");  // the first holder keeps its id
    EXPECT_EQ(p.decor[4].id, "decor-2");
    // Editing finds decor by id, so two items sharing one could not be told apart.
    QSet<QString> seen;
    for (const auto& d : p.decor) {
        EXPECT_FALSE(d.id.isEmpty());
        EXPECT_FALSE(seen.contains(d.id)) << d.id.toStdString();
        seen.insert(d.id);
    }
    // The same document reads to the same ids every time.
    EXPECT_EQ(FloorPlan::fromMap("z", {{"decor", decor}}), p);
}

TEST(FloorPlanRead, StyleCodesAndFlags) {
    // Stored codes differ from the enum names: perspective reads as iso and wood as woodLight. A
    // field absent from the map, such as showWaiter, keeps its default.
    const store::Map stored{{"view", "perspective"}, {"floor", "wood"}, {"night", true}, {"showTotal", false}};
    const PlanStyle perspective = PlanStyle::fromMap(&stored);
    EXPECT_EQ(perspective.view, PlanViewKind::iso);
    EXPECT_EQ(perspective.floor, PlanFloorKind::woodLight);
    EXPECT_TRUE(perspective.night);
    EXPECT_FALSE(perspective.showTotal);
    EXPECT_TRUE(perspective.showWaiter);
    // Writing must give the stored code and not the enum name, which the next read would not
    // recognise.
    EXPECT_EQ(perspective.toMap().value("floor"), store::Value("wood"));

    // All four texts are unknown codes, woodLight included since it is only the enum name, and
    // each falls back to the default of its field.
    const store::Map odd{{"view", "3d"}, {"floor", "woodLight"}, {"table", "glass"}, {"chair", "stool"}};
    const PlanStyle fallback = PlanStyle::fromMap(&odd);
    EXPECT_EQ(fallback, PlanStyle{});
    // A style that is not a map reads as the default style, while a wrong type on a field inside a
    // style map throws.
    EXPECT_EQ(FloorPlan::fromMap("z", {{"style", "dark"}}).style, PlanStyle{});
}

TEST(FloorPlanRead, WronglyTypedFieldsFailTheWholeDocument) {
    // These types throw, unlike the numbers of a placement, where a text falls back to the
    // default. One bad nested value rejects the whole plan, so the caller never gets a half-read
    // one.
    const store::Map bad[] = {
        {{"decor", store::Map{}}},
        {{"backgroundImage", 12}},
        {{"decor", store::List{store::Map{{"id", 3}}}}},
        {{"decor", store::List{store::Map{{"kind", true}}}}},
        {{"decor", store::List{store::Map{{"text", store::List{}}}}}},
        {{"tables", store::Map{{"A", store::Map{{"shape", 1}}}}}},
        {{"style", store::Map{{"floor", 2}}}},
        {{"style", store::Map{{"night", "yes"}}}},
    };
    for (const auto& m : bad) EXPECT_THROW(FloorPlan::fromMap("z", m), RecordFormatError);
}

TEST(FloorPlanRead, DocumentsRoundTrip) {
    FloorPlan p;
    p.zoneId = "terrace";
    // B stands before A, so the key check below would notice a map that sorts its keys.
    p.tables = {{"B", 30, 40, 110, 110, TableShape::round}, {"A", 500.5, 600, 300, 110, TableShape::rect}};
    p.decor = {{"d1", DecorKind::bar, 10, 700, 320, 110, "Bar"}, {"d2", DecorKind::rug, 0, 0, 300, 220, ""}};
    p.style.floor = PlanFloorKind::terracotta;
    p.style.night = true;
    p.backgroundImage = "AAAA";
    const store::Map m = p.toMap();
    EXPECT_EQ(m.keys(), (std::vector<QString>{"tables", "decor", "style", "backgroundImage"}));
    EXPECT_EQ(m.value("tables").toMap().keys(), (std::vector<QString>{"B", "A"}));
    // y is 600 here and must still be stored as a double, not turned into an integer for lack of a
    // fraction.
    EXPECT_TRUE(m.value("tables").toMap().value("A").toMap().value("y").isDouble());
    EXPECT_EQ(FloorPlan::fromMap("terrace", m), p);

    FloorPlan::Changes clear;
    clear.backgroundImage = QString("x");
    // The flag wins over an image set in the same change. A separate flag is needed because an
    // absent backgroundImage means keep the old one, as the empty change set below shows.
    clear.clearBackground = true;
    const FloorPlan noPhoto = p.copyWith(clear);
    EXPECT_FALSE(noPhoto.backgroundImage);
    EXPECT_TRUE(noPhoto.toMap().value("backgroundImage").isNull());
    EXPECT_EQ(p.copyWith({}).backgroundImage, p.backgroundImage);
}

TEST(FloorPlanGeometry, CanvasHeightFollowsTheLowestItem) {
    FloorPlan p;
    EXPECT_EQ(p.canvasHeight(), 625);
    p.tables = {{"A", 0, 600, 110, 110}};
    // 600 + 110 = 710, and 30 units of space below the item make 740.
    EXPECT_EQ(p.canvasHeight(), 740);
    p.tables = {{"A", 0, 10, 110, 110}};
    p.decor = {decorAt(0, 700, 300, 14)};
    // Decor counts as well as tables: 700 + 14 + 30 = 744.
    EXPECT_EQ(p.canvasHeight(), 744);
    p.decor = {decorAt(0, 500, 300, 64)};
    // 500 + 64 + 30 = 594 is under the minimum, so 625 stays.
    EXPECT_EQ(p.canvasHeight(), 625);
}

TEST(FloorPlanGeometry, StyleEqualityCoversEveryField) {
    const PlanStyle base;
    EXPECT_EQ(base, PlanStyle{});
    // Each entry moves one field away from its default. A new field of PlanStyle needs an entry
    // here, or a gap in its equality, copyWith or storage would go unnoticed.
    const std::function<void(PlanStyle::Changes&)> changes[] = {
        [](auto& c) { c.view = PlanViewKind::iso; },      [](auto& c) { c.floor = PlanFloorKind::sand; },
        [](auto& c) { c.table = TableMaterial::teak; },   [](auto& c) { c.chair = ChairStyle::none; },
        [](auto& c) { c.showTotal = false; },             [](auto& c) { c.showWaiter = false; },
        [](auto& c) { c.showTimeRing = false; },          [](auto& c) { c.night = true; },
    };
    for (const auto& change : changes) {
        PlanStyle::Changes c;
        change(c);
        const PlanStyle changed = base.copyWith(c);
        EXPECT_NE(changed, base);
        const store::Map stored = changed.toMap();
        EXPECT_EQ(PlanStyle::fromMap(&stored), changed) << "every field is stored";
    }
}

TEST(FloorPlanResolve, UnplacedTablesLandOnFreeSlotsInZoneOrder) {
    FloorPlan p;
    // The zone does not have the table gone, so it drops out. B keeps its place and covers the
    // first slot, which sends A to x = 170 and C to x = 310.
    p.tables = {{"B", 30, 30, 110, 110}, {"gone", 500, 500, 110, 110}};
    const FloorPlan r = p.resolvedFor(zoneOf({"A", "B", "C"}));
    EXPECT_EQ(ids(r), (std::vector<QString>{"B", "A", "C"}));
    EXPECT_EQ(positions(r), (std::vector<std::pair<double, double>>{{30, 30}, {170, 30}, {310, 30}}));
    EXPECT_EQ(r.tables[1].w, 110);
    EXPECT_EQ(r.tables[1].shape, TableShape::square);
    EXPECT_EQ(p.tables.size(), 2u);  // the stored plan is untouched
}

TEST(FloorPlanResolve, SlotsSkipDecorAndExistingTablesAndWrapRows) {
    FloorPlan covered;
    covered.decor = {decorAt(0, 0, 400, 200)};
    // Slots start at (30, 30) and lie 140 apart, six to a row. The decor reaches x = 400 and y =
    // 200, so it blocks x = 30, 170 and 310 in the rows at y = 30 and 170. Three slots are left in
    // each of these rows, and the seventh table goes to the row at y = 310.
    EXPECT_EQ(positions(covered.resolvedFor(zoneOf({"1", "2", "3", "4", "5", "6", "7"}))),
              (std::vector<std::pair<double, double>>{
                  {450, 30}, {590, 30}, {730, 30}, {450, 170}, {590, 170}, {730, 170}, {30, 310}}));

    FloorPlan empty;
    const auto seven = positions(empty.resolvedFor(zoneOf({"1", "2", "3", "4", "5", "6", "7"})));
    EXPECT_EQ(seven.back(), (std::pair<double, double>{30, 170}));
    EXPECT_EQ(seven[5], (std::pair<double, double>{730, 30}));

    FloorPlan edge;  // ends exactly at x = 170: touching does not block
    edge.decor = {decorAt(0, 0, 170, 140)};
    EXPECT_EQ(positions(edge.resolvedFor(zoneOf({"1"}))).front(), (std::pair<double, double>{170, 30}));

    FloorPlan overlapping;  // a placed table on a slot stays where it is
    overlapping.tables = {{"A", 50, 50, 110, 110}};
    // A covers 50 to 160 on both axes and overlaps the slot at (30, 30), so B gets the next one.
    const FloorPlan r = overlapping.resolvedFor(zoneOf({"A", "B"}));
    EXPECT_EQ(positions(r), (std::vector<std::pair<double, double>>{{50, 50}, {170, 30}}));
}

TEST(FloorPlanResolve, AutoArrangeRelaysEveryTable) {
    FloorPlan p;
    p.tables = {{"B", 600, 400, 200, 80, TableShape::rect}, {"A", 30, 30, 110, 110}};
    p.style.night = true;
    // Old places and shapes are dropped: B turns from a rect into a square on the second slot, and
    // the order becomes that of the zone. The style is kept.
    const FloorPlan r = p.autoArranged(zoneOf({"A", "B"}));
    EXPECT_EQ(ids(r), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(positions(r), (std::vector<std::pair<double, double>>{{30, 30}, {170, 30}}));
    EXPECT_EQ(r.tables[1].shape, TableShape::square);
    EXPECT_TRUE(r.style.night);
}

/*
 * Checks the isometric floor plan at three levels: the projection alone, the painters that turn a
 * plan and its table states into lists of items, and the widget that caches a room layer and an
 * objects layer. Three sample zones, with states derived from the table index, feed most tests.
 * The widget tests set the plan and tables, let the layers render, then read render counters, the
 * last changed area or the pixels of a grabbed picture. One fixed moment serves as the clock where
 * pictures or minutes are compared. Theme and language are process-wide, so the picture run at the
 * end puts both back.
 */
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/i18n/app_lang.h"
#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/iso_objects_painter.h"
#include "features/floor_plan/presentation/iso_plan_view.h"
#include "features/floor_plan/presentation/iso_room_painter.h"
#include "tests/support/screenshot.h"

using namespace tolv;

namespace {

// Opening times are counted back from this moment and the fixed clocks return it, so the minutes
// on a badge do not depend on when the tests run.
const QDateTime kNow(QDate(2026, 6, 1), QTime(20, 0));

// The id doubles as the name. A free table keeps the default waiter, total and opening time. Two
// calls with the same arguments give equal infos, which the render counters below rely on.
IsoTableInfo info(const QString& id, PlanTableStatus status = PlanTableStatus::free) {
    IsoTableInfo v;
    v.tableId = id;
    v.name = id;
    v.status = status;
    if (status != PlanTableStatus::free) {
        v.waiter = "Ana";
        v.total = 2450;
        // A whole 35 minutes, so a clock 20 seconds past kNow still counts 35 and one 80 seconds
        // past it counts 36.
        v.openedAt = kNow.addSecs(-60 * 35);
    }
    return v;
}

// The status follows the index, not the id: 0, 3, 6 are free, 1, 4, 7 occupied and 2, 5, 8
// pending. The result has one entry per table in plan order, so infos[i] belongs to
// plan.tables[i], and tests that index both side by side need this.
std::vector<IsoTableInfo> infosFor(const FloorPlan& plan) {
    std::vector<IsoTableInfo> out;
    int i = 0;
    for (const auto& t : plan.tables) {
        out.push_back(info(t.tableId, i % 3 == 1 ? PlanTableStatus::occupied
                                      : i % 3 == 2 ? PlanTableStatus::pending
                                                   : PlanTableStatus::free));
        // Indexes 1, 5 and 9 are marked as mine. Index 5 is dimmed as well, so in all three zones
        // one pending table carries both flags at once.
        out.back().mine = i % 4 == 1;
        out.back().dimmed = i == 5;
        ++i;
    }
    return out;
}

// Three rooms as a venue sets them up: a dining room with a bar, a terrace and a beach.
FloorPlan indoorZone() {
    FloorPlan p;
    p.zoneId = "indoor";
    p.style.floor = PlanFloorKind::herringbone;
    p.style.view = PlanViewKind::iso;
    // A row holds id, x, y, width, height and shape, with x and y at the corner nearest the
    // origin. Centres are therefore taken as x + w / 2 and y + h / 2 further down.
    p.tables = {{"1", 120, 200, 110, 110, TableShape::square}, {"2", 300, 200, 150, 150, TableShape::round},
                {"3", 520, 220, 240, 110, TableShape::rect},   {"4", 120, 420, 110, 110, TableShape::round},
                {"5", 320, 430, 110, 110, TableShape::square}, {"6", 540, 420, 110, 220, TableShape::rect},
                {"7", 760, 420, 110, 110, TableShape::square}};
    p.decor = {{"bar", DecorKind::bar, 560, 30, 320, 110, ""},  {"door", DecorKind::door, 30, 590, 110, 24, ""},
               {"plant", DecorKind::plant, 40, 40, 60, 60, ""}, {"rug", DecorKind::rug, 280, 180, 200, 200, ""},
               {"label", DecorKind::label, 760, 560, 200, 50, "Window side"}};
    return p;
}

FloorPlan terraceZone() {
    FloorPlan p;
    p.zoneId = "terrace";
    p.style.floor = PlanFloorKind::stone;
    p.style.view = PlanViewKind::iso;
    p.style.table = TableMaterial::teak;
    p.style.chair = ChairStyle::rattan;
    // Four columns and two rows: i % 4 picks the column and i / 4 the row, so T6 (i = 5) stands at
    // x 300, y 370. Odd indexes are round, even ones square.
    for (int i = 0; i < 8; ++i)
        p.tables.push_back({QString("T%1").arg(i + 1), 100 + 200.0 * (i % 4), 150 + 220.0 * (i / 4), 110, 110,
                            i % 2 ? TableShape::round : TableShape::square});
    p.decor = {{"u1", DecorKind::umbrella, 300, 120, 140, 140, ""}, {"p1", DecorKind::plant, 40, 560, 60, 60, ""},
               {"g1", DecorKind::grass, 880, 40, 100, 560, ""},     {"w1", DecorKind::wall, 40, 100, 20, 300, ""}};
    return p;
}

FloorPlan beachZone() {
    FloorPlan p;
    p.zoneId = "beach";
    p.style.floor = PlanFloorKind::sand;
    p.style.view = PlanViewKind::iso;
    p.style.chair = ChairStyle::none;
    // Five sunbeds to a row, in two rows: S7 (i = 6) lies at x 250, y 480.
    for (int i = 0; i < 10; ++i)
        p.tables.push_back({QString("S%1").arg(i + 1), 80 + 170.0 * (i % 5), 320 + 160.0 * (i / 5), 50, 110,
                            TableShape::sunbed});
    p.decor = {{"pool", DecorKind::pool, 100, 60, 300, 160, ""},  {"palm", DecorKind::palm, 480, 60, 110, 110, ""},
               {"um", DecorKind::umbrella, 660, 60, 140, 140, ""}, {"bar", DecorKind::bar, 820, 200, 110, 320, "Beach bar"}};
    return p;
}

// The tags of the draw list in order, runs of one tag folded into one.
std::vector<std::string> tagsOf(const IsoObjectsPainter& painter) {
    // Folding hides how many items a table is built from, so an expected order names parts, not
    // counts. A tag is listed again once another one has stood between, which is how back chairs
    // and front chairs stay apart.
    std::vector<std::string> out;
    for (const auto& item : painter.items())
        if (out.empty() || out.back() != item.tag.toStdString()) out.push_back(item.tag.toStdString());
    return out;
}

// The layers are brought up to date first, so the picture shows the plan and tables set last. With
// nothing changed since the previous render the cached layers stay as they are, and the partial
// repaint test depends on that.
QImage grab(IsoPlanView& v) {
    v.renderLayers();
    QImage img(v.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    v.render(&p);
    return img;
}

}  // namespace

TEST(Iso, FitCentresTheRoomInTheBox) {
    const Iso iso = Iso::fit({1000, 600}, 625);
    EXPECT_NEAR(iso.s, 0.5857, 0.0005);
    EXPECT_NEAR(iso.ox, 404.9, 0.2);
    EXPECT_NEAR(iso.oy, 93.7, 0.2);
    // The leftmost and rightmost corners of the room: 87.9 from the left edge and 1000 - 912.1 =
    // 87.9 from the right one, so the margins are equal.
    EXPECT_NEAR(iso.p(0, 625).x(), 87.9, 0.2);
    EXPECT_NEAR(iso.p(1000, 0).x(), 912.1, 0.2);
    // The ground transform and the point projection agree.
    EXPECT_LT(QLineF(iso.ground(44).map(QPointF(300, 200)), iso.p(300, 200, 44)).length(), 1e-9);
}

TEST(IsoObjectsPainter, ChairPlacesFollowTheTableShape) {
    // The step from four to six chairs at a round table lies between 140 and 160. The same rect
    // has 8 places with chairs and 10 with ChairStyle::none, and a sunbed has none even when the
    // style asks for chairs.
    struct Case {
        TablePlacement table;
        ChairStyle style;
        std::size_t chairs;
    } cases[] = {
        {{"a", 0, 0, 160, 160, TableShape::round}, ChairStyle::modern, 6},
        {{"a", 0, 0, 140, 140, TableShape::round}, ChairStyle::modern, 4},
        {{"a", 0, 0, 240, 110, TableShape::rect}, ChairStyle::modern, 8},
        {{"a", 0, 0, 240, 110, TableShape::rect}, ChairStyle::none, 10},
        {{"a", 0, 0, 110, 105, TableShape::rect}, ChairStyle::modern, 2},
        {{"a", 0, 0, 110, 110, TableShape::square}, ChairStyle::modern, 4},
        {{"a", 0, 0, 50, 110, TableShape::sunbed}, ChairStyle::modern, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsoObjectsPainter::chairPositions(c.table, c.style).size(), c.chairs)
            << c.table.w << "x" << c.table.h << " " << c.table.shape.code().toStdString();
    // Four chairs on a round table stand on the diagonals, none at the ends of a rect.
    const auto round = IsoObjectsPainter::chairPositions({"a", 0, 0, 140, 140, TableShape::round}, ChairStyle::modern);
    // The centre is at 70 and the chair stands 70 - 16.8 = 53.2 away from it. Along the diagonal
    // that is 37.6 on each axis, so x and y both come to about 107.6.
    EXPECT_NEAR(round[0].x(), 70 + (70 - 0.12 * 140) * M_SQRT1_2, 1e-9);
    EXPECT_NEAR(round[0].y(), round[0].x(), 1e-9);
    // The table is 110 deep, so a chair at one of the short ends would have a y between 20 and 90.
    for (const auto& ch : IsoObjectsPainter::chairPositions({"a", 0, 0, 240, 110, TableShape::rect}, ChairStyle::modern))
        EXPECT_TRUE(ch.y() < 20 || ch.y() > 90) << "along the long sides only";
}

// Scene items run back to front by x + y, lamps after them, badges last; a table's back
// chairs come before its body and its front chairs after it.
TEST(IsoObjectsPainter, DrawOrderFollowsDepthThenLayer) {
    struct Case {
        const char* name;
        FloorPlan plan;
        std::vector<std::string> order;
    };
    FloorPlan two;
    // The nearer table is listed first, so the expected order can only come from sorting: the
    // centres add up to 450 + 450 = 900 and 150 + 150 = 300.
    two.tables = {{"near", 400, 400, 100, 100, TableShape::round}, {"far", 100, 100, 100, 100, TableShape::round}};
    FloorPlan decor;
    decor.style.chair = ChairStyle::none;
    decor.tables = {{"t", 300, 300, 100, 100, TableShape::sunbed}};
    // Parasol, palm and sunbed fill the same square, so depth cannot separate them and the layer
    // decides: palm, sunbed, parasol. The door and the window are in the plan but must not appear
    // among the items.
    decor.decor = {{"umb", DecorKind::umbrella, 300, 300, 100, 100, ""},
                   {"palm", DecorKind::palm, 300, 300, 100, 100, ""},
                   {"wall", DecorKind::wall, 0, 100, 20, 80, ""},
                   {"door", DecorKind::door, 500, 500, 100, 24, ""},
                   {"win", DecorKind::window, 10, 300, 20, 100, ""}};
    FloorPlan night = two;
    night.style.night = true;
    const Case cases[] = {
        {"two tables", two,
         {"chair:far", "table:far", "chair:far", "chair:near", "table:near", "chair:near", "badge:far", "badge:near"}},
        {"parasol over palm and sunbed", decor, {"decor:wall", "decor:palm", "table:t", "decor:umb", "badge:t"}},
        {"lamps between scene and badges", night,
         {"chair:far", "table:far", "chair:far", "chair:near", "table:near", "chair:near", "lamp:far", "lamp:near",
          "badge:far", "badge:near"}},
    };
    for (const auto& c : cases) {
        std::vector<IsoTableInfo> infos;
        for (const auto& t : c.plan.tables) infos.push_back(info(t.tableId));
        EXPECT_EQ(tagsOf(IsoObjectsPainter(Iso::fit({1000, 700}, c.plan.canvasHeight()), c.plan, infos)), c.order)
            << c.name;
    }
}

// A painter that takes the unchanged tables over from the previous one lists the same
// items in the same order, and finds the same tables, as one built afresh.
TEST(IsoObjectsPainter, TakingOverUnchangedTablesBuildsWhatAFreshPainterWould) {
    // The look is joined to the tag because a tag only says which part an item is. An item taken
    // over with an outdated look would pass a comparison of tags alone.
    const auto tags = [](const IsoObjectsPainter& p) {
        std::vector<std::string> out;
        for (const auto& item : p.items()) out.push_back(item.tag.toStdString() + "|" + item.look.toStdString());
        return out;
    };
    for (FloorPlan plan : {indoorZone(), terraceZone(), beachZone()}) {
        // Only the terrace is put at night, which brings the lamps into the comparison; the other
        // two zones cover the day.
        plan.style.night = plan.zoneId == "terrace";
        const Iso iso = Iso::fit({1000, 700}, plan.canvasHeight());
        const auto before = infosFor(plan);
        auto oneChanged = before;
        // Index 1 was occupied and marked as mine, so this one step changes the status, drops
        // waiter, total and opening time, and clears the flag.
        oneChanged[1] = info(oneChanged[1].tableId, PlanTableStatus::free);
        auto reordered = before;
        // Only the infos are turned round, the plan keeps its order. Matching old and new tables
        // by position would pair the wrong ones here.
        std::reverse(reordered.begin(), reordered.end());
        auto fewer = before;
        // The first table stays in the plan but no longer has an info, so its old items must not
        // be carried along.
        fewer.erase(fewer.begin());
        FloorPlan moved = plan;
        // Here the infos are equal and the place is not: whatever was built for this table at its
        // old spot no longer fits, although its state did not change.
        moved.tables[0].x += 40;
        const IsoObjectsPainter previous(iso, plan, before);
        for (const auto& [after, afterPlan] : {std::pair{oneChanged, plan}, std::pair{reordered, plan},
                                               std::pair{fewer, plan}, std::pair{before, moved}}) {
            // The previous painter is handed over by address, so it has to be alive while the new
            // one is built. The fresh painter gets the same arguments without it.
            const IsoObjectsPainter taken(iso, afterPlan, after, &previous), fresh(iso, afterPlan, after);
            EXPECT_EQ(tags(taken), tags(fresh)) << plan.zoneId.toStdString();
            for (const auto& t : afterPlan.tables) {
                // The centre of the table top. A nearer table may cover that point, so the two
                // painters' answers are compared with each other and not with the table's id.
                const QPointF at = iso.p(t.x + t.w / 2, t.y + t.h / 2, 44);
                EXPECT_EQ(taken.hitTable(at), fresh.hitTable(at)) << t.tableId.toStdString();
            }
        }
    }
}

TEST(IsoObjectsPainter, SameSizeTablesKeepTheirOwnGrain) {
    FloorPlan plan = indoorZone();  // tables 1 and 5: squares of one size in two places
    const Iso iso = Iso::fit({1000, 700}, plan.canvasHeight());
    // Finds the look of a table's body item. An empty string means there is none, and the
    // assertion below keeps two missing bodies from passing as equal looks.
    const auto bodyLook = [](const IsoObjectsPainter& painter, const QString& id) {
        for (const auto& item : painter.items())
            if (item.tag == "table:" + id && item.look.startsWith("body|")) return item.look;
        return QString();
    };
    for (auto material : TableMaterial::values()) {
        plan.style.table = material;
        // All tables are free, so a difference between two looks cannot come from their status.
        std::vector<IsoTableInfo> free;
        for (const auto& t : plan.tables) free.push_back(info(t.tableId));
        const IsoObjectsPainter painter(iso, plan, free);
        const QString one = bodyLook(painter, "1"), five = bodyLook(painter, "5");
        ASSERT_FALSE(one.isEmpty());
        if (material == TableMaterial::cloth) EXPECT_EQ(one, five) << "a plain cloth is drawn once for both";
        else EXPECT_NE(one, five) << "grain or veins of their own: " << int(material);
    }
}

TEST(IsoObjectsPainter, BarBuildsSegmentsStoolsShelfAndLamps) {
    // Counts single items, unlike tagsOf, which folds runs: here the number of parts is what
    // matters.
    const auto count = [](const IsoObjectsPainter& p, const QString& tag) {
        return std::count_if(p.items().begin(), p.items().end(), [&](const auto& i) { return i.tag == tag; });
    };
    // The shelf depends on y and on the floor: at 70 there still is one, at 71 there is none, and
    // on sand there is none even at 30. The three lamps belong to the night row on wood; the other
    // rows expect zero.
    struct Case {
        double y;
        PlanFloorKind floor;
        bool night;
        long shelves, lamps;
    } cases[] = {
        {30, PlanFloorKind::woodLight, false, 1, 0}, {70, PlanFloorKind::woodLight, true, 1, 3},
        {71, PlanFloorKind::woodLight, false, 0, 0}, {30, PlanFloorKind::sand, true, 0, 0},
    };
    for (const auto& c : cases) {
        FloorPlan plan;
        plan.style.floor = c.floor;
        plan.style.night = c.night;
        plan.decor = {{"b", DecorKind::bar, 100, c.y, 320, 110, ""}};
        const IsoObjectsPainter p(Iso::fit({1000, 700}, plan.canvasHeight()), plan, {});
        // The bar is 320 by 110 in every row, so segments and stools stay at 7 and 5 whatever the
        // floor, the time of day or the shelf.
        EXPECT_EQ(count(p, "decor:b:segment"), 7);
        EXPECT_EQ(count(p, "decor:b:stool"), 5);
        EXPECT_EQ(count(p, "decor:b:shelf"), c.shelves) << c.y;
        EXPECT_EQ(count(p, "decor:b:lamp"), c.lamps) << c.y;
    }
}

TEST(IsoObjectsPainter, TapsGoToTheNearestTableOrTheBadge) {
    FloorPlan plan;
    // On both axes the back table covers 200 to 350 and the front one 260 to 410, so (300, 300)
    // lies in both and (220, 220) only in the back one. The other two have centres adding up to
    // 650 + 150 and 550 + 250, both 800.
    plan.tables = {{"back", 200, 200, 150, 150, TableShape::square}, {"front", 260, 260, 150, 150, TableShape::square},
                   {"tieA", 600, 100, 100, 100, TableShape::square}, {"tieB", 500, 200, 100, 100, TableShape::square}};
    const Iso iso = Iso::fit({1000, 700}, plan.canvasHeight());
    // The last info names a table the plan does not have. It must neither upset the painter nor
    // shift the other infos to wrong tables.
    const IsoObjectsPainter p(iso, plan,
                              {info("back"), info("front"), info("tieA"), info("tieB"), info("ghost")});
    EXPECT_EQ(p.hitTable(iso.p(300, 300, 44)), "front") << "the common area goes to the nearer table";
    EXPECT_EQ(p.hitTable(iso.p(220, 220, 44)), "back");
    // tieA and tieB have equal depth; on screen they overlap at the plan point (600, 200).
    EXPECT_EQ(p.hitTable(iso.p(600, 200, 44)), "tieA") << "on a tie, the earlier one";
    // Far above the top, within r + 8 of the badge anchor.
    const double r = 15 * std::clamp(1.4 * iso.s, 0.75, 1.4);
    // The anchor is above the middle of the front table (260 + 75 = 335) at height 92. The tap
    // lands r + 7 to its side, outside the disc of radius r but still one within reach.
    EXPECT_EQ(p.hitTable(iso.p(335, 335, 92) + QPointF(r + 7, 0)), "front");
    EXPECT_EQ(p.hitTable(iso.p(900, 600, 0)), std::nullopt) << "empty floor";
    EXPECT_EQ(p.hitTable(iso.p(0, 300, 80)), std::nullopt) << "a wall";
}

// Through the widget: at several sizes, with and without the wide panned layout, every
// table's top centre, taken to widget coordinates, emits that table.
TEST(IsoPlanView, TapsResolveAtEverySizeAndPan) {
    const FloorPlan plan = indoorZone();
    struct Case {
        QSize size;
        bool fill;
        QPointF pan;
        double zoom;
    } cases[] = {
        {{1000, 600}, false, {}, 1}, {{1920, 1080}, false, {}, 1}, {{640, 900}, false, {}, 1},
        {{400, 800}, true, {}, 1},   {{400, 800}, true, {150, 0}, 1}, {{400, 800}, true, {-90, 0}, 2},
        // Zoomed in on a wide box, then dragged.
        {{1000, 600}, false, {-250, -120}, 2}, {{1920, 1080}, false, {400, 0}, 3},
    };
    for (const auto& c : cases) {
        IsoPlanView v;
        v.resize(c.size);
        v.setPlan(plan);
        v.setTables(infosFor(plan));
        v.setFill(c.fill);
        // The zoom comes before the pan because a drag is limited by how far the content reaches
        // past the box at that zoom. In the other order the drag of a room that just fits would
        // move nothing.
        if (c.zoom != 1) v.zoomAt({200, 400}, c.zoom);
        v.panBy(c.pan);
        // Built from contentSize, not from the widget's size: in the wide layout a widget of 400 x
        // 800 shows a content of 800 x 800.
        const Iso iso = Iso::fit(v.contentSize(), plan.canvasHeight());
        QSignalSpy spy(&v, &IsoPlanView::tableTapped);
        int visible = 0;
        for (const auto& t : plan.tables) {
            // The badge (drawn last) sits over the table, so aim at the top's front corner.
            const QPointF content = iso.p(t.x + t.w - 6, t.y + t.h - 6, 44);
            // Scale first, then shift. With a zoom of 2 and an offset of (-250, -120) the content
            // point (300, 200) lands at (350, 280).
            const QPointF widget = content * v.zoom() + v.panOffset();
            // A table panned or zoomed out of sight cannot be clicked. Counting the others keeps a
            // case from passing without a single tap.
            if (!QRectF(QPointF(), QSizeF(c.size)).contains(widget)) continue;
            ++visible;
            QTest::mouseClick(&v, Qt::LeftButton, {}, widget.toPoint());
            ASSERT_FALSE(spy.isEmpty());
            // The entry is taken out of the spy, so the emptiness check needs a new signal for the
            // next table and cannot pass on this one.
            EXPECT_EQ(spy.takeLast().at(0).toString(), t.tableId)
                << c.size.width() << "x" << c.size.height() << " pan " << c.pan.x() << " zoom " << c.zoom;
        }
        EXPECT_GT(visible, 0);
    }
}

TEST(IsoPlanView, WideLayoutOpensOnTheMiddleAndStopsAtTheEdges) {
    IsoPlanView v;
    v.resize(400, 800);
    // Qt holds back the resize event of a hidden widget until it is shown, so showing it here lets
    // the size take effect before the offsets are read.
    v.show();
    v.setPlan(indoorZone());
    v.setFill(true);
    EXPECT_EQ(v.contentSize(), QSizeF(800, 800));
    // The content is 400 wider than the widget, and half of that hangs over on the left: (400 -
    // 800) / 2 = -200. The two drags below stop at 0 and at 400 - 800 = -400.
    EXPECT_EQ(v.panOffset(), QPointF(-200, 0));
    v.panBy({1000, 0});
    EXPECT_EQ(v.panOffset(), QPointF(0, 0));
    v.panBy({-5000, 0});
    EXPECT_EQ(v.panOffset(), QPointF(-400, 0));
    // Both requests are far outside the range on purpose: in the wide layout the zoom is held
    // between 0.5 and 3.
    v.zoomAt({200, 400}, 100);
    EXPECT_EQ(v.zoom(), 3);
    v.zoomAt({200, 400}, 0.001);
    EXPECT_EQ(v.zoom(), 0.5);
    v.resize(1, 800);
    // Lets events still waiting after the resize run before the offset is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(v.panOffset(), QPointF(0, 0)) << "too narrow to pan";
    // Not filling, the room zooms from 1 to 3 and cannot be dragged at 1.
    v.setFill(false);
    v.resize(1000, 600);
    QCoreApplication::processEvents();
    v.zoomAt({500, 300}, 0.2);
    EXPECT_EQ(v.zoom(), 1);
    v.panBy({100, 100});
    EXPECT_EQ(v.panOffset(), QPointF(0, 0));
    v.zoomAt({500, 300}, 10);
    EXPECT_EQ(v.zoom(), 3);
    // The plan point under (500, 300) has to stay where it is while the zoom goes from 1 to 3: 500
    // - 3 * 500 = -1000 and 300 - 3 * 300 = -600.
    EXPECT_EQ(v.panOffset(), QPointF(-1000, -600)) << "zoomed around the middle";
}

TEST(IsoPlanView, AnOrdersChangeRepaintsOnlyTheObjects) {
    IsoPlanView v;
    v.resize(1000, 700);
    FloorPlan plan = indoorZone();
    v.setPlan(plan);
    v.setTables(infosFor(plan));
    // The first call draws both layers, so both counters start at one and every later count is
    // read against that.
    v.renderLayers();
    EXPECT_EQ(v.roomRenders(), 1);
    EXPECT_EQ(v.objectRenders(), 1);
    // A new vector with the same content. The infos are compared by value, so being handed over
    // again is no reason to repaint.
    v.setTables(infosFor(plan));
    v.renderLayers();
    EXPECT_EQ(v.objectRenders(), 1) << "equal infos";
    auto changed = infosFor(plan);
    changed[0] = info(changed[0].tableId, PlanTableStatus::occupied);
    v.setTables(changed);
    v.renderLayers();
    EXPECT_EQ(v.roomRenders(), 1);
    EXPECT_EQ(v.objectRenders(), 2);
    // The evening light changes the room as well as the objects, so both counters have to go up by
    // one.
    plan.style.night = true;
    v.setPlan(plan);
    v.renderLayers();
    EXPECT_EQ(v.roomRenders(), 2);
    EXPECT_EQ(v.objectRenders(), 3);
}

// The bar's and the entrance's own captions are drawn in the language chosen meanwhile.
TEST(IsoPlanView, ALanguageChangeRedrawsTheCaptions) {
    IsoPlanView v;
    v.resize(1000, 700);
    const FloorPlan plan = indoorZone();
    v.setPlan(plan);
    v.setTables(infosFor(plan));
    v.renderLayers();
    // This counts as a change only if the first render used another language, so the test needs to
    // start in one other than sq.
    AppI18n::setLang(AppLang::sq);
    v.renderLayers();
    AppI18n::setLang(AppLang::en);
    // Still two although the language was switched back just above: setLang by itself draws
    // nothing, and the next renderLayers picks the change up.
    EXPECT_EQ(v.roomRenders(), 2);
    EXPECT_EQ(v.objectRenders(), 2);
    v.renderLayers();
    EXPECT_EQ(v.roomRenders(), 3) << "back in English";
    v.renderLayers();
    EXPECT_EQ(v.roomRenders(), 3) << "nothing changed";
    EXPECT_EQ(v.objectRenders(), 3);
}

// The pixels two pictures differ in by more than tolerance in any channel.
static int pixelsApart(const QImage& a, const QImage& b, int tolerance) {
    // Both pictures must have the same size, as the loops run over the first one and read the
    // second at the same spot.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The comparison binds tighter than the addition, so a pixel adds 0 or 1 for its
            // largest channel difference. With a tolerance of 2, a channel that is off by 2 passes
            // and one off by 3 counts.
            n += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                           std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))}) > tolerance;
        }
    return n;
}

// A change of orders repaints only the area of the tables it touches, and that area comes
// out as a whole repaint draws it: by day and at night under the evening light.
TEST(IsoPlanView, AnOrdersChangeRepaintsItsOwnAreaAsAWholeRepaintWould) {
    for (const FloorPlan& zone : {indoorZone(), terraceZone(), beachZone()}) {
        for (bool night : {false, true}) {
            FloorPlan plan = zone;
            plan.style.night = night;
            IsoPlanView live;
            // The clock stands still, so no badge is repainted because a minute went by, and the
            // changed area comes from the edited table alone.
            live.setClock([] { return kNow; });
            live.resize(900, 600);
            live.setPlan(plan);
            auto tables = infosFor(plan);
            live.setTables(tables);
            live.renderLayers();
            const QSize whole = live.size();
            // First, middle and last table, with the changes piling up from one round to the next.
            // Indoors 0, 3 and 6 go from free to occupied, on the terrace 4 and 7 go from occupied
            // to free, so both directions are drawn.
            for (std::size_t i : {std::size_t(0), tables.size() / 2, tables.size() - 1}) {
                SCOPED_TRACE(zone.zoneId.toStdString() + (night ? " night " : " day ") + std::to_string(i));
                tables[i] = info(tables[i].tableId, tables[i].status == PlanTableStatus::free ? PlanTableStatus::occupied
                                                                                              : PlanTableStatus::free);
                tables[i].total = 777 + double(i);
                live.setTables(tables);
                live.renderLayers();
                const QRect changed = live.lastChange();
                ASSERT_FALSE(changed.isEmpty());
                // A quarter of 900 x 600 is 135,000 pixels; an area above that would mean that far
                // more than one table was repainted.
                EXPECT_LT(changed.width() * changed.height(), whole.width() * whole.height() / 4);
                // The badge of the changed table lies inside the repainted area.
                const Iso iso = Iso::fit(live.contentSize(), plan.canvasHeight());
                // The result is dereferenced without a check, which holds because the ids in
                // tables were copied from this same plan.
                const TablePlacement& t = *plan.placement(tables[i].tableId);
                EXPECT_TRUE(changed.contains(iso.p(t.x + t.w / 2, t.y + t.h / 2, 92).toPoint()));

                // The same layer drawn whole again from the same cached pictures (a trip to
                // another width and back leaves none of it standing). Gradients crossing
                // the edge of a clip can land a level or two apart.
                const QImage partial = grab(live);
                // This call has to stand between the two setFill calls. Without it the size would
                // be back to the old one before anything was drawn, and the second picture would
                // just be the first again.
                live.setFill(true);
                live.renderLayers();
                live.setFill(false);
                EXPECT_EQ(pixelsApart(partial, grab(live), 2), 0);
            }
            // One first drawing and two for each of three trips, there and back, make 7. The
            // changes of orders add none.
            EXPECT_EQ(live.roomRenders(), 1 + 2 * 3) << "the room only for the trips";
        }
    }
}

TEST(IsoPlanView, TurningMinutesRepaintOnlyTheBusyBadgesAlsoAtNight) {
    for (bool night : {false, true}) {
        FloorPlan plan = indoorZone();
        plan.style.night = night;
        // The view's clock reads this variable by reference, so it is declared before the view and
        // outlives it.
        QDateTime now = kNow;
        IsoPlanView v;
        v.setClock([&now] { return now; });
        v.resize(900, 600);
        v.setPlan(plan);
        v.setTables(infosFor(plan));
        v.renderLayers();
        const int before = v.objectRenders();
        now = now.addSecs(20);  // the same minute
        v.renderLayers();
        EXPECT_EQ(v.objectRenders(), before);
        // Now 80 seconds past the start, so the tables opened 35 minutes before kNow turn to 36.
        // No table was set again: the clock alone causes the repaint.
        now = now.addSecs(60);
        v.renderLayers();
        EXPECT_EQ(v.objectRenders(), before + 1);
        const QRect changed = v.lastChange();
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_LT(changed.width() * changed.height(), 900 * 600) << "only the busy badges";
    }
}

TEST(IsoRoomPainter, SevenWallLampsIndoorsAtNightNoneOutside) {
    FloorPlan plan = indoorZone();
    const Iso iso = Iso::fit({1000, 700}, plan.canvasHeight());
    EXPECT_TRUE(IsoRoomPainter(iso, plan, nullptr).sconces().empty()) << "by day";
    plan.style.night = true;
    const auto lamps = IsoRoomPainter(iso, plan, nullptr).sconces();
    // Stops the test if the count is off, because the next line reads index 4.
    ASSERT_EQ(lamps.size(), 7u);
    // The fifth lamp hangs at x 885 on the wall along y = 0, at height 86.
    EXPECT_EQ(lamps[4], iso.p(885, 0, 86));
    plan.style.floor = PlanFloorKind::grass;
    EXPECT_TRUE(IsoRoomPainter(iso, plan, nullptr).sconces().empty());
    // A 300-long bar gets three pools, a 50-long one a single pool.
    FloorPlan bars;
    bars.decor = {{"a", DecorKind::bar, 0, 0, 300, 100, ""}, {"b", DecorKind::bar, 0, 300, 50, 40, ""}};
    // Three pools for the long bar and one for the short one. The number follows from the bar's
    // length, as neither has any other decor or table beside it.
    EXPECT_EQ(isoNightLights(bars).size(), 4u);
}

// The room and its badges actually land on the picture: the status disc's colour at each
// table's badge, a faded one for the dimmed table.
TEST(IsoPlanView, BadgesShowStatusColours) {
    IsoPlanView v;
    v.resize(1000, 700);
    v.setClock([] { return kNow; });
    FloorPlan plan = indoorZone();
    auto infos = infosFor(plan);
    // Dimming is switched off for all tables, so each badge can be compared with the full colour
    // of its status.
    for (auto& i : infos) i.dimmed = false;
    v.setPlan(plan);
    v.setTables(infos);
    const QImage img = grab(v);
    // Without the wide layout, at zoom 1 and with no pan, projected points are widget pixels as
    // they are.
    const Iso iso = Iso::fit({1000, 700}, plan.canvasHeight());
    // The badge radius grows with the scale between 11.25 and 21: a scale of 0.6 gives 15 * 0.84 =
    // 12.6, and one of 0.5 is held at 15 * 0.75 = 11.25.
    const double r = 15 * std::clamp(1.4 * iso.s, 0.75, 1.4);
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const auto& t = plan.tables[i];
        // The sample point is 0.8 r above the centre, still inside the disc but away from its
        // middle.
        const QPointF top = iso.p(t.x + t.w / 2, t.y + t.h / 2, 92) - QPointF(0, 0.8 * r);
        const QColor expected = planStatusColours(infos[i].status).main;
        const QColor got = img.pixelColor(top.toPoint());
        EXPECT_LT(testsupport::colourDistance(got, expected), 90) << infos[i].tableId.toStdString();
    }
}

// A long name shows its first words, or its first word cut short, never its middle.
TEST(IsoObjectsPainter, ABadgeShowsItsWholeName) {
    FloorPlan plan;
    plan.zoneId = "z";
    plan.tables = {{"t", 300, 300, 110, 110, TableShape::square}};
    const Iso iso = Iso::fit({1000, 700}, plan.canvasHeight());
    const double r = 15 * std::clamp(1.4 * iso.s, 0.75, 1.4);
    // Draws nothing but the badge on a transparent picture. The table is free and in the same
    // place each time, so two pictures can differ only through the name.
    const auto badge = [&](const QString& name) {
        IsoTableInfo table = info("t");
        table.name = name;
        const IsoObjectsPainter painter(iso, plan, {table});
        QImage img(1000, 700, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto& item : painter.items())
            if (item.tag == "badge:t") item.draw(p, kNow);
        return img;
    };
    QFont font;
    font.setPixelSize(int(std::lround(0.95 * r)));
    font.setWeight(QFont::ExtraBold);
    const auto cut = [&](const QString& word) { return QFontMetricsF(font).elidedText(word, Qt::ElideRight, 1.8 * r); };
    // These two check the font in use: two characters fit into 1.8 r and a five-letter word does
    // not. With other widths the comparisons below would say nothing about shortening.
    ASSERT_LT(QFontMetricsF(font).horizontalAdvance("A1"), 1.8 * r);
    ASSERT_GT(QFontMetricsF(font).horizontalAdvance("Table"), 1.8 * r);
    // The whole name, smaller or on two lines, so that tables tell apart; "T…" never.
    EXPECT_NE(badge("Table 1"), badge(cut("Table")));
    EXPECT_NE(badge("Table 1"), badge("Table 2"));
    EXPECT_NE(badge("S10"), badge("S11"));
    EXPECT_NE(badge("S11"), badge("S12"));
    // The same name must give the same pixels twice, otherwise the differences above would prove
    // nothing.
    EXPECT_EQ(badge("A1"), badge("A1"));
    EXPECT_NE(badge("A1"), badge("")) << "the name is drawn";
}

TEST(IsoPlanShots, EveryDemoZoneDayAndNightInBothLooks) {
    const AppThemeId themeBefore = AppColors::themeId();
    const AppLang langBefore = AppI18n::lang();
    for (auto theme : AppThemeId::values()) {
        AppColors::apply(theme);
        for (auto lang : AppLang::values()) {
            AppI18n::setLang(lang);
            // Three zones, day and night, wide and narrow make 12 pictures for one theme and
            // language. All five choices go into the name, so no picture overwrites another.
            for (const auto& zone : {indoorZone(), terraceZone(), beachZone()}) {
                for (bool night : {false, true}) {
                    for (bool narrow : {false, true}) {
                        FloorPlan plan = zone;
                        plan.style.night = night;
                        IsoPlanView v;
                        v.setClock([] { return kNow; });
                        v.resize(narrow ? QSize(420, 800) : QSize(1280, 800));
                        v.setPlan(plan);
                        v.setTables(infosFor(plan));
                        v.setFill(narrow);
                        const QImage img = grab(v);
                        // The room covers the middle of the box.
                        EXPECT_NE(img.pixelColor(img.width() / 2, img.height() / 2), AppColors::background());
                        testsupport::keepShot(img, QString("iso-%1-%2-%3-%4%5")
                                                       .arg(zone.zoneId, night ? "night" : "day",
                                                            AppThemeId(theme).code(), AppLang(lang).code(),
                                                            narrow ? "-narrow" : ""));
                    }
                }
            }
        }
    }
    AppColors::apply(themeBefore);
    AppI18n::setLang(langBefore);
}

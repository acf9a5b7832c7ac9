/*
 * Checks the flat plan by painting it into images at a fixed time and probing single pixels, and
 * checks the canvas widget and the photo decoder that go with it. The helpers build a one-table
 * plan and a matching table view, hand both to a new renderer and return the picture; the tests
 * then ask the layout functions where a badge, chip or ring lies and compare the colour there with
 * the status palette. Most probes add a fixed margin and no scale, so they hold at the default
 * viewport; where size or zoom differs, the fitted target and scale are used. Language and theme
 * are shared by the whole process, so tests that change them set them again before they end.
 */
#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/i18n/app_lang.h"
#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/flat_plan_canvas.h"
#include "features/floor_plan/presentation/flat_plan_painters.h"
#include "features/floor_plan/presentation/flat_plan_renderer.h"
#include "features/floor_plan/presentation/plan_paint_kit.h"
#include "features/floor_plan/presentation/plan_photo.h"
#include "features/floor_plan/presentation/plan_tiles.h"
#include "tests/support/screenshot.h"

using namespace tolv;

namespace {

// Every paint and layout here gets this moment. The ring grows with the time a table has been
// open, so with the real clock the probed points would change colour from run to run.
const QDateTime kNow(QDate(2026, 6, 1), QTime(20, 0));
// At this viewport a 625-high canvas is drawn at scale 1, 12 from the left and top.
const QSizeF kViewport(1024, 649);
// Plan point (100, 100) is pixel (112, 112), which is why probes are written as sums such as 100 +
// 12 + 30: the table's corner, the margin, then the way into the table.
const QPointF kOrigin(12, 12);

// T1 covers 100 to 210 in both directions, so its middle is (155, 155); several tests rely on
// these numbers without reading them back from the plan.
FloorPlan onePlan(PlanViewKind view = PlanViewKind::hd) {
    FloorPlan p;
    p.zoneId = "z";
    p.style.view = view;
    p.style.floor = PlanFloorKind::concrete;
    p.tables = {{"T1", 100, 100, 110, 110, TableShape::square}};
    return p;
}

// The id matches the table of onePlan(), which is how the view finds its place. An occupied table
// was opened at 19:40, 20 minutes before kNow, and that decides how far round its ring reaches;
// the other statuses keep the default waiter, total and opening time.
PlanTableView viewOf(PlanTableStatus status) {
    PlanTableView v;
    v.tableId = "T1";
    v.name = "7";
    v.status = status;
    if (status == PlanTableStatus::occupied) {
        v.waiter = "Ana";
        v.total = 2450;
        v.openedAt = kNow.addSecs(-20 * 60);
    }
    return v;
}

QImage render(FlatPlanRenderer& r, QSizeF size = kViewport) {
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Without the fill, two equal paints could differ
    // wherever the renderer leaves a pixel alone or blends over it.
    image.fill(Qt::black);
    QPainter p(&image);
    r.paint(p, size, kNow);
    return image;
}

// Each call has its own renderer, so nothing cached for one picture can show up in the next. Use a
// renderer kept by the test where the caches themselves are checked.
QImage renderPlan(const FloorPlan& plan, std::vector<PlanTableView> tables, std::optional<QString> selected = {}) {
    FlatPlanRenderer r;
    r.setBackground(QColor(0xF4, 0xF5, 0xF7));
    r.setPlan(plan);
    r.setTables(std::move(tables));
    r.setSelectedId(std::move(selected));
    return render(r);
}

// A point inside the badge's circle, left of the name.
QPoint badgeProbe(const TablePlacement& t, const TableTileInput& in) {
    const TableTileLayout l = tableTileLayout(in, {t.w, t.h}, kNow);
    // The badge comes in the tile's own coordinates: first moved by the table's place, then by the
    // margin. No scale is applied, so the result fits pictures at kViewport only.
    const QRectF badge = tableBadgeRect({t.w, t.h}, l).translated(t.x, t.y).translated(kOrigin);
    // The circle's edge is 0.5 of the width from the centre; 0.32 stays inside it and passes the
    // white letters of a short name. The height is the centre's, halfway down the badge.
    return QPointF(badge.center().x() - 0.32 * badge.width(), badge.center().y()).toPoint();
}

// Gives the layout functions the values the renderer has, so both arrive at the same badge. The
// shape is read from the plan's first table, so the result fits that table only. The dimmed flag
// is not carried over: a dimmed table is probed at the same spot as a plain one.
TableTileInput inputOf(const FloorPlan& plan, const PlanTableView& v) {
    TableTileInput in;
    in.name = v.name;
    in.shape = plan.tables[0].shape;
    in.style = plan.style;
    in.status = v.status;
    in.waiter = v.waiter;
    in.total = v.total;
    in.openedAt = v.openedAt;
    in.mine = v.mine;
    return in;
}

int distance(QRgb a, const QColor& b) { return testsupport::colourDistance(QColor::fromRgba(a), b); }

QByteArray jpegBase64(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy, so a colour comes back slightly changed; tests that read such an image
    // compare against a threshold and not for equality.
    image.save(&buffer, "JPEG", 80);
    return bytes.toBase64();
}

}  // namespace

// Grain, sand and leaves must come from the plan and not from a running random state, or a table
// would flicker between repaints. Equality is checked over all pixels, for two new renderers, for
// one using its caches and for one whose tiles were dropped.
TEST(FlatPlanRenderer, TwoPaintsOfOnePlanGiveIdenticalPixels) {
    FloorPlan plan = onePlan();
    plan.style.floor = PlanFloorKind::sand;
    plan.decor = {{"d1", DecorKind::bar, 400, 60, 320, 110, ""}, {"d2", DecorKind::palm, 700, 300, 110, 110, ""},
                  {"d3", DecorKind::pool, 300, 380, 300, 200, ""}};
    const std::vector<PlanTableView> tables{viewOf(PlanTableStatus::occupied)};
    const QImage first = renderPlan(plan, tables);
    EXPECT_EQ(first, renderPlan(plan, tables)) << "a fresh renderer";

    // This renderer keeps its default background, so its pictures are compared with each other and
    // not with the first one.
    FlatPlanRenderer r;
    r.setPlan(plan);
    r.setTables(tables);
    const QImage cold = render(r);
    EXPECT_EQ(render(r), cold) << "from the caches";
    EXPECT_EQ(r.groundRenders(), 1);
    r.clearTileCache();
    EXPECT_EQ(render(r), cold) << "tiles drawn again";
}

// The counter runs on through the whole test, so each expected number builds on the steps before
// it: 1 for the first paint, then one more for night, size, background, decor and language. A step
// added in between shifts all later numbers.
TEST(FlatPlanRenderer, TheGroundIsRedrawnOnlyWhenTheFloorOrDecorChange) {
    FlatPlanRenderer r;
    r.setPlan(onePlan());
    r.setTables({viewOf(PlanTableStatus::free)});
    render(r);
    r.setTables({viewOf(PlanTableStatus::occupied)});
    r.setSelectedId("T1");
    render(r);
    EXPECT_EQ(r.groundRenders(), 1) << "status and selection are tiles";
    FloorPlan moved = onePlan();
    moved.tables[0].x += 40;
    r.setPlan(moved);
    render(r);
    EXPECT_EQ(r.groundRenders(), 1) << "a table moved over the floor";
    // Starting from onePlan() again also puts the table back in its old place. As just shown that
    // redraws nothing, so the rise to 2 comes from night alone.
    FloorPlan night = onePlan();
    night.style.night = true;
    r.setPlan(night);
    render(r);
    EXPECT_EQ(r.groundRenders(), 2);
    render(r, {800, 600});
    EXPECT_EQ(r.groundRenders(), 3);
    r.setBackground(Qt::darkBlue);
    render(r, {800, 600});
    EXPECT_EQ(r.groundRenders(), 4) << "the theme's background";
    night.decor.push_back({"p", DecorKind::plant, 10, 10, 50, 50, ""});
    r.setPlan(night);
    render(r, {800, 600});
    EXPECT_EQ(r.groundRenders(), 5) << "decor lies on the ground";
    // No setter of the renderer is called here: it has to notice the new language while painting.
    // English is set again before the check, because the language outlives this test.
    AppI18n::setLang(AppLang::sq);
    render(r, {800, 600});
    AppI18n::setLang(AppLang::en);
    EXPECT_EQ(r.groundRenders(), 6) << "decor captions in the language chosen meanwhile";
}

TEST(FlatPlanRenderer, BadgesShowTheStatusColours) {
    for (auto view : {PlanViewKind::hd, PlanViewKind::simple}) {
        for (auto status : {PlanTableStatus::free, PlanTableStatus::occupied, PlanTableStatus::pending}) {
            // Names the failing round as one number: the status in the tens, the view in the
            // units.
            SCOPED_TRACE(int(status) * 10 + int(view));
            const FloorPlan plan = onePlan(view);
            const PlanTableView v = viewOf(status);
            const QImage image = renderPlan(plan, {v});
            const PlanStatusColours c = planStatusColours(status);
            // The badge shades from the main colour at its top to the dark one at its bottom. The
            // probe lies at the height of the centre, so the even mix of both is expected.
            const QColor middle = plan_paint::mix(c.main, c.dark, 0.5);
            EXPECT_LT(distance(image.pixel(badgeProbe(plan.tables[0], inputOf(plan, v))), middle), 40);
            if (view == PlanViewKind::simple) {  // the plain table, filled 80 % towards white
                EXPECT_LT(distance(image.pixel(QPoint(100 + 12 + 12, 100 + 12 + 12)), plan_paint::mix(c.main, Qt::white, 0.8)), 6);
            }
        }
    }
}

TEST(FlatPlanRenderer, ChipsRingsHalosAndDimming) {
    const FloorPlan plan = onePlan();
    // All probes come from the occupied table's layout, also those read from the free table's
    // picture: the same pixel is compared with and without chip and ring.
    const TableTileLayout l = tableTileLayout(inputOf(plan, viewOf(PlanTableStatus::occupied)), {110, 110}, kNow);
    const QRectF chip = tableChipRect({110, 110}, l).translated(112, 112);
    ASSERT_FALSE(chip.isEmpty());
    const QPoint belowTile = QPointF(chip.center().x(), chip.bottom() - 2).toPoint();  // the chip's bottom margin
    const QImage occupied = renderPlan(plan, {viewOf(PlanTableStatus::occupied)});
    EXPECT_LT(distance(occupied.pixel(belowTile), Qt::white), 30) << "the chip under an occupied table";
    const QImage free = renderPlan(plan, {viewOf(PlanTableStatus::free)});
    EXPECT_GT(distance(free.pixel(belowTile), Qt::white), 120) << "no chip under a free one";

    // The ring: just outside the badge's circle, right of its centre (20 of 90 minutes drawn
    // clockwise from the top) the ring shows in the status colour; a free table has none.
    const QRectF badge = tableBadgeRect({110, 110}, l).translated(112, 112);
    // The radius to the middle of the ring's line. For a badge 50 wide it is (68 - 5) / 2 = 31.5,
    // outside the badge's own radius of 25.
    const double ringRadius = (1.36 * l.badgeDiameter - 5) / 2;
    // Angles run clockwise from the top, hence sine for x and minus cosine for y. 20 of 90 minutes
    // reach 80 degrees; 0.6 radians is about 34 degrees and so lies on the drawn part.
    const QPoint onRing = (badge.center() + QPointF(ringRadius * std::sin(0.6), -ringRadius * std::cos(0.6))).toPoint();
    const QPoint notYet = (badge.center() + QPointF(-ringRadius, 0)).toPoint();  // 270 degrees: not reached
    const QColor red = planStatusColours(PlanTableStatus::occupied).main;
    EXPECT_LT(distance(occupied.pixel(onRing), red), 90);
    EXPECT_GT(distance(occupied.pixel(notYet), red), 150);
    EXPECT_GT(distance(free.pixel(onRing), QColor::fromRgba(occupied.pixel(onRing))), 100) << "no ring when free";

    const QPoint corner(100 + 12 + 88, 100 + 12 + 10);  // between a chair and the corner, under the halo
    PlanTableView mine = viewOf(PlanTableStatus::free);
    mine.mine = true;
    // The halos are judged by how far red and blue move apart compared with the same free table
    // without a halo, so the floor's own tint drops out of the result.
    const QRgb plain = free.pixel(corner);
    const QRgb mineHalo = renderPlan(plan, {mine}).pixel(corner);
    const QRgb selectedHalo = renderPlan(plan, {viewOf(PlanTableStatus::free)}, QString("T1")).pixel(corner);
    EXPECT_GT(qRed(mineHalo) - qBlue(mineHalo), qRed(plain) - qBlue(plain) + 40) << "mine: warm yellow";
    EXPECT_GT(qBlue(selectedHalo) - qRed(selectedHalo), qBlue(plain) - qRed(plain) + 40) << "selected: blue";

    PlanTableView dimmed = viewOf(PlanTableStatus::occupied);
    dimmed.dimmed = true;
    const QPoint probe = badgeProbe(plan.tables[0], inputOf(plan, dimmed));
    EXPECT_GT(distance(renderPlan(plan, {dimmed}).pixel(probe), red), distance(occupied.pixel(probe), red) + 60);
}

TEST(FlatPlanRenderer, CanopyDecorLiesAboveTablesAndFlatDecorBelow) {
    FloorPlan plan = onePlan();
    const PlanTableView free = viewOf(PlanTableStatus::free);
    const QImage bare = renderPlan(plan, {free});
    // The umbrella is listed before the rug, so painting in list order would lay the rug over
    // everything. Only a layer chosen by the kind of decor passes the probes below.
    plan.decor = {{"u", DecorKind::umbrella, 100, 100, 110, 110, ""}, {"r", DecorKind::rug, 80, 80, 150, 150, ""}};
    const QImage image = renderPlan(plan, {free});
    // The parasol covers the table top, yet the badge above it still names the table.
    const QPoint top(100 + 12 + 30, 100 + 12 + 25);
    EXPECT_GT(distance(image.pixel(top), QColor::fromRgba(bare.pixel(top))), 30);
    const QPoint badge = badgeProbe(plan.tables[0], inputOf(plan, free));
    EXPECT_LT(distance(image.pixel(badge), QColor::fromRgba(bare.pixel(badge))), 8);
    // This is plan point (100, 220): 10 below the table and the parasol, which both end at 210,
    // and still on the rug, which reaches down to 230.
    const QRgb rug = image.pixel(80 + 12 + 20, 80 + 12 + 140);
    EXPECT_GT(qRed(rug), qGreen(rug) + 30) << "the carpet's red, beside the table";
}

TEST(FlatPlanRenderer, TablesStackInTheZonesOrderNotThePlans) {
    FloorPlan plan = onePlan();
    // T1 spans 100 to 210 across and T2 150 to 260, so they share the strip from 150 to 210. The
    // probe at (185, 130) lies in it.
    plan.tables.push_back({"T2", 150, 100, 110, 110, TableShape::square});
    PlanTableView one = viewOf(PlanTableStatus::free), two = one;
    two.tableId = "T2";
    two.name = "8";
    const QPointF overlap = kOrigin + QPointF(185, 130);
    // The plan lists T1 before T2 in both rounds; only the order of the views is turned round. The
    // answer of tableAt() must follow the views, or a tap would pick the table lying underneath.
    for (const auto& order : {std::vector{one, two}, std::vector{two, one}}) {
        FlatPlanRenderer r;
        r.setPlan(plan);
        r.setTables(order);
        EXPECT_EQ(r.tableAt(kViewport, overlap), order.back().tableId) << "the later table of the zone lies above";
    }
    // Where both table tops lie, the one above shows: T2 half see-through over T1 changes
    // T1's wood, under it leaves it as drawn alone.
    two.dimmed = true;
    // T1 on its own gives the colour to compare with, since wood grain has no single known value.
    FloorPlan alone = plan;
    alone.tables = {plan.tables[0]};
    const QImage t1Alone = renderPlan(alone, {one});
    const QPoint probe = (kOrigin + QPointF(185, 130)).toPoint();
    const QColor wood = QColor::fromRgba(t1Alone.pixel(probe));
    EXPECT_LT(distance(renderPlan(plan, {two, one}).pixel(probe), wood), 10);
    EXPECT_GT(distance(renderPlan(plan, {one, two}).pixel(probe), wood), 30);
}

TEST(FlatPlanRenderer, SameSizeTablesKeepTheirOwnGrain) {
    FloorPlan plan = onePlan();
    plan.tables.push_back({"T2", 500, 300, 110, 110, TableShape::square});
    PlanTableView one = viewOf(PlanTableStatus::free), two = one;
    two.tableId = "T2";
    two.name = "8";
    // How many pixels of the two tops differ, the badges over them left out.
    const auto topsDiffer = [&](const QImage& image) {
        // The plan is captured by reference, so the layout follows the view and material the loop
        // below sets before each call.
        const TableTileLayout l = tableTileLayout(inputOf(plan, one), {110, 110}, kNow);
        // The names 7 and 8 differ, so the badge is left out with 4 to spare; the top is taken 3
        // inside its edge, where smoothing mixes in what lies around it.
        const QRectF badge = tableBadgeRect({110, 110}, l).adjusted(-4, -4, 4, 4);
        const QRectF top = tableLayout(TableShape::square, plan.style.chair, {110, 110}).top.adjusted(3, 3, -3, -3);
        int differ = 0;
        for (int y = int(top.top()); y < int(top.bottom()); ++y)
            for (int x = int(top.left()); x < int(top.right()); ++x) {
                if (badge.contains(x, y)) continue;
                // The same spot of both tiles: (0, 0) is pixel (112, 112) for T1 and (512, 312)
                // for T2. Whole offsets at scale 1 keep the two pixel grids aligned, which a count
                // of exactly 0 needs.
                const QPoint a = (kOrigin + QPointF(100 + x, 100 + y)).toPoint(), b = (kOrigin + QPointF(500 + x, 300 + y)).toPoint();
                if (distance(image.pixel(a), QColor::fromRgba(image.pixel(b))) > 6) ++differ;
            }
        return differ;
    };
    for (const auto view : {PlanViewKind::hd, PlanViewKind::simple}) {
        for (const auto material : TableMaterial::values()) {
            plan.style.view = view;
            plan.style.table = material;
            const int differ = topsDiffer(renderPlan(plan, {one, two}));
            if (view == PlanViewKind::simple || material == TableMaterial::cloth) {
                EXPECT_EQ(differ, 0) << "plain tops are drawn alike: " << int(view) << "/" << int(material);
            } else {
                EXPECT_GT(differ, 100) << "grain or veins of their own: " << int(material);
            }
        }
    }
}

TEST(FlatPlanRenderer, ChipsUnderTheBottomRowStayOnTheCanvas) {
    FloorPlan plan = onePlan();
    plan.tables[0].y = 560;  // the lowest table: the plan ends 30 below it
    const PlanTableView busy = viewOf(PlanTableStatus::occupied);
    FlatPlanRenderer r;
    r.setPlan(plan);
    r.setTables({busy});
    const TableTileInput in = inputOf(plan, busy);
    const TableTileLayout l = tableTileLayout(in, {110, 110}, kNow);
    ASSERT_TRUE(l.chip);
    // Beside the usual viewport a wide one and a tall one, so that the height limits the scale in
    // one and the width in the other.
    for (const QSizeF viewport : {kViewport, QSizeF(1280, 560), QSizeF(800, 900)}) {
        const PlanViewportFit f = r.fit(viewport);
        const QRectF chip = tableChipRect({110, 110}, l).translated(plan.tables[0].x, plan.tables[0].y);
        // The chip is in plan units, so its lower edge plus 8 units of room is scaled before it is
        // added to the target's top. The 0.01 allows for rounding in floating point.
        EXPECT_LE(f.target.top() + (chip.bottom() + 8) * f.scale, f.target.bottom() + 0.01) << viewport.width();
        EXPECT_LE(f.target.bottom(), viewport.height() + 0.01);
    }
}

TEST(FlatPlanCanvas, ATapOnATableNamesIt) {
    FlatPlanCanvas canvas;
    canvas.resize(kViewport.toSize());
    canvas.setPlan(onePlan());
    canvas.setClock([] { return kNow; });
    QSignalSpy taps(&canvas, &FlatPlanCanvas::tableTapped);
    // Widget point (20, 20) is plan point (8, 8), bare floor, and must send nothing. The second
    // click lands at plan point (150, 150) on T1, which is found from the plan alone: no views are
    // set.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 0);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(112 + 50, 112 + 50));
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.at(0).at(0).toString(), "T1");
    // The widget is never shown; grab() makes it paint itself, which runs its paint code with the
    // given clock.
    EXPECT_FALSE(canvas.grab().isNull());
}

TEST(FlatPlanCanvas, AZoomedPlanIsDrawnAtTheZoomedScaleNotMagnified) {
    // The sharpest step between two neighbouring pixels around the badge's name: a
    // magnified picture spreads every edge over as many pixels as it is zoomed (the
    // white name on green steps by about 140 when sharp, under 85 when magnified).
    const auto sharpest = [](const QImage& image, QRect area) {
        int most = 0;
        // QRect's right() is the last column inside the area. The inner loop stops before it,
        // because each step also reads the pixel at x + 1.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x < area.right(); ++x)
                most = std::max(most, std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))));
        return most;
    };
    FlatPlanCanvas canvas;
    canvas.resize(kViewport.toSize());
    canvas.setPlan(onePlan());
    canvas.setClock([] { return kNow; });
    canvas.setZoomLimits(1, 4);
    const PlanViewportFit fit = canvas.renderer().fit(canvas.contentSize());
    const QPointF badge = fit.target.topLeft() + QPointF(155, 155) * fit.scale;  // the table's middle
    for (const double zoom : {2.0, 3.0}) {
        canvas.centreContent();
        canvas.zoomAt(canvas.panZoom().toWindow(QRectF(badge, QSizeF())).topLeft(), zoom);
        // Mapped again after zoomAt(), since zooming changes where plan points lie in the window.
        // Only the top left is used, so the rectangle's size does not matter.
        const QPointF centre = canvas.panZoom().toWindow(QRectF(badge, QSizeF())).topLeft();
        const QImage image = canvas.grab().toImage();
        testsupport::keepShot(image, QString("flat-plan-zoom-%1").arg(zoom));
        // The searched square grows with the zoom, 40 pixels each way at 2 and 60 at 3, so it
        // covers the same part of the plan. The limit of 110 lies between the two steps named
        // above.
        const int around = int(20 * zoom);
        EXPECT_GT(sharpest(image, QRect(centre.toPoint() - QPoint(around, around), QSize(2 * around, 2 * around))), 110)
            << zoom;
    }
}

TEST(PlanPhoto, OneDecodePerDistinctTextBoundedInSizeAndInNumber) {
    const QString red = QString::fromLatin1(jpegBase64({64, 40}, Qt::red));
    const QString blue = QString::fromLatin1(jpegBase64({64, 40}, Qt::blue));
    // The decode counter is never reset here and may already have moved, so every check compares
    // it with a value read just before.
    const int before = planPhotoDecodeCount();
    const auto a = decodePlanPhoto(red);
    ASSERT_TRUE(a);
    EXPECT_EQ(decodePlanPhoto(red).get(), a.get()) << "shared";
    EXPECT_EQ(planPhotoDecodeCount(), before + 1);
    const auto b = decodePlanPhoto(blue);
    ASSERT_TRUE(b);
    EXPECT_GT(qBlue(b->pixel(10, 10)), 200) << "another text, its own image";
    EXPECT_GT(qRed(a->pixel(10, 10)), 200);

    EXPECT_FALSE(decodePlanPhoto(""));
    // Read after the call with the empty text, so that whatever that call counted stays out of the
    // check for the broken one.
    const int beforeBroken = planPhotoDecodeCount();
    EXPECT_FALSE(decodePlanPhoto("not a photo!"));
    EXPECT_FALSE(decodePlanPhoto("not a photo!"));
    EXPECT_EQ(planPhotoDecodeCount(), beforeBroken + 1) << "a failed decode is remembered";

    const auto big = decodePlanPhoto(QString::fromLatin1(jpegBase64({3000, 1000}, Qt::green)));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), kPlanPhotoMaxSide) << "scaled while decoding";
    // The 3 to 1 shape is kept: the height is a third of the limited width, give or take one pixel
    // of rounding.
    EXPECT_NEAR(big->height(), 683, 1);
    EXPECT_FALSE(decodePlanPhoto(QString::fromLatin1(jpegBase64({kPlanPhotoMaxSourceSide + 8, 8}, Qt::green))))
        << "refused from its header";

    // Each round has another width and so another text. As many new photos as the cache holds
    // leave no room for the red one, which must then be decoded again.
    for (int i = 0; i < kPlanPhotoCacheSize; ++i)
        decodePlanPhoto(QString::fromLatin1(jpegBase64({16 + i, 16}, Qt::gray)));
    const int beforeAgain = planPhotoDecodeCount();
    decodePlanPhoto(red);
    EXPECT_EQ(planPhotoDecodeCount(), beforeAgain + 1) << "the oldest photo left the bounded cache";
}

TEST(FlatPlanRenderer, APhotoFloorShowsThePhoto) {
    FloorPlan plan = onePlan();
    plan.tables.clear();
    plan.style.floor = PlanFloorKind::photo;
    plan.backgroundImage = QString::fromLatin1(jpegBase64({200, 120}, QColor(220, 30, 30)));
    // The middle of the 1024 by 649 viewport. The plan has no tables, so nothing but the floor is
    // painted there.
    const QRgb centre = renderPlan(plan, {}).pixel(512, 324);
    EXPECT_GT(qRed(centre), qGreen(centre) + 100);
    plan.backgroundImage = "broken";
    EXPECT_LT(distance(renderPlan(plan, {}).pixel(512, 324), QColor(0xDA, 0xDD, 0xE3)), 60) << "plain without one";
}

// Pictures of every floor, every furniture and symbol, and a 200-table zone, in both looks
// and both languages (with TOLV_SHOT_DIR set). The zone's badges are checked one by one.
TEST(FlatPlanShots, EveryFloorFurnitureAndABigZone) {
    // Theme and language are global and changed in every round; they are put back at the end so
    // that tests running later find what they expect.
    const AppThemeId themeBefore = AppColors::themeId();
    const AppLang langBefore = AppI18n::lang();
    for (auto theme : AppThemeId::values()) {
        AppColors::apply(theme);
        const QString look = AppThemeId(theme).code();
        for (auto kind : PlanFloorKind::values()) {
            FloorPlan plan = onePlan();
            plan.style.floor = kind;
            // T2 has no view, so the picture also shows a table known from the plan alone.
            plan.tables = {{"T1", 60, 60, 110, 110, TableShape::square}, {"T2", 260, 60, 150, 150, TableShape::round}};
            FlatPlanRenderer r;
            r.setBackground(AppColors::background());
            r.setPlan(plan);
            r.setTables({viewOf(PlanTableStatus::occupied)});
            testsupport::keepShot(render(r, {800, 520}), "floor-plan-floor-" + PlanFloorKind(kind).code() + "-" + look);
        }
        for (auto lang : AppLang::values()) {
            AppI18n::setLang(lang);
            for (bool night : {false, true}) {
                for (auto view : {PlanViewKind::hd, PlanViewKind::simple}) {
                    FloorPlan plan;
                    plan.style.view = view;
                    plan.style.night = night;
                    plan.style.floor = PlanFloorKind::herringbone;
                    double x = 20;
                    for (auto kind : DecorKind::values()) {
                        const auto [w, h] = DecorKind(kind).defaultSize();
                        const double width = std::min(w, 150.0), height = std::min(h, 150.0);
                        // x counts on across rows: 20 to 870 fill the first row, then 1040 becomes
                        // x 140 in the second row at y 190. Sizes are capped at 150, so a step of
                        // 170 leaves 20 between neighbours.
                        plan.decor.push_back({"d" + DecorKind(kind).code(), kind, std::fmod(x, 900), 20 + 170 * std::floor(x / 900),
                                              width, height, ""});
                        x += 170;
                    }
                    std::vector<PlanTableView> views;
                    int i = 0;
                    for (auto shape : TableShape::values()) {
                        for (auto status : {PlanTableStatus::free, PlanTableStatus::occupied, PlanTableStatus::pending}) {
                            const QString id = QString("T%1").arg(i);
                            const bool sunbed = shape == TableShape::sunbed;
                            // Six tables to a row; i / 6 is an integer division. Table 7 stands at
                            // x 180, y 600.
                            plan.tables.push_back({id, 20 + 160.0 * (i % 6), 400 + 200.0 * (i / 6),
                                                   shape == TableShape::rect ? 150.0 : sunbed ? 50.0 : 110.0, 110,
                                                   shape});
                            PlanTableView v = viewOf(status);
                            v.tableId = id;
                            v.name = QString::number(i + 1);
                            v.mine = i % 4 == 1;
                            views.push_back(v);
                            ++i;
                        }
                    }
                    FlatPlanRenderer r;
                    r.setBackground(AppColors::background());
                    r.setPlan(plan);
                    r.setTables(views);
                    r.setSelectedId(QString("T4"));
                    testsupport::keepShot(render(r, {1280, 1100}),
                                          QString("floor-plan-furniture-%1-%2-%3-%4")
                                              .arg(view == PlanViewKind::hd ? "hd" : "simple", night ? "night" : "day",
                                                   look, AppLang(lang).code()));
                }
            }
        }

        for (auto material : TableMaterial::values()) {
            for (auto chair : ChairStyle::values()) {
                FloorPlan plan;
                plan.style.table = material;
                plan.style.chair = chair;
                // The rectangular table appears lying (300 by 110) and standing (110 by 300),
                // since its chairs and grain depend on the longer side.
                plan.tables = {{"a", 40, 40, 110, 110, TableShape::square}, {"b", 200, 40, 150, 150, TableShape::round},
                               {"c", 400, 40, 300, 110, TableShape::rect}, {"d", 760, 40, 110, 300, TableShape::rect}};
                FlatPlanRenderer r;
                r.setBackground(AppColors::background());
                r.setPlan(plan);
                testsupport::keepShot(render(r, {800, 520}), QString("floor-plan-table-%1-%2-%3")
                                                                 .arg(TableMaterial(material).code(),
                                                                      ChairStyle(chair).code(), look));
            }
        }

        // A 200-table zone: 20 columns of 10 rows, room below each row for the chips.
        FloorPlan zone;
        zone.style.floor = PlanFloorKind::terracotta;
        std::vector<PlanTableView> views;
        for (int i = 0; i < 200; ++i) {
            const QString id = QString("T%1").arg(i);
            zone.tables.push_back({id, 15 + 49.0 * (i % 20), 15 + 95.0 * (i / 20), 40, 40,
                                   i % 3 == 0 ? TableShape::round : TableShape::square});
            // Multiples of 5 are tested first, so table 35 is occupied and not pending. That makes
            // 40 occupied, 23 pending and 137 free tables.
            PlanTableView v = viewOf(i % 5 == 0 ? PlanTableStatus::occupied : i % 7 == 0 ? PlanTableStatus::pending
                                                                                        : PlanTableStatus::free);
            v.tableId = id;
            v.name = QString::number(i + 1);
            views.push_back(v);
        }
        FlatPlanRenderer r;
        r.setBackground(AppColors::background());
        r.setPlan(zone);
        r.setTables(views);
        const QSizeF screen(1920, 1080);
        const QImage shot = render(r, screen);
        testsupport::keepShot(shot, "floor-plan-200-tables-" + look);
        // The last row ends at 910, so this plan is not drawn at scale 1. The probes go through
        // the fit the renderer itself reports, not through kOrigin.
        const PlanViewportFit fit = r.fit(screen);
        for (int i = 0; i < 200; ++i) {
            const TablePlacement& t = zone.tables[std::size_t(i)];
            TableTileInput in;
            in.name = views[std::size_t(i)].name;
            in.shape = t.shape;
            in.style = zone.style;
            in.status = views[std::size_t(i)].status;
            in.openedAt = views[std::size_t(i)].openedAt;
            const TableTileLayout l = tableTileLayout(in, {t.w, t.h}, kNow);
            const QRectF badge = tableBadgeRect({t.w, t.h}, l).translated(t.x, t.y);
            // Above the name, inside the white border: close to the gradient's top colour.
            const QPointF at = fit.target.topLeft() + QPointF(badge.center().x(), badge.center().y() - 0.41 * badge.height()) * fit.scale;
            // The probe lies 0.41 of the height above the centre, which is 0.5 - 0.41 = 0.09 of
            // the way down the gradient, hence the share of dark mixed in below.
            const PlanStatusColours c = planStatusColours(in.status);
            EXPECT_LT(distance(shot.pixel(at.toPoint()), plan_paint::mix(c.main, c.dark, 0.09)), 60) << "table " << i;
        }
    }
    AppColors::apply(themeBefore);
    AppI18n::setLang(langBefore);
}

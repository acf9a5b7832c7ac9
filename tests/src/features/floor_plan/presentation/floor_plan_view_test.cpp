/*
 * Checks how a floor plan screen turns one set of inputs into drawn tables, and how taps, zoom,
 * pan and clock ticks behave in its flat and 2.5D views. Nearly all tests start from the same
 * small fixture, whose five tables, three orders and two pending operations each stand for a
 * different case. Tap tests compute where a plan point lands in the widget, send mouse events
 * there and read the emitted table from a signal spy. The last test saves screenshots for every
 * theme and language, changing application-wide settings that it must put back.
 */
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/i18n/app_lang.h"
#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/flat_plan_canvas.h"
#include "features/floor_plan/presentation/floor_plan_view.h"
#include "tests/support/screenshot.h"

using namespace tolv;

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(20, 0));

// The ticket's id is the table id, which is what ties an order to its table. Creation lies 600
// seconds before kNow, so every order is 10 minutes old at the fixed time.
Ticket order(const QString& tableId, const QString& uid) {
    Ticket t;
    t.id = tableId;
    t.operatorUid = uid;
    t.operatorName = "Ana";
    t.createdAt = kNow.addSecs(-600);
    return t;
}

FloorPlanViewInputs inputs(PlanViewKind view) {
    FloorPlanViewInputs in;
    in.zone.id = "z";
    // Table 5 is in the zone but gets no placement below, so it must not appear among the drawn
    // tables.
    for (const char* id : {"1", "2", "3", "4", "5"}) in.zone.tables.push_back({id, QString("Table ") + id});
    in.plan.zoneId = "z";
    in.plan.style.view = view;
    // Each placement is x, y, width, height in plan units, not widget pixels. Table 1 spans 100 to
    // 210 across and 120 to 230 down, and its centre (155, 175) serves as the start of the drag
    // test.
    in.plan.tables = {{"1", 100, 120, 110, 110, TableShape::square}, {"2", 300, 120, 110, 110, TableShape::round},
                      {"3", 500, 120, 110, 110, TableShape::square}, {"4", 700, 360, 110, 110, TableShape::square}};
    // A parasol over table 2 must not block its taps.
    in.plan.decor = {{"u", DecorKind::umbrella, 290, 110, 130, 130, ""}};
    // Table 1 belongs to the current operator, table 2 to someone else, and table 3 has an order
    // without an operator uid. Table 4 has no order at all.
    in.orders = {order("1", "me"), order("2", "other"), order("3", "")};
    // Table 2 is pending and has an order, while table 4 is pending without one, so both
    // combinations are covered.
    in.pendingTableIds = {"2", "4"};
    in.passesFilter = [](const ZoneTable& t) { return t.id != "3"; };
    in.operatorUid = "me";
    return in;
}

// Where a canvas point of the flat plan shows in its widget, through the fit, zoom and pan.
QPointF flatPoint(const FlatPlanCanvas& canvas, QPointF canvasPoint) {
    // The fit uses the content size rather than the widget size, because on a narrow box the
    // content is wider than the widget.
    const PlanViewportFit fit = const_cast<FlatPlanCanvas&>(canvas).renderer().fit(canvas.contentSize());
    const PlanZoom& z = canvas.panZoom();
    // Fit comes first, then zoom, then pan; another order gives a different point. With a fit
    // origin of (8, 8), scale 1.2, zoom 2 and offset (-50, -20), plan point (100, 120) becomes
    // (128, 152), then (256, 304), then (206, 284).
    return (fit.target.topLeft() + canvasPoint * fit.scale) * z.zoom() + z.offset();
}

}  // namespace

// Results are matched by index, so floorPlanTables must return tables in placement order: index 2
// is table 3. The size assertion stops the test before a longer result could read past the four
// expected rows.
TEST(FloorPlanView, TablesTakeStatusMineAndDimmingFromTheInputs) {
    FloorPlanViewInputs in = inputs(PlanViewKind::hd);
    const auto tables = floorPlanTables(in);
    ASSERT_EQ(tables.size(), 4u) << "table 5 has no placement";
    struct Expect {
        PlanTableStatus status;
        bool mine, dimmed, hasOrder;
    } expected[] = {
        {PlanTableStatus::occupied, true, false, true},
        {PlanTableStatus::pending, false, false, true},  // a queued operation outranks the order
        {PlanTableStatus::occupied, false, true, true},  // no operator uid: never mine
        {PlanTableStatus::pending, false, false, false},
    };
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].status, expected[i].status) << i;
        EXPECT_EQ(tables[i].mine, expected[i].mine) << i;
        EXPECT_EQ(tables[i].dimmed, expected[i].dimmed) << i;
        EXPECT_EQ(tables[i].waiter.has_value(), expected[i].hasOrder) << i;
    }
    // Table 3's order also has an empty uid, so a plain equality test would wrongly call it mine
    // once the operator uid is empty too.
    in.operatorUid = "";
    EXPECT_FALSE(floorPlanTables(in)[2].mine) << "an empty uid matches no order";
}

TEST(FloorPlanView, NarrowBoxes) {
    // Narrow takes both a width below 600 and a box taller than wide: 599x500 fails on shape,
    // 600x1000 on width.
    struct Case {
        QSizeF box;
        bool narrow;
    } cases[] = {{{599, 800}, true}, {{599, 500}, false}, {{600, 1000}, false}, {{1280, 800}, false}};
    for (const auto& c : cases) EXPECT_EQ(floorPlanNarrow(c.box), c.narrow) << c.box.width() << "x" << c.box.height();
    // 1270.4 equals (800 - 16) / 625 * 1000 + 16: the height left after 8 free on each side sets
    // the scale, and the width follows from it. A box already wider than that, such as 1400, keeps
    // its own width.
    EXPECT_NEAR(floorPlanNarrowWidth({400, 800}, 625), 1270.4, 1e-9);
    EXPECT_EQ(floorPlanNarrowWidth({1400, 800}, 625), 1400);
}

// In both views a tap on a table (also a dimmed one, also under a parasol) emits it.
TEST(FloorPlanView, TapsOpenTablesInBothViews) {
    for (auto kind : {PlanViewKind::hd, PlanViewKind::iso}) {
        for (QSize size : {QSize(1000, 700), QSize(1400, 800), QSize(420, 800)}) {
            FloorPlanView v;
            v.resize(size);
            v.show();
            v.setInputs(inputs(kind));
            // Pending layout and resize events must run first, since the points below are computed
            // from the views' current sizes.
            QCoreApplication::processEvents();
            QSignalSpy spy(&v, &FloorPlanView::tableTapped);
            for (const char* id : {"1", "2", "3"}) {
                const TablePlacement* t = v.inputs().plan.placement(id);
                QWidget* target = nullptr;
                QPointF at;
                if (kind == PlanViewKind::iso) {
                    target = v.isoView();
                    const Iso iso = Iso::fit(v.isoView()->contentSize(), v.inputs().plan.canvasHeight());
                    // The point is 6 units inside the corner with the largest x and y, projected
                    // with the same fit as the view, then zoomed and panned.
                    at = iso.p(t->x + t->w - 6, t->y + t->h - 6, 44) * v.isoView()->zoom() + v.isoView()->panOffset();
                } else {
                    target = v.flatCanvas();
                    // For table 2 this is (308, 222), under the parasol. It also lies outside the
                    // circle of radius 55 inscribed in the table's box, so the tap has to count by
                    // the box and not by the round shape.
                    at = flatPoint(*v.flatCanvas(), QPointF(t->x + 8, t->y + t->h - 8));
                }
                // At 420 wide the plan runs past the widget, so some tables are out of sight and
                // cannot be clicked.
                if (!QRectF(QPointF(), QSizeF(target->size())).contains(at)) continue;
                QTest::mouseClick(target, Qt::LeftButton, {}, at.toPoint());
                ASSERT_FALSE(spy.isEmpty()) << id << " " << size.width();
                EXPECT_EQ(spy.takeLast().at(0).value<ZoneTable>().id, id);
            }
            EXPECT_EQ(v.showsIso(), kind == PlanViewKind::iso);
        }
    }
}

// The flat plan zooms from 1 to 4 on a wide box; on a narrow one it is wider than the box,
// opens on its middle and zooms from 0.4 to 4; taps find their table through any of it.
TEST(FloorPlanView, FlatTapsResolveAtEverySizeZoomAndPan) {
    // Requests beyond the limits are clamped: 100 becomes 4, while 0.01 becomes 1 on a wide box
    // and 0.4 on a narrow one. Large pans such as (0, 700) push against the edges.
    struct Case {
        QSize size;
        double zoom;  // asked for around the middle of the box
        QPointF pan;
        double expectZoom;
    } cases[] = {
        {{1000, 700}, 1, {}, 1},         {{1000, 700}, 2.5, {}, 2.5},       {{1000, 700}, 2.5, {300, 150}, 2.5},
        {{1400, 800}, 100, {0, 700}, 4}, {{1000, 700}, 0.01, {40, 40}, 1}, {{420, 800}, 1, {}, 1},
        {{420, 800}, 1, {200, 0}, 1},    {{420, 800}, 0.01, {}, 0.4},       {{420, 800}, 3, {-120, 150}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " zoom " +
                     std::to_string(c.zoom));
        FloorPlanView v;
        v.resize(c.size);
        v.show();
        v.setInputs(inputs(PlanViewKind::hd));
        QCoreApplication::processEvents();
        // This reference is used again after the second setInputs, so the view has to keep the
        // same canvas object when its inputs change.
        FlatPlanCanvas& canvas = *v.flatCanvas();
        const bool narrow = floorPlanNarrow(QSizeF(c.size));
        if (narrow) {
            const double wide = floorPlanNarrowWidth(QSizeF(c.size), v.inputs().plan.canvasHeight());
            EXPECT_EQ(canvas.contentSize(), QSizeF(wide, c.size.height()));
            EXPECT_NEAR(canvas.panZoom().offset().x(), (c.size.width() - wide) / 2, 1e-9) << "opens on the middle";
            EXPECT_NEAR(canvas.renderer().fit(canvas.contentSize()).target.height(), c.size.height() - 16, 1e-9)
                << "the whole canvas height, 8 free above and below";
        }
        canvas.zoomAt(QPointF(c.size.width() / 2.0, c.size.height() / 2.0), c.zoom);
        canvas.panBy(c.pan);
        EXPECT_DOUBLE_EQ(canvas.panZoom().zoom(), c.expectZoom);
        // Never dragged past the plan's edges: a plan larger than the box covers it.
        const QRectF shown = canvas.panZoom().toWindow(QRectF(QPointF(), canvas.contentSize()));
        // Only a plan at least as wide as the box can cover it, so a smaller one is exempt. The
        // 1e-9 allows for floating-point rounding.
        if (shown.width() >= c.size.width()) {
            EXPECT_LE(shown.left(), 1e-9);
            EXPECT_GE(shown.right(), c.size.width() - 1e-9);
        }
        v.setInputs(inputs(PlanViewKind::hd));
        EXPECT_DOUBLE_EQ(canvas.panZoom().zoom(), c.expectZoom) << "a rebuild keeps the zoom";
        QSignalSpy spy(&v, &FloorPlanView::tableTapped);
        int visible = 0;
        for (const auto& t : v.inputs().plan.tables) {
            const QPointF at = flatPoint(canvas, QPointF(t.x + t.w / 2, t.y + t.h / 2));
            // The 4 pixel margin keeps clicks off the widget's border, where rounding to whole
            // pixels could move them outside.
            if (!QRectF(QPointF(4, 4), QSizeF(c.size) - QSizeF(8, 8)).contains(at)) continue;
            ++visible;
            QTest::mouseClick(&canvas, Qt::LeftButton, {}, at.toPoint());
            // Exactly one signal per click is required, and taking it out leaves the spy empty for
            // the next table and for the drag check.
            ASSERT_EQ(spy.size(), 1) << t.tableId.toStdString();
            EXPECT_EQ(spy.takeFirst().at(0).value<ZoneTable>().id, t.tableId);
        }
        // Without this, a plan moved wholly out of view would skip each table and still pass.
        EXPECT_GT(visible, 0);
        // A drag pans instead of tapping.
        const QPointF from = flatPoint(canvas, QPointF(155, 175));
        // The press lands on the centre of table 1, so a drag mistaken for a click would emit that
        // table.
        QTest::mousePress(&canvas, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(&canvas, (from + QPointF(-40, 0)).toPoint());
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, (from + QPointF(-40, 0)).toPoint());
        EXPECT_TRUE(spy.isEmpty());
    }
}

// A redraw on the tick is needed only if something on screen depends on time. Switching off both
// the waiter and the time ring removes it, and so does having no orders with the style left as it
// was.
TEST(FloorPlanView, TheTickRedrawsOnlyWithOrdersAndMinutesShown) {
    FloorPlanViewInputs in = inputs(PlanViewKind::hd);
    FloorPlanView v;
    v.setInputs(in);
    EXPECT_TRUE(v.tickRedraws());
    in.plan.style.showWaiter = false;
    in.plan.style.showTimeRing = false;
    v.setInputs(in);
    EXPECT_FALSE(v.tickRedraws());
    in = inputs(PlanViewKind::hd);
    in.orders.clear();
    v.setInputs(in);
    EXPECT_FALSE(v.tickRedraws());
}

// A minute later the 2.5D view redraws the badges whose minutes turned, not the room.
TEST(FloorPlanView, MinutesAdvanceInTheIsoViewWithoutRepaintingTheRoom) {
    // The clock lambda captures this variable by reference, so advancing it moves the view's time.
    // It is declared before the view and therefore outlives it.
    QDateTime now = kNow;
    FloorPlanView v;
    v.resize(1000, 700);
    v.setClock([&] { return now; });
    v.setInputs(inputs(PlanViewKind::iso));
    // Layers are rendered by direct calls, without showing the view, so that the counters change
    // only through these calls.
    v.isoView()->renderLayers();
    const int objects = v.isoView()->objectRenders();
    v.isoView()->renderLayers();
    EXPECT_EQ(v.isoView()->objectRenders(), objects) << "nothing changed";
    now = now.addSecs(60);
    v.isoView()->renderLayers();
    // All three orders pass from 10 to 11 minutes at the same moment, yet the counter may rise by
    // just one. The room count stays at 1 over all three calls.
    EXPECT_EQ(v.isoView()->objectRenders(), objects + 1);
    EXPECT_EQ(v.isoView()->roomRenders(), 1);
}

// The flat plan wide, zoomed in and on a narrow box, and the 2.5D room zoomed in, in
// both looks and both languages.
TEST(FloorPlanShots, FlatPlanWideZoomedAndNarrow) {
    // Theme and language are shared by the whole process, so they are saved here and restored at
    // the end. The loops use EXPECT only; a failing ASSERT would return before the restore and
    // leak the last look into later tests.
    const AppThemeId themeBefore = AppColors::themeId();
    const AppLang langBefore = AppI18n::lang();
    for (auto theme : AppThemeId::values()) {
        AppColors::apply(theme);
        for (auto lang : AppLang::values()) {
            AppI18n::setLang(lang);
            struct Shot {
                QSize size;
                double zoom;
                const char* name;
                PlanViewKind view = PlanViewKind::hd;
            } shots[] = {{{1280, 800}, 1, "wide"},
                         {{1280, 800}, 2.5, "zoomed"},
                         {{420, 800}, 1, "narrow"},
                         {{1280, 800}, 2, "iso-zoomed", PlanViewKind::iso}};
            for (const auto& shot : shots) {
                FloorPlanViewInputs in = inputs(shot.view);
                in.plan.decor.push_back({"bar", DecorKind::bar, 560, 470, 320, 110, ""});
                FloorPlanView v;
                // A fixed clock keeps the orders at 10 minutes, so the pictures do not change with
                // the time of the run.
                v.setClock([] { return kNow; });
                v.resize(shot.size);
                v.show();
                v.setInputs(in);
                QCoreApplication::processEvents();
                const QPointF at(shot.size.width() * 0.3, shot.size.height() * 0.3);
                if (shot.view == PlanViewKind::iso) v.isoView()->zoomAt(at, shot.zoom);
                else v.flatCanvas()->zoomAt(at, shot.zoom);
                // On a high-density screen the image can have more pixels than the widget, so its
                // middle is taken from the image's own size.
                const QImage img = v.grab().toImage();
                // The plan fills the middle of the box.
                EXPECT_NE(img.pixelColor(img.width() / 2, img.height() / 2), AppColors::background()) << shot.name;
                // Shot name, theme code and language code together keep each picture's name
                // distinct.
                testsupport::keepShot(img, QString("floor-plan-view-%1-%2-%3")
                                               .arg(shot.name, AppThemeId(theme).code(), AppLang(lang).code()));
            }
        }
    }
    AppColors::apply(themeBefore);
    AppI18n::setLang(langBefore);
}

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "features/floor_plan/presentation/flat_plan_canvas.h"
#include "features/floor_plan/presentation/floor_plan_view.h"

using namespace tolv;

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(20, 0));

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
    for (const char* id : {"1", "2", "3", "4", "5"}) in.zone.tables.push_back({id, QString("Table ") + id});
    in.plan.zoneId = "z";
    in.plan.style.view = view;
    in.plan.tables = {{"1", 100, 120, 110, 110, TableShape::square}, {"2", 300, 120, 110, 110, TableShape::round},
                      {"3", 500, 120, 110, 110, TableShape::square}, {"4", 700, 360, 110, 110, TableShape::square}};
    // A parasol over table 2 must not block its taps.
    in.plan.decor = {{"u", DecorKind::umbrella, 290, 110, 130, 130, ""}};
    in.orders = {order("1", "me"), order("2", "other"), order("3", "")};
    in.pendingTableIds = {"2", "4"};
    in.passesFilter = [](const ZoneTable& t) { return t.id != "3"; };
    in.operatorUid = "me";
    return in;
}

}  // namespace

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
    in.operatorUid = "";
    EXPECT_FALSE(floorPlanTables(in)[2].mine) << "an empty uid matches no order";
}

TEST(FloorPlanView, NarrowBoxes) {
    struct Case {
        QSizeF box;
        bool narrow;
    } cases[] = {{{599, 800}, true}, {{599, 500}, false}, {{600, 1000}, false}, {{1280, 800}, false}};
    for (const auto& c : cases) EXPECT_EQ(floorPlanNarrow(c.box), c.narrow) << c.box.width() << "x" << c.box.height();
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
            QCoreApplication::processEvents();
            QSignalSpy spy(&v, &FloorPlanView::tableTapped);
            for (const char* id : {"1", "2", "3"}) {
                const TablePlacement* t = v.inputs().plan.placement(id);
                QWidget* target = nullptr;
                QPointF at;
                if (kind == PlanViewKind::iso) {
                    target = v.isoView();
                    const Iso iso = Iso::fit(v.isoView()->contentSize(), v.inputs().plan.canvasHeight());
                    at = iso.p(t->x + t->w - 6, t->y + t->h - 6, 44) * v.isoView()->zoom() + v.isoView()->panOffset();
                } else {
                    target = v.flatCanvas();
                    const PlanViewportFit fit = v.flatCanvas()->renderer().fit(QSizeF(v.flatCanvas()->size()));
                    at = fit.target.topLeft() + QPointF(t->x + 8, t->y + t->h - 8) * fit.scale;
                }
                if (!QRectF(QPointF(), QSizeF(target->size())).contains(at)) continue;
                QTest::mouseClick(target, Qt::LeftButton, {}, at.toPoint());
                ASSERT_FALSE(spy.isEmpty()) << id << " " << size.width();
                EXPECT_EQ(spy.takeLast().at(0).value<ZoneTable>().id, id);
            }
            EXPECT_EQ(v.showsIso(), kind == PlanViewKind::iso);
        }
    }
}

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
    QDateTime now = kNow;
    FloorPlanView v;
    v.resize(1000, 700);
    v.setClock([&] { return now; });
    v.setInputs(inputs(PlanViewKind::iso));
    v.isoView()->renderLayers();
    const int objects = v.isoView()->objectRenders();
    v.isoView()->renderLayers();
    EXPECT_EQ(v.isoView()->objectRenders(), objects) << "nothing changed";
    now = now.addSecs(60);
    v.isoView()->renderLayers();
    EXPECT_EQ(v.isoView()->objectRenders(), objects + 1);
    EXPECT_EQ(v.isoView()->roomRenders(), 1);
}

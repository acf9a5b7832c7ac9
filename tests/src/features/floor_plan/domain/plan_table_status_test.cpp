/*
 * Checks what a table on the plan shows: its status from orders and pending tables, the texts for
 * money and time, the layout of its tile, and the fit of the canvas into a window. The status
 * cases share one set of orders, while the layout cases start from busy() and change single fields
 * of that input. The current time is passed in as kNow, so the minutes come out the same on each
 * run.
 */
#include <gtest/gtest.h>

#include "features/floor_plan/domain/plan_table_status.h"

using namespace tolv;

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(20, 0));

// The id repeats the table name, so a test can tell from order->id which ticket was picked.
Ticket orderOf(const QString& table, const QString& uid) {
    Ticket t;
    t.id = table;
    t.tableId = table;
    t.operatorUid = uid;
    return t;
}

// The 12 minutes and 30 seconds show as 12', because minutes are cut and not rounded, while the
// total of 1234.5 rounds up to 1235.
TableTileInput busy(PlanTableStatus status = PlanTableStatus::occupied) {
    TableTileInput in;
    in.name = "7";
    in.status = status;
    in.waiter = "Ana";
    in.total = 1234.5;
    in.openedAt = kNow.addSecs(-12 * 60 - 30);
    return in;
}

}  // namespace

TEST(FormatPlanTotal, RoundsHalvesAwayAndGroupsThousands) {
    // Thousands are split by a narrow no-break space; a plain space in the result would fail the
    // comparison.
    const QString nb = QString(QChar(0x202F));
    struct Case {
        double amount;
        QString text;
    };
    // Rounding has to come before the grouping and the sign. 99999.5 becomes 100000 and only then
    // gets its separator, and -0.3 rounds to zero, which must lose its minus.
    const Case cases[] = {
        {0, "0 L"},
        {999.4, "999 L"},
        {1234.5, "1" + nb + "235 L"},
        {-1500, "-1" + nb + "500 L"},
        {1000000, "1" + nb + "000" + nb + "000 L"},
        {0.5, "1 L"},
        {-0.5, "-1 L"},
        {-0.3, "0 L"},  // never "-0 L"
        {-0.49, "0 L"},
        {-1e-12, "0 L"},
        {99999.5, "100" + nb + "000 L"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatPlanTotal(c.amount), c.text) << c.amount;
}

TEST(MinutesSince, WholeMinutesNeverNegative) {
    // No opening time is different from 0 minutes: the result has no value, and the tile then
    // leaves out both ring and minutes.
    EXPECT_EQ(minutesSince(std::nullopt, kNow), std::nullopt);
    EXPECT_EQ(minutesSince(kNow.addSecs(-59), kNow), 0);
    EXPECT_EQ(minutesSince(kNow.addSecs(-61), kNow), 1);
    EXPECT_EQ(minutesSince(kNow.addSecs(-45 * 60), kNow), 45);
    EXPECT_EQ(minutesSince(kNow.addSecs(300), kNow), 0) << "a clock ahead of this till";
}

TEST(PlanTableState, PendingOutranksOccupiedAndMineNeedsTheSignedInOperator) {
    const std::vector<Ticket> orders{orderOf("T1", "u1"), orderOf("T2", "u2")};
    // T2 has an order and is pending as well, while T3 is pending without one. For T2 the order
    // and its operator still count, so mine can be true under a pending status.
    const QSet<QString> pending{"T2", "T3"};
    struct Case {
        QString table;
        std::optional<QString> uid;
        PlanTableStatus status;
        bool mine;
        bool hasOrder;
    };
    const Case cases[] = {
        {"T1", "u1", PlanTableStatus::occupied, true, true},
        {"T1", "u2", PlanTableStatus::occupied, false, true},
        {"T1", std::nullopt, PlanTableStatus::occupied, false, true},
        {"T2", "u2", PlanTableStatus::pending, true, true},
        {"T3", "u1", PlanTableStatus::pending, false, false},
        {"T4", "u1", PlanTableStatus::free, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        const PlanTableState s = planTableState(c.table, orders, pending, c.uid);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.mine, c.mine);
        EXPECT_EQ(s.order != nullptr, c.hasOrder);
        // order is null for a table without a ticket, so its id may be read only behind this
        // check.
        if (s.order) {
            EXPECT_EQ(s.order->id, c.table);
        }
    }
}

TEST(TableTileLayout, BadgeDiameterRingAndChipWidth) {
    struct Case {
        QSizeF box;
        TableShape shape;
        double diameter;
        double chipMax;
    };
    // The badge takes 0.36 of the shorter side, or half of it for a sunbed, held between 24 and
    // 56: 0.36 * 110 = 39.6, while 0.36 * 200 = 72 stops at 56. The chip widths agree with box
    // width plus 40 and at least 120, so 110 gives 150 and 60 gives 120.
    const Case cases[] = {
        {{110, 110}, TableShape::square, 39.6, 150},
        {{40, 40}, TableShape::round, 24, 120},
        {{200, 200}, TableShape::rect, 56, 240},
        {{50, 110}, TableShape::sunbed, 25, 120},
        {{60, 60}, TableShape::square, 24, 120},
    };
    for (const auto& c : cases) {
        TableTileInput in = busy();
        in.shape = c.shape;
        const TableTileLayout l = tableTileLayout(in, c.box, kNow);
        EXPECT_NEAR(l.badgeDiameter, c.diameter, 1e-9);
        EXPECT_EQ(l.chipMaxWidth, c.chipMax);
    }
    // The ring is full after 90 minutes, so 45 gives 0.5 and 300 stays at 1. At 0 minutes a
    // fraction of 0.02 remains, so the ring is not empty.
    const std::pair<int, double> fractions[] = {{0, 0.02}, {45, 0.5}, {90, 1}, {300, 1}};
    for (const auto& [minutes, fraction] : fractions) {
        TableTileInput in = busy();
        in.openedAt = kNow.addSecs(-60 * minutes);
        EXPECT_NEAR(tableTileLayout(in, {110, 110}, kNow).ringFraction, fraction, 1e-9) << minutes;
    }
    TableTileInput sunbed = busy();
    sunbed.shape = TableShape::sunbed;
    // The badge is shifted along the longer side of the sunbed, on x for a wide box and on y for a
    // tall one.
    EXPECT_EQ(tableTileLayout(sunbed, {110, 50}, kNow).badgeAlignment, QPointF(-0.55, 0));
    EXPECT_EQ(tableTileLayout(sunbed, {50, 110}, kNow).badgeAlignment, QPointF(0, -0.5));
}

TEST(TableTileLayout, WhatTheTileShowsFollowsStatusAndStyle) {
    const QString nb = QString(QChar(0x202F));
    struct Case {
        const char* name;
        std::function<void(TableTileInput&)> change;
        bool ring;
        bool chip;
        QString info;
        std::optional<QString> amount;
    };
    // The amount is filled even for a free table whose chip is false, so code that draws the tile
    // has to look at chip first. Switching the waiter off also removes the minutes from the info
    // line, though the ring stays. With the total off as well, nothing is left for the chip.
    const Case cases[] = {
        {"occupied", [](auto&) {}, true, true, "Ana \u00B7 12'", "1" + nb + "235 L"},
        {"free table: badge only", [](auto& in) { in.status = PlanTableStatus::free; }, false, false, "", "1" + nb + "235 L"},
        {"no creation time yet", [](auto& in) { in.openedAt.reset(); }, false, true, "Ana", "1" + nb + "235 L"},
        {"waiter off", [](auto& in) { in.style.showWaiter = false; }, true, true, "", "1" + nb + "235 L"},
        {"waiter and total off",
         [](auto& in) { in.style.showWaiter = false, in.style.showTotal = false; }, true, false, "", std::nullopt},
        {"ring off", [](auto& in) { in.style.showTimeRing = false; }, false, true, "Ana \u00B7 12'", "1" + nb + "235 L"},
        {"simple view: never a ring", [](auto& in) { in.style.view = PlanViewKind::simple; }, false, true,
         "Ana \u00B7 12'", "1" + nb + "235 L"},
        {"pending without an order",
         [](auto& in) {
             in.status = PlanTableStatus::pending;
             in.waiter.reset();
             in.total.reset();
             in.openedAt.reset();
         },
         false, false, "", std::nullopt},
        {"empty waiter name", [](auto& in) { in.waiter = ""; }, true, true, "12'", "1" + nb + "235 L"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableTileInput in = busy();
        c.change(in);
        const TableTileLayout l = tableTileLayout(in, {110, 110}, kNow);
        EXPECT_EQ(l.ring, c.ring);
        EXPECT_EQ(l.chip, c.chip);
        if (l.busy) {
            EXPECT_EQ(l.infoLine, c.info);
        }
        EXPECT_EQ(l.amount, c.amount);
    }
    TableTileInput mine = busy();
    mine.mine = true;
    EXPECT_TRUE(tableTileLayout(mine, {110, 110}, kNow).peopleIcon);
    EXPECT_EQ(tableTileLayout(mine, {110, 110}, kNow).accent, planMineColour());
    mine.selected = true;
    EXPECT_EQ(tableTileLayout(mine, {110, 110}, kNow).accent, planSelectedColour()) << "selection wins";
    // A free table shows no people icon, even while mine is still set on the input.
    mine.status = PlanTableStatus::free;
    EXPECT_FALSE(tableTileLayout(mine, {110, 110}, kNow).peopleIcon);
}

TEST(PlanViewportFit, FitsTheCanvasCentredWithinTheMargin) {
    const PlanViewportFit wide = planViewportFit({1920, 1080}, 625);
    // The smaller ratio decides, after a margin of 12 on each side: the height gives 1056 / 625 =
    // 1.6896 and the width 1896 / 1000 = 1.896.
    EXPECT_NEAR(wide.scale, (1080.0 - 24) / 625, 1e-12);
    EXPECT_NEAR(wide.target.center().x(), 960, 1e-9);
    EXPECT_NEAR(wide.target.top(), 12, 1e-9);
    const PlanViewportFit tall = planViewportFit({524, 2000}, 625);
    // Here the width decides: (524 - 24) / 1000 = 0.5.
    EXPECT_NEAR(tall.scale, 0.5, 1e-12);
    EXPECT_NEAR(tall.target.left(), 12, 1e-9);
    const PlanViewportFit tiny = planViewportFit({10, 10}, 625);
    // The margins need 24 units and the window has 10, so the plain formula would give a negative
    // scale.
    EXPECT_GT(tiny.scale, 0);
}

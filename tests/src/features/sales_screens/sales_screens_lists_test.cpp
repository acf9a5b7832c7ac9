// The item browser's lists, the split bill's rules and the tracked line writes.
#include <gtest/gtest.h>

#include "features/sales_screens/domain/item_browser_model.h"
#include "features/sales_screens/domain/line_write_tracker.h"
#include "features/sales_screens/domain/split_plan.h"

namespace tolv {
namespace {

// The defaults make an active item in G1 and C1, so a test names only what matters to it.
PosItem item(const char* code, const char* description, const char* group = "G1", const char* category = "C1",
             bool active = true) {
    PosItem i;
    i.code = QString::fromUtf8(code);
    i.description = QString::fromUtf8(description);
    i.groupCode = QString::fromUtf8(group);
    i.categoryCode = QString::fromUtf8(category);
    i.active = active;
    return i;
}

// Each call makes a new list object, and the model takes the list's identity as the sign of a
// change.
SalesCatalog catalogOf(std::vector<PosItem> items) {
    SalesCatalog c;
    c.items = std::make_shared<const CatalogItems>(std::move(items));
    return c;
}

QStringList codes(const std::vector<const PosItem*>& items) {
    QStringList out;
    for (const PosItem* i : items) out << i->code;
    return out;
}

TEST(ItemBrowser, FiltersRankAndLetters) {
    // O1 is inactive and H1 lies in a group that is not shown, so four items remain. W1 and B1
    // both have 3 sales and keep their catalogue order, E1 follows with 1, and é1, which has no
    // count, comes last.
    SalesCatalog cat = catalogOf({item("E1", "Espresso"), item("W1", "water", "G2", "C2"),
                                  item("O1", "Off menu", "G1", "C1", false), item("B1", "Birrë", "G2", "C3"),
                                  item("H1", "Hidden", "G9"), item("é1", "éclair", "G1", "C2")});
    // G9 is missing here, so H1 stays out even when a search for "i" would match "Hidden".
    cat.visibleItemGroupCodes = QStringList{"G1", "G2"};
    ItemBrowserModel model;
    PopularityCounts counts{{"B1", 3}, {"W1", 3}, {"E1", 1}};
    struct Case {
        const char* name;
        BrowserFilters f;
        QStringList expected;
    } cases[] = {
        {"all, ranked; equal counts keep catalogue order", {}, {"W1", "B1", "E1", "é1"}},
        {"search trimmed, any case, description", {QStringLiteral("  wAt ")}, {"W1"}},
        {"search by code", {QStringLiteral("e1")}, {"E1"}},
        {"letter", {{}, QStringLiteral("É")}, {"é1"}},
        {"group", {{}, {}, QStringLiteral("G2")}, {"W1", "B1"}},
        {"group and category", {{}, {}, QStringLiteral("G2"), QStringLiteral("C3")}, {"B1"}},
        {"hidden group and inactive never show", {QStringLiteral("i")}, {"B1", "é1"}},
    };
    // One model serves all cases, so the filters must work on the ranked list without disturbing
    // it for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codes(model.visibleItems(cat, &counts, c.f)), c.expected);
    }
    // The letters are in upper case, so "water" gives W. É is a letter of its own after W, not
    // folded into E, and the hidden O1 and H1 add none.
    EXPECT_EQ(model.existingLetters(cat, &counts), (QStringList{"B", "E", "W", "É"}));
    // Without counts the catalogue order stands.
    EXPECT_EQ(codes(model.visibleItems(cat, nullptr, {})), (QStringList{"E1", "W1", "B1", "é1"}));
}

TEST(ItemBrowser, RanksOncePerSourceChange) {
    SalesCatalog cat = catalogOf({item("A", "A"), item("B", "B")});
    PopularityCounts counts{{"B", 1}};
    ItemBrowserModel model;
    // The model hands out a reference to the list it keeps. Its address is held here to show later
    // that the same list is still in use.
    const auto* first = &model.activeItems(cat, &counts);
    const PosItem* top = model.activeItems(cat, &counts).front();
    EXPECT_EQ(top->code, QStringLiteral("B"));
    counts.insert(QStringLiteral("A"), 5);  // the snapshot object is the same: no re-rank
    // A now has 5 against 1 for B, yet B stays on top. Whoever changes the counts in place gets no
    // new order; the model needs a new source object for that.
    EXPECT_EQ(model.activeItems(cat, &counts).front(), top);
    EXPECT_EQ(&model.activeItems(cat, &counts), first);
    // The copy still shares the item list with cat until the next statement replaces it.
    SalesCatalog next = cat;
    next.items = std::make_shared<const CatalogItems>(cat.items->list());  // a new list object
    // The items are equal but the list object is new, so the model ranks again and this time sees
    // the 5 for A.
    EXPECT_EQ(model.activeItems(next, &counts).front()->code, QStringLiteral("A"));
}

TEST(ItemBrowser, CategoriesOfAGroup) {
    SalesCatalog cat;
    cat.categories = {{QStringLiteral("K1"), QStringLiteral("Hot"), QStringList{"G1"}},
                      {QStringLiteral("K2"), QStringLiteral("Cold"), QStringList{"G2", "G1"}},
                      {QStringLiteral("K3"), QStringLiteral("Other"), QStringList{"G3"}}};
    // A category may belong to several groups. K2 is found although G1 is second in its list, and
    // the result keeps the catalogue's order.
    const auto cats = categoriesOfGroup(cat, QStringLiteral("G1"));
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[1].key, QStringLiteral("K2"));
    EXPECT_TRUE(categoriesOfGroup(cat, QStringLiteral("G9")).empty());
}

TicketLine line(const char* code, double price, double qty) {
    TicketLine l;
    l.itemCode = QString::fromUtf8(code);
    l.description = l.itemCode;
    l.unitPrice = price;
    l.qty = qty;
    return l;
}

// Each group but the last gets discount times group sum over total, rounded to cents, and the last
// gets what is left. For 10 on 30 that is 3.33, 3.33 and 3.34; for 7.5 on 10 the first group's
// 1.875 becomes 1.88 and leaves 5.62.
TEST(SplitPlan, DiscountSharesInCentsTheLastTakesTheRest) {
    struct Case {
        double d, s;
        std::vector<double> groups, shares;
    } cases[] = {
        {10, 30, {10, 10, 10}, {3.33, 3.33, 3.34}},
        {0, 30, {10, 20}, {0, 0}},
        {5, 0, {0, 0}, {0, 0}},
        {1, 3, {1, 1, 1}, {0.33, 0.33, 0.34}},
        {7.5, 10, {2.5, 7.5}, {1.88, 5.62}},
    };
    for (const Case& c : cases) {
        // A total of 0 gives shares of 0 instead of a division by zero, even with a discount of 5.
        const auto shares = discountShares(c.d, c.s, c.groups);
        ASSERT_EQ(shares.size(), c.shares.size());
        for (size_t i = 0; i < shares.size(); ++i) EXPECT_NEAR(shares[i], c.shares[i], 1e-9) << c.d << " " << i;
    }
}

TEST(SplitPlan, QuantityDialogBoundsAndTargets) {
    struct Case {
        double amount, qty;
        bool dec, inc;
    } cases[] = {{1, 2, false, false}, {1, 1.5, false, false}, {1, 4, false, true}, {3, 4, true, false},
                 {2, 5, true, true}};
    // The amount moves in steps of one, not below 1 and not up to the whole quantity. From 3 of 4
    // it can only go down, since 4 would leave nothing behind; at 1 of 1.5 it can't move at all.
    for (const Case& c : cases) {
        const QtyStep s = qtyStep(c.amount, c.qty);
        EXPECT_EQ(s.canDecrease, c.dec) << c.amount << "/" << c.qty;
        EXPECT_EQ(s.canIncrease, c.inc) << c.amount << "/" << c.qty;
    }
    EXPECT_FALSE(offersQtySplit(line("A", 1, 1)));
    EXPECT_TRUE(offersQtySplit(line("A", 1, 1.5)));
    // The proposed target differs from the source group: 1 for the first group, and back to 0 for
    // the last of three.
    EXPECT_EQ(defaultTargetGroup(0, 3), 1);
    EXPECT_EQ(defaultTargetGroup(2, 3), 0);
}

TEST(SplitPlan, ChargeNeedsEveryUnitAndAMethodPerGroup) {
    Ticket t;
    t.lines = {line("A", 10, 2), line("B", 5, 1)};
    Split groups = evenSplit(t.lines, 2);
    // The methods stand in the same order as the groups, and an empty text means none is chosen,
    // which blocks the charge.
    EXPECT_FALSE(canChargeSplit(t, groups, {"card", ""}));
    EXPECT_TRUE(canChargeSplit(t, groups, {"card", "cash"}));
    t.buyer = B2bBuyer{QStringLiteral("K1"), {}, {}, {}, {}};
    // Adding a buyer is enough to refuse the same split, because cash does not count as a method
    // for a buyer.
    EXPECT_FALSE(canChargeSplit(t, groups, {"card", "cash"}));
    Ticket single;
    single.lines = {line("A", 10, 1)};
    // Both groups have a method, but a single unit can't be charged over two of them.
    EXPECT_FALSE(canChargeSplit(single, evenSplit(single.lines, 2), {"card", "card"}));

    t.discountType = QStringLiteral("value");
    t.discountValue = 10;
    const auto made = splitGroupsFor(t, groups, {"card", "bank"});
    ASSERT_EQ(made.size(), 2u);
    // However the discount of 10 is divided, the shares must add up to it again, so no cent is
    // lost or charged twice.
    EXPECT_NEAR(made[0].discountShare + made[1].discountShare, 10, 1e-9);
    EXPECT_EQ(made[1].paymentMethod, QStringLiteral("bank"));
}

// base() gives the lines the next edit must start from. Starting from the live list while a write
// is still on its way would drop that write's change, such as the second A in w1.
TEST(LineWriteTracker, EditsBuildOnTheLatestWrite) {
    using Lines = LineWriteTracker::Lines;
    LineWriteTracker tracker;
    const Lines live0{line("A", 1, 1)};
    const Lines w1{line("A", 1, 2)};
    const Lines w2{line("A", 1, 2), line("B", 1, 1)};
    EXPECT_EQ(tracker.base("t", live0), live0);
    tracker.started("t", w1);
    EXPECT_EQ(tracker.base("t", live0), w1);  // the first write has not come back yet
    tracker.started("t", w2);
    // The third argument is the list as seen when a write settles. One of two writes is still open
    // here, so the later one, w2, stays the base.
    tracker.finished("t", true, live0);
    EXPECT_EQ(tracker.base("t", live0), w2);
    tracker.finished("t", true, w1);           // settled while the list still shows w1
    // All writes have settled, but the list still shows what it showed at that moment, so it is
    // taken as late and w2 holds.
    EXPECT_EQ(tracker.base("t", w1), w2);
    EXPECT_EQ(tracker.base("t", w2), w2);      // caught up
    // Tracking ended with the base() call that was given w2, not with the last finished().
    EXPECT_FALSE(tracker.isTracking("t"));

    // A failed write leaves the live lines to build on.
    tracker.started("t", w1);
    tracker.finished("t", false, live0);
    EXPECT_EQ(tracker.base("t", live0), live0);

    // Another till changed the sale after ours settled: its lines win.
    const Lines other{line("C", 1, 1)};
    tracker.started("t", w1);
    tracker.finished("t", true, live0);
    // The list has changed since the write settled and does not match w1 either, so the change
    // came from elsewhere and must not be overwritten.
    EXPECT_EQ(tracker.base("t", other), other);
}

}  // namespace
}  // namespace tolv

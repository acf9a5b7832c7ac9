// The table screen's pure rules: who holds a table, the fiscal decision, quantity
// presses, line edits, the table's name and zone, the picker's rows and what the cart
// enables at a table.
#include <gtest/gtest.h>

#include "features/sales_screens/domain/cart_rules.h"
#include "features/sales_screens/domain/table_sale_rules.h"

namespace tolv {
namespace {

// Price is fixed at 10 and the round defaults to 0. The rules below treat round 0 as not yet sent,
// so passing a positive round is how a test marks a line as sent.
TicketLine line(const QString& code, double qty, int round = 0) {
    TicketLine l;
    l.itemCode = code;
    l.description = code;
    l.unitPrice = 10;
    l.qty = qty;
    l.roundNumber = round;
    return l;
}

// One string serves as id, table id and label, so a test names a table only once. An empty uid
// makes an order that belongs to nobody.
Ticket order(const QString& table, const QString& uid, std::vector<TicketLine> lines = {}) {
    Ticket t;
    t.id = table;
    t.tableId = table;
    t.label = table;
    t.operatorUid = uid;
    t.lines = std::move(lines);
    return t;
}

// Flattens each line to its code followed by its round, so an A line in round 1 becomes "A1". One
// vector comparison then checks the sequence and the sent state together.
std::vector<QString> codes(const std::vector<TicketLine>& lines) {
    std::vector<QString> out;
    for (const TicketLine& l : lines) out.push_back(l.itemCode + QString::number(l.roundNumber));
    return out;
}

TEST(TableSaleRules, AnotherOperatorsOrderOrNobodySignedInIsLocked) {
    const Ticket mine = order("t1", "u1");
    const Ticket theirs = order("t1", "u2");
    const Ticket nobodys = order("t1", "");
    // With no order there is nothing to protect, so the table stays open even when nobody is
    // signed in.
    EXPECT_FALSE(tableOrderLocked(nullptr, std::nullopt));
    EXPECT_FALSE(tableOrderLocked(&mine, QString("u1")));
    EXPECT_TRUE(tableOrderLocked(&theirs, QString("u1")));
    // An empty owner does not match "u1", so an order without an owner is locked just like another
    // operator's.
    EXPECT_TRUE(tableOrderLocked(&nobodys, QString("u1")));
    EXPECT_TRUE(tableOrderLocked(&mine, std::nullopt));
}

TEST(TableSaleRules, FiscalDecision) {
    Ticket nonFiscal = order("t1", "u1");
    nonFiscal.nonFiscal = true;
    const Ticket fiscal = order("t1", "u1");
    // Each row gives the unit's flag, the order, the screen's pending choice and the expected
    // result. A unit flag of false decides alone. Otherwise an existing order's own nonFiscal
    // counts, and pending matters only when there is no order; pending true means non-fiscal,
    // hence true, nullptr, true gives false.
    struct Case {
        std::optional<bool> unit;
        const Ticket* order;
        bool pending;
        bool fiscal;
    } cases[] = {
        {std::nullopt, &fiscal, true, true},   // loading flag: the order's choice; pending ignored
        {true, &nonFiscal, false, false},
        {false, &fiscal, false, false},        // the unit overrides the order
        {std::nullopt, nullptr, false, true},
        {true, nullptr, true, false},          // no order: the screen's choice
        {false, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit.value_or(-1) << bool(c.order) << c.pending);
        EXPECT_EQ(tableSaleFiscal(c.unit, c.order, c.pending), c.fiscal);
    }
}

TEST(TableSaleRules, QuantityPressesAddUpOnTheLatestUnsentLine) {
    const TicketLine shown = line("A", 1);
    // Three quick "+" presses on a line shown at 1, each built on the previous write.
    std::vector<TicketLine> latest{line("A", 2, 1), line("A", 1)};
    // The wanted quantity is read as a change against the shown line: 2 wanted minus 1 shown is
    // +1, added to the unsent A at 1. The sent A with quantity 2 comes first in the list and must
    // be skipped, or the result would be 3.
    double target = quantityTarget(latest, shown, 2);
    EXPECT_DOUBLE_EQ(target, 2);
    latest[1].qty = target;
    // The same stale press again: +1 on the 2 just written gives 3. Taking the wanted quantity
    // literally would stay at 2 and lose a press.
    target = quantityTarget(latest, shown, 2);
    EXPECT_DOUBLE_EQ(target, 3);
    latest[1].qty = target;
    EXPECT_DOUBLE_EQ(quantityTarget(latest, shown, 2), 4);
    // No unsent line of the item: starts from the shown quantity; never below 0.
    EXPECT_DOUBLE_EQ(quantityTarget({line("A", 5, 1)}, line("A", 2), 3), 3);
    // The change is 0 - 3 = -3 on a latest quantity of 1, which would give -2 and is clamped to 0.
    EXPECT_DOUBLE_EQ(quantityTarget({line("A", 1)}, line("A", 3), 0), 0);
}

TEST(TableSaleRules, LineEditsReachTheSameItemAndRoundAndReorderKeepsSentFirst) {
    const std::vector<TicketLine> lines{line("A", 1, 1), line("B", 1), line("A", 2, 1), line("A", 1), line("C", 1)};
    // Lines have no identity of their own here; code and round together select them. Editing
    // lines[0] therefore also reaches lines[2], another A of round 1, but not the unsent A at
    // index 3.
    const auto noted = editSameItemAndRound(lines, lines[0], [](TicketLine& l) { l.note = "no ice"; });
    std::vector<QString> notes;
    for (const TicketLine& l : noted) notes.push_back(l.note);
    EXPECT_EQ(notes, (std::vector<QString>{"no ice", "", "no ice", "", ""}));

    EXPECT_EQ(codes(unsentLines(lines)), (std::vector<QString>{"B0", "A0", "C0"}));
    // Only the unsent part follows the requested sequence C, B, A. Both sent A lines move to the
    // front and B, which stood between them, ends up behind.
    const auto reordered = reorderedUnsent(lines, {line("C", 1), line("B", 1), line("A", 1)});
    EXPECT_EQ(codes(reordered), (std::vector<QString>{"A1", "A1", "C0", "B0", "A0"}));
}

// Table t2 sits in both zones under different names, which is what lets the tests tell a first
// match from a last one.
SalesCatalog zonesCatalog() {
    SalesCatalog c;
    c.zones = {Zone{"z1", "Terrace", {ZoneTable{"t1", "T1"}, ZoneTable{"t2", "T2"}, ZoneTable{"t3", "T3"}}},
               Zone{"z2", "Bar", {ZoneTable{"t2", "Bar 2"}, ZoneTable{"t4", "B4"}}}};
    return c;
}

TEST(TableSaleRules, TableNameAndZoneFirstMatchTransferTargetLastMatch) {
    const SalesCatalog c = zonesCatalog();
    EXPECT_EQ(tableNameIn(c, "t2"), QString("T2"));
    EXPECT_EQ(zoneIdOf(c, "t2"), QString("z1"));
    // Name and zone come from the same match, so a transfer to t2 gets "Bar 2" with z2 and not a
    // mix of the two entries.
    const TablePlace place = lastPlaceOf(c, "t2");
    EXPECT_EQ(place.name, QString("Bar 2"));
    EXPECT_EQ(place.zoneId, QString("z2"));
    EXPECT_EQ(tableNameIn(c, "nowhere"), std::nullopt);
    EXPECT_EQ(zoneIdOf(c, "nowhere"), std::nullopt);
    EXPECT_EQ(lastPlaceOf(c, "nowhere").zoneId, std::nullopt);
}

TEST(TablePicker, OffersFreeTablesToTransferAndOwnTablesToMerge) {
    const SalesCatalog c = zonesCatalog();
    Ticket own3 = order("t3", "u1", {line("A", 2)});
    own3.lines[0].unitPrice = 12.6;  // total 25.2, shown without decimals
    // "loose" belongs to u1 but is in no zone, so it must not turn up as a merge row. The other
    // three orders leave t2 as the only free table in the catalog.
    const std::vector<Ticket> orders{order("t1", "u1"), order("t4", "u2"), own3, order("loose", "u1")};
    OperatorPermissions all = OperatorPermissions::defaults();
    OperatorPermissions terraceOnly = all;
    // Allowed zones are keyed by business unit. The entry for bu1 removes t2's row under Bar while
    // its row under Terrace stays.
    terraceOnly.allowedZoneIds.insert("bu1", {"z1"});
    OperatorPermissions otherUnit = all;
    otherUnit.allowedZoneIds.insert("bu9", {"z9"});

    struct Case {
        const char* name;
        bool merge;
        const OperatorPermissions* perms;
        std::vector<QString> rows;  // id@zone
    } cases[] = {
        {"transfer: free tables, current left out, shared table once per zone", false, &all,
         {"t2@Terrace", "t2@Bar"}},
        {"merge: own other tables only", true, &all, {"t3@Terrace"}},
        {"zones the operator may not serve are left out", false, &terraceOnly, {"t2@Terrace"}},
        {"an entry for another unit limits nothing here", false, &otherUnit, {"t2@Terrace", "t2@Bar"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TablePickerInputs in;
        in.zones = &c.zones;
        in.orders = &orders;
        in.permissions = *k.perms;
        in.businessUnitId = "bu1";
        in.currentTableId = "t1";
        in.merge = k.merge;
        in.operatorUid = "u1";
        std::vector<QString> got;
        for (const TablePickerRow& r : tablePickerRows(in)) got.push_back(r.tableId + "@" + r.zoneName);
        EXPECT_EQ(got, k.rows);
    }

    // Checks the current-table exclusion from both sides: seen from t3 only t1 is left to merge,
    // and seen from t1 only t3.
    TablePickerInputs merge;
    merge.zones = &c.zones;
    merge.orders = &orders;
    merge.businessUnitId = "bu1";
    merge.currentTableId = "t3";  // the own table that would qualify is the current one
    merge.merge = true;
    merge.operatorUid = "u1";
    const auto rows = tablePickerRows(merge);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tableId, "t1");
    merge.currentTableId = "t1";
    const auto withTotal = tablePickerRows(merge);
    ASSERT_EQ(withTotal.size(), 1u);
    ASSERT_TRUE(withTotal[0].total.has_value());
    // The row carries the exact sum, 2 x 12.6 = 25.2; dropping the decimals is left to the
    // display.
    EXPECT_DOUBLE_EQ(*withTotal[0].total, 25.2);
}

TEST(TablePicker, TheLaterOrderOfATableWins) {
    const SalesCatalog c = zonesCatalog();
    // If the earlier order by u2 won, t2 would count as someone else's and the merge list would be
    // empty.
    const std::vector<Ticket> orders{order("t2", "u2"), order("t2", "u1")};
    TablePickerInputs in;
    in.zones = &c.zones;
    in.orders = &orders;
    in.currentTableId = "t1";
    in.merge = true;
    in.operatorUid = "u1";
    EXPECT_EQ(tablePickerRows(in).size(), 2u);  // t2 in both zones, now the operator's own
}

TEST(TableCart, SendAndBillActionsAtATable) {
    const Ticket pendingOnly = order("t1", "u1", {line("A", 1)});
    const Ticket allSent = order("t1", "u1", {line("A", 1, 1)});
    const Ticket none = order("t1", "u1");
    struct Case {
        const Ticket* t;
        bool locked;
        bool sendEnabled;
    } cases[] = {{&pendingOnly, false, true}, {&pendingOnly, true, false}, {&allSent, false, false}, {&none, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.t->lines.size() << k.locked);
        const CartControls ctl = cartControls({k.t, OperatorPermissions::defaults(), k.locked, true, false});
        // Sending stays visible in every case and is only disabled, whether by the lock or because
        // no unsent line exists.
        EXPECT_TRUE(ctl.sendShown);
        EXPECT_EQ(ctl.sendEnabled, k.sendEnabled);
    }
    OperatorPermissions manager = OperatorPermissions::defaults();
    manager.canApplyDiscounts = true;
    // The result is compared as a sequence, so the position of each action is part of the rule,
    // not just its presence.
    const auto actions = billActionsFor({&pendingOnly, manager, false, true, true, true});
    EXPECT_EQ(actions, (std::vector<BillAction>{BillAction::applyDiscount, BillAction::invoiceNote,
                                                 BillAction::splitBill, BillAction::transferTable,
                                                 BillAction::mergeTable}));
    // The third input is the lock. It empties the list even though the permissions are unchanged.
    EXPECT_TRUE(billActionsFor({&pendingOnly, manager, true, true, true, true}).empty());
    // Switching off the last two inputs takes the five actions down to three.
    EXPECT_TRUE(billActionsFor({&pendingOnly, manager, false, true, false, false}).size() == 3u);
    // Cancelling needs the right while permissions are still unknown.
    EXPECT_TRUE(cartControls({&pendingOnly, OperatorPermissions::whileUnknown(), false, true, false}).cancelRefused);
}

}  // namespace
}  // namespace tolv

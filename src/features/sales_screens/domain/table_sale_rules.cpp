/*
 * Decides from plain data who holds a table, what an edit writes and where an order may go. Round
 * 0 marks unsent lines throughout, and a table's id is also its order's id, which is how queued
 * operations are matched. Nothing is kept between calls, so each answer is only as fresh as the
 * lists passed in.
 */
#include "features/sales_screens/domain/table_sale_rules.h"

#include <QHash>
#include <algorithm>

#include "features/sales/domain/fiscal_functions.h"

namespace tolv {

bool tableOrderLocked(const Ticket* order, const std::optional<QString>& signedInUid) {
    if (!order) return false;
    // With nobody signed in there is no uid to compare, so any order counts as locked.
    return !signedInUid || order->operatorUid != *signedInUid;
}

bool closingOpQueued(const std::vector<PendingFiscalOp>& pending, const QString& tableId) {
    for (const PendingFiscalOp& op : pending)
        if (op.entityId() == tableId && op.functionName != fiscal_functions::kOrderRound) return true;
    return false;
}

bool tableSaleFiscal(std::optional<bool> businessUnitFiscal, const Ticket* order, bool pendingNonFiscal) {
    // Only a known "false" decides here; a missing flag falls through to the sale's own choice.
    if (businessUnitFiscal && !*businessUnitFiscal) return false;
    return !(order ? order->nonFiscal : pendingNonFiscal);
}

double quantityTarget(const std::vector<TicketLine>& latest, const TicketLine& shown, double wanted) {
    // The press is taken as a difference, so quick presses on an outdated display add up: shown 2,
    // wanted 3, latest 4 writes 5. Shown 2, wanted 0, latest 1 would give -1 and writes 0.
    const double difference = wanted - shown.qty;
    double base = shown.qty;
    for (const TicketLine& l : latest)
        if (l.itemCode == shown.itemCode && l.roundNumber == 0) {
            base = l.qty;
            break;
        }
    return std::max(0.0, base + difference);
}

std::vector<TicketLine> unsentLines(const std::vector<TicketLine>& lines) {
    std::vector<TicketLine> out;
    for (const TicketLine& l : lines)
        if (l.roundNumber == 0) out.push_back(l);
    return out;
}

// Unsent lines in the first list are dropped, so the second must hold all of them, as unsentLines
// collects them; one left out is lost from the result.
std::vector<TicketLine> reorderedUnsent(const std::vector<TicketLine>& lines, const std::vector<TicketLine>& unsent) {
    std::vector<TicketLine> out;
    for (const TicketLine& l : lines)
        if (l.roundNumber != 0) out.push_back(l);
    out.insert(out.end(), unsent.begin(), unsent.end());
    return out;
}

std::optional<QString> tableNameIn(const SalesCatalog& catalog, const QString& tableId) {
    for (const Zone& z : catalog.zones)
        for (const ZoneTable& t : z.tables)
            if (t.id == tableId) return t.name;
    return std::nullopt;
}

std::optional<QString> zoneIdOf(const SalesCatalog& catalog, const QString& tableId) {
    for (const Zone& z : catalog.zones)
        for (const ZoneTable& t : z.tables)
            if (t.id == tableId) return z.id;
    return std::nullopt;
}

TablePlace lastPlaceOf(const SalesCatalog& catalog, const QString& tableId) {
    TablePlace place;
    // No early exit, unlike the two lookups above: a later zone overwrites an earlier one. Both
    // fields stay empty when no zone lists the table.
    for (const Zone& z : catalog.zones)
        for (const ZoneTable& t : z.tables)
            if (t.id == tableId) place = {t.name, z.id};
    return place;
}

bool zoneAllowed(const OperatorPermissions& permissions, const QString& businessUnitId, const QString& zoneId) {
    const auto it = permissions.allowedZoneIds.constFind(businessUnitId);
    // A missing entry allows every zone, but an entry with no zones allows none.
    return it == permissions.allowedZoneIds.constEnd() || it->contains(zoneId);
}

std::vector<TablePickerRow> tablePickerRows(const TablePickerInputs& in) {
    std::vector<TablePickerRow> rows;
    // Without the orders an occupied table would look free, so nothing is offered until both lists
    // are there.
    if (!in.zones || !in.orders) return rows;
    // Holds pointers into the caller's orders, used only within this call.
    QHash<QString, const Ticket*> byTable;
    for (const Ticket& o : *in.orders)
        if (o.tableId) byTable.insert(*o.tableId, &o);  // a later order of the same table wins
    for (const Zone& z : *in.zones) {
        if (!zoneAllowed(in.permissions, in.businessUnitId, z.id)) continue;
        for (const ZoneTable& t : z.tables) {
            if (t.id == in.currentTableId) continue;
            const Ticket* order = byTable.value(t.id, nullptr);
            // A merge needs an order of this operator on the table; a transfer needs a table with
            // no order at all, whoever holds it.
            const bool keep = in.merge ? order && order->operatorUid == in.operatorUid : !order;
            if (!keep) continue;
            rows.push_back({t.id, t.name, z.name, order ? std::optional<double>(order->total()) : std::nullopt});
        }
    }
    return rows;
}

}  // namespace tolv

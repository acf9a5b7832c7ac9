#pragma once
// The decisions of the table sales screen that need no widget: who holds a table, whether
// its sale is fiscal, what a quantity press writes, what a round sends, and which tables
// the picker offers for a transfer or a merge.
#include <QString>
#include <optional>
#include <vector>

#include "features/fiscal_queue/domain/pending_fiscal_op.h"
#include "features/operator/domain/operator_permissions.h"
#include "features/sales/domain/sales_catalog.h"
#include "features/sales/domain/ticket.h"

namespace tolv {

// Another operator's order (or any order while nobody is signed in).
bool tableOrderLocked(const Ticket* order, const std::optional<QString>& signedInUid);

// A queued operation that ends the table's order (its invoice or split): the order stays
// as it was queued. A queued round does not: the next round can be taken meanwhile.
bool closingOpQueued(const std::vector<PendingFiscalOp>& pending, const QString& tableId);

// Non-fiscal when the business unit says so (a flag still loading counts as fiscal),
// else by the order's choice, or the screen's pending choice without an order.
bool tableSaleFiscal(std::optional<bool> businessUnitFiscal, const Ticket* order, bool pendingNonFiscal);

// The quantity a press writes: the wanted change applied to the latest unsent line of
// the item (the shown line's quantity when there is none), never below 0.
double quantityTarget(const std::vector<TicketLine>& latest, const TicketLine& shown, double wanted);

std::vector<TicketLine> unsentLines(const std::vector<TicketLine>& lines);

// The lines with every line of the item and round of `like` changed by edit.
template <class Edit>
std::vector<TicketLine> editSameItemAndRound(std::vector<TicketLine> lines, const TicketLine& like, Edit edit) {
    for (TicketLine& l : lines)
        if (l.itemCode == like.itemCode && l.roundNumber == like.roundNumber) edit(l);
    return lines;
}

// The sent lines in stored order, then the given unsent lines in their new order.
std::vector<TicketLine> reorderedUnsent(const std::vector<TicketLine>& lines, const std::vector<TicketLine>& unsent);

// The table's name from the first zone listing it; none when no zone does.
std::optional<QString> tableNameIn(const SalesCatalog& catalog, const QString& tableId);
std::optional<QString> zoneIdOf(const SalesCatalog& catalog, const QString& tableId);

// A transfer target's name and zone: the last zone listing the table wins.
struct TablePlace {
    std::optional<QString> name;
    std::optional<QString> zoneId;
};
TablePlace lastPlaceOf(const SalesCatalog& catalog, const QString& tableId);

// Whether the operator may serve the zone: every zone without an entry for the unit.
bool zoneAllowed(const OperatorPermissions& permissions, const QString& businessUnitId, const QString& zoneId);

struct TablePickerRow {
    QString tableId;
    QString tableName;
    QString zoneName;
    std::optional<double> total;  // of the table's order, when it has one
};

struct TablePickerInputs {
    const std::vector<Zone>* zones = nullptr;
    const std::vector<Ticket>* orders = nullptr;
    OperatorPermissions permissions;
    QString businessUnitId;
    QString currentTableId;
    bool merge = false;
    QString operatorUid;
};

// Merge: the operator's own other open tables; transfer: the free tables. Zones and
// tables in catalogue order, the current table never.
std::vector<TablePickerRow> tablePickerRows(const TablePickerInputs& in);

}  // namespace tolv

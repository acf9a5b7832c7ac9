#pragma once
// The tables overview's figures from the catalogue's zones, the open orders and the
// fiscal queue: the zones the operator may serve, each table's order and pending flag,
// the filter of the smart theme, the statistics bar and the choice of plan or cards.
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "features/operator/domain/operator_permissions.h"
#include "features/sales/domain/ticket.h"
#include "features/sales/domain/zone.h"

namespace tolv {

enum class TableFilter { all, free, occupied, pending };

// The zones in catalogue order, without those the operator's zone list for the business
// unit leaves out; no list for the unit: all of them.
std::vector<Zone> visibleZones(const std::vector<Zone>& zones, const OperatorPermissions& rights,
                               const QString& businessUnitId);

// The open orders by table id; an order without one is left out, and of two with the
// same table the later wins.
QMap<QString, Ticket> ordersByTable(const std::vector<Ticket>& orders);

struct TableFacts {
    const QMap<QString, Ticket>* orders;
    const QSet<QString>* pending;
};

// In the classic theme every table passes.
bool passesFilter(bool smartTheme, TableFilter filter, const QString& tableId, const TableFacts& facts);

struct TableStats {
    int tables = 0;
    int free = 0;
    int occupied = 0;
    int pending = 0;
    double activeValue = 0;
    bool operator==(const TableStats&) const = default;
};

// Over all visible zones, each table once, whatever the filter.
TableStats tableStats(const std::vector<Zone>& visible, const std::vector<Ticket>& orders,
                      const QSet<QString>& pendingIds);

// A saved mode "plan" or "grid" decides; without one the plan shows when the zone has a
// stored plan that is not empty.
bool showsPlan(const std::optional<QString>& savedMode, bool zoneHasPlan);

// The table's refusal text when another operator holds its order; none when it opens.
std::optional<QString> occupiedRefusal(const Ticket* order, const std::optional<QString>& signedInUid);

}  // namespace tolv

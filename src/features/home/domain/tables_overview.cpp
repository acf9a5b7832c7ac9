/*
 * Derives zones, filters, figures and refusal texts from the data passed in and keeps no state.
 * The statistics go through ordersByTable, so a table with two orders is counted once, with the
 * value of the order that wins.
 */
#include "features/home/domain/tables_overview.h"

#include <algorithm>

#include "core/i18n/tr.h"

namespace tolv {

std::vector<Zone> visibleZones(const std::vector<Zone>& zones, const OperatorPermissions& rights,
                               const QString& businessUnitId) {
    // A missing list and an empty one differ: without a list all zones show, with an empty list
    // none do.
    const auto allowed = rights.allowedZoneIds.constFind(businessUnitId);
    if (allowed == rights.allowedZoneIds.constEnd()) return zones;
    std::vector<Zone> out;
    for (const Zone& z : zones)
        if (allowed->contains(z.id)) out.push_back(z);
    return out;
}

QMap<QString, Ticket> ordersByTable(const std::vector<Ticket>& orders) {
    QMap<QString, Ticket> out;
    for (const Ticket& t : orders)
        if (t.tableId) out.insert(*t.tableId, t);
    return out;
}

// The pointers in facts are followed only in the smart theme and for a filter other than all; they
// must be valid then.
bool passesFilter(bool smartTheme, TableFilter filter, const QString& tableId, const TableFacts& facts) {
    if (!smartTheme) return true;
    switch (filter) {
    case TableFilter::all:
        return true;
    case TableFilter::free:
        return !facts.orders->contains(tableId);
    case TableFilter::occupied:
        return facts.orders->contains(tableId);
    case TableFilter::pending:
        return facts.pending->contains(tableId);
    }
    return true;
}

TableStats tableStats(const std::vector<Zone>& visible, const std::vector<Ticket>& orders,
                      const QSet<QString>& pendingIds) {
    QSet<QString> ids;
    for (const Zone& z : visible)
        for (const ZoneTable& t : z.tables) ids.insert(t.id);
    TableStats s;
    s.tables = static_cast<int>(ids.size());
    // Each table once: the order that wins for it.
    const QMap<QString, Ticket> byTable = ordersByTable(orders);
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        // Orders on tables outside the visible zones add neither to the count nor to the value.
        if (!ids.contains(it.key())) continue;
        ++s.occupied;
        s.activeValue += it.value().total();
    }
    // Pending is counted apart from occupied, and a table can be both: 10 tables with 4 occupied
    // and 2 pending still have 6 free.
    for (const QString& id : pendingIds)
        if (ids.contains(id)) ++s.pending;
    s.free = std::clamp(s.tables - s.occupied, 0, s.tables);
    return s;
}

bool showsPlan(const std::optional<QString>& savedMode, bool zoneHasPlan) {
    if (!savedMode) return zoneHasPlan;
    // Any saved text other than "plan" means the cards.
    return *savedMode == QLatin1String("plan");
}

std::optional<QString> occupiedRefusal(const Ticket* order, const std::optional<QString>& signedInUid) {
    if (!order) return std::nullopt;
    // With nobody signed in, an existing order refuses whoever holds it.
    if (signedInUid && order->operatorUid == *signedInUid) return std::nullopt;
    return tolv::tr("This table is occupied by {0}",
                    order->operatorName.isEmpty() ? tolv::tr("another operator") : order->operatorName);
}

}  // namespace tolv

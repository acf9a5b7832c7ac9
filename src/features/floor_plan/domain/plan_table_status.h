#pragma once
// What the flat and the 2.5D plans show about a table: its status and colours, the
// minutes since its order opened, the amount text, and how the flat tile lays out its
// badge, ring and information chip. Pure functions; painting is elsewhere.
#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/sales/domain/ticket.h"

namespace tolv {

enum class PlanTableStatus { free, occupied, pending };

struct PlanStatusColours {
    QColor main, dark;
};
PlanStatusColours planStatusColours(PlanTableStatus status);
QColor planSelectedColour();  // selection wins over mine
QColor planMineColour();      // the signed-in operator's own table

// What the open orders and the fiscal queue say about one table: occupied while an open
// order with its id exists, pending while a queued fiscal operation names it (pending
// outranks occupied), mine when the order's operator is the one signed in.
struct PlanTableState {
    PlanTableStatus status = PlanTableStatus::free;
    bool mine = false;
    const Ticket* order = nullptr;  // into the given orders; none for a table without one
};
PlanTableState planTableState(const QString& tableId, const std::vector<Ticket>& openOrders,
                              const QSet<QString>& pendingEntityIds, const std::optional<QString>& signedInUid);

// Whole minutes from time to now, truncated, never negative; none for none.
std::optional<int> minutesSince(const std::optional<QDateTime>& time, const QDateTime& now);
// The amount rounded to whole lek, halves away from zero, digits grouped by threes with
// a narrow no-break space, then " L". A minus only when the rounded amount is below zero.
QString formatPlanTotal(double amount);

// One table tile's inputs, as the plan views give them.
struct TableTileInput {
    QString name;
    TableShape shape = TableShape::square;
    PlanStyle style;
    PlanTableStatus status = PlanTableStatus::free;
    std::optional<QString> waiter;
    std::optional<double> total;
    std::optional<QDateTime> openedAt;
    bool selected = false;
    bool mine = false;
    bool dimmed = false;
    bool operator==(const TableTileInput&) const = default;
};

struct TableTileLayout {
    bool simple = false;
    bool busy = false;
    std::optional<QColor> accent;
    std::optional<int> minutes;
    double badgeDiameter = 0;
    bool ring = false;
    double ringFraction = 0;  // 0.02..1 when ring
    QString infoLine;
    std::optional<QString> amount;
    bool chip = false;
    double chipMaxWidth = 0;
    bool peopleIcon = false;
    QPointF badgeAlignment;  // -1..1 in each direction within the tile
};
TableTileLayout tableTileLayout(const TableTileInput& in, QSizeF box, const QDateTime& now);

// How a canvas 1000 units wide and `height` high fits a box: the scale and where the
// scaled canvas lies, centred, leaving at least the margin on every side.
struct PlanViewportFit {
    double scale = 1;
    QRectF target;
};
PlanViewportFit planViewportFit(QSizeF box, double height, double margin = 12);

}  // namespace tolv

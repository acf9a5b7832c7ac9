#pragma once
// The flat plan's tiles, painted in a tile's own box (0, 0)-(W, H) in canvas units and
// not clipped to it: a table with its status badge, time ring and information chip, and
// a decor item with its caption and selection frame.
#include <QDateTime>
#include <QPainter>
#include <QRectF>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/floor_plan/domain/plan_table_status.h"

namespace tolv {

// The table drawing under the badge: the simple table, or the table with chairs; at is
// where the tile stands on the plan, which seeds the grain of its top.
void paintTableFurniture(QPainter& p, QSizeF box, const TableTileInput& in, const TableTileLayout& layout,
                         QPointF at = {});
// The badge group and the information chip.
void paintTableBadges(QPainter& p, QSizeF box, const TableTileInput& in, const TableTileLayout& layout);
// Both, at the tile's opacity.
void paintTableTile(QPainter& p, QSizeF box, const TableTileInput& in, const QDateTime& now);

// Where the badge (its circle) lies in the tile, for hit tests and probes.
QRectF tableBadgeRect(QSizeF box, const TableTileLayout& layout);
// How far below its tile the tallest chip reaches, its shadow included.
inline constexpr double kTableChipReach = 54;
// Where the chip lies, below the tile; empty when there is none.
QRectF tableChipRect(QSizeF box, const TableTileLayout& layout);

// The caption a decor tile shows, or an empty text for none.
QString decorCaption(const FloorDecor& decor, bool simple);
void paintDecorTile(QPainter& p, const FloorDecor& decor, bool selected, bool simple);

}  // namespace tolv

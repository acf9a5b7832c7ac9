#pragma once
// The flat plan's painters, each drawing into a box (0, 0)-(W, H) in canvas units: the
// floor with its frame, a table with chairs and place settings, the simple view's plain
// table, the time ring and every decor kind. The geometry they follow is exposed as
// pure functions.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <optional>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"

namespace tolv {

// ---- geometry ----

struct ChairSpot {
    QPointF centre;
    double angle = 0;  // radians; 0 = right of the table, back facing +x
    bool operator==(const ChairSpot&) const = default;
};

struct TableLayout {
    double chairSize = 0;  // k
    double inset = 0;      // e
    QRectF top;            // the table top T
    std::vector<ChairSpot> chairs;
};
TableLayout tableLayout(TableShape shape, ChairStyle chair, QSizeF box);
// Centres of the place settings of an occupied table.
std::vector<QPointF> placeSettingCentres(TableShape shape, const TableLayout& layout, QSizeF box);

// x (landscape) or y positions of a window's mullions.
std::vector<double> windowMullions(QSizeF box);

struct BarLayout {
    QRectF counter;
    double stoolDiameter = 0;
    std::vector<QPointF> stools;
};
BarLayout barLayout(QSizeF box);

// ---- painters ----

void paintPlanFloor(QPainter& p, QSizeF box, const PlanStyle& style, const QImage* photo, bool showGrid);

struct TablePaint {
    TableShape shape = TableShape::square;
    TableMaterial material = TableMaterial::wood;
    ChairStyle chair = ChairStyle::modern;
    std::optional<QColor> accent;
    std::optional<QColor> glow;
    bool night = false;
    bool busy = false;
    QPointF at;  // where the box stands on the plan: seeds the top's grain
};
void paintTable(QPainter& p, QSizeF box, const TablePaint& table);
void paintSimpleTable(QPainter& p, QSizeF box, TableShape shape, const QColor& colour, std::optional<QColor> accent);
// fraction 0.02..1 of the ring, from the top clockwise.
void paintTimeRing(QPainter& p, QSizeF box, double fraction, const QColor& colour);
void paintDecor(QPainter& p, QSizeF box, DecorKind kind, bool simple);

}  // namespace tolv

#pragma once
// Furniture and outdoor objects seen from above, in the caller's units: table tops in
// four materials, chairs in four styles, a sunbed, a palm, a parasol, a pool and a potted
// plant. Stateless; each leaves the painter as it found it.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <utility>

#include "features/floor_plan/domain/plan_enums.h"

namespace tolv {

// (top colour, edge colour) of a material.
std::pair<QColor, QColor> tableTopColors(TableMaterial material);

// A round top is the ellipse inscribed in rect, every other shape a rounded rectangle.
// The grain is seeded by where the top stands: the rectangle's position moved by
// grainAt (for a caller drawing in the table's own box), so each table keeps its own.
void paintTableTop(QPainter& p, const QRectF& rect, TableShape shape, TableMaterial material, bool shadow = true,
                   QPointF grainAt = {});
// One chair with its square seat of side size centred on the origin and its back along
// +x: the caller moves the origin to the chair and turns +x away from the table.
void paintChair(QPainter& p, ChairStyle style, double size);
// Head end at the top when rect is portrait or square, at the left when wider.
void paintSunbed(QPainter& p, const QRectF& rect);
void paintPalm(QPainter& p, QPointF centre, double radius);
void paintUmbrella(QPainter& p, QPointF centre, double radius);
void paintPlant(QPainter& p, QPointF centre, double radius);
void paintPool(QPainter& p, const QRectF& rect);

}  // namespace tolv

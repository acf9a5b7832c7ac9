#pragma once
// The 2.5D room's projection and the drawing both of its layers share: the projection
// that fits a room into a box, filled polygons, text lying on a plane, and the evening
// light map laid over the room and its furniture.
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"

namespace tolv {

inline constexpr double kIsoCos = 0.8660254;

// s: screen pixels per plan unit; (ox, oy): where plan point (0, 0, 0) lands. +x runs
// right-and-down, +y left-and-down, z up.
struct Iso {
    double s = 1, ox = 0, oy = 0;

    static Iso fit(QSizeF size, double canvasHeight);
    QPointF p(double x, double y, double z = 0) const {
        return {ox + (x - y) * kIsoCos * s, oy + (x + y) * 0.5 * s - z * s};
    }
    QPointF p(QPointF plan, double z = 0) const { return p(plan.x(), plan.y(), z); }
    // Maps plan (x, y) on the horizontal plane at height z to the screen.
    QTransform ground(double z = 0) const {
        return QTransform(kIsoCos * s, 0.5 * s, -kIsoCos * s, 0.5 * s, ox, oy - z * s);
    }
    bool operator==(const Iso&) const = default;
};

struct NightLight {
    QPointF centre;
    double radius = 0;
    bool operator==(const NightLight&) const = default;
};

// One pool per table and a row along every bar.
std::vector<NightLight> isoNightLights(const FloorPlan& plan);

void isoPoly(QPainter& p, const std::vector<QPointF>& points, const QBrush& fill);
void isoPolyStroke(QPainter& p, const std::vector<QPointF>& points, const QPen& pen);
// One extra-bold line centred in rect, cut with an ellipsis to fit.
void isoFlatText(QPainter& p, const QRectF& rect, const QString& text, const QColor& colour, double fontSize);
// The ambient darkening with warm pools (at height z) and wall-light glows; meant for a
// layer composited with multiply.
void isoPaintLightMap(QPainter& p, const Iso& iso, const QRectF& bounds, const std::vector<NightLight>& lights,
                      double z, const std::vector<QPointF>& sconces = {});

}  // namespace tolv

#pragma once
// Small solids in the 2.5D projection and the furniture built from them. Everything
// draws at once in screen space and leaves the painter's transform as it found it.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <optional>

#include "features/floor_plan/domain/floor_plan.h"
#include "features/floor_plan/presentation/iso_projection.h"

namespace tolv {

class IsoKit {
public:
    IsoKit(Iso iso, PlanStyle style) : iso_(iso), style_(style) {}

    const Iso& iso() const { return iso_; }
    QPointF p(double x, double y, double z = 0) const { return iso_.p(x, y, z); }
    QPointF p(QPointF plan, double z = 0) const { return iso_.p(plan, z); }

    // The screen box of a horizontal circle of plan radius r centred on a screen point.
    QRectF ellipse(QPointF screen, double r) const;
    void box(QPainter& c, const QRectF& plan, const QColor& colour, double z0, double z1,
             std::optional<QColor> left = {}, std::optional<QColor> right = {}) const;
    // An upright box a long along angle (radians) and b across it.
    void obox(QPainter& c, QPointF centre, const QColor& colour, double a, double b, double angle, double z0,
              double z1) const;
    // Radius r0 (default r) at z0 and r at z1.
    void cylinder(QPainter& c, QPointF centre, const QColor& top, const QColor& side, double r, double z0, double z1,
                  std::optional<double> r0 = {}, bool shade = true) const;
    void groundShadow(QPainter& c, QPointF centre, double radius, double a = 0.42) const;
    void groundGlow(QPainter& c, QPointF centre, const QColor& colour, double radius, double alpha) const;

    void chair(QPainter& c, QPointF position, QPointF target, double size) const;
    void lounger(QPainter& c, const QRectF& rect) const;
    void stool(QPainter& c, QPointF at) const;
    void bottle(QPainter& c, QPointF at, const QColor& colour, double z, double scale = 1) const;
    void glass(QPainter& c, QPointF at, double z) const;
    void pendant(QPainter& c, QPointF at) const;
    void lantern(QPainter& c, QPointF at) const;
    // A bush in screen space around o, X screen units across.
    void foliage(QPainter& c, QPointF o, std::uint64_t seed, double size) const;

private:
    Iso iso_;
    PlanStyle style_;
};

}  // namespace tolv

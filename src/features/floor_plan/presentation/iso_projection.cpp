/*
 * Fits the projection to a box and supplies helpers that draw with it: filled and outlined
 * polygons, centred text and a light map. isoNightLights derives lamp positions from the plan;
 * isoPaintLightMap lays such lamps flat at a given height and then adds the sconces, which are
 * already screen points.
 */
#include "features/floor_plan/presentation/iso_projection.h"

#include <QFontMetricsF>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "features/floor_plan/presentation/plan_paint_kit.h"

namespace tolv {

using plan_paint::argb;
using plan_paint::withOpacity;

namespace {
// Margins above the back floor corner and below the front one, in plan units.
constexpr double kTopMargin = 160;
constexpr double kBottomMargin = 52;
}  // namespace

Iso Iso::fit(QSizeF size, double canvasHeight) {
    const double h = canvasHeight;
    const double d = kPlanCanvasWidth + h;
    // The floor is a diamond d / 2 high in plan units, plus the margins. With d = 1600 that is 800
    // + 160 + 52 = 1012, so a box 506 high allows s = 0.5 at most; the tighter of width and height
    // wins.
    const double footprintH = d * 0.5 + kTopMargin + kBottomMargin;
    Iso iso;
    iso.s = std::min(size.width() / (d * kIsoCos), size.height() / footprintH);
    // The plan's origin is the back corner. It sits h to the right of the leftmost corner in
    // projected units, and the spare width is shared equally between both sides.
    iso.ox = (size.width() - d * kIsoCos * iso.s) / 2 + h * kIsoCos * iso.s;
    iso.oy = (size.height() - footprintH * iso.s) / 2 + kTopMargin * iso.s;
    return iso;
}

std::vector<NightLight> isoNightLights(const FloorPlan& plan) {
    std::vector<NightLight> out;
    for (const auto& t : plan.tables)
        out.push_back({{t.x + t.w / 2, t.y + t.h / 2}, std::max(t.w, t.h) * 0.85 + 40});
    for (const auto& d : plan.decor) {
        if (d.kind != DecorKind::bar) continue;
        const bool horizontal = d.w >= d.h;
        const double length = horizontal ? d.w : d.h;
        // About one lamp per 120 units and at least one. A bar 300 long gets 3, at 1/6, 1/2 and
        // 5/6 of its length.
        const int n = std::max(1, int(std::lround(length / 120)));
        for (int i = 0; i < n; ++i) {
            const double f = (i + 0.5) / n;
            out.push_back({horizontal ? QPointF(d.x + f * d.w, d.y + 0.3 * d.h) : QPointF(d.x + 0.3 * d.w, d.y + f * d.h),
                           95});
        }
    }
    return out;
}

// Leaves its pen and brush on the painter, so callers set their own afterwards.
void isoPoly(QPainter& p, const std::vector<QPointF>& points, const QBrush& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(points.data(), int(points.size()));
}

void isoPolyStroke(QPainter& p, const std::vector<QPointF>& points, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(points.data(), int(points.size()));
}

void isoFlatText(QPainter& p, const QRectF& rect, const QString& text, const QColor& colour, double fontSize) {
    QFont f = p.font();
    f.setPixelSize(std::max(1, int(std::lround(fontSize))));
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    const QFontMetricsF fm(f);
    // A width of 100 leaves 88 for the text; the minimum of 10 keeps the limit positive for tiny
    // rectangles.
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(10.0, rect.width() - 12));
    p.setFont(f);
    p.setPen(colour);
    const double w = fm.horizontalAdvance(shown);
    p.drawText(QRectF(rect.center().x() - w / 2 - 2, rect.center().y() - fm.height() / 2, w + 4, fm.height()),
               Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void isoPaintLightMap(QPainter& p, const Iso& iso, const QRectF& bounds, const std::vector<NightLight>& lights,
                      double z, const std::vector<QPointF>& sconces) {
    const QColor warm = argb(0xFFE6A764);
    p.save();
    p.fillRect(bounds, argb(0xFF353A5C));
    // Light is added to the dark base, so overlapping pools brighten each other up to the channel
    // limit.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(Qt::NoPen);
    p.save();
    p.setTransform(iso.ground(z), true);
    for (const auto& l : lights) {
        QRadialGradient g(l.centre, l.radius);
        g.setColorAt(0, warm);
        g.setColorAt(0.45, withOpacity(warm, 0.55));
        g.setColorAt(1, withOpacity(warm, 0));
        p.setBrush(g);
        p.drawEllipse(l.centre, l.radius, l.radius);
    }
    p.restore();
    for (const auto& q : sconces) {
        QRadialGradient g(q, 70 * iso.s);
        g.setColorAt(0, withOpacity(warm, 0.9));
        g.setColorAt(1, withOpacity(warm, 0));
        p.setBrush(g);
        p.drawEllipse(q, 70 * iso.s, 91 * iso.s);
    }
    p.restore();
}

}  // namespace tolv

/*
 * Paints the flat plan's parts with QPainter: floor, tables, time ring and decor. Positions come
 * first, from functions that only compute (tableLayout, placeSettingCentres, windowMullions,
 * barLayout), and the painters then draw at those positions, back to front. Each public painter
 * saves the painter on entry and restores it on every way out; paintBar and paintSimpleDecor rely
 * on the antialiasing that paintDecor has turned on. Random details come from generators with
 * fixed seeds, so a repaint gives the same picture.
 */
#include "features/floor_plan/presentation/flat_plan_painters.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "features/floor_plan/presentation/flat_furniture.h"
#include "features/floor_plan/presentation/floor_textures.h"
#include "features/floor_plan/presentation/plan_paint_kit.h"

namespace tolv {
namespace {

using namespace plan_paint;
constexpr double kPi = std::numbers::pi;

const QColor kShadow = QColor(0, 0, 0, 115);  // black at 0.45
constexpr double kShadowBlur = 5;

void areaRule(QPainter& p, const QRectF& r, PlanFloorKind kind) {
    p.save();
    p.setClipPath(roundedRectPath(r, 14), Qt::IntersectClip);
    paintFloorKind(p, r, kind);
    p.restore();
}

void paintBar(QPainter& p, QSizeF box) {
    const BarLayout bar = barLayout(box);
    const bool landscape = box.width() >= box.height();
    const QPainterPath counter = roundedRectPath(bar.counter, 6);
    fillBlurred(p, counter.translated(0, 4), kShadow, kShadowBlur);
    QLinearGradient fill = landscape ? QLinearGradient(0, bar.counter.top(), 0, bar.counter.bottom())
                                     : QLinearGradient(bar.counter.left(), 0, bar.counter.right(), 0);
    fill.setColorAt(0, argb(0xFFF7F5F1));
    fill.setColorAt(1, argb(0xFFE3DFD8));
    p.fillPath(counter, fill);
    p.save();
    p.setClipPath(counter, Qt::IntersectClip);
    PlanRandom rng(31);
    p.setPen(QPen(argb(0x40827A6E), 0.9));
    for (int v = 0; v < 5; ++v) {
        QPointF at(rng.u() * bar.counter.width(), 0);
        QPolygonF line{at};
        for (int s = 0; s < 5; ++s) {
            // Five steps of a fifth of the height take each line from the top edge exactly to the
            // bottom one, while x drifts by 30u - 12 per step; the clip cuts off what wanders past
            // the counter.
            at += QPointF(30 * rng.u() - 12, bar.counter.height() / 5);
            line << at;
        }
        p.drawPolyline(line);
    }
    p.restore();
    p.strokePath(counter, QPen(argb(0xFF8E877C), 2));
    const double radius = bar.stoolDiameter / 2;
    for (const QPointF& c : bar.stools) {
        fillBlurred(p, circlePath(c + QPointF(1, 2), radius), kShadow, kShadowBlur);
        const QRectF stoolBox(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        QRadialGradient shading(stoolBox.center() + QPointF(-0.3 * radius, -0.3 * radius), radius);
        shading.setColorAt(0, Qt::white);
        shading.setColorAt(1, argb(0xFFC8C4BD));
        p.fillPath(circlePath(c, radius), shading);
    }
}

void paintSimpleDecor(QPainter& p, QSizeF box, DecorKind kind) {
    std::uint32_t fill = 0xFFE5E7EB, outline = 0xFF9CA3AF;
    switch (kind) {
    case DecorKind::pool: fill = 0xFFBFE6F5, outline = 0xFF4AA8D0; break;
    case DecorKind::sand: fill = 0xFFF3E6C8, outline = 0xFFD9C08A; break;
    case DecorKind::grass:
    case DecorKind::palm:
    case DecorKind::plant: fill = 0xFFD4EBCB, outline = 0xFF7DB86A; break;
    case DecorKind::rug: fill = 0xFFF0D9DB, outline = 0xFFB5707A; break;
    case DecorKind::wall:
    case DecorKind::window: fill = 0xFF6B7280, outline = 0xFF4B5563; break;
    default: break;
    }
    const QRectF r(QPointF(0, 0), box);
    const bool oval = kind == DecorKind::plant || kind == DecorKind::palm || kind == DecorKind::umbrella;
    const QPainterPath shape = oval ? ellipsePath(r.adjusted(4, 4, -4, -4))
                                    : roundedRectPath(r, kind == DecorKind::wall ? 2 : 8);
    p.fillPath(shape, argb(fill));
    p.strokePath(shape, QPen(argb(outline), 2));
}

}  // namespace

// Lays out the top and chairs from the shorter box side s. For a square 100 x 100 table with
// chairs, a chair is 25, the inset 15.5, and the top runs from 15.5 to 84.5. Chair centres stand
// half a chair from the box edge, at 12.5, so a chair 25 deep reaches 9.5 under the top. The angle
// points away from the table: -pi/2 is the upper side, as y grows downwards.
TableLayout tableLayout(TableShape shape, ChairStyle chair, QSizeF box) {
    const double W = box.width(), H = box.height();
    const double s = std::min(W, H);
    TableLayout out;
    out.chairSize = 0.25 * s;
    const double k = out.chairSize;
    out.inset = chair == ChairStyle::none ? 2 : 0.62 * k;
    const double e = out.inset;
    out.top = QRectF(QPointF(e, e), QPointF(W - e, H - e));
    if (chair == ChairStyle::none || shape == TableShape::sunbed) return out;
    const QRectF& T = out.top;
    switch (shape) {
    case TableShape::square:
        out.chairs = {{{W / 2, k / 2}, -kPi / 2}, {{W / 2, H - k / 2}, kPi / 2}, {{k / 2, H / 2}, kPi}, {{W - k / 2, H / 2}, 0}};
        break;
    case TableShape::round: {
        // Four chairs are turned by 45 degrees onto the diagonals; six start at the right-hand
        // side. A 120 box has chairs of 30 on a circle of radius 45, the first about 31.8 right of
        // and below the centre.
        const int n = s >= 150 ? 6 : 4;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * kPi * i / n + (n == 4 ? kPi / 4 : 0);
            const double reach = s / 2 - k / 2;
            out.chairs.push_back({QPointF(W / 2 + reach * std::cos(t), H / 2 + reach * std::sin(t)), t});
        }
        break;
    }
    case TableShape::rect: {
        const bool horizontal = W >= H;
        const double m = horizontal ? T.width() : T.height();
        const double shorterTop = std::min(T.width(), T.height());
        // Each long side gets one chair per 1.6 chair sizes of top, and at least one. A 200 x 100
        // box has a top of 169 x 69 and chairs of 25, so 169 / 40 gives 4 a side.
        const int n = std::max(1, int(std::floor(m / (1.6 * k))));
        for (int i = 0; i < n; ++i) {
            const double f = (i + 0.5) / n;
            if (horizontal) {
                const double x = T.left() + f * T.width();
                out.chairs.push_back({{x, k / 2}, -kPi / 2});
                out.chairs.push_back({{x, H - k / 2}, kPi / 2});
            } else {
                const double y = T.top() + f * T.height();
                out.chairs.push_back({{k / 2, y}, kPi});
                out.chairs.push_back({{W - k / 2, y}, 0});
            }
        }
        // Only a clearly elongated top has chairs at its ends too: 169 exceeds 1.8 * 69 = 124.2,
        // which brings that example to 10 chairs.
        if (m > 1.8 * shorterTop) {
            if (horizontal) {
                out.chairs.push_back({{k / 2, H / 2}, kPi});
                out.chairs.push_back({{W - k / 2, H / 2}, 0});
            } else {
                out.chairs.push_back({{W / 2, k / 2}, -kPi / 2});
                out.chairs.push_back({{W / 2, H - k / 2}, kPi / 2});
            }
        }
        break;
    }
    case TableShape::sunbed: break;
    }
    return out;
}

// Settings lie on a circle with a radius of 0.3 of the top's shorter side, starting at 45 degrees.
// A round table gets four, on the same diagonals as its chairs when it has four; other shapes get
// two, in opposite directions. For a 100 x 100 box with chairs the radius is 0.3 * 69 = 20.7,
// which puts the first setting about 14.6 right of and below the centre.
std::vector<QPointF> placeSettingCentres(TableShape shape, const TableLayout& layout, QSizeF box) {
    const int n = shape == TableShape::round ? 4 : 2;
    const double e = layout.inset;
    const double r = 0.3 * std::min(box.width() - 2 * e, box.height() - 2 * e);
    std::vector<QPointF> out;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n + kPi / 4;
        out.push_back(layout.top.center() + QPointF(std::cos(t), std::sin(t)) * r);
    }
    return out;
}

// Bars stand every 60 units along the longer side, as long as more than 10 remain to the far edge:
// a length of 200 gives 60, 120 and 180, 190 gives 60 and 120, and 70 or less gives none.
std::vector<double> windowMullions(QSizeF box) {
    std::vector<double> out;
    const bool landscape = box.width() >= box.height();
    const double limit = (landscape ? box.width() : box.height()) - 10;
    for (double v = 60; v < limit; v += 60) out.push_back(v);
    return out;
}

BarLayout barLayout(QSizeF box) {
    const double W = box.width(), H = box.height();
    const bool landscape = W >= H;
    const double l = landscape ? W : H, c = landscape ? H : W;
    const double d = 0.6 * c;
    BarLayout out;
    out.counter = landscape ? QRectF(0, 0, W, d) : QRectF(0, 0, d, H);
    out.stoolDiameter = std::min(0.34 * c, 30.0);
    const int n = std::max(1, int(std::floor(l / (2 * out.stoolDiameter))));
    const double across = (c - d) / 2 + d + 2;
    for (int i = 0; i < n; ++i) {
        const double along = (i + 0.5) / n * l;
        out.stools.push_back(landscape ? QPointF(along, across) : QPointF(across, along));
    }
    return out;
}

void paintPlanFloor(QPainter& p, QSizeF box, const PlanStyle& style, const QImage* photo, bool showGrid) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool simple = style.view == PlanViewKind::simple;
    const bool outdoor = style.floor.outdoor();
    const double W = box.width(), H = box.height();
    const QRectF whole(0, 0, W, H);
    p.fillPath(roundedRectPath(whole, 10), argb(simple ? 0xFF9AA1AD : outdoor ? 0xFF3F7A33 : 0xFF2B2C30));
    const QRectF area = whole.adjusted(12, 12, -12, -12);
    p.save();
    // The clip keeps the floor and the grid dots off the 12-wide frame. It is lifted before the
    // hedge, whose blobs are centred on the frame, 6 from the edge.
    p.setClipRect(area, Qt::IntersectClip);
    if (simple) {
        p.fillRect(area, argb(style.night ? 0xFF2A2D35 : 0xFFF3F4F6));
    } else {
        paintFloorKind(p, area, style.floor, photo);
        QRadialGradient light(area.center(), 0.95 * std::min(area.width(), area.height()));
        light.setColorAt(0, withOpacity(Qt::white, 0.08));
        light.setColorAt(1, withOpacity(Qt::black, 0.22));
        p.fillRect(area, light);
        // Darkens texture and light together but comes before the grid, so the dots keep their
        // strength at night.
        if (style.night) p.fillRect(area, withOpacity(argb(0xFF05060F), 0.55));
    }
    if (showGrid) {
        const QColor dot = withOpacity(simple ? Qt::black : Qt::white, 0.22);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        for (double x = 50; x < W; x += 50)
            for (double y = 50; y < H; y += 50) p.drawEllipse(QPointF(x, y), 1.6, 1.6);
    }
    p.restore();
    if (!simple) {
        if (outdoor) {
            PlanRandom rng(4);
            const std::uint32_t greens[] = {0xFF2F6B2F, 0xFF3E8A3A, 0xFF4E9A40};
            p.setPen(Qt::NoPen);
            const auto blob = [&](QPointF at) {
                // Size is drawn before colour from one generator, so changing the order or number
                // of calls reshuffles the whole hedge. Blobs stand 9 apart and their radius starts
                // at 6, so neighbours overlap.
                const double u = rng.u();
                p.setBrush(argb(greens[rng.pick(3)]));
                p.drawEllipse(at, 6 + 3 * u, 6 + 3 * u);
            };
            for (double x = 0; x < W; x += 9) {
                blob({x, 6});
                blob({x, H - 6});
            }
            for (double y = 0; y < H; y += 9) {
                blob({6, y});
                blob({W - 6, y});
            }
        } else if (style.night) {
            QPainterPath edge;
            edge.addRect(area.adjusted(3, 3, -3, -3));
            strokeBlurred(p, edge, 4, argb(0xFFB57BFF), 6);
        }
        QPainterPath rim;
        rim.addRect(area);
        strokeBlurred(p, rim, 6, withOpacity(Qt::black, 0.25), 4);
    }
    p.restore();
}

// Layers from back to front: evening light, glow, accent halo, chairs, top, place settings. The
// lights and the halo reach outside the box, so a caller that paints into an image has to leave
// room around it.
void paintTable(QPainter& p, QSizeF box, const TablePaint& t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double W = box.width(), H = box.height();
    const double s = std::min(W, H), L = std::max(W, H);
    const QPointF c(W / 2, H / 2);
    if (t.night) {
        // The radii of the two lights, 0.95 and 0.75 of the longer side, are repeated in the
        // renderer's furnitureReach; a larger circle needs a larger reach there, or its edge is
        // cut off.
        QRadialGradient pool(c, 0.95 * L);
        pool.setColorAt(0, withOpacity(argb(0xFFFFBE6E), 0.32));
        pool.setColorAt(1, withOpacity(argb(0xFFFFBE6E), 0));
        p.fillPath(circlePath(c, 0.95 * L), pool);
    }
    if (t.glow) {
        QRadialGradient glow(c, 0.75 * L);
        glow.setColorAt(0, withOpacity(*t.glow, 0.45));
        glow.setColorAt(1, withOpacity(*t.glow, 0));
        p.fillPath(circlePath(c, 0.75 * L), glow);
    }
    if (t.accent) {
        const QRectF inset = QRectF(0, 0, W, H).adjusted(2, 2, -2, -2);
        const QPainterPath halo = t.shape == TableShape::round
                                      ? circlePath(inset.center(), std::min(inset.width(), inset.height()) / 2)
                                      : roundedRectPath(inset, 0.2 * s);
        fillBlurred(p, halo, withOpacity(*t.accent, 0.75), 10);
    }
    if (t.shape == TableShape::sunbed) {
        paintSunbed(p, QRectF(0, 0, W, H).adjusted(2, 2, -2, -2));
        p.restore();
        return;
    }
    const TableLayout layout = tableLayout(t.shape, t.chair, box);
    for (const ChairSpot& spot : layout.chairs) {
        p.save();
        p.translate(spot.centre);
        // A chair is drawn around the origin with its back to the right, then turned;
        // QPainter::rotate takes degrees, while the layout holds radians.
        p.rotate(spot.angle * 180 / kPi);
        paintChair(p, t.chair, layout.chairSize);
        p.restore();
    }
    paintTableTop(p, layout.top, t.shape, t.material, true, t.at);
    if (t.busy) {
        const double u = 0.1 * std::min(layout.top.width(), layout.top.height());
        for (const QPointF& q : placeSettingCentres(t.shape, layout, box)) {
            fillBlurred(p, circlePath(q + QPointF(0.5, 1.5), u), withOpacity(Qt::black, 0.3), 1.5);
            p.fillPath(circlePath(q, u), argb(0xFFFDFDFB));
            p.strokePath(circlePath(q, 0.62 * u), QPen(withOpacity(Qt::black, 0.12), 0.8));
            p.fillPath(circlePath(q + QPointF(1.1 * u, -0.9 * u), 0.42 * u), argb(0xB3C8E6FF));
        }
    }
    p.restore();
}

void paintSimpleTable(QPainter& p, QSizeF box, TableShape shape, const QColor& colour, std::optional<QColor> accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 4 so that the accent outline, 4 wide and centred on the edge, still ends 2 inside
    // the box.
    const QRectF r = QRectF(QPointF(0, 0), box).adjusted(4, 4, -4, -4);
    const QPainterPath outline = shape == TableShape::round ? ellipsePath(r) : roundedRectPath(r, 10);
    p.fillPath(outline, mix(colour, Qt::white, 0.8));
    p.strokePath(outline, accent ? QPen(*accent, 4) : QPen(colour, 2.5));
    p.restore();
}

// Draws the arc over a faint full circle. The span is negative because the arc runs clockwise from
// the top: a fraction of 0.25 gives -1440 sixteenths and ends at 3 o'clock. Fractions outside 0 to
// 1 are clamped.
void paintTimeRing(QPainter& p, QSizeF box, double fraction, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The 5 taken off keep the 4-wide pen inside the box, with 0.5 to spare on each side.
    const double d = std::min(box.width(), box.height()) - 5;
    const QRectF circle(box.width() / 2 - d / 2, box.height() / 2 - d / 2, d, d);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(Qt::black, 0.25), 4));
    p.drawEllipse(circle);
    // Qt's angles run counter-clockwise from 3 o'clock in sixteenths of a degree.
    const int start = 90 * 16, span = -int(std::lround(std::clamp(fraction, 0.0, 1.0) * 360 * 16));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(circle, start, span);
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(circle, start, span);
    p.restore();
}

void paintDecor(QPainter& p, QSizeF box, DecorKind kind, bool simple) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (simple) {
        paintSimpleDecor(p, box, kind);
        p.restore();
        return;
    }
    const QRectF R(QPointF(0, 0), box);
    const double shorter = std::min(box.width(), box.height());
    switch (kind) {
    case DecorKind::bar: paintBar(p, box); break;
    case DecorKind::wall: {
        QPainterPath shadow;
        shadow.addRect(R.translated(0, 2));
        fillBlurred(p, shadow, kShadow, kShadowBlur);
        p.fillRect(R, argb(0xFF2B2C30));
        // At most a quarter of the thickness, so the inner line cannot turn inside out on a thin
        // wall: 4 thick gives an inset of 1 and leaves 2.
        const double in = std::min(shorter / 4, 2.0);
        p.setPen(QPen(withOpacity(Qt::white, 0.12), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(R.adjusted(in, in, -in, -in));
        break;
    }
    case DecorKind::door: {
        const QPainterPath door = roundedRectPath(R, 4);
        p.fillPath(door, argb(0xFF5E6B5F));
        p.strokePath(door, QPen(argb(0xFF9CC5A1), 2));
        break;
    }
    case DecorKind::window: {
        p.fillRect(R, argb(0xFF3B3D42));
        const double in = std::min(shorter / 4, 3.0);
        const QRectF glass = R.adjusted(in, in, -in, -in);
        QLinearGradient fill(glass.left(), 0, glass.right(), 0);
        fill.setColorAt(0, argb(0xFFBFE3F7));
        fill.setColorAt(0.5, argb(0xFF7FB9DC));
        fill.setColorAt(1, argb(0xFFD7EFFB));
        p.fillRect(glass, fill);
        p.setPen(QPen(argb(0xFF3B3D42), 2));
        const bool landscape = box.width() >= box.height();
        for (double v : windowMullions(box)) {
            if (landscape)
                p.drawLine(QPointF(v, 0), QPointF(v, box.height()));
            else
                p.drawLine(QPointF(0, v), QPointF(box.width(), v));
        }
        break;
    }
    // Plants, umbrellas and palms use half the shorter side as their radius, so they stay centred
    // and within an oblong box's narrow side.
    case DecorKind::plant: paintPlant(p, R.center(), shorter / 2); break;
    case DecorKind::label: p.fillPath(roundedRectPath(R, 10), withOpacity(Qt::black, 0.45)); break;
    case DecorKind::pool: paintPool(p, R); break;
    case DecorKind::sunbed: paintSunbed(p, R.adjusted(2, 2, -2, -2)); break;
    case DecorKind::umbrella: paintUmbrella(p, R.center(), shorter / 2); break;
    case DecorKind::palm: paintPalm(p, R.center(), shorter / 2); break;
    case DecorKind::sand: areaRule(p, R, PlanFloorKind::sand); break;
    case DecorKind::grass: areaRule(p, R, PlanFloorKind::grass); break;
    case DecorKind::rug: areaRule(p, R, PlanFloorKind::carpet); break;
    }
    p.restore();
}

}  // namespace tolv

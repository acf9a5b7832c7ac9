/*
 * Paints simple solids and builds chairs, loungers, stools, lamps and plants out of them. There is
 * no depth test: what is painted later covers what is already there, so the order of calls
 * matters. A point with a larger x + y lies nearer to the viewer, and that sum decides which parts
 * go first and which sides can be seen. Sizes are in plan units unless they are added directly to
 * a projected point. Many of the shapes leave their pen and brush set on the painter.
 */
#include "features/floor_plan/presentation/iso_primitives.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>

#include "features/floor_plan/presentation/plan_paint_kit.h"

namespace tolv {

using plan_paint::argb;
using plan_paint::mix;
using plan_paint::withOpacity;

namespace {

const QColor kBlack = argb(0xFF000000);
const QColor kWhite = argb(0xFFFFFFFF);

struct ChairLook {
    std::uint32_t seat, back, frame;
    // Heights and seatThickness are in plan units, but backThickness is a share of the chair's
    // size: 0.12 of 40 is 4.8.
    double seatThickness, backTop, backThickness, panelHeight;
};

ChairLook chairLook(ChairStyle style) {
    switch (style) {
    case ChairStyle::rattan: return {0xFFD6B47C, 0xFF9A6E38, 0xFF8A6235, 4, 52, 0.12, 22};
    case ChairStyle::velvet: return {0xFF237A71, 0xFF0E3F3A, 0xFFB8924A, 7, 56, 0.2, 22};
    case ChairStyle::wood: return {0xFF8A5A34, 0xFF4E2F18, 0xFF4A2E1A, 4, 52, 0.12, 22};
    default: return {0xFFD9D5CF, 0xFF9E9A94, 0xFF2A2B2F, 4, 52, 0.12, 14};
    }
}

template <std::size_t N>
void sortByDepth(std::array<QPointF, N>& pts) {
    // Farthest first: the corners 0,0 then 4,0 then 0,4 then 4,4 have the sums 0, 4, 4 and 8;
    // equal sums keep the order given.
    std::stable_sort(pts.begin(), pts.end(), [](QPointF a, QPointF b) { return a.x() + a.y() < b.x() + b.y(); });
}

}  // namespace

QRectF IsoKit::ellipse(QPointF screen, double r) const {
    // Round a circle of radius r, x - y and x + y both swing by r times the root of 2 either way;
    // the projection scales the first for the width and halves the second for the height. With r =
    // 10 and s = 1 the ellipse is about 14.1 high.
    const double w = 2 * kIsoCos * M_SQRT2 * r * iso_.s, h = 2 * 0.5 * M_SQRT2 * r * iso_.s;
    return {screen.x() - w / 2, screen.y() - h / 2, w, h};
}

// Only the two sides towards the viewer and the top are painted, the left side darker than the
// right. Colours passed as left and right replace the darkened ones.
void IsoKit::box(QPainter& c, const QRectF& r, const QColor& colour, double z0, double z1, std::optional<QColor> left,
                 std::optional<QColor> right) const {
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    isoPoly(c, {p(l, b, z0), p(rt, b, z0), p(rt, b, z1), p(l, b, z1)}, left.value_or(mix(colour, kBlack, 0.35)));
    isoPoly(c, {p(rt, t, z0), p(rt, b, z0), p(rt, b, z1), p(rt, t, z1)}, right.value_or(mix(colour, kBlack, 0.22)));
    isoPoly(c, {p(l, t, z1), p(rt, t, z1), p(rt, b, z1), p(l, b, z1)}, colour);
}

void IsoKit::obox(QPainter& c, QPointF ctr, const QColor& colour, double a, double b, double angle, double z0,
                  double z1) const {
    const QPointF u = QPointF(std::cos(angle), std::sin(angle)) * (a / 2);
    const QPointF v = QPointF(-std::sin(angle), std::cos(angle)) * (b / 2);
    const std::array<QPointF, 4> k = {ctr - u - v, ctr + u - v, ctr + u + v, ctr - u + v};
    for (int i = 0; i < 4; ++i) {
        const QPointF a0 = k[i], a1 = k[(i + 1) % 4];
        const QPointF m = (a0 + a1) / 2 - ctr;
        // The offset from the centre to the edge's middle points outwards; a sum of zero or less
        // means a side that faces away or is seen edge-on. The test also keeps the divisor in the
        // shade above zero.
        if (m.x() + m.y() <= 0.000001) continue;
        const double mx = std::max(m.x(), 0.0), my = std::max(m.y(), 0.0);
        // Shade follows direction: a side facing along x is darkened by 0.2, one facing along y by
        // 0.38, and one halfway between by 0.29.
        isoPoly(c, {p(a0, z0), p(a1, z0), p(a1, z1), p(a0, z1)}, mix(colour, kBlack, (0.2 * mx + 0.38 * my) / (mx + my)));
    }
    isoPoly(c, {p(k[0], z1), p(k[1], z1), p(k[2], z1), p(k[3], z1)}, colour);
}

void IsoKit::cylinder(QPainter& c, QPointF ctr, const QColor& top, const QColor& side, double r, double z0, double z1,
                      std::optional<double> r0, bool shade) const {
    const QRectF e0 = ellipse(p(ctr, z0), r0.value_or(r));
    const QRectF e1 = ellipse(p(ctr, z1), r);
    // One outline covers the wall even when the two radii differ: along the bottom of the lower
    // ellipse, up, and back over the top of the upper one. Qt counts angles counter-clockwise, so
    // a span of 180 from 180 passes the lowest point. The top disc goes on last.
    QPainterPath path;
    path.moveTo(e0.left(), e0.center().y());
    path.arcTo(e0, 180, 180);  // the front half, left to right
    path.lineTo(e1.right(), e1.center().y());
    path.arcTo(e1, 0, 180);  // the back half, right to left
    path.closeSubpath();
    c.setPen(Qt::NoPen);
    if (shade) {
        QLinearGradient g(e0.left(), 0, e0.right(), 0);
        g.setColorAt(0, mix(side, kWhite, 0.12));
        g.setColorAt(0.45, side);
        g.setColorAt(1, mix(side, kBlack, 0.3));
        c.setBrush(g);
    } else {
        c.setBrush(side);
    }
    c.drawPath(path);
    c.setBrush(top);
    c.drawEllipse(e1);
}

void IsoKit::groundShadow(QPainter& c, QPointF ctr, double radius, double a) const {
    if (radius <= 0) return;
    // Equal steps in x and y leave x - y as it is, so the shadow slips straight down the screen.
    const QPointF at = ctr + QPointF(6, 6);
    c.save();
    // Combined with the current transform, so the round gradient, given in plan units, lies flat
    // on the floor as an ellipse.
    c.setTransform(iso_.ground(0), true);
    QRadialGradient g(at, radius);
    g.setColorAt(0, withOpacity(kBlack, a));
    g.setColorAt(1, withOpacity(kBlack, 0));
    c.setPen(Qt::NoPen);
    c.setBrush(g);
    c.drawEllipse(at, radius, radius);
    c.restore();
}

void IsoKit::groundGlow(QPainter& c, QPointF ctr, const QColor& colour, double radius, double alpha) const {
    if (radius <= 0) return;
    c.save();
    c.setTransform(iso_.ground(0), true);
    QRadialGradient g(ctr, radius);
    g.setColorAt(0, withOpacity(colour, alpha));
    g.setColorAt(1, withOpacity(colour, 0));
    c.setPen(Qt::NoPen);
    c.setBrush(g);
    c.drawEllipse(ctr, radius, radius);
    c.restore();
}

void IsoKit::chair(QPainter& c, QPointF position, QPointF target, double size) const {
    if (style_.chair == ChairStyle::none) return;
    const ChairLook look = chairLook(style_.chair);
    QPointF dir = target - position;
    const double len = std::hypot(dir.x(), dir.y());
    // Position and target may coincide; the chair then faces along y instead of dividing by zero.
    dir = len < 0.000001 ? QPointF(0, 1) : dir / len;
    const double theta = std::atan2(dir.y(), dir.x());
    const QPointF perp(-dir.y(), dir.x());
    const QPointF ctr = position - 0.1 * size * dir;
    const double a = 0.8 * size;
    const double k = look.backThickness * size;
    // Puts the panel's outer face level with the seat's rear edge. A wood chair of size 40 has a =
    // 32 and k = 4.8, so q lies 13.6 behind ctr.
    const QPointF q = ctr - (a / 2 - k / 2) * dir;
    const double seatTop = 24 + look.seatThickness;
    groundShadow(c, ctr, 0.75 * size, 0.35);

    const auto legs = [&] {
        const double d = a / 2 - 2;
        std::array<QPointF, 4> pts = {ctr + d * dir + d * perp, ctr + d * dir - d * perp, ctr - d * dir + d * perp,
                                      ctr - d * dir - d * perp};
        sortByDepth(pts);
        for (const auto& pt : pts) obox(c, pt, argb(look.frame), 2.6, 2.6, theta, 0, 24);
    };
    const auto seat = [&] {
        obox(c, ctr, argb(look.seat), a, a, theta, 24, seatTop);
        if (style_.chair == ChairStyle::rattan || style_.chair == ChairStyle::velvet) {
            c.save();
            c.setTransform(iso_.ground(seatTop), true);
            c.translate(ctr);
            c.rotate(theta * 180 / M_PI);
            c.setPen(QPen(mix(argb(look.seat), kBlack, 0.25), 0.8));
            c.setBrush(Qt::NoBrush);
            const double sd = 0.78 * a;
            c.drawRoundedRect(QRectF(-sd / 2, -sd / 2, sd, sd), 0.2 * a, 0.2 * a);
            c.restore();
        }
    };
    const auto back = [&] {
        const double d = a / 2 - 2;
        // The posts stop 8 below the top, inside the panel: for wood they reach 44 while the panel
        // spans 30 to 52.
        const double postTop = look.backTop - 8;
        obox(c, q + d * perp, argb(look.frame), 2.6, 2.6, theta, 24, postTop);
        obox(c, q - d * perp, argb(look.frame), 2.6, 2.6, theta, 24, postTop);
        obox(c, q, argb(look.back), k, a, theta, look.backTop - look.panelHeight, look.backTop);
    };
    // A panel behind the seat has to be painted first; when the chair turns its back to the
    // viewer, the panel must cover the seat instead. With the target along y, q has the smaller
    // sum and back comes first.
    if (q.x() + q.y() < ctr.x() + ctr.y()) {
        back();
        legs();
        seat();
    } else {
        legs();
        seat();
        back();
    }
}

void IsoKit::lounger(QPainter& c, const QRectF& r) const {
    const double l = r.left(), t = r.top(), w = r.width(), h = r.height();
    const bool landscape = w >= h;
    groundShadow(c, r.center(), 0.55 * std::max(w, h), 0.3);
    const QRectF inner = r.adjusted(4, 4, -4, -4);
    std::array<QPointF, 4> corners = {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()};
    sortByDepth(corners);
    // The parts rest on each other: legs 0 to 8, frame 8 to 12, mattress 12 to 16, then headrest
    // and towel from 16. Painting upwards lets each one cover the hidden part of the one below.
    for (const auto& k : corners) box(c, QRectF(k.x() - 1.5, k.y() - 1.5, 3, 3), argb(0xFF8A6238), 0, 8);
    box(c, r, argb(0xFFB9905F), 8, 12);
    const QRectF m = r.adjusted(3, 3, -3, -3);
    box(c, m, kWhite, 12, 16, argb(0xFFD8D8D8), argb(0xFFE8E8E8));
    c.save();
    c.setTransform(iso_.ground(16), true);
    c.setPen(QPen(argb(0xFFD5D2CC), 0.8));
    for (double f : {0.45, 0.7}) {
        if (landscape)
            c.drawLine(QPointF(m.left() + f * m.width(), m.top()), QPointF(m.left() + f * m.width(), m.bottom()));
        else
            c.drawLine(QPointF(m.left(), m.top() + f * m.height()), QPointF(m.right(), m.top() + f * m.height()));
    }
    c.restore();
    const QRectF rest = landscape ? QRectF(l + 3, t + 3, 0.25 * w, h - 6) : QRectF(l + 3, t + 3, w - 6, 0.25 * h);
    box(c, rest, argb(0xFFF7F7F7), 16, 32, argb(0xFFD0D0D0), argb(0xFFE2E2E2));
    const QRectF towel =
        landscape ? QRectF(l + 0.55 * w, t + 5, 0.16 * w, h - 10) : QRectF(l + 5, t + 0.55 * h, w - 10, 0.16 * h);
    box(c, towel, argb(0xFF2B8CC4), 16, 18);
}

void IsoKit::stool(QPainter& c, QPointF at) const {
    groundShadow(c, at, 15);
    cylinder(c, at, argb(0xFF9EA3AA), argb(0xFF6C7077), 8, 0, 2);
    cylinder(c, at, argb(0xFFD5D9DE), argb(0xFFB4B9C0), 1.8, 2, 40);
    c.setPen(QPen(argb(0xFFC9CDD3), std::max(1.6 * iso_.s, 1.0)));
    c.setBrush(Qt::NoBrush);
    c.drawEllipse(ellipse(p(at, 16), 7));
    cylinder(c, at, argb(0xFF3B2A22), argb(0xFF2A1C16), 11, 40, 47, 10);
    c.setPen(Qt::NoPen);
    c.setBrush(withOpacity(kWhite, 0.12));
    c.drawEllipse(ellipse(p(at.x() - 2, at.y() - 2, 47), 5));
}

void IsoKit::bottle(QPainter& c, QPointF at, const QColor& colour, double z, double k) const {
    cylinder(c, at, mix(colour, kWhite, 0.2), colour, 2.4 * k, z, z + 13 * k);
    // The neck starts where the body ends: at z = 40 and k = 1 the body spans 40 to 53 and the
    // neck 53 to 60. The empty argument gives it the same radius at both ends.
    cylinder(c, at, mix(colour, kBlack, 0.2), colour, 0.9 * k, z + 13 * k, z + 20 * k, {}, false);
}

void IsoKit::glass(QPainter& c, QPointF at, double z) const {
    cylinder(c, at, argb(0x99E8F4FF), argb(0x88B9D3E6), 1.9, z, z + 7, 1.5);
    c.setPen(Qt::NoPen);
    c.setBrush(argb(0xAA8E1B1B));
    c.drawEllipse(ellipse(p(at, z + 2.5), 1.6));
}

void IsoKit::pendant(QPainter& c, QPointF at) const {
    const double s = iso_.s;
    const QPointF rim = p(at, 138), top = p(at, 151), ceiling = p(at, 205);
    QLinearGradient cord(top, ceiling);
    cord.setColorAt(0, argb(0xFF101014));
    cord.setColorAt(1, withOpacity(argb(0xFF101014), 0));
    c.setPen(QPen(QBrush(cord), 1.1));
    c.drawLine(top, ceiling);
    // The 8 is not scaled, so a small picture keeps some glow: s = 0.5 gives a radius of 23.
    const double glowR = 30 * s + 8;
    QRadialGradient glow(rim, glowR);
    glow.setColorAt(0, withOpacity(argb(0xFFFFC47A), 0.55));
    glow.setColorAt(1, withOpacity(argb(0xFFFFC47A), 0));
    c.setPen(Qt::NoPen);
    c.setBrush(glow);
    c.drawEllipse(rim, glowR, glowR);
    const QRectF e = ellipse(rim, 13), f = ellipse(top, 4);
    const double dy = e.center().y() - f.center().y();
    QPainterPath shade;
    shade.moveTo(e.left(), e.center().y());
    shade.cubicTo(e.left(), e.center().y() - 0.7 * dy, f.left(), f.center().y() + 2, f.left(), f.center().y());
    shade.lineTo(f.right(), f.center().y());
    shade.cubicTo(f.right(), f.center().y() + 2, e.right(), e.center().y() - 0.7 * dy, e.right(), e.center().y());
    // A negative span runs clockwise, from the right end through the lowest point to the left, so
    // the front of the rim bounds the shade.
    shade.arcTo(e, 0, -180);
    shade.closeSubpath();
    QLinearGradient g(e.left(), 0, e.right(), 0);
    g.setColorAt(0, argb(0xFF4A4D57));
    g.setColorAt(0.5, argb(0xFF23252C));
    g.setColorAt(1, argb(0xFF111217));
    c.setBrush(g);
    c.drawPath(shade);
    QPainterPath lower;
    // Starts the path on the rim; arcTo alone would first draw a line from the origin.
    lower.arcMoveTo(e, 180);
    lower.arcTo(e, 180, 180);
    c.setBrush(Qt::NoBrush);
    c.setPen(QPen(argb(0xFFFFE0A8), std::max(2.6 * s, 1.4)));
    c.drawPath(lower);
    c.setPen(QPen(argb(0xFFC9A54A), std::max(1.2 * s, 0.8)));
    c.drawPath(lower);
    c.setPen(Qt::NoPen);
    c.setBrush(argb(0xFFFFF4DA));
    const double bulb = 2.2 * s + 1.2;
    c.drawEllipse(rim + QPointF(0, 0.35 * e.height()), bulb, bulb);
}

void IsoKit::lantern(QPainter& c, QPointF at) const {
    const QPointF q = at + QPointF(3, 3);
    const QPointF o = p(q, 51);
    const double glowR = 16 * iso_.s + 6;
    QRadialGradient glow(o, glowR);
    glow.setColorAt(0, withOpacity(argb(0xFFFFC47A), 0.6));
    glow.setColorAt(1, withOpacity(argb(0xFFFFC47A), 0));
    c.setPen(Qt::NoPen);
    c.setBrush(glow);
    c.drawEllipse(o, glowR, glowR);
    cylinder(c, q, argb(0xAAFFE9C0), argb(0x99F6D7A0), 3.2, 44, 56);
    c.setPen(Qt::NoPen);
    c.setBrush(argb(0xFFFFF2CC));
    c.drawEllipse(ellipse(o, 1.2).adjusted(-0.6, -0.6, 0.6, 0.6));
    box(c, QRectF(q.x() - 3.5, q.y() - 3.5, 7, 7), argb(0xFF2A2A2A), 56, 58);
}

void IsoKit::foliage(QPainter& c, QPointF o, std::uint64_t seed, double x) const {
    // The bush follows from the seed and the order of the draws, four for each leaf; moving or
    // adding one would change its shape.
    plan_paint::PlanRandom rnd(seed);
    c.setPen(Qt::NoPen);
    c.setBrush(argb(0xFF1C431F));
    c.drawEllipse(o + QPointF(0, 0.12 * x), 0.75 * x, 0.525 * x);
    struct Leaf {
        QPointF at;
        double turn, k;
    };
    std::vector<Leaf> leaves;
    for (int i = 0; i < 34; ++i) {
        const double phi = rnd.u() * 2 * M_PI;
        // The root spreads the leaves evenly over the area; without it they would crowd at the
        // centre. A draw of 0.25 lands halfway out.
        const double rho = std::sqrt(rnd.u()) * 0.75 * x;
        const double jitter = rnd.u();
        const double k = 0.55 + rnd.u() * 0.5;
        leaves.push_back({{std::cos(phi) * rho, std::sin(phi) * rho * 0.7 - 0.1 * x}, phi + (jitter - 0.5), k});
    }
    // Higher leaves go first, so the lower ones overlap them.
    std::stable_sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.at.y() < b.at.y(); });
    for (const auto& leaf : leaves) {
        const double l = 0.5 * x * leaf.k, w = 0.18 * x * leaf.k;
        // Lighter towards the upper left: a leaf at 0,-0.5x gets 0.8 and one at 0,0.5x gets 0.2.
        const double e = std::clamp(((-leaf.at.y() - 0.5 * leaf.at.x()) / x) * 0.6 + 0.5, 0.0, 1.0);
        c.save();
        c.translate(o + leaf.at);
        c.rotate(leaf.turn * 180 / M_PI);
        QPainterPath path;
        path.moveTo(-l, 0);
        path.quadTo(0, -w, l, 0);
        path.quadTo(0, w, -l, 0);
        c.setPen(Qt::NoPen);
        c.setBrush(mix(argb(0xFF24562A), argb(0xFF86C96A), e));
        c.drawPath(path);
        c.setPen(QPen(withOpacity(kBlack, 0.12), 0.6));
        c.drawLine(QPointF(-0.8 * l, 0), QPointF(0.8 * l, 0));
        c.restore();
    }
}

}  // namespace tolv

/*
 * Paints plan furniture and outdoor objects with QPainter, layer by layer from the shadow up to
 * the details. The order of the calls is the stacking order, so moving a fill can hide what was
 * drawn before it. Each painter function brackets its changes with save and restore, and nested
 * pairs confine a clip or a rotation to one step. Irregular details come from a generator seeded
 * anew in each call, so a repaint with the same arguments draws the same picture instead of
 * flickering.
 */
#include "features/floor_plan/presentation/flat_furniture.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "features/floor_plan/presentation/plan_paint_kit.h"

namespace tolv {
namespace {

using namespace plan_paint;
constexpr double kPi = std::numbers::pi;

struct ChairColours {
    std::uint32_t seat, accent;
    double radius;  // times the size
};

// The default case serves modern; none also lands there, but paintChair returns before asking for
// its colours.
ChairColours chairColours(ChairStyle style) {
    switch (style) {
    case ChairStyle::rattan: return {0xFFD6B47C, 0xFF9A6E38, 0.22};
    case ChairStyle::velvet: return {0xFF237A71, 0xFF0E3F3A, 0.38};
    case ChairStyle::wood: return {0xFF8A5A34, 0xFF4E2F18, 0.22};
    default: return {0xFFD9D5CF, 0xFF9E9A94, 0.22};
    }
}

}  // namespace

std::pair<QColor, QColor> tableTopColors(TableMaterial material) {
    switch (material) {
    case TableMaterial::cloth: return {argb(0xFFFFFFFF), argb(0xFFDCD8D0)};
    case TableMaterial::marble: return {argb(0xFF34343A), argb(0xFF151518)};
    case TableMaterial::teak: return {argb(0xFFC9A06A), argb(0xFF94693A)};
    default: return {argb(0xFF9A6238), argb(0xFF4A2A15)};
    }
}

// Builds one outline and uses it for the shadow, the fill, the clip and the border, so they agree
// for both round and rectangular tops. The material picks the fill and the surface pattern.
void paintTableTop(QPainter& p, const QRectF& r, TableShape shape, TableMaterial material, bool shadow, QPointF grainAt) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double shorter = std::min(r.width(), r.height());
    const QPainterPath outline =
        shape == TableShape::round ? ellipsePath(r) : roundedRectPath(r, 0.09 * shorter);
    if (shadow) fillBlurred(p, outline.translated(0, 4), withOpacity(Qt::black, 0.45), 6);

    const auto [top, edge] = tableTopColors(material);
    if (material == TableMaterial::teak) {
        QLinearGradient fill(r.topLeft(), r.bottomRight());
        fill.setColorAt(0, top);
        fill.setColorAt(1, edge);
        p.fillPath(outline, fill);
    } else {
        // The light spot sits up and left of the middle: on a 100 by 100 top at the origin it is
        // at (35, 32.5), with a radius of 95.
        const QPointF centre = r.center() - QPointF(0.3 * r.width() / 2, 0.35 * r.height() / 2);
        QRadialGradient fill(centre, 0.95 * shorter);
        fill.setColorAt(0, top);
        fill.setColorAt(1, edge);
        p.fillPath(outline, fill);
    }

    // Inner save for the clip alone. It must end before the border is stroked, because half of the
    // border's width lies outside the outline and would be cut away.
    p.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the pattern
    // spill outside that area.
    p.setClipPath(outline, Qt::IntersectClip);
    // A rectangle at (10, 20) gives 31 * 10 + 20 = 330, and so does one at (0, 0) with grainAt
    // (10, 20). The generator's numbers are used in sequence, so an extra draw changes the pattern
    // of what follows.
    PlanRandom rng(std::uint64_t(std::llround(31 * (r.left() + grainAt.x()) + r.top() + grainAt.y())));
    p.setBrush(Qt::NoBrush);
    if (material == TableMaterial::wood || material == TableMaterial::teak) {
        const QColor grain = withOpacity(argb(material == TableMaterial::wood ? 0xFF1E0F05 : 0xFF5A3714), 0.22);
        p.setPen(QPen(grain, 0.8));
        // The grain runs along the longer side; a square top gets horizontal grain.
        const bool tall = r.height() > r.width();
        for (int i = 0; i < 12; ++i) {
            QPainterPath curve;
            if (tall) {
                const double x = r.left() + rng.u() * r.width();
                curve.moveTo(x, r.top());
                // The two control points pull 3 units to opposite sides, which bends the line into
                // a slight S while both ends share the same x.
                curve.cubicTo(x + 3, r.top() + 0.3 * r.height(), x - 3, r.top() + 0.6 * r.height(), x, r.bottom());
            } else {
                const double y = r.top() + rng.u() * r.height();
                curve.moveTo(r.left(), y);
                curve.cubicTo(r.left() + 0.3 * r.width(), y + 3, r.left() + 0.6 * r.width(), y - 3, r.right(), y);
            }
            p.drawPath(curve);
        }
        if (material == TableMaterial::teak) {
            p.setPen(QPen(argb(0x593C230A), 1.2));
            // Five lines at sixths of the width divide teak into six planks. They run from top to
            // bottom whatever the proportions, unlike the grain.
            for (int i = 1; i <= 5; ++i) {
                const double x = r.left() + i * r.width() / 6;
                p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
            }
        }
    } else if (material == TableMaterial::marble) {
        p.setPen(QPen(argb(0x5AD2B478), 0.9));
        for (int v = 0; v < 4; ++v) {
            QPointF at(r.left() + rng.u() * r.width(), r.top());
            QPolygonF line{at};
            // Six steps of a sixth of the height take the vein from the top edge to the bottom.
            // The sideways shifts add up, so it wanders; the clip cuts off what leaves the top.
            for (int step = 0; step < 6; ++step) {
                at += QPointF(rng.u() * 20 - 10, r.height() / 6);
                line << at;
            }
            p.drawPolyline(line);
        }
    } else {
        // Only cloth reaches this branch: two faint lines cross at the middle like folds.
        p.setPen(QPen(withOpacity(Qt::black, 0.06), 1));
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    }
    // The highlight fades out at 45% of the diagonal. It fills the plain rectangle and relies on
    // the clip to follow a round top.
    QLinearGradient sheen(r.topLeft(), r.bottomRight());
    sheen.setColorAt(0, withOpacity(Qt::white, 0.16));
    sheen.setColorAt(0.45, withOpacity(Qt::white, 0));
    sheen.setColorAt(1, withOpacity(Qt::white, 0));
    p.fillRect(r, sheen);
    p.restore();

    const QColor line = material == TableMaterial::cloth ? argb(0xFFC9C3B8) : withOpacity(Qt::black, 0.45);
    // The border grows with the top but not below 1.2: a shorter side of 60 gives 1.2, and one of
    // 200 gives 3.2.
    p.strokePath(outline, QPen(line, std::max(1.2, 0.016 * shorter)));
    p.restore();
}

void paintChair(QPainter& p, ChairStyle style, double s) {
    if (style == ChairStyle::none) return;
    const ChairColours c = chairColours(style);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF seatBox(-s / 2, -s / 2, s, s);
    const QPainterPath seat = roundedRectPath(seatBox, c.radius * s);
    // The offset is in the chair's own coordinates, so the shadow turns with the chair when the
    // caller rotates the painter.
    fillBlurred(p, seat.translated(1.5, 2), withOpacity(Qt::black, 0.4), 2.5);
    QRadialGradient fill(seatBox.center(), s / 2);
    fill.setColorAt(0, shade(argb(c.seat), 0.12));
    fill.setColorAt(1, shade(argb(c.seat), -0.1));
    p.fillPath(seat, fill);
    if (style == ChairStyle::rattan) {
        p.setPen(QPen(argb(0x59553A19), 0.8));
        // The weave has a fixed spacing of 3, so a larger chair gets more strands; size 40 gives
        // 13, from x = -17 to 19. The cushion filled next covers those on its side and leaves the
        // rest visible.
        for (double x = -s / 2 + 3; x < s / 2; x += 3) p.drawLine(QPointF(x, -s / 2 + 2), QPointF(x, s / 2 - 2));
        p.fillPath(roundedRectPath(QRectF(-s / 2 + 3, -s / 2 + 3, 0.55 * s, s - 6), 0.18 * s), argb(0xFFF5F0E6));
    }
    // The backrest spans the last 28% of the seat on the +x side, from 8.8 to 20 for size 40. Its
    // corner radius is half its width, which rounds the ends fully.
    p.fillPath(roundedRectPath(QRectF(0.22 * s, -s / 2, 0.28 * s, s), 0.14 * s), argb(c.accent));
    p.strokePath(seat, QPen(argb(c.accent), 1));
    p.restore();
}

void paintSunbed(QPainter& p, const QRectF& rect) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = rect;
    // A wide sunbed is drawn as a portrait one: the origin moves to the centre, the sides swap,
    // and the quarter turn brings the local top to the left. The code below then needs only the
    // portrait case.
    if (rect.width() > rect.height()) {
        p.translate(rect.center());
        p.rotate(-90);
        r = QRectF(-rect.height() / 2, -rect.width() / 2, rect.height(), rect.width());
    }
    const QPainterPath frame = roundedRectPath(r, 5);
    fillBlurred(p, frame.translated(1.5, 3), withOpacity(Qt::black, 0.35), 4);
    p.fillPath(frame, argb(0xFFB9905F));
    // The frame's visible rim is 8% of the shorter side, at most 4: a width of 30 gives 2.4, and
    // 50 or more gives 4.
    const double inset = std::min(0.08 * std::min(r.width(), r.height()), 4.0);
    const QRectF mattress = r.adjusted(inset, inset, -inset, -inset);
    p.fillPath(roundedRectPath(mattress, 4), Qt::white);
    for (int i = 1; i <= 5; ++i)
        p.fillRect(QRectF(mattress.left(), mattress.top() + i * mattress.height() / 6, mattress.width(), 1),
                   withOpacity(Qt::black, 0.08));
    // Drawn after the seams on purpose: reaching about 24% down the mattress, the pillow covers
    // the first seam, at one sixth, except for a unit at either side.
    const QRectF pillow(QPointF(mattress.left() + 1, mattress.top() + 1),
                        QPointF(mattress.right() - 1, mattress.top() + 1 + 0.24 * mattress.height()));
    p.fillPath(roundedRectPath(pillow, 4), shade(Qt::white, -0.06));
    p.restore();
}

void paintPalm(QPainter& p, QPointF c, double r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillBlurred(p, circlePath(c + QPointF(10, 14), 0.8 * r), withOpacity(Qt::black, 0.22), 10);
    // One leaf along +x, with its gradient in the same local coordinates, serves all nine; each
    // copy is dark at the trunk and light at the tip.
    QPainterPath leaf;
    leaf.moveTo(0, 0);
    leaf.quadTo(0.5 * r, -0.22 * r, r, 0);
    leaf.quadTo(0.5 * r, 0.22 * r, 0, 0);
    QLinearGradient fill(0, 0, r, 0);
    fill.setColorAt(0, argb(0xFF2E6B2A));
    fill.setColorAt(1, argb(0xFF6DB34F));
    for (int i = 0; i < 9; ++i) {
        // Saved for each leaf so that the rotation starts afresh instead of adding to the previous
        // one.
        p.save();
        p.translate(c);
        // The angle is built in radians and converted, as QPainter rotates in degrees. Leaves
        // stand 40 degrees apart, and the 0.2 turns the whole crown by about 11.5.
        p.rotate((i * 2 * kPi / 9 + 0.2) * 180 / kPi);
        p.fillPath(leaf, fill);
        p.setPen(QPen(argb(0x80143C14), 1));
        p.drawLine(QPointF(0, 0), QPointF(r, 0));
        p.restore();
    }
    // The trunk goes on last to cover the point where the leaves meet. It has a radius of at least
    // 3, which applies below a palm radius of 37.5.
    p.fillPath(circlePath(c, std::max(0.08 * r, 3.0)), argb(0xFF6B4A2E));
    p.restore();
}

void paintUmbrella(QPainter& p, QPointF c, double r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillBlurred(p, circlePath(c + QPointF(6, 10), r), withOpacity(Qt::black, 0.28), 9);
    // Eight triangles of 45 degrees in two alternating colours; the even count keeps neighbours
    // different all the way round.
    for (int i = 0; i < 8; ++i) {
        const double a0 = i * kPi / 4, a1 = (i + 1) * kPi / 4;
        QPainterPath wedge;
        wedge.moveTo(c);
        wedge.lineTo(c + QPointF(std::cos(a0), std::sin(a0)) * r);
        wedge.lineTo(c + QPointF(std::cos(a1), std::sin(a1)) * r);
        wedge.closeSubpath();
        p.fillPath(wedge, argb(i % 2 == 0 ? 0xFF1E88B5 : 0xFFF4F1EA));
    }
    // The shading fills the full circle, while the straight wedge edges lie slightly inside it, so
    // the thin rim beyond them receives only this tint.
    QRadialGradient relief(c - QPointF(0.3 * r, 0.3 * r), r);
    relief.setColorAt(0, withOpacity(Qt::white, 0.25));
    relief.setColorAt(1, withOpacity(Qt::black, 0.15));
    p.fillPath(circlePath(c, r), relief);
    p.fillPath(circlePath(c, 3), argb(0xFF444444));
    p.restore();
}

void paintPlant(QPainter& p, QPointF c, double r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillBlurred(p, circlePath(c + QPointF(2, 3), 0.95 * r), withOpacity(Qt::black, 0.45), 4);
    p.fillPath(circlePath(c, 0.75 * r), argb(0xFF7A5A3E));
    // The fixed seed gives plants the same leaf arrangement, scaled by the radius.
    PlanRandom rng(3);
    const std::uint32_t greens[] = {0xFF2F6B2F, 0xFF3E8A3A, 0xFF55A24A, 0xFF2A5E2A, 0xFF6BB85A};
    for (int i = 0; i < 12; ++i) {
        const double theta = rng.u() * 2 * kPi;
        const double delta = rng.u() * 0.5 * r;
        p.save();
        // The leaf is moved out along theta and then turned by the same angle, so its long axis
        // points away from the pot's centre.
        p.translate(c + QPointF(std::cos(theta), std::sin(theta)) * delta);
        p.rotate(theta * 180 / kPi);
        p.fillPath(ellipsePath(QRectF(-0.45 * r, -0.2 * r, 0.9 * r, 0.4 * r)), argb(greens[i % 5]));
        p.restore();
    }
    p.restore();
}

void paintPool(QPainter& p, const QRectF& rect) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double m = std::min(rect.width(), rect.height());
    // The corner radius and the rim width both follow the shorter side up to a cap. A 300 by 200
    // pool gets a radius of 24 and a rim of 12, leaving 276 by 176 of water with corners of radius
    // 12.
    const double radius = std::min(0.12 * m, 26.0);
    const QPainterPath coping = roundedRectPath(rect, radius);
    fillBlurred(p, coping.translated(0, 3), withOpacity(Qt::black, 0.25), 6);
    p.fillPath(coping, argb(0xFFF1EEE7));

    const double d = std::min(0.06 * m, 12.0);
    const QRectF w = rect.adjusted(d, d, -d, -d);
    const QPainterPath water = roundedRectPath(w, std::max(0.0, radius - d));
    QLinearGradient fill(w.topLeft(), w.bottomRight());
    fill.setColorAt(0, argb(0xFF3CC4E0));
    fill.setColorAt(0.5, argb(0xFF1E9FD0));
    fill.setColorAt(1, argb(0xFF1679B8));
    p.fillPath(water, fill);

    // The clip keeps ripples, edge shade and lanes within the water's rounded shape. It is lifted
    // before the handrails, which rise over the rim.
    p.save();
    p.setClipPath(water, Qt::IntersectClip);
    PlanRandom rng(21);
    // The number of ripples follows the water's area, between 6 and 120: 276 by 176 gives 37.
    const int ripples = int(std::max(6.0, std::min(w.width() * w.height() / 1300, 120.0)));
    p.setPen(QPen(withOpacity(Qt::white, 0.26), 1.3));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < ripples; ++i) {
        const QPointF centre(w.left() + rng.u() * w.width(), w.top() + rng.u() * w.height());
        const double k = 7 + rng.u() * 14;
        QPolygonF line;
        // Seven points at 60 degree steps go once round. The last has the first one's angle but a
        // newly drawn distance, so the line need not close; the factor 0.8 flattens it vertically.
        for (int j = 0; j <= 6; ++j) {
            const double a = j * kPi / 3;
            const double rho = (0.7 + rng.u() * 0.5) * k;
            line << QPointF(centre.x() + std::cos(a) * rho, centre.y() + std::sin(a) * rho * 0.8);
        }
        p.drawPolyline(line);
    }
    // A dark band fading over 26 units gives the impression of the top rim's shadow on the water.
    QLinearGradient band(0, w.top(), 0, w.top() + 26);
    band.setColorAt(0, withOpacity(argb(0xFF001E3C), 0.35));
    band.setColorAt(1, withOpacity(argb(0xFF001E3C), 0));
    p.fillRect(QRectF(w.left(), w.top(), w.width(), 26), band);
    const QColor lane = withOpacity(argb(0xFF0A3C6E), 0.3);
    for (int i = 1; i <= 3; ++i) {
        // Lanes follow the longer side at its cross quarters, each 4 wide and ending 24 short of
        // the edges. Water 176 high gets them 44, 88 and 132 below its top.
        if (w.width() >= w.height()) {
            const double y = w.top() + i * w.height() / 4;
            p.fillRect(QRectF(QPointF(w.left() + 24, y - 2), QPointF(w.right() - 24, y + 2)), lane);
        } else {
            const double x = w.left() + i * w.width() / 4;
            p.fillRect(QRectF(QPointF(x - 2, w.top() + 24), QPointF(x + 2, w.bottom() - 24)), lane);
        }
    }
    p.restore();

    p.setPen(QPen(argb(0xFFC9CED3), 3));
    p.setBrush(Qt::NoBrush);
    // Two handrails near the right end. Each arc's box is centred on the water's top edge, so it
    // rises 7 units over the rim; drawArc counts in sixteenths of a degree.
    for (double x : {w.right() - 36, w.right() - 18})
        p.drawArc(QRectF(x - 7, w.top() - 7, 14, 14), 0, 180 * 16);  // the upper half
    p.restore();
}

}  // namespace tolv

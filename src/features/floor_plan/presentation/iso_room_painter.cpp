/*
 * Paints the room from the bottom up: slab sides, floor, flat decor, then a hedge outdoors or the
 * walls indoors. Floor and decor are drawn in plan units under a ground transform, while the walls
 * and hedge project their own points through iso_. By day this goes straight to the caller's
 * painter. At night it goes to a separate image, which is multiplied by a light map and copied out
 * before the lamp glows are added. The lamp points from sconces() feed both the light map and the
 * glows, so the two stay aligned.
 */
#include "features/floor_plan/presentation/iso_room_painter.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>

#include "core/i18n/tr.h"
#include "features/floor_plan/presentation/flat_furniture.h"
#include "features/floor_plan/presentation/floor_textures.h"
#include "features/floor_plan/presentation/plan_paint_kit.h"

namespace tolv {

using plan_paint::argb;
using plan_paint::mix;
using plan_paint::withOpacity;

namespace {

const QColor kBlack = argb(0xFF000000);
const QColor kWhite = argb(0xFFFFFFFF);
constexpr double kW = kPlanCanvasWidth;

QColor darker(const QColor& c, double t) { return mix(c, kBlack, t); }

// Only the y of each point counts, so the shade runs straight up the screen even along a slanted
// wall edge. Beyond its ends the gradient continues with the end colours.
QLinearGradient vertical(QPointF bottom, QPointF top, const QColor& from, const QColor& to) {
    QLinearGradient g(0, bottom.y(), 0, top.y());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

}  // namespace

// Lamps hang at height 86, midway between windows: one window ends at u + 120 and the next starts
// at u + 170, hence u + 145, giving x = 205, 375 and so on. The loop must stay in step with the
// one in walls(). On the left wall, 0.2 and 0.7 of the depth keep clear of the board at 0.3 to
// 0.5.
std::vector<QPointF> IsoRoomPainter::sconces() const {
    std::vector<QPointF> out;
    if (!plan_.style.night || plan_.style.floor.outdoor()) return out;
    const double h = plan_.canvasHeight();
    for (double u = 60; u < 880; u += 170)
        if (u + 145 < kW) out.push_back(iso_.p(u + 145, 0, 86));
    out.push_back(iso_.p(0, 0.2 * h, 86));
    out.push_back(iso_.p(0, 0.7 * h, 86));
    return out;
}

void IsoRoomPainter::paint(QPainter& outer, QSizeF size) const {
    const bool outdoor = plan_.style.floor.outdoor();
    const bool night = plan_.style.night;
    const double h = plan_.canvasHeight();
    const QRectF bounds(QPointF(), size);
    const auto p = [this](double x, double y, double z = 0) { return iso_.p(x, y, z); };

    // At night the room is drawn on its own first, so the light map darkens the room only.
    const qreal dpr = outer.device() ? outer.device()->devicePixelRatioF() : 1;
    QImage layer;
    // Declared after layer so that it is destroyed first: a painter must be gone before the image
    // it paints on.
    std::optional<QPainter> own;
    if (night) {
        // The image is sized in device pixels, so 400 x 300 at a ratio of 2 becomes 800 x 600,
        // while drawing stays in logical units. The 1 x 1 minimum avoids a null image, which
        // cannot be painted on.
        layer = QImage((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        own.emplace(&layer);
    }
    QPainter& c = night ? *own : outer;
    c.setRenderHint(QPainter::Antialiasing);

    isoPoly(c, {p(0, h), p(kW, h), p(kW, h, -22), p(0, h, -22)}, argb(outdoor ? 0xFF6B5A44 : 0xFF5B3B22));
    isoPoly(c, {p(kW, 0), p(kW, h), p(kW, h, -22), p(kW, 0, -22)}, argb(outdoor ? 0xFF574836 : 0xFF4A2F1A));

    c.save();
    // Combined with the painter's existing transform, so until the matching restore a plain plan
    // rectangle lands as a slanted floor tile.
    c.setTransform(iso_.ground(0), true);
    const QRectF floor(0, 0, kW, h);
    paintFloorKind(c, floor, plan_.style.floor, photo_);
    // The radius is half the shorter side. Floor beyond it keeps the last stop, so the far corners
    // are evenly darkened.
    QRadialGradient vignette(floor.center(), std::min(kW, h) / 2);
    vignette.setColorAt(0, withOpacity(kWhite, 0.06));
    vignette.setColorAt(1, withOpacity(kBlack, 0.18));
    c.fillRect(floor, vignette);
    if (!outdoor) {
        // Shadow at the foot of the two walls, fading out 26 units into the room.
        QLinearGradient back(0, 0, 0, 26);
        back.setColorAt(0, withOpacity(kBlack, 0.22));
        back.setColorAt(1, withOpacity(kBlack, 0));
        c.fillRect(QRectF(0, 0, kW, 26), back);
        QLinearGradient left(0, 0, 26, 0);
        left.setColorAt(0, withOpacity(kBlack, 0.26));
        left.setColorAt(1, withOpacity(kBlack, 0));
        c.fillRect(QRectF(0, 0, 26, h), left);
    }
    for (const auto& d : plan_.decor) {
        const QRectF r = d.rect().w > 0 ? QRectF(d.x, d.y, d.w, d.h) : QRectF();
        if (d.kind == DecorKind::pool) {
            paintPool(c, r);
        } else if (d.kind == DecorKind::sand || d.kind == DecorKind::grass || d.kind == DecorKind::rug) {
            // Saved per item, because the rounded clip would otherwise also cut everything drawn
            // after it.
            c.save();
            c.setClipPath(plan_paint::roundedRectPath(r, 14), Qt::IntersectClip);
            paintFloorKind(c, r,
                           d.kind == DecorKind::sand    ? PlanFloorKind::sand
                           : d.kind == DecorKind::grass ? PlanFloorKind::grass
                                                        : PlanFloorKind::carpet);
            c.restore();
        }
    }
    // A second pass keeps doors and labels above pools, sand, grass and rugs, whatever their order
    // in the plan.
    for (const auto& d : plan_.decor) {
        const QRectF r(d.x, d.y, d.w, d.h);
        if (d.kind == DecorKind::door) {
            c.setPen(Qt::NoPen);
            c.setBrush(argb(0xFF5E6B5F));
            c.drawRoundedRect(r, 4, 4);
            isoFlatText(c, r, d.text.isEmpty() ? tolv::tr("Entrance") : d.text, kWhite, 15);
        } else if (d.kind == DecorKind::label) {
            c.setPen(Qt::NoPen);
            c.setBrush(withOpacity(kBlack, 0.4));
            c.drawRoundedRect(r, 10, 10);
            isoFlatText(c, r, d.text.isEmpty() ? tolv::tr("Label") : d.text, kWhite, 22);
        }
    }
    c.restore();

    if (outdoor) hedge(c);
    else walls(c);
    const std::vector<QPointF> lamps = sconces();
    if (!night) return;

    {
        QImage light(layer.size(), QImage::Format_ARGB32_Premultiplied);
        light.setDevicePixelRatio(dpr);
        light.fill(Qt::transparent);
        {
            // The inner scope ends this painter before light is used as a source image.
            QPainter l(&light);
            l.setRenderHint(QPainter::Antialiasing);
            isoPaintLightMap(l, iso_, bounds, isoNightLights(plan_), 0, lamps);
        }
        // Multiply also leaves light map colour where the room is transparent. This copy holds the
        // room's alpha from before that, and DestinationIn uses it to cut the result back to the
        // room's outline.
        const QImage coverage = layer;
        c.setCompositionMode(QPainter::CompositionMode_Multiply);
        c.drawImage(0, 0, light);
        c.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        c.drawImage(0, 0, coverage);
        c.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    own->end();
    outer.drawImage(QPointF(), layer);

    // The glows go on after the light map, or it would darken them too.
    outer.save();
    outer.setRenderHint(QPainter::Antialiasing);
    const double s = iso_.s;
    for (const auto& q : lamps) {
        // The fixed 3 pixels keep the halo visible in a small room: at s = 0.5 its radius is 7.5.
        plan_paint::fillBlurred(outer, plan_paint::circlePath(q, 9 * s + 3), withOpacity(argb(0xFFFFC37A), 0.7), 6);
        isoPoly(outer,
                {q + QPointF(-4 * s - 1, -5 * s), q + QPointF(4 * s + 1, -5 * s), q + QPointF(3 * s, 5 * s),
                 q + QPointF(-3 * s, 5 * s)},
                argb(0xFFFFE2B0));
    }
    if (!outdoor) {
        QPainterPath strip;
        strip.moveTo(p(0, h, 114));
        strip.lineTo(p(0, 0, 114));
        strip.lineTo(p(kW, 0, 114));
        plan_paint::strokeBlurred(outer, strip, 3, argb(0xFFC69BFF), 5);
    }
    outer.restore();
}

void IsoRoomPainter::walls(QPainter& c) const {
    const bool night = plan_.style.night;
    const double h = plan_.canvasHeight();
    const double s = iso_.s;
    const auto p = [this](double x, double y, double z = 0) { return iso_.p(x, y, z); };
    const auto backFace = [&](double x0, double x1, double z0, double z1) {
        return std::vector<QPointF>{p(x0, 0, z0), p(x1, 0, z0), p(x1, 0, z1), p(x0, 0, z1)};
    };
    const auto leftFace = [&](double y0, double y1, double z0, double z1) {
        return std::vector<QPointF>{p(0, y0, z0), p(0, y1, z0), p(0, y1, z1), p(0, y0, z1)};
    };
    const QColor back = argb(0xFFDDD5C8), left = argb(0xFFC7BEB0);
    isoPoly(c, backFace(0, kW, 0, 120), vertical(p(0, 0, 0), p(kW, 0, 120), darker(back, 0.08), back));
    isoPoly(c, leftFace(0, h, 0, 120), vertical(p(0, h, 0), p(0, 0, 120), darker(left, 0.10), left));
    isoPoly(c, backFace(0, kW, 0, 34), withOpacity(argb(0xFF8A6A4C), 0.55));
    isoPoly(c, leftFace(0, h, 0, 34), withOpacity(argb(0xFF6E5238), 0.6));
    c.setPen(QPen(argb(0xFF5A4130), 2));
    c.drawPolyline(QPolygonF({p(0, h, 34), p(0, 0, 34), p(kW, 0, 34)}));
    isoPoly(c, backFace(0, kW, 0, 6), argb(0xFF3A2A1E));
    isoPoly(c, leftFace(0, h, 0, 6), argb(0xFF30231A));

    // Five windows, at u = 60, 230, 400, 570 and 740. The surround reaches 5 units past the glass
    // on each side.
    for (double u = 60; u < 880; u += 170) {
        isoPoly(c, backFace(u - 5, u + 125, 35, 109), argb(0xFFF4F1EA));
        const auto glassFace = backFace(u, u + 120, 40, 104);
        isoPoly(c, glassFace,
                vertical(p(u, 0, 40), p(u + 120, 0, 104), argb(night ? 0xFF16244A : 0xFF8CC6EA),
                         argb(night ? 0xFF34508A : 0xFFE6F5FD)));
        if (!night) {
            isoPoly(c, {p(u + 18, 0, 40), p(u + 40, 0, 40), p(u + 70, 0, 104), p(u + 48, 0, 104)}, withOpacity(kWhite, 0.28));
        } else {
            // Seeded by the window's position, so the lights outside differ between windows
            // without depending on the time of painting.
            plan_paint::PlanRandom rnd(std::uint64_t(std::lround(u)));
            c.setPen(Qt::NoPen);
            c.setBrush(withOpacity(argb(0xFFFFD58A), 0.9));
            for (int i = 0; i < 10; ++i) {
                const double x = u + 6 + rnd.u() * 108;
                const double z = 42 + rnd.u() * 18;
                const double r = 0.6 * s + 0.9;
                c.drawEllipse(p(x, 0, z), r, r);
            }
        }
        // The 1.2 pixel minimum takes over once s falls below about 0.55.
        const QPen frame(argb(0xFF55524D), std::max(1.2, 2.2 * s));
        isoPolyStroke(c, glassFace, frame);
        c.setPen(frame);
        c.drawLine(p(u + 60, 0, 40), p(u + 60, 0, 104));
        c.drawLine(p(u, 0, 78), p(u + 120, 0, 78));
        // The sill juts 7 units into the room: first its top at height 35, then its front edge
        // down to 31.
        isoPoly(c, {p(u - 8, 0, 35), p(u + 128, 0, 35), p(u + 128, 7, 35), p(u - 8, 7, 35)}, argb(0xFFE9E5DD));
        isoPoly(c, {p(u - 8, 7, 31), p(u + 128, 7, 31), p(u + 128, 7, 35), p(u - 8, 7, 35)}, argb(0xFFB9B3A8));
    }

    isoPoly(c, leftFace(0.3 * h - 4, 0.5 * h + 4, 40, 104), argb(0xFF6B4A2E));
    isoPoly(c, leftFace(0.3 * h, 0.5 * h, 44, 100), argb(0xFF26302A));
    c.setPen(QPen(withOpacity(kWhite, 0.55), 1));
    // Chalk lines at heights 90, 81, 72, 63 and 54, ending at 0.42, 0.44, 0.46, 0.42 and 0.44 of
    // the depth, so they look handwritten and stay on the board.
    for (int i = 0; i < 5; ++i) {
        const double z = 90 - 9 * i;
        c.drawLine(p(0, 0.32 * h, z), p(0, (0.42 + 0.02 * (i % 3)) * h, z));
    }
    // The walls' top edge, an L-shaped cap reaching 10 units behind both walls.
    isoPoly(c, {p(-10, -10, 120), p(kW, -10, 120), p(kW, 0, 120), p(0, 0, 120), p(0, h, 120), p(-10, h, 120)},
            argb(0xFF2B2C30));
}

void IsoRoomPainter::hedge(QPainter& c) const {
    const double h = plan_.canvasHeight();
    const double r = 9 * iso_.s + 2;
    const QColor greens[] = {argb(0xFF2F6B2F), argb(0xFF3E8A3A), argb(0xFF4E9A40)};
    plan_paint::PlanRandom rnd(4);
    c.setPen(Qt::NoPen);
    const auto dot = [&](double x, double y) {
        c.setBrush(greens[rnd.pick(3)]);
        c.drawEllipse(iso_.p(x, y, 14), r, r);
    };
    // Dots stand 14 units apart and are at least 18 units wide on screen, so they overlap into a
    // closed hedge.
    for (double x = 0; x <= kW; x += 14) dot(x, 0);
    for (double y = 0; y <= h; y += 14) dot(0, y);
}

}  // namespace tolv

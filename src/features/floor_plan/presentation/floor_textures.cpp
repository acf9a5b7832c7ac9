/*
 * Paints a floor of the given kind into a rectangle with gradients, plain strokes and seeded
 * random numbers. paintFloorKind saves the painter, clips to the rectangle and hands over to one
 * pattern function; six kinds share tiles with different TileLayout values. A pattern with
 * randomness makes its own PlanRandom from a constant, so its picture depends on the order in
 * which numbers are drawn as well as on the seed. Pattern functions may draw past the rectangle
 * and change pens, brushes and hints, relying on the clip and the final restore.
 */
#include "features/floor_plan/presentation/floor_textures.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <vector>

#include "features/floor_plan/presentation/plan_paint_kit.h"

namespace tolv {
namespace {

using namespace plan_paint;

// A scatter count: quotient clamped to lo..hi, truncated.
int scatterCount(double area, double per, int hi) { return int(std::max(0.0, std::min(area / per, double(hi)))); }

// Each row starts up to 160 left of the rectangle and lays planks of 140 to 310 until the right
// edge is passed, which scatters the joints from row to row. The palette must hold at least one
// colour, since an entry is picked for each plank.
void wood(QPainter& p, const QRectF& r, const std::vector<std::uint32_t>& palette) {
    PlanRandom rng(7);
    const QPen seam(withOpacity(argb(0xFF3C2614), 0.5), 1.1);
    const QPen grain(withOpacity(argb(0xFF462810), 0.16), 0.8);
    constexpr double kRow = 26;
    // Lines are gathered per row and stroked once: planks never overlap another plank's
    // grain, and one stroke costs far less than many on a large layer.
    for (double top = r.top(); top < r.bottom(); top += kRow) {
        QPainterPath grainLines, seams;
        double start = r.left() - rng.u() * 160;
        while (start < r.right()) {
            const double length = 140 + rng.u() * 170;
            const QColor colour = argb(palette[std::size_t(rng.pick(int(palette.size())))]);
            QLinearGradient fill(0, top, 0, top + kRow);
            fill.setColorAt(0, mix(colour, Qt::white, 0.06));
            fill.setColorAt(1, mix(colour, Qt::black, 0.08));
            p.fillRect(QRectF(start, top, length, kRow), fill);
            for (int i = 0; i < 3; ++i) {
                // The grain stays inside its own 26-high row: it starts 4 to 22 below the top and
                // falls by 0.6, so it ends at 22.6 at most. It stops at 40 to 95 percent of the
                // plank, short of the next joint.
                const double g = top + 4 + rng.u() * 18;
                const double f = 0.4 + rng.u() * 0.55;
                grainLines.moveTo(start + 6, g);
                grainLines.lineTo(start + f * length, g + 0.6);
            }
            seams.moveTo(start, top);
            seams.lineTo(start, top + kRow);
            start += length;
        }
        seams.moveTo(r.left(), top);
        seams.lineTo(r.right(), top);
        p.strokePath(grainLines, grain);
        p.strokePath(seams, seam);
    }
}

// Each 36 by 36 cell gets two slanted pieces leaning opposite ways, both larger than the cell.
// They overlap, so later pieces cover parts of earlier ones and the order of the loops is part of
// the pattern.
void herringbone(QPainter& p, const QRectF& r) {
    PlanRandom rng(5);
    const QPen outline(withOpacity(argb(0xFF4A2E18), 0.45), 0.9);
    const std::uint32_t palette[] = {0xFFB98A5C, 0xFFAE7F51, 0xFFC29467, 0xFFA57447};
    constexpr double kCell = 36;
    const auto piece = [&](const QPolygonF& poly) {
        QPainterPath path;
        path.addPolygon(poly);
        path.closeSubpath();
        p.fillPath(path, argb(palette[rng.pick(4)]));
        p.strokePath(path, outline);
    };
    // Cells start two steps, 72, before the top-left corner and run 72 past the far sides, because
    // a piece reaches up to 86.4 to the right of its cell's corner, 50.4 below it and 18 above it.
    // Without the margin the edges would stay bare.
    for (int row = -2; kCell * row < r.height() + 72; ++row) {
        for (int col = -2; kCell * col < r.width() + 72; ++col) {
            const double x = r.left() + kCell * col, y = r.top() + kCell * row;
            piece(QPolygonF({{x, y}, {x + 18, y - 18}, {x + 68.4, y + 32.4}, {x + 50.4, y + 50.4}}));
            piece(QPolygonF({{x + 18, y + 50.4}, {x + 36, y + 50.4}, {x + 86.4, y}, {x + 68.4, y}}));
        }
    }
}

// size is the pitch from tile to tile, grout included. With stagger set the tiles all take colour
// a. veins is a whole ARGB colour, alpha first, so its alpha decides how faint the veins are.
struct TileLayout {
    std::uint32_t a, b, grout;
    double size;
    bool speckle = false;
    bool stagger = false;
    std::uint32_t veins = 0;  // 0: none
};

void tiles(QPainter& p, const QRectF& r, const TileLayout& t) {
    PlanRandom rng(11);
    p.fillRect(r, argb(t.grout));
    const double s = t.size;
    const double radius = t.stagger ? 3 : 1.5;
    const QPen vein(argb(t.veins), 0.9);
    int i = 0;
    for (double y = r.top(); y < r.bottom(); y += s, ++i) {
        // Odd rows of a staggered floor begin half a tile to the left: at size 60 their joints
        // fall at 30, 90 and 150 from the edge, and the clip cuts the first tile.
        const double x0 = (t.stagger && i % 2 == 1) ? r.left() - s / 2 : r.left();
        int j = 0;
        for (double x = x0; x < r.right(); x += s, ++j) {
            const QColor colour = argb(t.stagger || (i + j) % 2 == 0 ? t.a : t.b);
            const QRectF body(x + 1.2, y + 1.2, s - 2.4, s - 2.4);
            const QColor from = shade(colour, 0.04 + rng.u() * 0.05);
            const QColor to = shade(colour, -0.04 - rng.u() * 0.06);
            QLinearGradient fill(body.topLeft(), body.bottomRight());
            fill.setColorAt(0, from);
            fill.setColorAt(1, to);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(body, radius, radius);
            if (t.veins) {
                p.setPen(vein);
                p.setBrush(Qt::NoBrush);
                for (int v = 0; v < 2; ++v) {
                    // A vein falls from the tile's top to its bottom in six steps, drifting up to
                    // 9 sideways at each, so it may leave the tile. Tiles painted later cover what
                    // strays onto them.
                    QPointF at(x + rng.u() * s, y);
                    QPolygonF line{at};
                    for (int step = 0; step < 6; ++step) {
                        at += QPointF(rng.u() * 18 - 9, s / 6);
                        line << at;
                    }
                    p.drawPolyline(line);
                }
            }
            if (t.speckle) {
                for (int k = 0; k < 10; ++k) {
                    const QPointF at(x + rng.u() * s, y + rng.u() * s);
                    p.fillRect(QRectF(at, QSizeF(2, 2)), withOpacity(rng.coin() == 1 ? Qt::black : Qt::white, 0.07));
                }
            }
        }
    }
}

void concrete(QPainter& p, const QRectF& r) {
    PlanRandom rng(5);
    QRadialGradient fill(r.center(), 0.9 * std::min(r.width(), r.height()));
    fill.setColorAt(0, argb(0xFF9A9892));
    fill.setColorAt(1, argb(0xFF77756F));
    p.fillRect(r, fill);
    // One speck per 300 square units, at most 4000: 600 by 400 gives 800. From 1.2 million square
    // units on the count stays put, so a larger floor looks sparser but costs no more specks.
    const int n = scatterCount(r.width() * r.height(), 300, 4000);
    for (int i = 0; i < n; ++i) {
        const QPointF at(r.left() + rng.u() * r.width(), r.top() + rng.u() * r.height());
        const QColor base = rng.coin() == 1 ? QColor(Qt::black) : QColor(Qt::white);
        p.fillRect(QRectF(at, QSizeF(1.6, 1.6)), withOpacity(base, 0.03 + rng.u() * 0.04));
    }
    p.setPen(QPen(withOpacity(Qt::black, 0.15), 1));
    for (double x = r.left() + 200; x < r.right(); x += 200) p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    for (double y = r.top() + 160; y < r.bottom(); y += 160) p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
}

void sand(QPainter& p, const QRectF& r) {
    PlanRandom rng(13);
    p.fillRect(r, argb(0xFFE8D3A6));
    const QColor dark = argb(0x59AA8C5A), light = argb(0x59FFFAE6);
    const int n = scatterCount(r.width() * r.height(), 60, 9000);
    for (int i = 0; i < n; ++i) {
        const QPointF at(r.left() + rng.u() * r.width(), r.top() + rng.u() * r.height());
        p.fillRect(QRectF(at, QSizeF(1.3, 1.3)), rng.coin() == 1 ? dark : light);
    }
}

void grass(QPainter& p, const QRectF& r) {
    PlanRandom rng(9);
    QLinearGradient fill(r.left(), 0, r.right(), 0);
    fill.setColorAt(0, argb(0xFF5E9A45));
    fill.setColorAt(1, argb(0xFF4C8638));
    p.fillRect(r, fill);
    const int n = scatterCount(r.width() * r.height(), 70, 8000);
    // Two batches by colour keep the draw calls few; the order of draws is unchanged.
    std::vector<QLineF> dark, light;
    for (int i = 0; i < n; ++i) {
        const double x = r.left() + rng.u() * r.width();
        const double y = r.top() + rng.u() * r.height();
        const QLineF blade(QPointF(x, y), QPointF(x + rng.u() * 2 - 1, y - 3));
        (rng.coin() == 1 ? dark : light).push_back(blade);
    }
    p.setPen(QPen(argb(0x59285A1E), 1));
    // The dark blades go down before the light ones, so a light blade lies on top where two cross.
    // An empty batch draws nothing.
    p.drawLines(dark.data(), int(dark.size()));
    p.setPen(QPen(argb(0x598CC864), 1));
    p.drawLines(light.data(), int(light.size()));
}

void carpet(QPainter& p, const QRectF& r) {
    p.fillRect(r, argb(0xFF7A2E35));
    // Plain lines: antialiased long diagonals crossing each other rasterise slowly on a
    // large layer, and at this opacity the steps do not show.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(argb(0x40FFD796), 1.2));
    const double h = r.height();
    // Starting at minus the height lets the 45-degree lines reach the lower left corner: at a
    // height of 400 the first runs from 400 left of the edge at the top to the edge itself at the
    // bottom.
    for (double a = -h; a < r.width(); a += 16) {
        p.drawLine(QPointF(r.left() + a, r.top()), QPointF(r.left() + a + h, r.bottom()));
        p.drawLine(QPointF(r.left() + a + h, r.top()), QPointF(r.left() + a, r.bottom()));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(argb(0x66FFD796), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(10, 10, -10, -10));
}

void photoFloor(QPainter& p, const QRectF& r, const QImage* photo) {
    if (!photo || photo->isNull() || photo->width() <= 0 || photo->height() <= 0) {
        p.fillRect(r, argb(0xFFDADDE3));
        return;
    }
    // The larger ratio makes the photo cover the rectangle: a 400 by 400 photo on 800 by 600 gets
    // scale 2, is drawn 800 by 800, and the clip cuts 100 off the top and the bottom.
    const double scale = std::max(r.width() / photo->width(), r.height() / photo->height());
    const QSizeF drawn(photo->width() * scale, photo->height() * scale);
    const QRectF target(r.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, *photo);
}

}  // namespace

void paintFloorKind(QPainter& p, const QRectF& rect, PlanFloorKind kind, const QImage* photo) {
    p.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the floor paint
    // outside the caller's area.
    p.setClipRect(rect, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing);
    if (rect.width() > 0 && rect.height() > 0) {
        switch (kind) {
        case PlanFloorKind::woodLight:
            wood(p, rect, {0xFFB07F52, 0xFFA57447, 0xFFBB8B5D, 0xFF9E6E43, 0xFFB4845A, 0xFFA9794C});
            break;
        case PlanFloorKind::woodDark: wood(p, rect, {0xFF6B4A30, 0xFF5E3F27, 0xFF73513A, 0xFF553822, 0xFF654430}); break;
        case PlanFloorKind::herringbone: herringbone(p, rect); break;
        case PlanFloorKind::marble: tiles(p, rect, {0xFFF2EFEA, 0xFFE6E1D9, 0xFFCFC8BC, 90, false, false, 0x38786E64}); break;
        case PlanFloorKind::checker: tiles(p, rect, {0xFFEDE8E0, 0xFF3A3A40, 0xFF8E8E8E, 45}); break;
        case PlanFloorKind::terracotta: tiles(p, rect, {0xFFC0623F, 0xFFB5593A, 0xFFE2CDB8, 60, true}); break;
        case PlanFloorKind::concrete: concrete(p, rect); break;
        case PlanFloorKind::stone: tiles(p, rect, {0xFFD8CBB4, 0xFFCFC1A8, 0xFFA99A82, 60, true, true}); break;
        case PlanFloorKind::poolDeck: tiles(p, rect, {0xFFF1ECE2, 0xFFE9E2D4, 0xFFD3C9B7, 70, true}); break;
        case PlanFloorKind::lounge: tiles(p, rect, {0xFF2A2A30, 0xFF232328, 0xFF141417, 100, false, false, 0x30D2B478}); break;
        case PlanFloorKind::sand: sand(p, rect); break;
        case PlanFloorKind::grass: grass(p, rect); break;
        case PlanFloorKind::carpet: carpet(p, rect); break;
        case PlanFloorKind::photo: photoFloor(p, rect, photo); break;
        }
    }
    p.restore();
}

}  // namespace tolv

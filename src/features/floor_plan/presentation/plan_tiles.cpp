/*
 * Paints table and decor tiles in the tile's own coordinates and computes where a table's badge
 * and chip lie. The painting and the rectangle queries share the same geometry functions, so a hit
 * test agrees with the picture. Text is measured and drawn with one 64 px font that is scaled to
 * the wanted size. A table is painted in two steps, furniture first and badges over it, both from
 * the same layout.
 */
#include "features/floor_plan/presentation/plan_tiles.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <algorithm>

#include "core/i18n/tr.h"
#include "features/floor_plan/presentation/flat_plan_painters.h"
#include "features/floor_plan/presentation/plan_paint_kit.h"
#include "platform/ui/icons.h"
#include "platform/ui/painting.h"

namespace tolv {
namespace {

using namespace plan_paint;

// Text is laid out at a fixed pixel size and scaled, so that fractional sizes in canvas
// units (12.5) stay exact at every zoom.
constexpr int kFontPx = 64;

// The font is always 64 px; px is the size it will be scaled to and serves only to convert the
// letter spacing. A spacing of 1.2 at 22 px is set as 1.2 * 64 / 22 = 3.49, which the later
// scaling by 22 / 64 brings back to 1.2.
QFont planFont(QFont::Weight weight, double letterSpacing = 0, double px = kFontPx) {
    QFont f;
    f.setPixelSize(kFontPx);
    f.setWeight(weight);
    if (letterSpacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * kFontPx / px);
    return f;
}

// Measures with the 64 px font and scales the result: an advance of 256 at 12.5 px gives 50.
// Weight and spacing must be those used for drawing, or the width will not match the glyphs.
double textWidth(const QString& text, double px, QFont::Weight weight, double spacing = 0) {
    return QFontMetricsF(planFont(weight, spacing, px)).horizontalAdvance(text) * px / kFontPx;
}

// One line at top-left `at`, `px` high with that line height, cut with an ellipsis to maxWidth.
void drawTextLine(QPainter& p, QPointF at, const QString& text, double px, double lineHeight, QFont::Weight weight,
                  const QColor& colour, double maxWidth) {
    const QFont font = planFont(weight);
    const QFontMetricsF fm(font);
    const double k = px / kFontPx;
    // The text is cut in the font's own units, so the limit is scaled up first: 100 units at 16 px
    // are 400 here.
    const QString shown = fm.elidedText(text, Qt::ElideRight, maxWidth / k);
    p.save();
    p.translate(at);
    p.scale(k, k);
    p.setFont(font);
    p.setPen(colour);
    // The painter wants a baseline: the font's height is centred in the line box and the ascent
    // added. lineHeight is a factor, so 1.15 makes a box of 73.6 font units.
    p.drawText(QPointF(0, (lineHeight * kFontPx - fm.height()) / 2 + fm.ascent()), shown);
    p.restore();
}

struct BadgeColumn {
    QRectF column;
    QRectF square;
    QRectF badge;
    QRectF icon;  // empty without the people icon
};

// Stacks the optional people icon on a square that holds the badge and, if there is one, the ring
// around it, then places the whole column in the box. An alignment of -1 is left or top, 0 the
// middle, 1 right or bottom. With a diameter of 50, ring and icon, the square is 68, the icon 21
// and the column 68 x 89; centred in a box 100 wide it starts at 16, and the badge lies 9 inside
// the square.
BadgeColumn badgeColumn(QSizeF box, const TableTileLayout& l) {
    const double d = l.badgeDiameter;
    const double side = l.ring ? 1.36 * d : d;
    const double iconSide = l.peopleIcon ? 0.42 * d : 0;
    const QSizeF size(side, side + iconSide);
    const QPointF origin((box.width() - size.width()) * (l.badgeAlignment.x() + 1) / 2,
                         (box.height() - size.height()) * (l.badgeAlignment.y() + 1) / 2);
    BadgeColumn c;
    c.column = QRectF(origin, size);
    if (l.peopleIcon) c.icon = QRectF(origin.x() + (side - iconSide) / 2, origin.y(), iconSide, iconSide);
    c.square = QRectF(origin.x(), origin.y() + iconSide, side, side);
    c.badge = QRectF(c.square.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    return c;
}

// Shared by the measuring and the painting of the chip, so that the rectangle fits the lines drawn
// in it.
struct ChipText {
    double amountPx = 15, infoPx = 12.5, lineHeight = 1.15;
};

void paintInfoChip(QPainter& p, const QRectF& r, const TableTileLayout& l, const QColor& colour, bool night) {
    const ChipText t;
    fillBlurred(p, roundedRectPath(r.translated(0, 3), 9), withOpacity(Qt::black, 0.35), 8);
    p.fillPath(roundedRectPath(r, 9), night ? argb(0xE6121218) : withOpacity(Qt::white, 0.96));
    p.save();
    // The clip gives the coloured strip the chip's rounded left corners; it is dropped again
    // before the text.
    p.setClipPath(roundedRectPath(r, 9), Qt::IntersectClip);
    p.fillRect(QRectF(r.left(), r.top(), 4, r.height()), colour);
    p.restore();
    // The 8 on the left clears the strip of 4. tableChipRect adds the same 8 and 9, so a change
    // here has to be made there too.
    const double textWidthMax = r.width() - 8 - 9;
    double y = r.top() + 3;
    if (l.amount) {
        drawTextLine(p, {r.left() + 8, y}, *l.amount, t.amountPx, t.lineHeight, QFont::ExtraBold,
                     night ? QColor(Qt::white) : argb(0xFF1B1D22), textWidthMax);
        // Moves down only when there is an amount; an info line alone takes the first row.
        y += t.amountPx * t.lineHeight;
    }
    if (!l.infoLine.isEmpty())
        drawTextLine(p, {r.left() + 8, y}, l.infoLine, t.infoPx, t.lineHeight, QFont::DemiBold,
                     night ? argb(0xFFB9BCC6) : argb(0xFF5B5F6A), textWidthMax);
}

}  // namespace

QRectF tableBadgeRect(QSizeF box, const TableTileLayout& layout) { return badgeColumn(box, layout).badge; }

QRectF tableChipRect(QSizeF box, const TableTileLayout& l) {
    if (!l.chip) return {};
    const ChipText t;
    // Padding above and below the lines; the 3 is also where paintInfoChip starts its first line.
    // With both lines the height is 7 + 17.25 + 14.375 = 38.625.
    double natural = 0, height = 3 + 4;
    if (l.amount) {
        natural = std::max(natural, textWidth(*l.amount, t.amountPx, QFont::ExtraBold));
        height += t.amountPx * t.lineHeight;
    }
    if (!l.infoLine.isEmpty()) {
        natural = std::max(natural, textWidth(l.infoLine, t.infoPx, QFont::DemiBold));
        height += t.infoPx * t.lineHeight;
    }
    // A text too long for chipMaxWidth leaves the chip at that width and is cut with an ellipsis
    // when painted.
    const double width = std::min(l.chipMaxWidth, natural + 8 + 9);
    return QRectF(box.width() / 2 - width / 2, box.height() + 2, width, height);
}

void paintTableFurniture(QPainter& p, QSizeF box, const TableTileInput& in, const TableTileLayout& l, QPointF at) {
    const PlanStatusColours colours = planStatusColours(in.status);
    // The simple table has no use for material, chairs, night or position, so it returns before
    // they are gathered.
    if (l.simple) {
        paintSimpleTable(p, box, in.shape, colours.main, l.accent);
        return;
    }
    TablePaint t;
    t.shape = in.shape;
    t.material = in.style.table;
    t.chair = in.style.chair;
    t.accent = l.accent;
    // The glow takes the status colour only for a busy table; otherwise the default of TablePaint
    // stays.
    if (l.busy) t.glow = colours.main;
    t.night = in.style.night;
    t.busy = l.busy;
    t.at = at;
    paintTable(p, box, t);
}

void paintTableBadges(QPainter& p, QSizeF box, const TableTileInput& in, const TableTileLayout& l) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const PlanStatusColours colours = planStatusColours(in.status);
    const BadgeColumn c = badgeColumn(box, l);
    const double d = l.badgeDiameter;
    // The size is kept at 1 or more, because the cast turns an icon lower than one unit into 0.
    if (l.peopleIcon) ui::paintGlyph(p, c.icon, QStringLiteral("people"), std::max(1, int(c.icon.height())), planMineColour());
    if (l.ring) {
        p.save();
        // The ring painter gets a size but no position, so the origin moves to the square's corner
        // for it.
        p.translate(c.square.topLeft());
        paintTimeRing(p, c.square.size(), l.ringFraction, colours.main);
        p.restore();
    }
    const QPainterPath circle = ellipsePath(c.badge);
    if (!l.simple) fillBlurred(p, circle.translated(0, 2), withOpacity(Qt::black, 0.45), 5);
    QLinearGradient fill(c.badge.topLeft(), c.badge.bottomLeft());
    fill.setColorAt(0, colours.main);
    fill.setColorAt(1, colours.dark);
    p.fillPath(circle, fill);
    p.strokePath(circle, QPen(withOpacity(Qt::white, 0.95), 0.08 * d));

    // The name, and the cloud icon while pending, scaled to fill the inner square.
    const bool pending = in.status == PlanTableStatus::pending;
    // The inset of 0.14 d on each side keeps the name off the white outline, which reaches 0.04 d
    // inwards.
    const double inner = d - 2 * 0.14 * d;
    // An empty name counts as 1 wide, which keeps the division below from being by zero.
    const double nameWidth = std::max(1.0, textWidth(in.name, 24, QFont::ExtraBold));
    const double contentWidth = nameWidth + (pending ? 18 : 0);
    // The tighter of width and height decides. With d = 50 the inner side is 36: a name 72 wide
    // gets k = 0.5, while one 12 wide is held to 1.5 by the line height of 24.
    const double k = std::min(inner / contentWidth, inner / 24.0);
    p.save();
    p.translate(c.badge.center());
    p.scale(k, k);
    const QPointF origin(-contentWidth / 2, -12);
    // The spare unit keeps rounding from cutting a name that fits exactly.
    drawTextLine(p, origin, in.name, 24, 1.0, QFont::ExtraBold, Qt::white, nameWidth + 1);
    if (pending) ui::paintGlyph(p, QRectF(origin.x() + nameWidth, -9, 18, 18), QStringLiteral("cloud_sync"), 18, Qt::white);
    p.restore();

    if (l.chip) paintInfoChip(p, tableChipRect(box, l), l, colours.main, in.style.night);
    p.restore();
}

void paintTableTile(QPainter& p, QSizeF box, const TableTileInput& in, const QDateTime& now) {
    // Computed once for both steps, so furniture and badges agree on the state at now.
    const TableTileLayout layout = tableTileLayout(in, box, now);
    ui::OpacityScope opacity(p, in.dimmed ? 0.35 : 1.0);
    paintTableFurniture(p, box, in, layout);
    paintTableBadges(p, box, in, layout);
}

// Bars, doors and labels carry a caption in both styles; the simple style adds the other kinds
// except the four named here. The item's own text wins over the translated name of its kind.
QString decorCaption(const FloorDecor& decor, bool simple) {
    const DecorKind k = decor.kind;
    const bool shown = k == DecorKind::bar || k == DecorKind::door || k == DecorKind::label ||
                       (simple && k != DecorKind::umbrella && k != DecorKind::palm && k != DecorKind::wall &&
                        k != DecorKind::window);
    if (!shown) return {};
    return decor.text.isEmpty() ? tolv::tr(k.englishLabel()) : decor.text;
}

void paintDecorTile(QPainter& p, const FloorDecor& decor, bool selected, bool simple) {
    const QSizeF box(decor.w, decor.h);
    paintDecor(p, box, decor.kind, simple);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QString caption = decorCaption(decor, simple);
    if (!caption.isEmpty()) {
        const double px = decor.kind == DecorKind::door ? 15 : 22;
        const double spacing = 1.2;
        const double natural = std::max(1.0, textWidth(caption, px, QFont::ExtraBold, spacing));
        // Long captions shrink and short ones are not enlarged: one 168 wide in a box of 100 has
        // 84 units, so k is 0.5 and 22 px become 11.
        const double k = std::min(1.0, std::max(0.0, box.width() - 16) / natural);
        const double height = px * k;
        // Puts a bar's caption above the middle: with 80 units of spare height it starts at 26
        // instead of 40.
        const double ay = decor.kind == DecorKind::bar ? -0.35 : 0;
        const QPointF at(box.width() / 2 - natural * k / 2, (box.height() - height) * (ay + 1) / 2);
        const QFont font = planFont(QFont::ExtraBold, spacing, px);
        const QFontMetricsF fm(font);
        const double scale = px * k / kFontPx;
        const QPointF baseline(0, (kFontPx - fm.height()) / 2 + fm.ascent());
        p.save();
        p.translate(at);
        p.scale(scale, scale);
        const bool dark = decor.kind == DecorKind::bar || simple;
        if (!dark) {
            QPainterPath glyphs;
            glyphs.addText(baseline, font, caption);
            // The painter is already scaled here, so the blur is divided by the scale to stay 3
            // canvas units.
            fillBlurred(p, glyphs, withOpacity(Qt::black, 0.6), 3 / scale);
        }
        p.setFont(font);
        p.setPen(dark ? argb(0xFF3A2A1C) : QColor(Qt::white));
        p.drawText(baseline, caption);
        p.restore();
    }
    // Drawn last, over decor and caption. The frame runs along the box's edge, so half its width
    // lies outside the tile.
    if (selected) {
        const QPainterPath frame = roundedRectPath(QRectF(QPointF(0, 0), box), 6);
        strokeBlurred(p, frame, 3, withOpacity(planSelectedColour(), 0.5), 10);
        p.strokePath(frame, QPen(planSelectedColour(), 3));
    }
    p.restore();
}

}  // namespace tolv

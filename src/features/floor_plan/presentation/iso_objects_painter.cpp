/*
 * Turns a floor plan and its tables' live state into a list of drawable items (furniture, lamps,
 * badges), sorted once in the constructor so that painting in list order puts near things over far
 * ones. A new painter copies the items of unchanged tables from the previous one. Items with a
 * look key are rendered once into a sprite cache and then blitted; the others are drawn directly.
 * prepare makes the sprites and returns one entry per item, and paintRegion reads those entries by
 * the same index, so both must come from the same painter. Taps are resolved against shapes
 * recorded while the tables were added.
 */
#include "features/floor_plan/presentation/iso_objects_painter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/i18n/tr.h"
#include "features/floor_plan/presentation/flat_furniture.h"
#include "features/floor_plan/presentation/plan_paint_kit.h"

namespace tolv {

using plan_paint::argb;
using plan_paint::mix;
using plan_paint::withOpacity;

namespace {

const QColor kBlack = argb(0xFF000000);
const QColor kWhite = argb(0xFFFFFFFF);
// Height of a table's top surface above the floor. The slab, the place settings, the glasses and
// the tap area all use it, so they move together.
constexpr double kTopZ = 44;

// A top with grain or veins is seeded by where it stands: it is shared only with a table
// on the very same spot, so two tables of one size do not look alike.
QString grainKey(TableMaterial m, const QRectF& top) {
    // Cloth adds nothing to the key, so cloth tables whose other key parts match share one sprite
    // wherever they stand.
    if (m == TableMaterial::cloth) return {};
    return QStringLiteral("|g%1").arg(std::llround(31 * top.left() + top.top()));
}

// The first colour is for the top surface, the second for the sides. Materials not listed fall
// back to the brown pair.
std::pair<QColor, QColor> isoMaterial(TableMaterial m) {
    switch (m) {
    case TableMaterial::cloth: return {kWhite, argb(0xFFDCD8D0)};
    case TableMaterial::marble: return {argb(0xFF34343A), argb(0xFF151518)};
    case TableMaterial::teak: return {argb(0xFFC9A06A), argb(0xFF94693A)};
    default: return {argb(0xFF9A6238), argb(0xFF4A2A15)};
    }
}

// The inset leaves room for chairs around the top. A 100 by 100 table has a = 24 and an inset of
// 16.8, so its top is 66.4 square, while chairPositions puts the chair centres 12 from the edge.
// Without chairs the top fills the placement but for 4 on each side.
QRectF topRect(const TablePlacement& t, ChairStyle style) {
    const double a = 0.24 * std::min(t.w, t.h);
    const double inset = style == ChairStyle::none ? 4 : 0.7 * a;
    return QRectF(t.x, t.y, t.w, t.h).adjusted(inset, inset, -inset, -inset);
}

// A number in a sprite's key: whole thousandths tell the looks apart, and cost far less
// to write than a decimal text.
QString keyNumber(double v) { return QString::number(std::llround(v * 1000)); }

QColor bottleColour(int i) {
    static const std::uint32_t palette[] = {0xFF2E7D32, 0xFF8E1B1B, 0xFFD9A21B, 0xFF1565C0, 0xFF5D4037, 0xFFE8E2C8};
    // The double remainder keeps the index within 0 to 5 for a negative i too: -1 gives 5.
    return argb(palette[((i % 6) + 6) % 6]);
}

// One line of text of the given size and weight; its box.
QSizeF textSize(const QFont& f, const QString& text) {
    const QFontMetricsF fm(f);
    return {fm.horizontalAdvance(text), fm.height()};
}

QFont badgeFont(double size, QFont::Weight weight) {
    QFont f;
    // Rounded to whole pixels and at least 1, because QFont does not accept a pixel size of zero
    // or less.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(weight);
    return f;
}

struct BadgeLines {
    std::optional<QString> amount;
    QString info;
    QFont amountFont, infoFont;
    QSizeF amountSize, infoSize;
    bool pill = false;
    QSizeF pillSize() const {
        return {std::max(amountSize.width(), infoSize.width()) + 16, amountSize.height() + infoSize.height() + 7};
    }
};

BadgeLines badgeLines(const IsoTableInfo& info, const PlanStyle& style, bool busy, const std::optional<int>& minutes, double r) {
    BadgeLines out;
    if (style.showTotal && info.total) out.amount = formatPlanTotal(*info.total);
    QStringList parts;
    if (style.showWaiter && info.waiter && !info.waiter->isEmpty()) parts << *info.waiter;
    // The minutes follow the waiter switch, not the time ring's. With both present the line reads
    // like W · 25'.
    if (style.showWaiter && minutes) parts << QString::number(*minutes) + "'";
    out.info = parts.join(" · ");
    // A free table never gets a pill, even if it carries a total, and a busy one gets none when
    // there is nothing to write.
    out.pill = busy && (out.amount || !out.info.isEmpty());
    out.amountFont = badgeFont(0.78 * r, QFont::ExtraBold);
    out.infoFont = badgeFont(0.78 * r * 0.82, QFont::DemiBold);
    if (out.amount) out.amountSize = textSize(out.amountFont, *out.amount);
    if (!out.info.isEmpty()) out.infoSize = textSize(out.infoFont, out.info);
    return out;
}

// The legs, the frame and the top's sides of a table with chairs, and its glow and shadow
// on the floor.
void paintIsoTableStand(QPainter& p, const IsoKit& k, const TablePlacement& t, QPointF c, const QRectF& top, bool busy,
                        const PlanStatusColours& colours, const PlanStyle& style) {
    const auto [matTop, matSide] = isoMaterial(style.table);
    const QColor leg = style.table == TableMaterial::marble ? argb(0xFFC9A54A) : argb(0xFF2A1A10);
    const bool cloth = style.table == TableMaterial::cloth;
    const double ha = top.width() / 2;
    // Everything is painted from the floor up, since nothing but the order decides what covers
    // what: glow, shadow, foot or legs, then the top.
    if (busy) k.groundGlow(p, c, colours.main, 0.95 * std::max(t.w, t.h), style.night ? 0.35 : 0.55);
    k.groundShadow(p, c, 0.72 * std::max(top.width(), top.height()));
    if (t.shape == TableShape::round) {
        // A foot up to height 3, a column up to 40 and a slab from 40 to 44. A cloth hangs from 44
        // down to 26 instead and hides the upper part of the column.
        k.cylinder(p, c, mix(leg, kWhite, 0.15), leg, 0.4 * ha, 0, 3, 0.45 * ha);
        k.cylinder(p, c, leg, leg, 3.2, 3, 40);
        if (cloth) k.cylinder(p, c, matTop, argb(0xFFE6E2DA), ha + 2, 26, kTopZ, ha + 5);
        else k.cylinder(p, c, matTop, mix(matSide, kBlack, 0.15), ha, 40, kTopZ);
    } else {
        // The legs stand in from the edge by 12 percent of the shorter side, at most 6: a side of
        // 40 gives 4.8, a side of 50 or more gives 6.
        const double in = std::min(6.0, 0.12 * std::min(top.width(), top.height()));
        const QRectF legs = top.adjusted(in, in, -in, -in);
        std::array<QPointF, 4> corners = {legs.topLeft(), legs.topRight(), legs.bottomLeft(), legs.bottomRight()};
        // A larger x + y is nearer to the viewer, so the far legs are drawn first and the near
        // ones cover them.
        std::stable_sort(corners.begin(), corners.end(),
                         [](QPointF x, QPointF y) { return x.x() + x.y() < y.x() + y.y(); });
        for (const auto& q : corners) k.box(p, QRectF(q.x() - 1.8, q.y() - 1.8, 3.6, 3.6), leg, 0, 40);
        if (cloth) {
            k.box(p, top.adjusted(-2, -2, 2, 2), matTop, 26, kTopZ, argb(0xFFDCD7CE), argb(0xFFEAE6DF));
        } else {
            k.box(p, legs, matSide, 34, 40);
            k.box(p, top, matTop, 40, kTopZ, mix(matSide, kBlack, 0.25), matSide);
        }
    }
}

// The table top seen from above with its place settings, and the glasses and a bottle
// standing on a busy one.
void paintIsoTableTop(QPainter& p, const IsoKit& k, const TablePlacement& t, QPointF c, const QRectF& top,
                      const std::vector<QPointF>& chairs, bool busy, const PlanStyle& style) {
    const double ha = top.width() / 2;
    p.save();
    // Until the restore, plan coordinates land on the plane at table height, so the top and plates
    // can be drawn as seen from straight above and come out foreshortened. The glasses and the
    // bottle stand upright and are therefore drawn after it.
    p.setTransform(k.iso().ground(kTopZ), true);
    paintTableTop(p, top, t.shape, style.table, false);
    const double plate = std::min(9.0, 0.13 * std::min(top.width(), top.height()));
    std::vector<std::pair<QPointF, QPointF>> settings;  // plate centre, side direction
    for (const auto& ch : chairs) {
        QPointF pc;
        if (t.shape == TableShape::round) {
            const QPointF d = ch - c;
            const double len = std::hypot(d.x(), d.y());
            // The plate lies two thirds of the way from the centre towards its chair. A chair
            // exactly at the centre would divide by zero, so its plate stays there.
            pc = len > 0 ? c + d / len * 0.66 * ha : c;
        } else {
            // On a table with corners the chair's centre is clamped into the top less a border of
            // 3 plus the plate's radius, which puts the plate at the edge right in front of the
            // chair. The max in the clamp keeps its upper limit from falling below the lower one
            // on a very small top, which std::clamp does not allow.
            const QRectF inner = top.adjusted(3 + plate, 3 + plate, -3 - plate, -3 - plate);
            pc = QPointF(std::clamp(ch.x(), inner.left(), std::max(inner.left(), inner.right())),
                         std::clamp(ch.y(), inner.top(), std::max(inner.top(), inner.bottom())));
        }
        const QPointF d = pc - c;
        const double len = std::hypot(d.x(), d.y());
        // A unit vector at right angles to the line from the table's centre to the plate; the
        // glass is set off along it. A plate at the centre has no such direction and takes (1, 0).
        const QPointF v = len < 0.000001 ? QPointF(1, 0) : QPointF(-d.y(), d.x()) / len;
        settings.push_back({pc, v});
        if (!busy) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(kBlack, 0.18));
        p.drawEllipse(pc + QPointF(0.8, 0.8), plate, plate);
        p.setBrush(argb(0xFFFBFAF7));
        p.drawEllipse(pc, plate, plate);
        p.setPen(QPen(argb(0xFFD9D6CF), 0.7));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(pc, 0.68 * plate, 0.68 * plate);
        p.setPen(Qt::NoPen);
        p.setBrush(argb(0xFFC98A4B));
        p.drawEllipse(pc + QPointF(0.12 * plate, -0.1 * plate), 0.42 * plate, 0.42 * plate);
        p.setBrush(argb(0xFF6E9E3A));
        p.drawEllipse(pc + QPointF(-0.22 * plate, 0.15 * plate), 0.24 * plate, 0.24 * plate);
    }
    p.restore();
    if (!busy) return;
    std::stable_sort(settings.begin(), settings.end(), [](const auto& x, const auto& y) {
        return x.first.x() + x.first.y() < y.first.x() + y.first.y();
    });
    // Beside the plate, 3.5 past its rim, and pulled 18 percent of the way back to the centre.
    // With the centre at (0, 0), a plate at (20, 0) and radius 9, the glass stands at (16.4,
    // 12.5).
    for (const auto& [pc, v] : settings) k.glass(p, pc + v * (plate + 3.5) - (pc - c) * 0.18, kTopZ);
    if (chairs.size() >= 4) k.bottle(p, c + QPointF(-4, -4), argb(0xFF2E5D32), kTopZ, 0.9);
}

// The pill beside a busy table's badge: the amount over the waiter and the minutes.
void paintBadgePill(QPainter& q, const BadgeLines& lines, QPointF anchor, double r, const PlanStatusColours& colours) {
    const QSizeF as = lines.amountSize, is = lines.infoSize;
    const std::optional<QString>& amount = lines.amount;
    const QString& infoLine = lines.info;
    const QFont& amountFont = lines.amountFont;
    const QFont& infoFont = lines.infoFont;
    const double ph = lines.pillSize().height(), pw = lines.pillSize().width();
    // The pill starts 6 right of the disc and is centred on the anchor's height. The badge's
    // bounds in addTableBadge repeat this offset, so a change here needs the same change there.
    const QRectF pill(anchor.x() + r + 6, anchor.y() - ph / 2, pw, ph);
    const double rad = std::min(10.0, ph / 2);
    plan_paint::fillBlurred(q, plan_paint::roundedRectPath(pill.translated(0, 2), rad), withOpacity(kBlack, 0.35), 4);
    const QPainterPath pillPath = plan_paint::roundedRectPath(pill, rad);
    q.setPen(Qt::NoPen);
    q.setBrush(argb(0xE6101420));
    q.drawPath(pillPath);
    q.save();
    // The clip gives the status stripe the pill's rounded corners; the save and restore around it
    // keep the clip off the text.
    q.setClipPath(pillPath);
    q.fillRect(QRectF(pill.left(), pill.top(), 3.5, pill.height()), colours.main);
    q.restore();
    // 3.5 above the text and as much below make up the 7 in pillSize.
    double y = pill.top() + 3.5;
    if (amount) {
        q.setFont(amountFont);
        q.setPen(kWhite);
        q.drawText(QRectF(pill.left() + 9, y, as.width() + 2, as.height()), Qt::AlignLeft | Qt::AlignVCenter, *amount);
        y += as.height();
    }
    if (!infoLine.isEmpty()) {
        q.setFont(infoFont);
        q.setPen(argb(0xFFC9CCD6));
        q.drawText(QRectF(pill.left() + 9, y, is.width() + 2, is.height()), Qt::AlignLeft | Qt::AlignVCenter, infoLine);
    }
}

// A table's badge: its stem, the disc in the status colours with the whole name, the time
// ring and the pill.
void paintIsoBadge(QPainter& q, const IsoTableInfo& info, QPointF anchor, double r, QPointF stemFoot, bool busy,
                   const PlanStatusColours& colours, const PlanStyle& style, const QDateTime& now) {
    const std::optional<int> minutes = busy ? minutesSince(info.openedAt, now) : std::nullopt;
    q.setPen(QPen(withOpacity(kWhite, 0.7), 1.4));
    // The stem goes first, so the white rim drawn 2.5 beyond the disc covers its upper end.
    q.drawLine(anchor + QPointF(0, r), stemFoot);
    if (info.mine)
        plan_paint::fillBlurred(q, plan_paint::circlePath(anchor, r + 6), withOpacity(argb(0xFFFFC857), 0.8), 6);
    plan_paint::fillBlurred(q, plan_paint::circlePath(anchor + QPointF(0, 2), r + 2.5), withOpacity(kBlack, 0.4), 4);
    q.setPen(Qt::NoPen);
    q.setBrush(kWhite);
    q.drawEllipse(anchor, r + 2.5, r + 2.5);
    QLinearGradient disc(anchor.x(), anchor.y() - r, anchor.x(), anchor.y() + r);
    disc.setColorAt(0, colours.main);
    disc.setColorAt(1, colours.dark);
    q.setBrush(disc);
    q.drawEllipse(anchor, r, r);
    if (style.showTimeRing && minutes) {
        // A full ring means 90 minutes or more, and at least 2 percent is shown so that a table
        // just opened has a visible mark. 45 minutes give 0.5.
        const double f = std::clamp(*minutes / 90.0, 0.02, 1.0);
        const QRectF ring(anchor.x() - r - 6, anchor.y() - r - 6, 2 * (r + 6), 2 * (r + 6));
        q.setBrush(Qt::NoBrush);
        // The wider white stroke goes first and the status colour on top of it, which leaves a
        // thin white outline.
        for (const auto& [colour, width] : {std::pair{kWhite, 3.5}, std::pair{colours.main, 2.0}}) {
            q.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
            // starts at the top and the minus sign runs clockwise: f = 0.5 gives a span of -2880,
            // half a turn.
            q.drawArc(ring, 90 * 16, -int(std::lround(f * 360 * 16)));
        }
    }
    // The whole name, smaller or on two lines if need be: S10, S11 and S12 stay apart.
    const plan_paint::FittedText name =
        plan_paint::fitWithin(badgeFont(0.95 * r, QFont::ExtraBold), info.name, QSizeF(1.8 * r, 2 * r), 7);
    q.setFont(name.font);
    q.setPen(kWhite);
    q.drawText(QRectF(anchor.x() - 0.9 * r, anchor.y() - r, 1.8 * r, 2 * r), Qt::AlignCenter,
               name.lines.join(QLatin1Char('\n')));
    const BadgeLines lines = badgeLines(info, style, busy, minutes, r);
    if (lines.pill) paintBadgePill(q, lines, anchor, r, colours);
}

}  // namespace

// Chair centres in plan coordinates, half a chair's size inside the edge of the placement. They
// follow from the placement and the style alone, so equal tables get equal chairs, which the
// body's sprite key relies on. A sunbed has none.
std::vector<QPointF> IsoObjectsPainter::chairPositions(const TablePlacement& t, ChairStyle style) {
    const double a = 0.24 * std::min(t.w, t.h);
    const QPointF c(t.x + t.w / 2, t.y + t.h / 2);
    std::vector<QPointF> out;
    switch (t.shape) {
    case TableShape::square:
        out = {{c.x(), t.y + a / 2}, {c.x(), t.y + t.h - a / 2}, {t.x + a / 2, c.y()}, {t.x + t.w - a / 2, c.y()}};
        break;
    case TableShape::round: {
        // Six chairs from a shorter side of 150 on, otherwise four. Four are turned by 45 degrees
        // so that they sit on the diagonals.
        const int n = std::min(t.w, t.h) >= 150 ? 6 : 4;
        const double start = n == 4 ? 45 : 0;
        const double dist = std::min(t.w, t.h) / 2 - a / 2;
        for (int k = 0; k < n; ++k) {
            const double ang = (start + k * 360.0 / n) * M_PI / 180;
            out.push_back(c + QPointF(std::cos(ang), std::sin(ang)) * dist);
        }
        break;
    }
    case TableShape::rect: {
        const QRectF top = topRect(t, style);
        const bool horizontal = t.w >= t.h;
        const double length = horizontal ? top.width() : top.height();
        // Chairs along each long side, one per 1.6 chair sizes and at least one. A 200 by 100
        // table has a = 24 and a top 166.4 long, so 166.4 / 38.4 = 4.33 gives four a side, eight
        // in all.
        const int n = std::max(1, int(std::floor(length / (1.6 * a))));
        for (int k = 0; k < n; ++k) {
            // The middle of the k-th of n equal parts: for four chairs 0.125, 0.375, 0.625 and
            // 0.875 of the top's length.
            const double f = (k + 0.5) / n;
            if (horizontal) {
                const double x = top.left() + f * top.width();
                out.push_back({x, t.y + a / 2});
                out.push_back({x, t.y + t.h - a / 2});
            } else {
                const double y = top.top() + f * top.height();
                out.push_back({t.x + a / 2, y});
                out.push_back({t.x + t.w - a / 2, y});
            }
        }
        break;
    }
    case TableShape::sunbed: break;
    }
    return out;
}

// Adds the decor, then the tables in the given order, then sorts. previous may be null and is only
// read here: what is reused is copied, so it need not outlive the call. The kit and the scale key
// are initialised from iso_ and plan_, which therefore have to be declared before them.
IsoObjectsPainter::IsoObjectsPainter(Iso iso, FloorPlan plan, std::vector<IsoTableInfo> tables,
                                     const IsoObjectsPainter* previous)
    : iso_(iso), plan_(std::move(plan)), tables_(std::move(tables)), kit_(iso_, plan_.style),
      scaleKey_("|s" + keyNumber(10 * iso_.s)) {
    if (plan_.style.night) lights_ = isoNightLights(plan_);
    // A painter of another room counts as none, and everything is built anew.
    if (previous && !previous->sameRoom(*this)) previous = nullptr;
    // What the previous painter built, by source, in the order it was added.
    std::vector<std::vector<const Item*>> before;
    QHash<QString, int> previousIndex;
    std::vector<const Hit*> hitsBefore;
    if (previous) {
        // Slot 0 holds the decor, whose source is -1, and slot j + 1 the items of the previous
        // table j.
        before.resize(previous->tables_.size() + 1);
        for (const Item& item : previous->items_) before[std::size_t(item.source + 1)].push_back(&item);
        // The previous list is in painting order. Going back to the order of adding makes items of
        // equal depth fall in the final sort as they would in a fresh build.
        for (auto& list : before)
            std::sort(list.begin(), list.end(), [](const Item* a, const Item* b) { return a->order < b->order; });
        for (std::size_t j = 0; j < previous->tables_.size(); ++j)
            previousIndex.insert(previous->tables_[j].tableId, int(j));
        hitsBefore.resize(previous->tables_.size(), nullptr);
        for (const Hit& h : previous->hits_) hitsBefore[std::size_t(h.source)] = &h;
        for (const Item* item : before[0]) items_.push_back(*item);
    } else {
        for (const auto& d : plan_.decor) addDecor(d);
    }
    // The first placement of each id, as FloorPlan::placement finds it, without a search per table.
    QHash<QString, const TablePlacement*> placements;
    placements.reserve(qsizetype(plan_.tables.size()));
    // Walked backwards because a later insert replaces an earlier one, so the first placement of
    // an id is the one that stays.
    for (auto it = plan_.tables.rbegin(); it != plan_.tables.rend(); ++it) placements.insert(it->tableId, &*it);
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        const IsoTableInfo& info = tables_[i];
        const TablePlacement* placement = placements.value(info.tableId, nullptr);
        // A table without a placement gets neither items nor a tap area.
        if (!placement) continue;
        const int j = previous ? previousIndex.value(info.tableId, -1) : -1;
        const std::size_t first = items_.size();
        // Only the table's own info is compared. Whatever else its items depend on has to be
        // covered by sameRoom, or an outdated picture would be copied.
        if (j >= 0 && previous->tables_[std::size_t(j)] == info) {
            takeOver(hitsBefore[std::size_t(j)], before[std::size_t(j + 1)], int(i));
        } else {
            addTable(info, *placement);
            // addTable does not know the table's index, so its new items and its tap area are
            // stamped with it here; the next painter groups them by it.
            for (std::size_t k = first; k < items_.size(); ++k) items_[k].source = int(i);
            if (!hits_.empty() && hits_.back().source == -1) hits_.back().source = int(i);
        }
    }
    // Recorded before sorting, for a later painter that takes these items over.
    for (std::size_t k = 0; k < items_.size(); ++k) items_[k].order = int(k);
    // Sorted as indices, then moved once: an item is large.
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The layer decides first, then the depth. Being stable, the sort leaves items of equal depth
    // in the order they were added.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const Item &x = items_[a], &y = items_[b];
        return x.layer != y.layer ? x.layer < y.layer : x.depth < y.depth;
    });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (const std::size_t i : order) sorted.push_back(std::move(items_[i]));
    items_ = std::move(sorted);
}

// Copies a table's items and tap area from the previous painter. The source is rewritten because
// the table may have another index in the new list. hit may be null, and then only the items are
// copied.
void IsoObjectsPainter::takeOver(const Hit* hit, const std::vector<const Item*>& items, int source) {
    for (const Item* item : items) {
        items_.push_back(*item);
        items_.back().source = source;
    }
    if (!hit) return;
    hits_.push_back(*hit);
    hits_.back().source = source;
}

// The cost is counted in blocks of 4096 bytes and is at least 1: a 200 by 100 sprite takes 80000
// bytes and costs 19. The cache owns the sprite from here on, and deletes it at once when it costs
// more than the cache may hold, which gives null. The returned pointer is good only until a later
// insertion evicts the sprite.
IsoSpriteCache::Sprite* IsoSpriteCache::insert(const QString& key, Sprite s) {
    ++renders_;
    const auto cost = std::max<qsizetype>(1, s.image.sizeInBytes() / 4096);
    auto* sprite = new Sprite(std::move(s));
    if (!sprites_.insert(key, sprite, cost)) return nullptr;
    return sprites_.object(key);
}

// The returned reference points into the vector, so it must be used before the next add, which may
// move the items.
IsoObjectsPainter::Item& IsoObjectsPainter::add(double depth, int layer, QString tag,
                                                std::function<void(QPainter&, const QDateTime&)> draw) {
    Item item;
    item.depth = depth;
    item.layer = layer;
    item.draw = std::move(draw);
    item.tag = std::move(tag);
    items_.push_back(std::move(item));
    return items_.back();
}

// The screen rectangle, relative to origin, of a box over the footprint: its four corners are
// projected at floor height and at zTop and the eight points united, then widened by pad.
QRectF IsoObjectsPainter::screenBounds(QRectF footprint, double zTop, double pad, QPointF origin) const {
    QRectF out;
    for (const QPointF c : {footprint.topLeft(), footprint.topRight(), footprint.bottomLeft(), footprint.bottomRight()})
        for (double z : {0.0, zTop}) {
            const QPointF q = iso_.p(c, z) - origin;
            // Each point gets a size of 0.01 because united ignores a null rectangle, and one
            // without width and height is null; such a point would be lost.
            out = out.isNull() ? QRectF(q, QSizeF(0.01, 0.01)) : out.united(QRectF(q, QSizeF(0.01, 0.01)));
        }
    return out.adjusted(-pad, -pad, pad, pad);
}

// Makes an item drawable from a shared sprite. look has to name everything the drawing depends on
// apart from its position, since items with equal keys show the same picture. The bounds are
// relative to the anchor and must enclose the whole drawing: what lies beyond them is cut off the
// sprite.
void IsoObjectsPainter::cacheAs(Item& item, const QString& look, QPointF planAnchor, QRectF footprint, double zTop,
                                double pad) {
    item.look = look + scaleKey_;
    item.anchor = iso_.p(planAnchor);
    // Computed once and captured, as these items do not change with the clock.
    item.bounds = [b = screenBounds(footprint, zTop, pad, item.anchor)](const QDateTime&) { return b; };
}

void IsoObjectsPainter::reach(std::size_t from, QRectF footprint) {
    // Generous: shadows, fronds, canopies and lamp glows spread past the item's own
    // rectangle, and a region that misses a part of an item leaves a hole.
    const double grow = 0.6 * std::max(footprint.width(), footprint.height()) + 40 + 12 / std::max(iso_.s, 0.05);
    // At scale 1 a 40 by 40 footprint grows by 24 + 40 + 12 = 76 on each side and is taken up to a
    // height of 220.
    const QRectF extent = screenBounds(footprint.adjusted(-grow, -grow, grow, grow), 220, 16);
    // An extent already set is kept, so the bar's parts keep their own smaller ones when addDecor
    // calls this for the whole bar.
    for (std::size_t i = from; i < items_.size(); ++i)
        if (items_[i].extent.isNull()) items_[i].extent = extent;
}

// The key of the picture an item needs now. An empty look stays empty, which marks an item that is
// drawn directly and never cached.
QString IsoObjectsPainter::keyOf(const Item& item, qint64 nowMs, qreal dpr) {
    if (item.look.isEmpty() || (!item.minutes && dpr == 1)) return item.look;
    QString key = item.look;
    if (item.minutes) {
        // The same whole minutes as minutesSince, from plain milliseconds.
        const qint64 m = item.openedAtMs ? std::max<qint64>(0, nowMs - *item.openedAtMs) / 60000 : -1;
        // The key changes once a minute, and with it the sprite. An order opened 150 seconds ago
        // gives |m2; a busy table without an opening time gives |m-1.
        key += QStringLiteral("|m") + QString::number(m);
    }
    // A sprite made for one pixel ratio has the wrong number of pixels for another, so each ratio
    // gets its own key.
    if (dpr != 1) key += QStringLiteral("@") + QString::number(dpr);
    return key;
}

// Finds the sprite or renders it. The result is null when the cache will not take it, and
// otherwise belongs to the cache.
const IsoSpriteCache::Sprite* IsoObjectsPainter::spriteOf(const Item& item, const QString& key, const QDateTime& now,
                                                          qreal dpr, IsoSpriteCache& cache) const {
    if (IsoSpriteCache::Sprite* found = cache.find(key)) return found;
    // Widened outwards to whole units, so the sprite's edge falls between pixels at ratio 1 and
    // nothing at the rim is lost.
    const QRectF b = item.bounds(now).toAlignedRect();
    IsoSpriteCache::Sprite s;
    s.origin = b.topLeft();
    s.image = QImage((b.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    s.image.setDevicePixelRatio(dpr);
    s.image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is moved into the cache.
        QPainter sp(&s.image);
        sp.setRenderHint(QPainter::Antialiasing);
        // Drawn where the item stands, so the anchor lands on the image's origin offset.
        sp.translate(-(item.anchor + b.topLeft()));
        item.draw(sp, now);
    }
    return cache.insert(key, std::move(s));
}

// The entries are in the order of items_, which paintRegion counts on. The rectangle starts as the
// item's extent and is replaced by the sprite's exact one where there is a sprite.
std::vector<IsoObjectsPainter::Drawn> IsoObjectsPainter::prepare(const QDateTime& now, qreal dpr,
                                                                 IsoSpriteCache& cache) const {
    std::vector<Drawn> out;
    out.reserve(items_.size());
    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (const auto& item : items_) {
        Drawn d{item.tag, keyOf(item, nowMs, dpr), item.extent};
        if (!d.key.isEmpty())
            if (const auto* sprite = spriteOf(item, d.key, now, dpr, cache)) {
                const QPointF at = item.anchor + sprite->origin;
                // Rounded just as drawItem rounds it, so the rectangle covers the very pixels that
                // get painted.
                d.rect = QRectF(QPointF(std::round(at.x()), std::round(at.y())),
                                QSizeF(sprite->image.size()) / sprite->image.devicePixelRatio());
            }
        out.push_back(std::move(d));
    }
    return out;
}

void IsoObjectsPainter::paintRegion(QPainter& p, const QRectF& region, const std::vector<Drawn>& drawn,
                                    const QDateTime& now, IsoSpriteCache& cache, IsoNightLayers* night) const {
    // Paints the chosen items that touch the region, clipped to it. An item with a null rectangle,
    // or none in drawn, has an unknown place and is painted every time.
    const auto paintItems = [&](QPainter& q, auto wanted) {
        q.save();
        q.setRenderHint(QPainter::Antialiasing);
        q.setClipRect(region);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!wanted(items_[i])) continue;
            const QRectF& r = i < drawn.size() ? drawn[i].rect : QRectF();
            if (r.isNull() || r.intersects(region))
                drawItem(q, items_[i], now, &cache, i < drawn.size() ? &drawn[i].key : nullptr);
        }
        q.restore();
    };
    // By day, or without layers to work in, the sorted list is painted straight through.
    if (!plan_.style.night || !night) {
        paintItems(p, [](const Item&) { return true; });
        return;
    }
    // The evening light darkens the furniture, not the lamps and badges above it. Each
    // step works pixel by pixel, so a region comes out as it would in a whole repaint.
    const qreal dpr = p.device()->devicePixelRatioF();
    const QSize device = QSize(p.device()->width(), p.device()->height()).expandedTo(QSize(1, 1));
    const QSizeF size = QSizeF(device) / dpr;
    // The light map is kept between calls and rebuilt only when the device size changes. The
    // lights and the projection are not compared here, so the layers must not be carried over to a
    // painter where those differ.
    if (night->light.size() != device) {
        night->light = QImage(device, QImage::Format_ARGB32_Premultiplied);
        night->light.setDevicePixelRatio(dpr);
        night->light.fill(Qt::transparent);
        QPainter l(&night->light);
        l.setRenderHint(QPainter::Antialiasing);
        isoPaintLightMap(l, iso_, QRectF(QPointF(), size), lights_, 30);
    }
    // A new QImage holds undefined pixels. That does no harm, because the region is cleared before
    // it is used and nothing outside it is shown.
    if (night->scene.size() != device) {
        night->scene = QImage(device, QImage::Format_ARGB32_Premultiplied);
        night->scene.setDevicePixelRatio(dpr);
    }
    {
        QPainter s(&night->scene);
        // Clear mode wipes what an earlier repaint left in this region; furniture drawn over it
        // would otherwise pile up in its soft edges.
        s.setCompositionMode(QPainter::CompositionMode_Clear);
        s.fillRect(region, Qt::transparent);
        s.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintItems(s, [](const Item& item) { return item.layer == IsoObjectsPainter::scene; });
    }
    {
        // Multiplied, then cut back to the furniture's own coverage, so only what stands
        // in the room is darkened.
        const QRect pixels = QRectF(region.topLeft() * dpr, region.size() * dpr).toAlignedRect();
        // Taken before the light is multiplied in, since the copy's alpha is what restores the
        // furniture's outline afterwards.
        QImage coverage = night->scene.copy(pixels);
        coverage.setDevicePixelRatio(dpr);
        QPainter t(&night->scene);
        t.setClipRect(region);
        t.setCompositionMode(QPainter::CompositionMode_Multiply);
        t.drawImage(QPointF(), night->light);
        // Multiplying also puts the light map's colour on empty pixels. Keeping the result only
        // where the coverage has alpha removes it there, so the floor below shows through
        // unchanged.
        t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        t.drawImage(QPointF(pixels.topLeft()) / dpr, coverage);
    }
    p.save();
    p.setClipRect(region);
    p.drawImage(QPointF(), night->scene);
    p.restore();
    // Lamps and badges go on last, directly on the target, and keep their full brightness.
    paintItems(p, [](const Item& item) { return item.layer != IsoObjectsPainter::scene; });
}

// Draws an item directly or from its sprite. Without a cache, a faded item goes through a
// temporary one; the second call then has a cache and does not recurse again. knownKey saves
// building the key when prepare has already done so.
void IsoObjectsPainter::drawItem(QPainter& p, const Item& item, const QDateTime& now, IsoSpriteCache* cache,
                                 const QString* knownKey) const {
    if (!cache && item.opacity < 1 && !item.look.isEmpty()) {
        // Faded as one picture, so its overlapping parts do not show through each other.
        IsoSpriteCache once;
        drawItem(p, item, now, &once);
        return;
    }
    if (!cache || item.look.isEmpty()) {
        item.draw(p, now);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    const IsoSpriteCache::Sprite* sprite =
        spriteOf(item, knownKey ? *knownKey : keyOf(item, now.toMSecsSinceEpoch(), dpr), now, dpr, *cache);
    if (!sprite) return;
    const QPointF at = item.anchor + sprite->origin;
    if (item.opacity < 1) {
        p.save();
        // Multiplied with the painter's own opacity, so a fade set by the caller still counts.
        p.setOpacity(p.opacity() * item.opacity);
    }
    p.drawImage(QPointF(std::round(at.x()), std::round(at.y())), sprite->image);
    if (item.opacity < 1) p.restore();
}

// Decor is drawn directly and has no sprite to tell its size, so reach gives the items just added
// the area within which they count as touched.
void IsoObjectsPainter::addDecor(const FloorDecor& d) {
    const QRectF r(d.x, d.y, d.w, d.h);
    const std::size_t from = items_.size();
    addDecorItems(d);
    reach(from, r);
}

void IsoObjectsPainter::addDecorItems(const FloorDecor& d) {
    const QRectF r(d.x, d.y, d.w, d.h);
    const QPointF c = r.center();
    const QString tag = "decor:" + d.id;
    // The drawing functions capture k by value, which copies the kit. They have to, because later
    // painters copy the items and use them after this painter is gone.
    const IsoKit& k = kit_;
    switch (d.kind) {
    case DecorKind::bar: addBar(d); break;
    case DecorKind::wall:
        // A wall sorts by its near corner, less 5, instead of its centre, so it is painted after
        // things that stand behind it along its length.
        add(r.right() + r.bottom() - 5, scene, tag,
            [k, r](QPainter& p, const QDateTime&) { k.box(p, r, argb(0xFF3A3B40), 0, 70); });
        break;
    case DecorKind::window:
        // A window within 20 of the left or the top edge adds no item here.
        if (d.x > 20 && d.y > 20)
            add(r.right() + r.bottom() - 5, scene, tag, [k, r](QPainter& p, const QDateTime&) {
                k.box(p, r, argb(0xFF3B3D42), 0, 30);
                k.box(p, r, argb(0xFFBFE3F7), 30, 90, argb(0xFF8CC3E3), argb(0xFFA9D5EE));
            });
        break;
    case DecorKind::plant:
        add(c.x() + c.y(), scene, tag, [k, c, w = d.w](QPainter& p, const QDateTime&) {
            const double rr = w / 2;
            k.groundShadow(p, c, 1.2 * rr);
            k.cylinder(p, c, argb(0xFF6B4A33), argb(0xFFB4694A), 0.55 * rr, 0, 26, 0.42 * rr);
            k.cylinder(p, c, argb(0xFF3B2A1E), argb(0xFFC47B58), 0.6 * rr, 26, 30);
            // The leaves are seeded by the plant's position, so they look the same at each
            // repaint: a centre at (100, 50) gives 3150.
            const std::uint64_t seed = std::uint64_t(31 * std::lround(c.x()) + std::lround(c.y()));
            k.foliage(p, k.p(c.x(), c.y(), 54), seed, 1.3 * rr * k.iso().s);
        });
        break;
    case DecorKind::sunbed:
        add(c.x() + c.y(), scene, tag, [k, r](QPainter& p, const QDateTime&) { k.lounger(p, r); });
        break;
    case DecorKind::umbrella:
        // One deeper than its centre, so it is painted over a sunbed with the same centre.
        add(c.x() + c.y() + 1, scene, tag, [k, c, w = d.w](QPainter& p, const QDateTime&) {
            k.groundShadow(p, c, w / 2);
            k.cylinder(p, c, argb(0xFFBDBDBD), argb(0xFF8E8E8E), 7, 0, 3);
            k.cylinder(p, c, argb(0xFFEDEDED), argb(0xFFB0B0B0), 2.2, 3, 110);
            p.save();
            p.setTransform(k.iso().ground(110), true);
            paintUmbrella(p, c, w / 2);
            p.restore();
        });
        break;
    case DecorKind::palm:
        add(c.x() + c.y(), scene, tag, [k, c, w = d.w](QPainter& p, const QDateTime&) {
            k.groundShadow(p, c, w / 2);
            // Thirteen rings of 12 make a trunk up to 156, each thinner than the one below and in
            // alternating browns. The crown lies at 150, so the trunk's end just reaches into it.
            for (int n = 0; n <= 12; ++n)
                k.cylinder(p, c, argb(0xFF8A6A48), argb(n % 2 ? 0xFF6B4A2E : 0xFF7A5A3E), 5.5 - 12.0 * n / 75, 12 * n,
                           12 * n + 12, 6 - 12.0 * n / 75);
            p.save();
            p.setTransform(k.iso().ground(150), true);
            paintPalm(p, c, w / 2);
            p.restore();
        });
        break;
    default: break;  // lying on the floor: the room layer draws it
    }
}

// Splits the bar into a back shelf, counter segments, lamps and stools, each sorted and repainted
// on its own. The counter takes 55 percent of the bar's depth, on the side away from the viewer,
// and leaves the rest to the stools. The longer side decides which way it runs.
void IsoObjectsPainter::addBar(const FloorDecor& d) {
    const IsoKit& k = kit_;
    const double l = d.x, t = d.y, w = d.w, h = d.h;
    const bool landscape = w >= h;
    const bool indoor = !plan_.style.floor.outdoor();
    const QString tag = "decor:" + d.id;
    const QRectF counter = landscape ? QRectF(l, t, w, 0.55 * h) : QRectF(l, t, 0.55 * w, h);
    const double length = landscape ? counter.width() : counter.height();

    // Only an indoor bar within 70 of the back wall it runs along gets a shelf. The shelf stands
    // at that wall, at coordinate 0, and not at the bar.
    if (indoor && (landscape ? t <= 70 : l <= 70)) {
        const QRectF shelf = landscape ? QRectF(counter.left(), 0, counter.width(), 12)
                                       : QRectF(0, counter.top(), 12, counter.height());
        // The depth of -1000 puts the shelf behind whatever else stands in the room.
        add(-1000, scene, tag + ":shelf", [k, shelf, landscape](QPainter& p, const QDateTime&) {
            k.box(p, shelf, argb(0xFF3A2516), 0, 46, argb(0xFF4A3020), argb(0xFF3A2416));
            const double len = landscape ? shelf.width() : shelf.height();
            // One bottle per 11 units: a shelf 200 long holds 18 on each board and 9 glasses
            // below. A shelf shorter than 11 gets 0, and the loops that divide by q or g do not
            // run.
            const int q = int(std::floor(len / 11));
            const auto along = [&](double f, double off) {
                return landscape ? QPointF(shelf.left() + f * shelf.width(), off)
                                 : QPointF(off, shelf.top() + f * shelf.height());
            };
            for (int height : {74, 98}) {
                const QRectF board = landscape ? QRectF(shelf.left(), 0, shelf.width(), 9)
                                               : QRectF(0, shelf.top(), 9, shelf.height());
                k.box(p, board, argb(0xFF6B4A2E), height - 3, height);
                // Modulo the six colours, 7 * j moves on by one each time, so neighbouring bottles
                // differ.
                for (int j = 0; j < q; ++j)
                    k.bottle(p, along((j + 0.5) / q, 4.5), bottleColour(7 * j + height), height, 0.85);
            }
            const int g = q / 2;
            for (int j = 0; j < g; ++j) k.glass(p, along((j + 0.5) / g, 6), 46);
        });
        reach(items_.size() - 1, shelf);
    }

    // Segments of at most 50, each sorted by its own centre, so a long bar and the things around
    // it overlap properly. A length of 180 gives four of 45.
    const int n = std::max(1, int(std::ceil(length / 50)));
    const QString name = (d.text.isEmpty() ? tolv::tr("Bar counter") : d.text).toUpper();
    for (int i = 0; i < n; ++i) {
        // Each segment reaches 0.6 into the next, which hides the hairline between them.
        const double from = length * i / n, to = std::min(length * (i + 1) / n + 0.6, length + 0.6);
        const QRectF seg = landscape ? QRectF(counter.left() + from, counter.top(), to - from, counter.height())
                                     : QRectF(counter.left(), counter.top() + from, counter.width(), to - from);
        const bool last = i == n - 1;
        // The last segment also writes the name along the whole counter.
        const QRectF footprint = last ? seg.united(counter) : seg;
        add(seg.center().x() + seg.center().y(), scene, tag + ":segment",
            [k, seg, i, landscape, last, counter, name](QPainter& p, const QDateTime&) {
                const double s = k.iso().s;
                const double sl = seg.left(), st = seg.top(), sr = seg.right(), sb = seg.bottom();
                k.box(p, seg, argb(0xFF4A3020), 0, 66, argb(0xFF5A3A24), argb(0xFF4A2F1C));
                p.setPen(QPen(withOpacity(kBlack, 0.25), 1));
                if (landscape) p.drawLine(k.p(sl + 1, sb, 6), k.p(sl + 1, sb, 60));
                else p.drawLine(k.p(sr, st + 1, 6), k.p(sr, st + 1, 60));
                // The rail's width follows the scale but stays at 1.2 or more, so it does not
                // vanish on a small plan.
                p.setPen(QPen(argb(0xFFD4AF37), std::max(2.2 * s, 1.2)));
                if (landscape) p.drawLine(k.p(sl, sb + 4, 12), k.p(sr, sb + 4, 12));
                else p.drawLine(k.p(sr + 4, st, 12), k.p(sr + 4, sb, 12));
                const QRectF top = landscape ? QRectF(QPointF(sl, st - 1), QPointF(sr, sb + 5))
                                             : QRectF(QPointF(sl - 1, st), QPointF(sr + 5, sb));
                k.box(p, top, argb(0xFFEEEBE5), 66, 71, argb(0xFFBFB9AE), argb(0xFFD1CCC2));
                // Seeded by the segment's index, so the vein stays the same at each repaint and
                // differs along the counter.
                plan_paint::PlanRandom rnd(std::uint64_t(i + 3));
                p.save();
                p.setTransform(k.iso().ground(71), true);
                QPainterPath vein;
                const double ax = top.left() + rnd.u() * top.width();
                const double cy = top.center().y() + rnd.u() * 8;
                const double bx = top.left() + rnd.u() * top.width();
                vein.moveTo(ax, top.top());
                vein.quadTo(top.center().x(), cy, bx, top.bottom());
                p.setPen(QPen(withOpacity(argb(0xFFB7B1A6), 0.7), 0.7));
                p.setBrush(Qt::NoBrush);
                p.drawPath(vein);
                p.restore();
                for (int item = 0; item < 2; ++item) {
                    const double f = item == 0 ? 0.25 : 0.75;
                    const QPointF at = landscape ? QPointF(sl + f * (sr - sl), st + 5) : QPointF(sl + 5, st + f * (sb - st));
                    if (item == 0 && i % 3 == 1) {
                        k.box(p, QRectF(at.x() - 2, at.y() - 2, 4, 4), argb(0xFFD9DDE2), 71, 90);
                        k.box(p, QRectF(at.x() - 1.25, at.y() - 1.25, 2.5, 2.5), argb(0xFF1B1B1B), 90, 100);
                    } else {
                        k.bottle(p, at, bottleColour(item + 2 * i), 71);
                    }
                }
                if (i % 2 == 0)
                    k.glass(p, landscape ? QPointF(seg.center().x(), sb - 3) : QPointF(sr - 3, seg.center().y()), 71);
                // The segments grow deeper along the counter, so the last is painted after the
                // others and none of them covers the name.
                if (last) {
                    p.save();
                    p.setTransform(k.iso().ground(71), true);
                    isoFlatText(p, counter, name, argb(0xFF6B5A4A), 18);
                    p.restore();
                }
            });
        reach(items_.size() - 1, footprint);
    }

    if (indoor && plan_.style.night) {
        FloorPlan only;
        only.decor = {d};
        // A plan holding just this bar is passed, so the pendants come from the same function as
        // the lights in the light map.
        for (const auto& light : isoNightLights(only)) {
            add(light.centre.x() + light.centre.y(), lamps, tag + ":lamp",
                [k, at = light.centre](QPainter& p, const QDateTime&) { k.pendant(p, at); });
            reach(items_.size() - 1, QRectF(light.centre, QSizeF(0, 0)));
        }
    }

    // One stool per 64 units and at least one: a bar 200 long gets three, at 33.3, 100 and 166.7.
    const int m = std::max(1, int(std::floor((landscape ? w : h) / 64)));
    for (int j = 0; j < m; ++j) {
        const double f = (j + 0.5) / m;
        const QPointF at = landscape ? QPointF(l + f * w, t + 0.82 * h) : QPointF(l + 0.82 * w, t + f * h);
        add(at.x() + at.y(), scene, tag + ":stool", [k, at](QPainter& p, const QDateTime&) { k.stool(p, at); });
        reach(items_.size() - 1, QRectF(at - QPointF(12, 12), QSizeF(24, 24)));
    }
}

// The badge comes last and records exactly one tap area, which the constructor then stamps with
// the table's index.
void IsoObjectsPainter::addTable(const IsoTableInfo& info, const TablePlacement& t) {
    if (t.shape == TableShape::sunbed) addSunbed(info, t);
    else addSeatedTable(info, t);
    addTableBadge(info, t);
}

void IsoObjectsPainter::addSunbed(const IsoTableInfo& info, const TablePlacement& t) {
    const IsoKit& k = kit_;
    const QPointF c(t.x + t.w / 2, t.y + t.h / 2);
    const PlanStatusColours colours = planStatusColours(info.status);
    const bool busy = info.status != PlanTableStatus::free;
    Item& item = add(c.x() + c.y(), scene, "table:" + info.tableId, [k, t, c, busy, colours](QPainter& p, const QDateTime&) {
        if (busy) k.groundGlow(p, c, colours.main, 0.8 * std::max(t.w, t.h), 0.5);
        k.lounger(p, QRectF(t.x, t.y, t.w, t.h).adjusted(3, 3, -3, -3));
    });
    // The same radius as the glow in the drawing above; if one changes, the other must too, or the
    // glow is cut off.
    const double glow = 0.8 * std::max(t.w, t.h);
    cacheAs(item, "sunbed|" + keyNumber(t.w) + 'x' + keyNumber(t.h) + '|' + QString::number(int(info.status)), c,
            QRectF(c.x() - glow, c.y() - glow, 2 * glow, 2 * glow).united(QRectF(t.x, t.y, t.w + 12, t.h + 12)), 34, 3);
}

// Chairs and body are separate items, so far chairs are painted before the table and near ones
// after it. For a 100 by 100 table at the origin the body has depth 100, the chair at (50, 12) has
// 61 and the one at (50, 88) has 137.
void IsoObjectsPainter::addSeatedTable(const IsoTableInfo& info, const TablePlacement& t) {
    const IsoKit& k = kit_;
    const PlanStyle style = plan_.style;
    const QPointF c(t.x + t.w / 2, t.y + t.h / 2);
    const PlanStatusColours colours = planStatusColours(info.status);
    const bool busy = info.status != PlanTableStatus::free;
    const double depth = c.x() + c.y();
    const double a = 0.24 * std::min(t.w, t.h);
    const QRectF top = topRect(t, style.chair);
    const std::vector<QPointF> chairs = chairPositions(t, style.chair);
    const bool horizontal = t.w >= t.h;
    for (const auto& ch : chairs) {
        QPointF facing = c;
        // Chairs at a long table face straight across; the others face the centre.
        if (t.shape == TableShape::rect) facing = horizontal ? QPointF(ch.x(), c.y()) : QPointF(c.x(), ch.y());
        Item& item = add(ch.x() + ch.y() - 1, scene, "chair:" + info.tableId,
                         [k, ch, facing, a](QPainter& p, const QDateTime&) { k.chair(p, ch, facing, a); });
        // The offset to the faced point stands in the key instead of the position, so equal tables
        // share their chairs' sprites wherever they stand.
        const QPointF d = facing - ch;
        cacheAs(item,
                "chair|" + QString::number(int(style.chair)) + '|' + keyNumber(a) + '|' + keyNumber(d.x()) + ',' +
                    keyNumber(d.y()),
                ch, QRectF(ch.x() - a, ch.y() - a, 2 * a + 8, 2 * a + 8), 60, 3);
    }
    Item& body = add(depth, scene, "table:" + info.tableId, [k, t, c, top, chairs, busy, colours, style](QPainter& p, const QDateTime&) {
        paintIsoTableStand(p, k, t, c, top, busy, colours, style);
        paintIsoTableTop(p, k, t, c, top, chairs, busy, style);
    });
    // The larger of the busy glow and the floor shadow, which are the widest parts drawn; both
    // factors repeat those in paintIsoTableStand.
    const double reach = std::max(0.95 * std::max(t.w, t.h), 0.72 * std::max(top.width(), top.height()) + 8);
    // Holds all that the stand and the top depend on. The chairs follow from the size, shape and
    // style and need no part of their own. A new setting that changes the drawing must be added
    // here, or tables would show an outdated sprite.
    cacheAs(body,
            "body|" + QString::number(int(t.shape)) + '|' + keyNumber(t.w) + 'x' + keyNumber(t.h) + '|' +
                QString::number(int(style.table)) + '|' + QString::number(int(style.chair)) + '|' +
                QString::number(int(info.status)) + '|' + QString::number(style.night) + grainKey(style.table, top),
            c, QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach), 66, 3);
    if (style.night) {
        // In a layer of its own, so the evening light does not darken it. Apart from the scale its
        // look depends only on indoors or outdoors, so the tables share one sprite.
        Item& lamp = add(depth, lamps, "lamp:" + info.tableId,
                         [k, c, outdoor = style.floor.outdoor()](QPainter& p, const QDateTime&) {
                             if (outdoor) k.lantern(p, c);
                             else k.pendant(p, c);
                         });
        const double glow = 40 + 12 / std::max(iso_.s, 0.05);
        cacheAs(lamp, "lamp|" + QString::number(style.floor.outdoor()), c,
                QRectF(c.x() - glow, c.y() - glow, 2 * glow, 2 * glow), 210, 4);
    }
}

void IsoObjectsPainter::addTableBadge(const IsoTableInfo& info, const TablePlacement& t) {
    const PlanStyle style = plan_.style;
    const QPointF c(t.x + t.w / 2, t.y + t.h / 2);
    const PlanStatusColours colours = planStatusColours(info.status);
    const bool busy = info.status != PlanTableStatus::free;
    const double depth = c.x() + c.y();
    const bool sunbed = t.shape == TableShape::sunbed;
    // The radius follows the scale between 11.25 and 21: scale 0.5 gives 0.7, raised to 0.75, and
    // scale 1 gives the full 21.
    const double r = 15 * std::clamp(1.4 * iso_.s, 0.75, 1.4);
    const QPointF anchor = iso_.p(c.x(), c.y(), sunbed ? 50 : 92);
    const double hitZ = sunbed ? 10 : kTopZ;
    // The -1 marks a tap area whose table index is not set yet; the constructor fills it in.
    hits_.push_back({-1, info.tableId, anchor, r,
                     QPolygonF({iso_.p(t.x, t.y, hitZ), iso_.p(t.x + t.w, t.y, hitZ), iso_.p(t.x + t.w, t.y + t.h, hitZ),
                                iso_.p(t.x, t.y + t.h, hitZ)}),
                     depth});
    const QPointF stemFoot = iso_.p(c.x(), c.y(), sunbed ? 14 : 46);
    // Drawn whole (never through a cache of another look): the minutes are read when painting.
    add(depth, badges, "badge:" + info.tableId,
        [info, anchor, r, stemFoot, busy, colours, style](QPainter& p, const QDateTime& now) {
            paintIsoBadge(p, info, anchor, r, stemFoot, busy, colours, style, now);
        });
    Item& badge = items_.back();
    // Fading is applied when the sprite is painted and is therefore left out of the key: a dimmed
    // badge and a bright one can share a sprite.
    badge.opacity = info.dimmed ? 0.35 : 1;
    // Only a busy badge shows the time, so only its key gets the minutes from keyOf.
    badge.minutes = busy;
    if (info.openedAt) badge.openedAtMs = info.openedAt->toMSecsSinceEpoch();
    badge.anchor = anchor;
    badge.look = QStringLiteral("badge|%1|%2|%3|%4|%5|%6|%7|%8|%9")
                     .arg(info.name, QString::number(int(info.status)), info.waiter.value_or(QString()),
                          info.total ? keyNumber(*info.total) : QString(), QString::number(info.mine),
                          QString::number(style.showTotal) + QString::number(style.showWaiter) +
                              QString::number(style.showTimeRing),
                          keyNumber(r), keyNumber(stemFoot.y() - anchor.y()))
                     .arg(scaleKey_);
    // Unlike the furniture's, these bounds depend on the clock: the pill grows when 9' becomes
    // 10'.
    badge.bounds = [info, r, stemFoot, anchor, style, busy](const QDateTime& now) {
        // The disc, ring and glow around the anchor, the stem below, the pill and its
        // shadow to the right.
        const BadgeLines lines = badgeLines(info, style, busy, busy ? minutesSince(info.openedAt, now) : std::nullopt, r);
        // The same 6 that paintBadgePill leaves beside the disc, the pill's width, and 14 for its
        // blurred shadow. Without a pill, 16 beyond the disc holds the ring and the glow.
        const double right = lines.pill ? r + 6 + lines.pillSize().width() + 14 : r + 16;
        const double half = lines.pill ? std::max(r + 16, lines.pillSize().height() / 2 + 16) : r + 16;
        return QRectF(QPointF(-r - 16, -half), QPointF(right, std::max(half, stemFoot.y() - anchor.y() + 2)));
    };
}

// A tap counts within 8 of the badge's disc or on the outline of the table's top. Where several
// tables match, the deepest, thus the one nearest to the viewer, wins; at equal depth it is the
// first one added.
std::optional<QString> IsoObjectsPainter::hitTable(QPointF q) const {
    const Hit* best = nullptr;
    for (const auto& h : hits_) {
        const bool hit = std::hypot(q.x() - h.anchor.x(), q.y() - h.anchor.y()) <= h.radius + 8 ||
                         h.top.containsPoint(q, Qt::OddEvenFill);
        if (hit && (!best || h.depth > best->depth)) best = &h;
    }
    if (!best) return std::nullopt;
    return best->id;
}

// Compares the projection, the plan and the tables' info. The clock is left out: passing minutes
// show up in the keys from keyOf.
bool IsoObjectsPainter::differsFrom(const IsoObjectsPainter& previous) const {
    return !(iso_ == previous.iso_) || !(plan_.style == previous.plan_.style) || !(plan_ == previous.plan_) ||
           tables_ != previous.tables_;
}

}  // namespace tolv

/*
 * Draws the whole plan from images it keeps. paint() first puts down the ground, a single image of
 * floor and lower decor, then three layers of sprites: table furniture, canopy decor, and the
 * badges and chips on top. Ground and sprites are found by string keys built from what their
 * drawing depends on, so a new input to a drawing has to enter its key as well, or an old image is
 * shown. The setters draw nothing; the next paint() finds by key what has to be drawn again. Hit
 * testing uses the same fit and the same order as painting.
 */
#include "features/floor_plan/presentation/flat_plan_renderer.h"

#include <QHash>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>

#include "core/i18n/app_lang.h"
#include "features/floor_plan/presentation/flat_plan_painters.h"
#include "features/floor_plan/presentation/plan_photo.h"
#include "features/floor_plan/presentation/plan_tiles.h"

namespace tolv {
namespace {

// Counted in KB to match the costs that sprite() gives to insert(): 96 * 1024 is 96 MB. Past it
// QCache drops the least recently used sprites.
constexpr int kSpriteCacheKb = 96 * 1024;

QString colourKey(const std::optional<QColor>& c) { return c ? QString::number(c->rgba(), 16) : QStringLiteral("-"); }

// How far a table's drawing reaches beyond its box: the evening pool and the glow are
// circles around the centre, the halo and the shadows blur outwards.
double furnitureReach(QSizeF box, const TablePaint& t) {
    const double s = std::min(box.width(), box.height()), L = std::max(box.width(), box.height());
    double reach = 34;
    // The shorter side decides, as the circle sticks out furthest there. A 200 x 100 table at
    // night needs 0.95 * 200 - 50 + 2 = 142 on all sides. The factors match the radii in
    // paintTable.
    if (t.night) reach = std::max(reach, 0.95 * L - s / 2 + 2);
    if (t.glow) reach = std::max(reach, 0.75 * L - s / 2 + 2);
    return reach;
}

// A top with grain or veins is seeded by where it stands: it is shared only with a table
// on the very same spot, so two tables of one size do not look alike.
QString grainKey(TableMaterial material, bool simple, QPointF at) {
    if (simple || material == TableMaterial::cloth) return {};
    return QStringLiteral("|g%1,%2").arg(at.x()).arg(at.y());
}

}  // namespace

double flatPlanHeight(const FloorPlan& plan) {
    double height = plan.canvasHeight();
    for (const TablePlacement& t : plan.tables) height = std::max(height, t.y + t.h + kTableChipReach);
    return height;
}

FlatPlanRenderer::FlatPlanRenderer() : background_(Qt::transparent) { sprites_.setMaxCost(kSpriteCacheKb); }

// Takes over a changed plan and works out what else is stale. The comparison with the old decor
// has to come before plan_ is replaced; a changed decor raises the revision in the ground key. The
// photo is decoded again only when its text differs.
void FlatPlanRenderer::setPlan(const FloorPlan& plan) {
    if (plan == plan_) return;
    // Moving a table leaves the ground as it is.
    if (plan.decor != plan_.decor) ++groundRevision_;
    plan_ = plan;
    const QString text = plan_.backgroundImage.value_or(QString());
    if (text != photoText_) {
        photoText_ = text;
        // A photo that does not decode keeps the previous one out: the floor shows plain.
        photo_ = decodePlanPhoto(text);
    }
}

void FlatPlanRenderer::setTables(std::vector<PlanTableView> tables) { tables_ = std::move(tables); }
void FlatPlanRenderer::setSelectedId(std::optional<QString> id) { selectedId_ = std::move(id); }
void FlatPlanRenderer::setShowGrid(bool on) { showGrid_ = on; }
void FlatPlanRenderer::setBackground(const QColor& colour) { background_ = colour; }
void FlatPlanRenderer::setCanvasHeight(std::optional<double> height) { canvasHeight_ = height; }
void FlatPlanRenderer::setCanopyOpacity(double opacity) { canopyOpacity_ = opacity; }
// Never below 1, so a plan zoomed out is still drawn at the device's full resolution.
void FlatPlanRenderer::setRenderScale(double scale) { renderScale_ = std::max(1.0, scale); }
void FlatPlanRenderer::clearTileCache() { sprites_.clear(); }

// paint() works out the height the same way; both must agree, or taps would miss the drawn tables.
PlanViewportFit FlatPlanRenderer::fit(QSizeF viewport) const {
    return planViewportFit(viewport, canvasHeight_.value_or(flatPlanHeight(plan_)), margin_);
}

void FlatPlanRenderer::setMargin(double margin) { margin_ = margin; }

// Undoes the fit and tests from the last drawn table back, so of two overlapping tables the upper
// one answers. Only the placement's box counts, not a chip that hangs outside it.
std::optional<QString> FlatPlanRenderer::tableAt(QSizeF viewport, QPointF at) const {
    const PlanViewportFit f = fit(viewport);
    const QPointF c = (at - f.target.topLeft()) / f.scale;
    const std::vector<const TablePlacement*> order = drawOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (QRectF((*it)->x, (*it)->y, (*it)->w, (*it)->h).contains(c)) return (*it)->tableId;
    return std::nullopt;
}

// Tables in the order of setTables() come first and so lie lowest; placements without a view
// follow in plan order. take() removes an id once used, so an id listed twice there is drawn once,
// and what remains in byId is the rest. The pointers lead into plan_.tables and hold until the
// plan is replaced.
std::vector<const TablePlacement*> FlatPlanRenderer::drawOrder() const {
    std::vector<const TablePlacement*> order;
    order.reserve(plan_.tables.size());
    QHash<QString, const TablePlacement*> byId;
    for (const TablePlacement& t : plan_.tables) byId.insert(t.tableId, &t);
    for (const PlanTableView& v : tables_)
        if (const TablePlacement* t = byId.take(v.tableId)) order.push_back(t);
    for (const TablePlacement& t : plan_.tables)
        if (byId.contains(t.tableId)) order.push_back(&t);
    return order;
}

// Only a selected decor item enters the key, so selecting a table does not redraw the ground. The
// decor itself is represented by groundRevision_, and the style's table and chair are left out
// because the ground does not show them.
QString FlatPlanRenderer::groundKey(QSize device, double dpr, double height) const {
    const PlanStyle& s = plan_.style;
    QString selectedDecor;
    if (selectedId_)
        for (const auto& d : plan_.decor)
            if (d.id == *selectedId_) selectedDecor = d.id;
    // Decor captions without a text of their own are drawn in the current language.
    return QStringLiteral("%1x%2@%3|h%4|%5.%6.%7|g%8|bg%9|photo%10|rev%11|sel%12|m%13|%14")
        .arg(device.width())
        .arg(device.height())
        .arg(dpr)
        .arg(height)
        .arg(int(s.floor))
        .arg(int(s.view))
        .arg(int(s.night))
        .arg(int(showGrid_))
        .arg(background_.rgba(), 0, 16)
        .arg(quintptr(photo_.get()), 0, 16)
        .arg(groundRevision_)
        .arg(selectedDecor)
        .arg(margin_)
        .arg(AppI18n::lang().code());
}

void FlatPlanRenderer::renderGround(QSize device, double dpr, const PlanViewportFit& fit, double height) {
    ground_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    ground_.setDevicePixelRatio(dpr);
    ground_.fill(background_);
    QPainter p(&ground_);
    p.translate(fit.target.topLeft());
    p.scale(fit.scale, fit.scale);
    const bool simple = plan_.style.view == PlanViewKind::simple;
    paintPlanFloor(p, QSizeF(kPlanCanvasWidth, height), plan_.style,
                   plan_.style.floor == PlanFloorKind::photo ? photo_.get() : nullptr, showGrid_);
    // Two passes put every flat item below every solid one, whatever their order in the plan.
    // Canopy items match neither and are drawn by paint() above the tables.
    for (DecorLayer layer : {DecorLayer::flat, DecorLayer::solid}) {
        for (const FloorDecor& d : plan_.decor) {
            if (decorLayer(d.kind) != layer) continue;
            p.save();
            p.translate(d.x, d.y);
            paintDecorTile(p, d, selectedId_ && *selectedId_ == d.id, simple);
            p.restore();
        }
    }
    ++groundRenders_;
}

// Returns the cached image for key or draws it now; draw runs only on a miss and within this call,
// so it may capture locals by reference. The cache owns the sprite and a later insert can evict
// it, so the reference has to be used before the next call, as paint() does.
const FlatPlanRenderer::Sprite& FlatPlanRenderer::sprite(const QString& key, const QRectF& bounds, double scale,
                                                         double dpr, const std::function<void(QPainter&)>& draw) {
    if (Sprite* cached = sprites_.object(key)) return *cached;
    auto* s = new Sprite;
    // Rounded up so the last partial pixel is kept: bounds 101 wide at scale 0.5 and ratio 1 give
    // 51 pixels.
    const QSize size(std::max(1, int(std::ceil(bounds.width() * scale * dpr))),
                     std::max(1, int(std::ceil(bounds.height() * scale * dpr))));
    s->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    s->image.setDevicePixelRatio(dpr);
    s->image.fill(Qt::transparent);
    s->origin = bounds.topLeft();
    {
        QPainter p(&s->image);
        p.scale(scale, scale);
        // Moves the corner of bounds to the image's corner, so draw keeps the item's own
        // coordinates, negative ones included.
        p.translate(-bounds.topLeft());
        draw(p);
    }
    const int costKb = std::max<qsizetype>(1, s->image.sizeInBytes() / 1024);
    sprites_.insert(key, s, costKb);
    return *sprites_.object(key);
}

void FlatPlanRenderer::drawSprite(QPainter& p, const Sprite& s, const PlanViewportFit& fit, QPointF itemOrigin,
                                  double opacity) {
    // The origin is negative where a drawing overhangs its item: an item at 100 with origin -34
    // and scale 0.5 starts 33 from the plan's corner.
    const QPointF at = fit.target.topLeft() + (itemOrigin + s.origin) * fit.scale;
    const double dpr = s.image.devicePixelRatio();
    // Whole device pixels: a sprite lands on the same pixels in every frame.
    const QPointF snapped(std::round(at.x() * dpr) / dpr, std::round(at.y() * dpr) / dpr);
    if (opacity < 1) {
        p.save();
        p.setOpacity(opacity);
        p.drawImage(snapped, s.image);
        p.restore();
    } else {
        p.drawImage(snapped, s.image);
    }
}

void FlatPlanRenderer::paint(QPainter& p, QSizeF viewport, const QDateTime& now) {
    // renderScale_ raises the pixel ratio, not the size: images get more pixels but cover the same
    // area, so they stay sharp under a painter the caller has magnified.
    const double dpr = (p.device() ? p.device()->devicePixelRatioF() : 1.0) * renderScale_;
    const QSize device(std::max(1, int(std::ceil(viewport.width() * dpr))),
                       std::max(1, int(std::ceil(viewport.height() * dpr))));
    const double height = canvasHeight_.value_or(flatPlanHeight(plan_));
    const PlanViewportFit f = fit(viewport);
    const QString key = groundKey(device, dpr, height);
    if (key != groundKey_ || ground_.isNull()) {
        renderGround(device, dpr, f, height);
        groundKey_ = key;
    }
    p.drawImage(QPointF(0, 0), ground_);

    const QString scaleKey = QStringLiteral("@%1x%2").arg(f.scale, 0, 'g', 10).arg(dpr);
    const PlanStyle& style = plan_.style;
    struct Placed {
        const TablePlacement* placement;
        TableTileInput in;
        TableTileLayout layout;
        double opacity;
    };
    // Layouts are computed once with one now, so the furniture pass and the badge pass below show
    // the same state.
    std::vector<Placed> placed;
    placed.reserve(plan_.tables.size());
    QHash<QString, const PlanTableView*> views;
    views.reserve(qsizetype(tables_.size()));
    for (const auto& t : tables_) views.insert(t.tableId, &t);
    for (const TablePlacement* placement : drawOrder()) {
        const PlanTableView* view = views.value(placement->tableId, nullptr);
        TableTileInput in;
        in.name = view ? view->name : placement->tableId;
        in.shape = placement->shape;
        in.style = style;
        if (view) {
            in.status = view->status;
            in.waiter = view->waiter;
            in.total = view->total;
            in.openedAt = view->openedAt;
            in.mine = view->mine;
            in.dimmed = view->dimmed;
        }
        in.selected = selectedId_ && *selectedId_ == placement->tableId;
        const TableTileLayout layout = tableTileLayout(in, QSizeF(placement->w, placement->h), now);
        placed.push_back({placement, in, layout, in.dimmed ? 0.35 : 1.0});
    }

    for (const Placed& t : placed) {
        const TablePlacement& placement = *t.placement;
        const TableTileInput& in = t.in;
        const TableTileLayout& layout = t.layout;
        const QSizeF box(placement.w, placement.h);
        TablePaint furniture;
        furniture.shape = in.shape;
        furniture.material = style.table;
        furniture.chair = style.chair;
        furniture.accent = layout.accent;
        if (layout.busy) furniture.glow = planStatusColours(in.status).main;
        furniture.night = style.night;
        furniture.busy = layout.busy;
        const double reach = furnitureReach(box, furniture);
        const QPointF at(placement.x, placement.y);
        const QString furnitureKey =
            QStringLiteral("t|%1|%2|%3|%4|%5|%6|%7|%8|%9|%10x%11")
                .arg(int(in.shape)).arg(int(style.table)).arg(int(style.chair)).arg(colourKey(furniture.accent))
                .arg(colourKey(furniture.glow)).arg(int(style.night)).arg(int(layout.busy)).arg(int(layout.simple))
                .arg(int(in.status)).arg(box.width()).arg(box.height()) + grainKey(style.table, layout.simple, at) + scaleKey;
        drawSprite(p,
                   sprite(furnitureKey, QRectF(-reach, -reach, box.width() + 2 * reach, box.height() + 2 * reach),
                          f.scale, dpr, [&](QPainter& sp) { paintTableFurniture(sp, box, in, layout, at); }),
                   f, at, t.opacity);
    }

    const bool simple = style.view == PlanViewKind::simple;
    for (const FloorDecor& d : plan_.decor) {
        // Opacity is applied when a sprite is drawn and is not in the key, so fading the canopy
        // reuses its images.
        if (decorLayer(d.kind) != DecorLayer::canopy) continue;
        const bool selected = selectedId_ && *selectedId_ == d.id;
        const QString canopyKey = QStringLiteral("c|%1|%2|%3|%4|%5x%6")
                                      .arg(int(d.kind)).arg(int(selected)).arg(int(simple)).arg(d.text)
                                      .arg(d.w).arg(d.h) + scaleKey;
        drawSprite(p,
                   sprite(canopyKey, QRectF(-40, -40, d.w + 80, d.h + 80), f.scale, dpr,
                          [&](QPainter& sp) { paintDecorTile(sp, d, selected, simple); }),
                   f, QPointF(d.x, d.y), canopyOpacity_);
    }

    // The badges and chips above the canopy: a parasol must not hide whose table it is.
    for (const Placed& t : placed) {
        const TablePlacement& placement = *t.placement;
        const TableTileInput& in = t.in;
        const TableTileLayout& layout = t.layout;
        const QSizeF box(placement.w, placement.h);
        const double d = layout.badgeDiameter;
        // The margins grow with the badge: for a diameter of 20 they are 20 at the sides and
        // below, and 28.4 above.
        QRectF badgeBounds = tableBadgeRect(box, layout).adjusted(-0.2 * d - 16, -0.62 * d - 16, 0.2 * d + 16, 0.2 * d + 16);
        if (layout.chip) badgeBounds |= tableChipRect(box, layout).adjusted(-26, -26, 26, 30);
        // The ring's progress is in this key and not in the furniture's, so as it moves the badge
        // is drawn anew while the furniture sprite can be reused; -1 marks a table without a ring.
        const QString badgeKey =
            QStringLiteral("b|%1|%2|%3|%4|%5|%6|%7|%8|%9|%10x%11")
                .arg(in.name, layout.amount.value_or(QString()), layout.infoLine)
                .arg(int(in.status)).arg(int(in.shape)).arg(layout.ring ? layout.ringFraction : -1.0)
                .arg(int(layout.simple)).arg(int(layout.peopleIcon)).arg(int(style.night))
                .arg(box.width()).arg(box.height()) + scaleKey;
        drawSprite(p,
                   sprite(badgeKey, badgeBounds, f.scale, dpr,
                          [&](QPainter& sp) { paintTableBadges(sp, box, in, layout); }),
                   f, QPointF(placement.x, placement.y), t.opacity);
    }
}

}  // namespace tolv

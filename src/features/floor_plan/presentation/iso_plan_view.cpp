/*
 * Shows one zone from two cached images, the room below and the objects above, and feeds drags,
 * wheel and pinch into a pan and zoom state. A new plan, table list, fill or size goes through
 * relayout, which fits the projection, builds the next object painter and sets the pan limits
 * before calling refresh. renderLayers then redraws what its key, flags and item list show as
 * stale, and paintContent calls it first, so a paint works from current images. The layers live in
 * content coordinates; pan_ converts between these and widget points.
 */
#include "features/floor_plan/presentation/iso_plan_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "core/i18n/app_lang.h"
#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/iso_room_painter.h"
#include "features/floor_plan/presentation/plan_photo.h"
#include "platform/async/scheduler.h"

namespace tolv {

IsoPlanView::IsoPlanView(QWidget* parent)
    : QWidget(parent), now_([] { return async::Scheduler::instance().nowDateTime(); }) {
    // Qt no longer clears the widget before a paint, so both branches of paintContent have to
    // cover the whole area themselves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    grabGesture(Qt::PinchGesture);
}

void IsoPlanView::setPlan(const FloorPlan& plan) {
    if (plan == plan_) return;
    plan_ = plan;
    ++planRevision_;
    const QString text = plan_.backgroundImage.value_or(QString());
    // Decoding runs only when the image text differs, so a plan that merely moved a table keeps
    // the same photo_, whose address is part of the room key.
    if (text != photoText_) {
        photoText_ = text;
        photo_ = decodePlanPhoto(text);
    }
    relayout();
}

void IsoPlanView::setTables(std::vector<IsoTableInfo> tables) {
    if (tables == tables_) return;
    tables_ = std::move(tables);
    relayout();
}

void IsoPlanView::setFill(bool fill) {
    if (fill == fill_) return;
    fill_ = fill;
    centred_ = false;  // turned on again, it opens on the middle
    pan_ = PlanZoom();
    relayout();
}

void IsoPlanView::setClock(std::function<QDateTime()> now) {
    now_ = std::move(now);
    objectsDirty_ = true;
    update();
}

QSizeF IsoPlanView::contentSize() const {
    const QSizeF box(size());
    return {fill_ ? 2 * box.width() : box.width(), box.height()};
}

QPointF IsoPlanView::toContent(QPointF w) const { return pan_.toContent(w); }

std::optional<QString> IsoPlanView::tableAt(QPointF w) const {
    if (!objects_) return std::nullopt;
    return objects_->hitTable(toContent(w));
}

void IsoPlanView::relayout() {
    iso_ = Iso::fit(contentSize(), plan_.canvasHeight());
    // The outgoing painter is handed to the new one and then compared with it twice, so objects_
    // may be replaced only after both comparisons.
    auto next = std::make_unique<IsoObjectsPainter>(iso_, plan_, tables_, objects_.get());
    if (!objects_ || next->differsFrom(*objects_)) objectsDirty_ = true;
    // Items without a cached picture (the decor) stay as they were only while the
    // projection, the look and the plan do.
    objects_same_ = objects_ && objects_->sameRoom(*next);
    if (!objects_same_) drawn_.clear();
    objects_ = std::move(next);
    const QSizeF box(size());
    if (!fill_) {
        pan_.setLimits(1, 3);
        pan_.setSizes(box, contentSize());
    } else if (contentSize().width() > box.width() + 1) {
        pan_.setLimits(0.5, 3);
        pan_.setSizes(box, contentSize());
        // Centring needs the sizes set just before and happens once per fill, so a later relayout,
        // such as for new table facts, does not jump back to the middle.
        if (!centred_) pan_.centre();
        centred_ = true;
    } else {
        // Too narrow to pan: the double-width room is shown from its left edge.
        pan_.setLimits(1, 1);
        pan_.setSizes(contentSize(), contentSize());
    }
    refresh();
}

void IsoPlanView::resizeEvent(QResizeEvent*) { relayout(); }

void IsoPlanView::panBy(QPointF delta) {
    pan_.panBy(delta);
    update();
}

void IsoPlanView::zoomAt(QPointF w, double factor) {
    pan_.zoomAt(w, factor);
    update();
}

// Runs from refresh and again from the paint that follows; the second run normally finds an equal
// key and clean flags and leaves early. The room goes first because redrawing it also forces the
// objects to be redrawn.
void IsoPlanView::renderLayers() {
    changed_ = {};
    // Captions without a text of their own (the bar, the entrance) follow the language.
    const QString lang = AppI18n::lang().code();
    if (lang != lang_) {
        if (!lang_.isEmpty()) {
            objects_.reset();
            objectsDirty_ = true;
        }
        lang_ = lang;
    }
    // relayout may call back into this method through refresh. By then lang_ and objects_ are set,
    // so the inner run does not come here again.
    if (!objects_) relayout();
    const QSizeF content = contentSize();
    // Zoomed in, the layers are drawn finer, so the room stays sharp.
    const qreal dpr = devicePixelRatioF() * planRenderScale(pan_.zoom(), content, devicePixelRatioF());
    const QSize device = (content * dpr).toSize().expandedTo(QSize(1, 1));
    // The room lies on the theme's background, so a frame copies it instead of blending.
    const QColor background = AppColors::background();
    // Lists what the room picture depends on; an input left out here would leave an old image on
    // screen when it changes.
    const QString key = QStringLiteral("%1x%2@%3|%4,%5,%6|rev%7|photo%8|bg%9|%10")
                            .arg(device.width())
                            .arg(device.height())
                            .arg(dpr)
                            .arg(iso_.s)
                            .arg(iso_.ox)
                            .arg(iso_.oy)
                            .arg(planRevision_)
                            .arg(quintptr(photo_.get()), 0, 16)
                            .arg(background.rgba(), 0, 16)
                            .arg(lang);
    if (key != roomKey_) {
        roomKey_ = key;
        room_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
        room_.setDevicePixelRatio(dpr);
        room_.fill(background);
        QPainter p(&room_);
        IsoRoomPainter(iso_, plan_, plan_.style.floor == PlanFloorKind::photo ? photo_.get() : nullptr)
            .paint(p, content);
        ++roomRenders_;
        objectsDirty_ = true;
        night_.light = {};  // drawn again for the new room
        changed_ = QRectF(QPointF(), content);
    }
    const QDateTime now = now_();
    const bool fresh = objectsImage_.size() != device;
    // Whole minutes since the epoch: 119 s gives 1 and 120 s gives 2, so time alone makes the
    // objects be checked at most once a minute.
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    // The minutes have turned since: only badges whose picture changed are redrawn.
    if (minute != drawnMinute_) objectsDirty_ = true;
    drawnMinute_ = minute;
    if (!objectsDirty_ && !fresh) return;
    objectsDirty_ = false;
    if (fresh) {
        objectsImage_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
        objectsImage_.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, so the partial update below must not be used on it;
        // an empty list forces a whole redraw.
        drawn_.clear();
    }
    if (!plan_.style.night) {
        night_ = {};
    } else if (night_.scene.size() != device) {
        drawn_.clear();  // the lit furniture is drawn whole first
    }
    std::vector<IsoObjectsPainter::Drawn> drawn = objects_->prepare(now, dpr, sprites_);
    QRectF dirty;
    bool whole = drawn.size() != drawn_.size() || drawn_.empty();
    // Items are compared by their position in the list. A different tag, a key gained or lost, or
    // a keyless item in a changed room gives no reliable old picture, so everything is redrawn.
    // Otherwise the old and the new rectangle are both added, which also clears the place a badge
    // moved from.
    for (std::size_t i = 0; !whole && i < drawn.size(); ++i) {
        const auto &was = drawn_[i], &is = drawn[i];
        if (was.tag != is.tag || was.key.isEmpty() != is.key.isEmpty() || (is.key.isEmpty() && !(objects_same_)))
            whole = true;
        else if (was.key != is.key || was.rect != is.rect)
            dirty = dirty.united(was.rect).united(is.rect);
    }
    if (whole) dirty = QRectF(QPointF(), content);
    if (!dirty.isEmpty()) {
        // Rounded outwards to whole units, so 10.4 to 20.2 becomes 10 to 21 and no edge of a
        // changed item is cut.
        const QRectF region = QRectF(dirty.toAlignedRect()).intersected(QRectF(QPointF(), content));
        QPainter p(&objectsImage_);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(region, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        objects_->paintRegion(p, region, drawn, now, sprites_, &night_);
        ++objectRenders_;
        changed_ = changed_.united(region);
    }
    // Everything now shows the current items, also what carries no key of its own.
    if (whole) objects_same_ = true;
    drawn_ = std::move(drawn);
}

void IsoPlanView::refresh() {
    // While shown, the layers are brought up to date at once, so that only what changed
    // is painted on the screen.
    if (!isVisible()) {
        update();
        return;
    }
    renderLayers();
    const QRect changed = lastChange();
    if (!changed.isEmpty()) update(changed);
}

QRect IsoPlanView::lastChange() const {
    // Smoothly scaled, a changed pixel bleeds into its neighbours.
    return pan_.toWindow(changed_).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(rect());
}

void IsoPlanView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    paintContent(p, e->rect());
}

void IsoPlanView::paintContent(QPainter& p) { paintContent(p, rect()); }

void IsoPlanView::paintContent(QPainter& p, const QRect& area) {
    renderLayers();
    p.save();
    // Zoomed below 1 or shifted, the images may not reach every pixel, hence the fill; the clip
    // keeps the full-size images inside area.
    if (!pan_.identity()) {
        p.setClipRect(area);
        p.fillRect(area, AppColors::background());
        p.translate(pan_.offset());
        p.scale(pan_.zoom(), pan_.zoom());
        p.setRenderHint(QPainter::SmoothPixmapTransform, pan_.zoom() != 1);
        p.drawImage(QPointF(), room_);
        p.drawImage(QPointF(), objectsImage_);
    } else {
        // Only the pixels of area are copied and blended.
        const qreal dpr = room_.devicePixelRatio();
        // At a ratio of 2, an area at 10,20 sized 30x40 reads pixels at 20,40 sized 60x80.
        // Dividing the rounded corner by the ratio again keeps fractional ratios in register.
        const QRect pixels = QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr).toAlignedRect();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(pixels.topLeft()) / dpr, room_, pixels);
        // Plain copying would let the transparent pixels of the objects image erase the room.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QPointF(pixels.topLeft()) / dpr, objectsImage_, pixels);
    }
    p.restore();
}

void IsoPlanView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pan_.press(e->position());
}

void IsoPlanView::mouseMoveEvent(QMouseEvent* e) {
    if (pan_.move(e->position())) update();
}

void IsoPlanView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pan_.release()) return;
    if (const auto id = tableAt(e->position())) emit tableTapped(*id);
}

void IsoPlanView::wheelEvent(QWheelEvent* e) { zoomAt(e->position(), e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1); }

bool IsoPlanView::event(QEvent* e) {
    if (const auto pinch = planPinch(e, this)) {
        zoomAt(pinch->first, pinch->second);
        return true;
    }
    // The paint, mouse and wheel handlers are dispatched by the base class, so events other than a
    // pinch must reach it.
    return QWidget::event(e);
}

}  // namespace tolv

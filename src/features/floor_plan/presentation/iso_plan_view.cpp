#include "features/floor_plan/presentation/iso_plan_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/iso_room_painter.h"
#include "features/floor_plan/presentation/plan_photo.h"
#include "platform/async/scheduler.h"

namespace tolv {

IsoPlanView::IsoPlanView(QWidget* parent)
    : QWidget(parent), now_([] { return async::Scheduler::instance().nowDateTime(); }) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void IsoPlanView::setPlan(const FloorPlan& plan) {
    if (plan == plan_) return;
    plan_ = plan;
    ++planRevision_;
    const QString text = plan_.backgroundImage.value_or(QString());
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
    offset_ = {};
    zoom_ = 1;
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

bool IsoPlanView::panning() const { return fill_ && contentSize().width() > width() + 1; }

QPointF IsoPlanView::toContent(QPointF w) const { return panning() ? (w - offset_) / zoom_ : w; }

std::optional<QString> IsoPlanView::tableAt(QPointF w) const {
    if (!objects_) return std::nullopt;
    return objects_->hitTable(toContent(w));
}

void IsoPlanView::relayout() {
    iso_ = Iso::fit(contentSize(), plan_.canvasHeight());
    auto next = std::make_unique<IsoObjectsPainter>(iso_, plan_, tables_);
    if (!objects_ || next->differsFrom(*objects_)) objectsDirty_ = true;
    // Items without a cached picture (the decor) stay as they were only while the
    // projection, the look and the plan do.
    objects_same_ = objects_ && objects_->sameRoom(*next);
    if (!objects_same_) drawn_.clear();
    objects_ = std::move(next);
    if (panning() && !centred_) {
        offset_ = QPointF(-(contentSize().width() - width()) / 2, 0);
        centred_ = true;
    }
    clampPan();
    update();
}

void IsoPlanView::resizeEvent(QResizeEvent*) { relayout(); }

void IsoPlanView::clampPan() {
    if (!panning()) {
        offset_ = {};
        zoom_ = 1;
        return;
    }
    const QSizeF c = contentSize() * zoom_;
    const auto range = [](double content, double view, double v) {
        return content <= view ? (view - content) / 2 : std::clamp(v, view - content, 0.0);
    };
    offset_ = QPointF(range(c.width(), width(), offset_.x()), range(c.height(), height(), offset_.y()));
}

void IsoPlanView::panBy(QPointF delta) {
    offset_ += delta;
    clampPan();
    update();
}

void IsoPlanView::zoomAt(QPointF w, double factor) {
    if (!panning()) return;
    const QPointF at = toContent(w);
    zoom_ = std::clamp(zoom_ * factor, 0.5, 3.0);
    offset_ = w - at * zoom_;
    clampPan();
    update();
}

void IsoPlanView::renderLayers() {
    if (!objects_) relayout();
    const QSizeF content = contentSize();
    const qreal dpr = devicePixelRatioF();
    const QSize device = (content * dpr).toSize().expandedTo(QSize(1, 1));
    // The room lies on the theme's background, so a frame copies it instead of blending.
    const QColor background = AppColors::background();
    const QString key = QStringLiteral("%1x%2@%3|%4,%5,%6|rev%7|photo%8|bg%9")
                            .arg(device.width())
                            .arg(device.height())
                            .arg(dpr)
                            .arg(iso_.s)
                            .arg(iso_.ox)
                            .arg(iso_.oy)
                            .arg(planRevision_)
                            .arg(quintptr(photo_.get()), 0, 16)
                            .arg(background.rgba(), 0, 16);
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
    }
    const QDateTime now = now_();
    const bool fresh = objectsImage_.size() != device;
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    if (!objectsDirty_ && !fresh && !plan_.style.night && minute != drawnMinute_) {
        // The minutes have turned since: only badges whose picture changed are redrawn.
        objectsDirty_ = true;
    }
    drawnMinute_ = minute;
    if (!objectsDirty_ && !fresh) return;
    objectsDirty_ = false;
    if (fresh) {
        objectsImage_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
        objectsImage_.setDevicePixelRatio(dpr);
        drawn_.clear();
    }
    QPainter p(&objectsImage_);
    if (plan_.style.night) {
        // The evening light lies over the furniture as one picture: drawn whole.
        objectsImage_.fill(Qt::transparent);
        objects_->paint(p, content, now, &sprites_);
        drawn_.clear();
        ++objectRenders_;
        return;
    }
    std::vector<IsoObjectsPainter::Drawn> drawn = objects_->prepare(now, dpr, sprites_);
    QRectF dirty;
    bool whole = drawn.size() != drawn_.size() || drawn_.empty();
    for (std::size_t i = 0; !whole && i < drawn.size(); ++i) {
        const auto &was = drawn_[i], &is = drawn[i];
        if (was.tag != is.tag || was.key.isEmpty() != is.key.isEmpty() || (is.key.isEmpty() && !(objects_same_)))
            whole = true;
        else if (was.key != is.key || was.rect != is.rect)
            dirty = dirty.united(was.rect).united(is.rect);
    }
    if (whole) dirty = QRectF(QPointF(), content);
    if (!dirty.isEmpty()) {
        const QRectF region = QRectF(dirty.toAlignedRect()).intersected(QRectF(QPointF(), content));
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(region, Qt::transparent);
        p.restore();
        objects_->paintRegion(p, region, drawn, now, sprites_);
        ++objectRenders_;
    }
    drawn_ = std::move(drawn);
}

void IsoPlanView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintContent(p);
}

void IsoPlanView::paintContent(QPainter& p) {
    renderLayers();
    p.save();
    if (panning()) {
        p.fillRect(rect(), AppColors::background());
        p.translate(offset_);
        p.scale(zoom_, zoom_);
        p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ != 1);
        p.drawImage(QPointF(), room_);
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(), room_);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.drawImage(QPointF(), objectsImage_);
    p.restore();
}

void IsoPlanView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    press_ = last_ = e->position();
    dragged_ = false;
}

void IsoPlanView::mouseMoveEvent(QMouseEvent* e) {
    if (!last_) return;
    if ((e->position() - *press_).manhattanLength() > 8) dragged_ = true;
    if (dragged_ && panning()) panBy(e->position() - *last_);
    last_ = e->position();
}

void IsoPlanView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const bool tap = !dragged_;
    press_.reset();
    last_.reset();
    if (!tap) return;
    if (const auto id = tableAt(e->position())) emit tableTapped(*id);
}

void IsoPlanView::wheelEvent(QWheelEvent* e) {
    if (!panning()) return;
    zoomAt(e->position(), e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1);
}

}  // namespace tolv

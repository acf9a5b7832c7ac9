/*
 * Keeps a zoom and an offset for which window = content * zoom + offset. Changes of limits, sizes,
 * pan and zoom all end in clamp, which brings the offset back into range. A drag runs through
 * press, move and release and pans by the steps between moves. A pinch is reduced to the point and
 * factor that zoomAt takes.
 */
#include "features/floor_plan/presentation/plan_zoom.h"

#include <QGestureEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tolv {

namespace {

// How far a press may travel and still count as a tap, in window pixels.
constexpr double kTapSlop = 8;

}  // namespace

void PlanZoom::setLimits(double minZoom, double maxZoom) {
    min_ = minZoom;
    // std::clamp needs an upper limit that is not below the lower one.
    max_ = std::max(minZoom, maxZoom);
    zoom_ = std::clamp(zoom_, min_, max_);
    clamp();
}

void PlanZoom::setSizes(QSizeF viewport, QSizeF content) {
    viewport_ = viewport;
    content_ = content;
    clamp();
}

void PlanZoom::centre() {
    zoom_ = std::clamp(1.0, min_, max_);
    offset_ = QPointF(viewport_.width() - content_.width() * zoom_, viewport_.height() - content_.height() * zoom_) / 2;
    clamp();
}

void PlanZoom::clamp() {
    const QSizeF c = content_ * zoom_;
    const auto range = [](double content, double view, double v) {
        // Content of 1000 in a view of 400 may be offset from -600 to 0; content of 300 is fixed
        // at 50.
        return content <= view ? (view - content) / 2 : std::clamp(v, view - content, 0.0);
    };
    offset_ = QPointF(range(c.width(), viewport_.width(), offset_.x()), range(c.height(), viewport_.height(), offset_.y()));
}

void PlanZoom::panBy(QPointF delta) {
    offset_ += delta;
    clamp();
}

void PlanZoom::zoomAt(QPointF window, double factor) {
    // Taken before the zoom changes. Going from zoom 1 to 2 at window point 100 with offset 0
    // gives the offset 100 - 200 = -100.
    const QPointF at = toContent(window);
    zoom_ = std::clamp(zoom_ * factor, min_, max_);
    offset_ = window - at * zoom_;
    clamp();
}

void PlanZoom::press(QPointF at) {
    press_ = last_ = at;
    dragged_ = false;
}

bool PlanZoom::move(QPointF at) {
    if (!last_) return false;
    // Measured from the press and never unset by moving back, so a drag that returns to its start
    // is no tap.
    if ((at - *press_).manhattanLength() > kTapSlop) dragged_ = true;
    const QPointF before = offset_;
    if (dragged_) panBy(at - *last_);
    last_ = at;
    return offset_ != before;
}

bool PlanZoom::release() {
    const bool tap = last_ && !dragged_;
    press_.reset();
    last_.reset();
    return tap;
}

double planRenderScale(double zoom, QSizeF content, double dpr) {
    if (!(zoom > 1)) return 1;
    // Zoom 1.5 is 2.34 quarter octaves, rounded up to 3, which gives 1.68. The small subtraction
    // keeps a zoom exactly on a step from slipping to the next one.
    const double step = std::pow(2.0, std::ceil(std::log2(zoom) * 4 - 1e-9) / 4);
    const double pixels = content.width() * content.height() * dpr * dpr;
    // Content of 1000 x 1000 at dpr 2 has 4 million pixels, so the scale stops at 1.73.
    const double most = pixels > 0 ? std::sqrt(kPlanCacheMaxPixels / pixels) : step;
    return std::max(1.0, std::min(step, most));
}

std::optional<std::pair<QPointF, double>> planPinch(QEvent* e, QWidget* widget) {
    if (e->type() != QEvent::Gesture) return std::nullopt;
    auto* gesture = static_cast<QGestureEvent*>(e);
    auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture));
    if (!pinch) return std::nullopt;
    gesture->accept(pinch);
    if (!(pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) || pinch->scaleFactor() <= 0) return std::nullopt;
    return std::pair{widget->mapFromGlobal(pinch->centerPoint()), pinch->scaleFactor()};
}

}  // namespace tolv

#pragma once
// Zoom and pan of a plan inside its window: the content's scale and offset, kept within
// the zoom limits and never dragged past the content's edges (a content smaller than
// the window sits in its middle), and the drag that moves it. A press that travels less
// than a few pixels before it is let go is a tap.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <utility>

class QEvent;
class QWidget;

namespace tolv {

class PlanZoom {
public:
    PlanZoom(double minZoom = 1, double maxZoom = 1) : min_(minZoom), max_(maxZoom) {}

    void setLimits(double minZoom, double maxZoom);
    // The window and the content at zoom 1; the zoom and the pan are kept inside again.
    void setSizes(QSizeF viewport, QSizeF content);
    // Back to zoom 1, the content's middle in the middle of the window.
    void centre();

    double zoom() const { return zoom_; }
    QPointF offset() const { return offset_; }
    double minZoom() const { return min_; }
    double maxZoom() const { return max_; }
    QSizeF viewport() const { return viewport_; }
    QSizeF content() const { return content_; }
    // Zoom 1 with the content's top-left on the window's.
    bool identity() const { return zoom_ == 1 && offset_.isNull(); }

    QPointF toContent(QPointF window) const { return (window - offset_) / zoom_; }
    QRectF toWindow(QRectF content) const {
        return {content.topLeft() * zoom_ + offset_, content.size() * zoom_};
    }

    void panBy(QPointF delta);
    // Scales by factor around a window point, which keeps showing the same content point.
    void zoomAt(QPointF window, double factor);

    // A press, a move and the release of one pointer. move tells whether the view moved;
    // release whether the press was a tap.
    void press(QPointF at);
    bool move(QPointF at);
    bool release();
    bool pressed() const { return last_.has_value(); }

private:
    void clamp();

    double min_, max_;
    QSizeF viewport_, content_;
    double zoom_ = 1;
    QPointF offset_;
    std::optional<QPointF> press_, last_;
    bool dragged_ = false;
};

// How much finer than the device's pixels a zoomed plan is drawn into its caches, so that
// it stays sharp: the zoom rounded up to a quarter octave (a pinch redraws only at each
// step), 1 when not zoomed in, and no more than keeps a cache of the content within
// kPlanCacheMaxPixels device pixels.
inline constexpr double kPlanCacheMaxPixels = 12e6;
double planRenderScale(double zoom, QSizeF content, double dpr);

// A pinch on a touch screen sent to widget: the point it zooms around, in the widget,
// and the factor since its last step.
std::optional<std::pair<QPointF, double>> planPinch(QEvent* e, QWidget* widget);

}  // namespace tolv

/*
 * Sizes a panel from its content, places it at the bottom centre of the window and slides it up
 * from below the edge. panelGeometry() is the source of the resting place, and animateIn() moves
 * the panel there. While slide_ is set the animation owns the position, so layout changes are
 * ignored until it has gone.
 */
#include "platform/ui/bottom_sheet.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "platform/ui/theme.h"

namespace ui {

namespace {

// The sheet's surface: top corners rounded.
class SheetPanel : public QWidget {
public:
    explicit SheetPanel(QColor background) : background_(background) {
        setObjectName(QStringLiteral("ui_sheetPanel"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& m = currentMetrics();
        const double r = m.sheetRadius;
        QPainterPath path;
        // The shape runs r past the bottom edge, where the widget clips it, so only the top
        // corners look round.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
        p.fillPath(path, background_.isValid() ? background_ : m.sheetBackground);
    }

private:
    QColor background_;
};

}  // namespace

BottomSheet::BottomSheet(OverlayHost* host, QWidget* content, const SheetOptions& options)
    : ModalLayer(host, OverlayHost::Layer::Sheet, new SheetPanel(options.background)),
      content_(content),
      options_(options) {
    setObjectName(QStringLiteral("ui_bottomSheet"));
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    setBarrierDismissible(options.dismissible);
    setEscapeDismisses(options.dismissible);
    // Lets eventFilter() see the panel's layout requests.
    panel()->installEventFilter(this);
}

// The filter sees the request before the panel does, so the placement is queued to run after the
// panel has handled it.
bool BottomSheet::eventFilter(QObject* watched, QEvent* e) {
    // Content that grows or shrinks (results arriving, a message shown) resizes the sheet.
    if (watched == panel() && e->type() == QEvent::LayoutRequest && !slide_ && isVisible())
        QMetaObject::invokeMethod(this, [this] { placePanel(); }, Qt::QueuedConnection);
    return ModalLayer::eventFilter(watched, e);
}

// With the default options in a 1000 by 800 window, the width is 640 and the height limit 450, so
// content asking for 600 gets QRect(180, 350, 640, 450). A maxWidth of 0 or less means the full
// window width.
QRect BottomSheet::panelGeometry() const {
    const int w = std::min(width(), options_.maxWidth > 0 ? options_.maxWidth : width());
    const int maxH = int(height() * options_.maxHeightFraction);
    const QLayout* layout = panel()->layout();
    int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
    // The lower bound is itself capped at maxH, because std::clamp needs its low bound not to
    // exceed the high one.
    h = std::clamp(h, std::min(layout->totalMinimumSize().height(), maxH), maxH);
    return QRect((width() - w) / 2, height() - h, w, h);
}

void BottomSheet::showSheet() { open(); }

void BottomSheet::animateIn() {
    const QRect target = panelGeometry();
    // The full size is set at once and the panel starts one panel height lower, just below the
    // window, so only its position has to be animated.
    panel()->setGeometry(target.translated(0, target.height()));
    slide_ = new QPropertyAnimation(panel(), "pos", this);
    slide_->setDuration(options_.animationMs);
    slide_->setStartValue(panel()->pos());
    slide_->setEndValue(target.topLeft());
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    // Deletion on stop clears the QPointer slide_, which lets eventFilter() place the panel again.
    slide_->start(QAbstractAnimation::DeleteWhenStopped);
}

void BottomSheet::resizeEvent(QResizeEvent* e) {
    // A resize during the slide ends it where the sheet belongs.
    if (slide_) slide_->stop();
    ModalLayer::resizeEvent(e);
}

async::Future<ModalResult> showBottomSheet(OverlayHost* host, QWidget* content, const SheetOptions& options) {
    if (!host) {
        // Ownership of content passed to this call, so it is freed even though no sheet is built.
        delete content;
        return async::makeReady(ModalResult{});
    }
    auto* sheet = new BottomSheet(host, content, options);
    auto result = sheet->result();
    sheet->showSheet();
    return result;
}

}  // namespace ui

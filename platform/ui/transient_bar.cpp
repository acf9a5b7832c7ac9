/*
 * Shows one message bar at a time as a layer on an overlay host. showTransientBar() first closes
 * what the host is showing, then builds a bar whose constructor adds itself to the host, places
 * itself and starts its timer. The timer, the action button and hideTransientBar() all end in
 * close(), which does its work once per bar.
 */
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>

#include "platform/ui/overlay_host.h"
#include "platform/ui/painting.h"
#include "platform/ui/theme.h"

namespace ui {

namespace {
// Floating bar margins, as the toolkit places them.
constexpr int kSide = 15;
constexpr int kBottom = 10;
}  // namespace

TransientBar::TransientBar(OverlayHost* host, BarOptions options) : QWidget(nullptr), options_(std::move(options)) {
    setObjectName(QStringLiteral("ui_transientBar"));
    setAttribute(Qt::WA_NoSystemBackground);
    const auto& m = currentMetrics();
    const QColor fg = options_.foreground.isValid() ? options_.foreground : m.barText;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    label_ = new QLabel(options_.text);
    label_->setObjectName(QStringLiteral("barText"));
    label_->setWordWrap(true);
    label_->setMinimumHeight(36);
    label_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(fg)));
    row->addWidget(label_, 1);
    if (!options_.actionLabel.isEmpty()) {
        action_ = new QPushButton(literal(options_.actionLabel));
        action_->setObjectName(QStringLiteral("barAction"));
        action_->setProperty("variant", "text");
        action_->setAutoDefault(true);
        connect(action_, &QPushButton::clicked, this, [this] {
            // Copied to a local so that the call after close() no longer depends on the bar's
            // members; the callback then runs with this bar already hidden.
            auto cb = options_.onAction;
            close();
            if (cb) cb();
        });
        row->addWidget(action_, 0, Qt::AlignVCenter);
    }
    // The bar is built without a parent, and reposition() returns early while parentWidget() is
    // null, so the layer has to be added first.
    host->addLayer(this, OverlayHost::Layer::Bar);
    reposition();

    timer_ = std::make_unique<async::Timer>(async::Scheduler::instance());
    // A zero or negative duration starts no timer, and the bar then stays until something calls
    // close(). The timer object exists either way, because close() cancels it without a null
    // check.
    if (options_.duration.count() > 0) timer_->start(options_.duration, [this] { close(); });
}

TransientBar::~TransientBar() = default;

void TransientBar::reposition() {
    auto* host = parentWidget();
    if (!host) return;
    // The text wraps, so the height depends on the width and is worked out second. In a host of
    // 800 by 600 the width is 800 - 30 = 770; a height of 48 puts the top at 600 - 10 - 48 = 542.
    // A host narrower than 30 gives width 0, not a negative one.
    const int w = std::max(0, host->width() - 2 * kSide);
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
    setGeometry(kSide, host->height() - kBottom - h, w, h);
}

void TransientBar::close() {
    if (closing_) return;
    closing_ = true;
    timer_->cancel();
    hide();
    emit closed();
    // Deferred because close() can run inside the bar's own button click or timer callback, and
    // closed() handlers may still use the bar.
    deleteLater();
}

void TransientBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& m = currentMetrics();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m.barRadius, m.barRadius);
    p.fillPath(path, options_.background.isValid() ? options_.background : m.barBackground);
}

TransientBar* showTransientBar(OverlayHost* host, const BarOptions& options) {
    if (!host) return nullptr;
    hideTransientBar(host);
    auto* bar = new TransientBar(host, options);
    bar->show();
    // Slides up a little as it appears.
    auto* slide = new QPropertyAnimation(bar, "pos", bar);
    slide->setDuration(150);
    // The constructor has already placed the bar, so its present position is the end of the slide:
    // a bar resting at y 542 starts at 554.
    slide->setStartValue(bar->pos() + QPoint(0, 12));
    slide->setEndValue(bar->pos());
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    return bar;
}

// Loops until the host reports no bar. This needs currentBar() to stop returning a bar once it is
// closed, as a second close() on the same bar does nothing.
void hideTransientBar(OverlayHost* host) {
    if (!host) return;
    while (TransientBar* current = host->currentBar()) current->close();
}

}  // namespace ui

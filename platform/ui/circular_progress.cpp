/*
 * Draws either a partial ring for a known value or an animated arc when there is none. A looping
 * animation feeds phase_, and each step asks for a repaint that turns the phase into an arc.
 * Changes of value and visibility go through syncAnimation(), which decides whether the loop runs.
 */
#include "platform/ui/circular_progress.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "platform/ui/theme.h"

namespace ui {

CircularProgress::CircularProgress(int size, double stroke, QWidget* parent)
    : QWidget(parent), size_(size), stroke_(stroke), spin_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(size, size);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(1400);
    // A loop count of -1 repeats until the animation is stopped.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        phase_ = v.toDouble();
        update();
    });
}

void CircularProgress::setValue(std::optional<double> value) {
    // Out-of-range values are pulled to the nearest end, so 1.2 draws a full ring; no value stays
    // none and selects the spinner.
    if (value) value = std::clamp(*value, 0.0, 1.0);
    value_ = value;
    syncAnimation();
    update();
}

void CircularProgress::setColour(const QColor& c) {
    colour_ = c;
    update();
}

void CircularProgress::setDiameter(int size) {
    size_ = size;
    setFixedSize(size, size);
}

void CircularProgress::setStroke(double stroke) {
    stroke_ = stroke;
    update();
}

bool CircularProgress::isSpinning() const { return spin_->state() == QAbstractAnimation::Running; }

// Starts or stops only on a real change, so repeating the same state leaves a running cycle
// undisturbed.
void CircularProgress::syncAnimation() {
    // The spinner only runs while it can be seen.
    const bool want = !value_ && isVisible();
    if (want && spin_->state() != QAbstractAnimation::Running) spin_->start();
    if (!want && spin_->state() == QAbstractAnimation::Running) spin_->stop();
}

void CircularProgress::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    syncAnimation();
}

void CircularProgress::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    syncAnimation();
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour_.isValid() ? colour_ : currentMetrics().progress;
    // The pen is centred on its path, so half the stroke is taken off each side to keep the ring
    // inside the widget.
    const double inset = stroke_ / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen pen(c, stroke_, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    if (value_) {
        // QPainter counts in sixteenths of a degree, with negative spans running clockwise. From
        // 12 o'clock, a value of 0.25 gives -1440, a quarter turn ending at 3 o'clock.
        const int span = int(std::lround(-*value_ * 360 * 16));
        p.drawArc(ring, 90 * 16, span);
        return;
    }
    // The arc grows and shrinks while the whole turns, about a third of a turn long on average.
    const double t = phase_;
    // Goes 0, 1, 0 over a cycle, so the arc grows from 20 to 270 degrees and back. At t = 1 the
    // start angle is exactly two turns from where it began, so the loop repeats without a jump.
    const double grow = 0.5 - 0.5 * std::cos(2 * M_PI * t);
    const double sweep = 20 + 250 * grow;
    const double start = 90 - t * 720 - grow * 120;
    p.drawArc(ring, int(start * 16), int(-sweep * 16));
}

}  // namespace ui

/*
 * Paints a round icon button with a state overlay and an optional badge, and leaves click handling
 * to QAbstractButton. The setters store a value and request a repaint, and paintEvent() derives
 * the whole look from those fields and the button's current state. The glyph size also drives
 * sizeHint(), which the fixed size policy makes the size used in layouts.
 */
#include "platform/ui/icon_button.h"

#include <QKeyEvent>
#include <algorithm>
#include <QPainter>

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

namespace ui {

namespace {
constexpr int kMinimumTap = 44;
}  // namespace

IconButton::IconButton(const QString& glyph, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
    setToolTip(tooltip);
    // Without a tooltip the glyph string itself becomes the accessible name.
    setAccessibleName(tooltip.isEmpty() ? glyph : tooltip);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setGlyph(const QString& glyph) {
    glyph_ = glyph;
    update();
}

void IconButton::setIconPixelSize(int size) {
    iconSize_ = size;
    // The size hint depends on the glyph size, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void IconButton::setColour(const QColor& c) {
    colour_ = c;
    update();
}

void IconButton::setBadgeText(const QString& text) {
    badge_ = text;
    update();
}

void IconButton::setBadgeCount(int count, int maxCount) {
    // With a maximum of 99, a count of 120 shows "99+" and 99 shows "99". Zero shows "0"; to
    // remove the badge, pass empty text to setBadgeText().
    setBadgeText(count > maxCount ? QString::number(maxCount) + QLatin1Char('+') : QString::number(count));
}

// Never smaller than a fingertip, however small the glyph.
QSize IconButton::sizeHint() const {
    // A 24 pixel glyph needs only 40 and gets 44, while a 32 pixel one gets 48.
    const int side = std::max(kMinimumTap, iconSize_ + 16);
    return {side, side};
}

void IconButton::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        // Shows the button pressed for a moment and then clicks it, as a tap would.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void IconButton::enterEvent(QEnterEvent* e) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void IconButton::leaveEvent(QEvent* e) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fg = colour_.isValid() ? colour_ : palette().color(QPalette::WindowText);
    // Scales the existing alpha, so a colour that is already translucent fades further.
    if (!isEnabled()) fg.setAlphaF(fg.alphaF() * 0.38f);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (isEnabled() && (hovered_ || isDown() || hasFocus())) {
        QColor overlay = fg;
        // Pressed wins over focused, and focused over hovered, when several apply.
        overlay.setAlphaF(isDown() ? 0.16f : hasFocus() ? 0.14f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawEllipse(circle);
    }
    paintGlyph(p, rect(), glyph_, iconSize_, fg);
    if (badge_.isEmpty()) return;
    const Palette& pal = currentPalette();
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    const QFontMetrics fm(f);
    const double h = 16;
    // The width never drops below the height, so one digit sits in a circle and longer text widens
    // it into a pill.
    const double w = std::max(h, fm.horizontalAdvance(badge_) + 8.0);
    const QRectF badge(width() / 2.0 + iconSize_ / 2.0 - w / 2.0 - 2, height() / 2.0 - iconSize_ / 2.0 - 5, w, h);
    // Shifts the badge left or down just enough to stay inside the button. At 44 wide with a 24
    // pixel glyph, a 30 pixel badge would end at 47, so it moves left by 3.
    const QRectF clamped = badge.translated(std::min(0.0, width() - badge.right()), std::max(0.0, -badge.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    p.drawRoundedRect(clamped, h / 2, h / 2);
    p.setPen(pal.onAccent);
    p.drawText(clamped, Qt::AlignCenter, badge_);
}

}  // namespace ui

/*
 * Lays out the PIN pad once in the constructor and fills it from a PinEntry in present. Key clicks
 * leave the pad only as the digitPressed and backspacePressed signals; they change nothing on
 * screen by themselves, so the dots, message and key states move when the owner calls present with
 * the updated entry. The constructor sets no colours, title or message, so present has to run
 * before the pad is shown, and again after a change of look, because the style sheets hold the
 * colours as plain text.
 */
#include "features/operator/presentation/pin_pad.h"

#include <QGridLayout>
#include <algorithm>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "features/operator/domain/pin_entry.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/painting.h"

namespace tolv {

// The size is fixed from constants alone, so the row of dots keeps its place however many are
// filled.
PinDots::PinDots(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pinDots"));
    setFixedSize(sizeHint());
}

// There is a gap between dots but none after the last: four dots give 4 * 14 + 3 * 14 = 98 wide
// and 14 high.
QSize PinDots::sizeHint() const { return {kPinLength * kDot + (kPinLength - 1) * kGap, kDot}; }

// An unchanged count asks for no repaint, so a caller that changed only the colours must call
// update itself, as present does.
void PinDots::setFilled(int filled) {
    if (filled_ == filled) return;
    filled_ = filled;
    update();
}

QColor PinDots::emptyDotOutline() {
    // The muted text colour where it stands out enough from the background, else the
    // secondary one: the highest surface alone can be all but invisible on it.
    const QColor muted = AppColors::textMuted();
    return ui::contrastRatio(muted, AppColors::background()) >= kMinContrast ? muted : AppColors::textSecondary();
}

void PinDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(emptyDotOutline(), kOutline);
    for (int i = 0; i < kPinLength; ++i) {
        const bool filled = i < filled_;
        p.setPen(filled ? QPen(Qt::NoPen) : outline);
        p.setBrush(filled ? AppColors::accent() : AppColors::surfaceHighest());
        // A pen is centred on the edge it draws, so an empty dot is shrunk by half the outline,
        // 1.5 / 2 = 0.75 on each side. Without this the stroke would spill out of the 14 px cell
        // and be cut off at the widget's edge. A filled dot has no pen and uses the whole cell.
        const double inset = filled ? 0 : kOutline / 2;
        p.drawEllipse(QRectF(i * (kDot + kGap), 0, kDot, kDot).adjusted(inset, inset, -inset, -inset));
    }
}

PinPad::PinPad(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pinPad"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 12);
    column->setSpacing(0);
    // This stretch and the equal one at the end keep the content centred vertically when the pad
    // is taller than it needs.
    column->addStretch(1);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("pinPadTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    column->addWidget(title_);
    column->addSpacing(18);

    dots_ = new PinDots(this);
    column->addWidget(dots_, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    // The message and the sign-in progress never show together; they share one slot
    // that keeps two lines' room, so that the keys never move under a finger.
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("pinPadStatus"));
    auto* statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(0);
    message_ = new QLabel(status);
    message_->setObjectName(QStringLiteral("pinPadMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    statusColumn->addWidget(message_);
    progress_ = new ui::CircularProgress(20, 2, status);
    statusColumn->addWidget(progress_, 0, Qt::AlignCenter);
    status_ = status;
    column->addWidget(status);
    column->addSpacing(12);

    auto* keys = new QGridLayout;
    keys->setSpacing(kKeyGap);
    // Gives the digit keys and the backspace the same size, focus and cursor; the colours come
    // later, from present.
    auto makeKey = [this](const QString& text) {
        auto* key = new QPushButton(text, this);
        key->setObjectName(QStringLiteral("pinKey"));
        key->setFixedSize(kKeyWidth, kKeyHeight);
        // The screen keeps the keyboard focus, so typed digits reach it.
        key->setFocusPolicy(Qt::NoFocus);
        key->setCursor(Qt::PointingHandCursor);
        return key;
    };
    // Keys are appended in the order 0 to 9, so that an index in digits_ is the digit itself;
    // digitKey and the placing of 0 below rely on it. Digits 1 to 9 fill three rows of three: 6
    // goes to row 5 / 3 = 1, column 5 % 3 = 2. The 0 is left out here and placed in the middle of
    // the fourth row.
    for (int d = 0; d <= 9; ++d) {
        auto* key = makeKey(QString::number(d));
        const QChar digit(u'0' + d);
        connect(key, &QPushButton::clicked, this, [this, digit] { emit digitPressed(digit); });
        digits_ << key;
        if (d > 0) keys->addWidget(key, (d - 1) / 3, (d - 1) % 3);
    }
    keys->addItem(new QSpacerItem(kKeyWidth, kKeyHeight), 3, 0);
    keys->addWidget(digits_[0], 3, 1);
    backspace_ = makeKey({});
    // Replaces the name makeKey gave, so that a lookup of "pinKey" finds digit keys only.
    backspace_->setObjectName(QStringLiteral("pinBackspace"));
    backspace_->setIconSize(QSize(24, 24));
    connect(backspace_, &QPushButton::clicked, this, [this] { emit backspacePressed(); });
    keys->addWidget(backspace_, 3, 2);

    auto* keysRow = new QHBoxLayout;
    keysRow->addStretch(1);
    keysRow->addLayout(keys);
    keysRow->addStretch(1);
    column->addLayout(keysRow);
    column->addStretch(1);
}

// digitValue is -1 for a character that is not a digit, which gives null. It also knows the
// decimal digits of other scripts, so those find the key of the same value.
QPushButton* PinPad::digitKey(QChar d) const {
    const int i = d.digitValue();
    return i >= 0 && i <= 9 ? digits_[i] : nullptr;
}

void PinPad::present(const PinEntry& entry, const QString& title) {
    title_->setText(title);
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700; background: transparent;")
                              .arg(AppColors::css(AppColors::textPrimary())));
    dots_->setFilled(int(entry.pin().size()));
    // Needed although setFilled can repaint: with the count unchanged it returns early, and the
    // dots would keep the colours of the previous look.
    dots_->update();
    const QString message = entry.error().text();
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    message_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600; background: transparent;")
                                .arg(AppColors::css(AppColors::error())));
    // Reserves two message lines or the indicator's height, whichever is larger: a line spacing of
    // 16 and an indicator 20 high give 32. This is a minimum, so a message that wraps to three
    // lines still makes the slot grow.
    status_->setMinimumHeight(std::max(2 * message_->fontMetrics().lineSpacing(), progress_->sizeHint().height()));
    progress_->setColour(AppColors::accent());
    progress_->setVisible(entry.signingIn());

    const bool enabled = entry.keysEnabled();
    QColor disabledText = AppColors::textMuted();
    // The colours fill %1 to %7 strictly in argument order, so a new placeholder needs its
    // argument at the matching position. The rules select by QPushButton and not by object name,
    // which lets the backspace key share them.
    const QString keyStyle =
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; font-size: 22px;"
            " font-weight: 600; padding: 0; }"
            "QPushButton:hover { border-color: %4; }"
            "QPushButton:pressed { background: %5; }"
            "QPushButton:disabled { color: %6; background: %7; }")
            .arg(AppColors::css(AppColors::surfaceHigh()), AppColors::css(AppColors::textPrimary()),
                 AppColors::css(AppColors::border()), AppColors::css(AppColors::accent()),
                 AppColors::css(AppColors::accentSoft()), AppColors::css(disabledText),
                 AppColors::css(AppColors::surface()));
    for (QPushButton* key : digits_) {
        key->setStyleSheet(keyStyle);
        key->setEnabled(enabled);
    }
    backspace_->setStyleSheet(keyStyle);
    // The icon is drawn in a given colour and does not follow the style sheet's text colour, so
    // the disabled shade is picked here by hand.
    backspace_->setIcon(ui::icon(QStringLiteral("backspace"), 24, enabled ? AppColors::textPrimary() : disabledText));
    backspace_->setEnabled(enabled);
}

}  // namespace tolv

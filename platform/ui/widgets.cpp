/*
 * Builds standard Qt widgets and tags them with the dynamic properties that the theme's style
 * sheet selects on, so colours and measures stay out of this code. Button and chip texts pass
 * through literal() on the way in. The chip also widens its own size hint from the current
 * metrics, and setError() changes a property on a live widget and so has to polish it again.
 */
#include "platform/ui/widgets.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "platform/ui/theme.h"

namespace ui {

// "R&D" becomes "R&&D", which Qt draws as "R&D". Apply it once only: a second pass gives "R&&&&D",
// drawn as "R&&D".
QString literal(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setLiteralText(QAbstractButton* button, const QString& text) { button->setText(literal(text)); }

QPushButton* button(const QString& text, const QString& variant, const QString& tone, QWidget* parent) {
    auto* b = new QPushButton(literal(text), parent);
    b->setProperty("variant", variant);
    if (!tone.isEmpty()) b->setProperty("tone", tone);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(true);
    if (variant == QLatin1String("filled") || variant == QLatin1String("outlined"))
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

namespace {

// The selected label is heavier than the plain one; the chip keeps room for it so that
// selecting never clips the text.
constexpr int kChipIconGap = 8;

class ChipButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override {
        QSize hint = QPushButton::sizeHint();
        QFont heavy = font();
        heavy.setWeight(QFont::Weight(std::clamp(currentMetrics().chip.selectedLabelWeight, 100, 900)));
        // With a plain text 40 wide and a heavy one 43 wide, the hint grows by 3, or by 3 + 8 = 11
        // with an icon. A heavy text that measures narrower adds nothing, as the difference is
        // held at 0 or more.
        const int extra = QFontMetrics(heavy).horizontalAdvance(text()) - fontMetrics().horizontalAdvance(text());
        // The style sheet draws an icon further from the text than the plain hint allows.
        const int iconGap = icon().isNull() ? 0 : kChipIconGap;
        return hint + QSize(std::max(0, extra) + iconGap, 0);
    }
    // Without this a tight layout could squeeze the chip below the room reserved for the heavier
    // label.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

QPushButton* chip(const QString& text, bool selected, QWidget* parent) {
    auto* b = new ChipButton(literal(text), parent);
    b->setProperty("variant", "chip");
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(true);
    b->setCheckable(true);
    b->setChecked(selected);
    return b;
}

QLabel* label(const QString& text, const QString& style, QWidget* parent) {
    // The text goes in without literal(): a QLabel reads "&" as a shortcut mark only when it has a
    // buddy.
    auto* l = new QLabel(text, parent);
    if (!style.isEmpty()) l->setProperty("textStyle", style);
    return l;
}

QFrame* divider(bool vertical, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setProperty("role", vertical ? "vdivider" : "divider");
    f->setFrameShape(QFrame::NoFrame);
    // Stretches along the line's length and stays fixed across it, so a layout cannot thicken the
    // divider.
    f->setSizePolicy(vertical ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                     vertical ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    return f;
}

void setError(QWidget* input, bool error) {
    input->setProperty("error", error);
    // Property selectors are matched at polish time.
    input->style()->unpolish(input);
    input->style()->polish(input);
    input->update();
}

}  // namespace ui

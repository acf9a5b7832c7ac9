/*
 * Paints an operator as a card with a round badge and up to two centred name lines, and behaves as
 * a button. The name is wrapped and cut anew from the current width on every paint, so a resized
 * tile needs no stored layout. Selection is only a flag set from outside: a click emits the
 * button's signal and does not select the tile by itself.
 */
#include "features/operator/presentation/operator_tile.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "core/theme/app_colors.h"
#include "features/operator/domain/pin_entry.h"

namespace tolv {
namespace {

constexpr int kBadge = 56;
constexpr double kRadius = 14;
constexpr int kInset = 12;

}  // namespace

// Breaks the text into at most maxLines lines that fit the width. An empty text, or a width or
// line count of zero or less, gives an empty list.
QStringList wrapAndElide(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // Prefers breaks between words but splits a single word that is wider than the line, so a long
    // name without spaces still wraps.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With maxLines 2 this holds on the second pass, when one line is stored. The line then
        // takes all remaining text instead of its wrapped part, so an ellipsis appears only if the
        // rest does not fit.
        if (lines.size() == maxLines - 1) {
            // The last line holds the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

OperatorTile::OperatorTile(PosOperator op, QWidget* parent) : QAbstractButton(parent), op_(std::move(op)) {
    setObjectName(QStringLiteral("operatorTile"));
    setCursor(Qt::PointingHandCursor);
    // A mouse click does not move the focus here. If it did, a later Enter would click the tile
    // again, and choosing an operator clears the typed PIN.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(op_.displayName);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OperatorTile::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QString OperatorTile::initial() const { return badgeInitial(op_.displayName); }

QFont OperatorTile::nameFont() const {
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
}

QStringList OperatorTile::nameLines() const {
    return wrapAndElide(op_.displayName, nameFont(), width() - 2 * kInset, 2);
}

void OperatorTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = borderWidth();
    // A pen is centred on its path, so the box moves in by half the border: a 2 px line needs 1 px
    // on each side to stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    if (const auto g = AppColors::cardGradient())
        p.fillPath(shape, *g);
    else
        p.fillPath(shape, AppColors::surface());
    if (isDown()) p.fillPath(shape, AppColors::accentSoft());
    p.setPen(QPen(selected_ ? AppColors::accent() : AppColors::border(), bw));
    p.drawPath(shape);
    if (hasFocus()) {
        QPen focus(AppColors::accent(), 1, Qt::DashLine);
        p.setPen(focus);
        p.drawRoundedRect(box.adjusted(4, 4, -4, -4), kRadius - 4, kRadius - 4);
    }

    const QFont name = nameFont();
    const QStringList lines = nameLines();
    const int lineHeight = QFontMetrics(name).height();
    // At least one line is counted, so the badge of an empty name sits where a one-line name puts
    // it. For example, two lines of 17 px give 56 + 10 + 34 = 100, and a tile 140 px high starts
    // its content at 20.
    const int contentHeight = kBadge + 10 + lineHeight * std::max<int>(1, int(lines.size()));
    const double top = (height() - contentHeight) / 2.0;
    const QRectF badge((width() - kBadge) / 2.0, top, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? AppColors::accent() : AppColors::accentSoft());
    p.drawEllipse(badge);
    QFont letter = font();
    letter.setPixelSize(24);
    letter.setWeight(QFont::Bold);
    p.setFont(letter);
    p.setPen(selected_ ? AppColors::onAccent() : AppColors::accent());
    p.drawText(badge, Qt::AlignCenter, initial());

    p.setFont(name);
    p.setPen(AppColors::textPrimary());
    double y = badge.bottom() + 10;
    for (const QString& line : lines) {
        p.drawText(QRectF(kInset, y, width() - 2 * kInset, lineHeight), Qt::AlignHCenter | Qt::AlignTop, line);
        y += lineHeight;
    }
}

void OperatorTile::keyPressEvent(QKeyEvent* e) {
    // QAbstractButton handles Space itself, while Enter and Return are turned into a click here.
    // Returning without the base call leaves the event accepted, so it does not travel on to the
    // screen and submit a PIN; digits do travel on, as the button ignores them.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

}  // namespace tolv

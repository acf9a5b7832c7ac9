#include "platform/ui/drop_down.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "platform/ui/theme.h"

namespace ui {

DropDown::DropDown(QWidget* parent) : QComboBox(parent) {
    // The styled delegate lets the style sheet size and colour the list's entries.
    setItemDelegate(new QStyledItemDelegate(this));
    setMaxVisibleItems(kVisibleEntries);
}

void DropDown::showPopup() {
    QComboBox::showPopup();
    // A small gap under the field, unless the list had to open above it or would then
    // leave the screen.
    constexpr int kGap = 4;
    QWidget* popup = view()->window();
    const int below = mapToGlobal(QPoint(0, height())).y();
    const QScreen* screen = popup->screen();
    if (popup->y() < below - 1 || !screen) return;
    if (popup->frameGeometry().bottom() + kGap > screen->availableGeometry().bottom()) return;
    popup->move(popup->x(), below + kGap);
}

void DropDown::paintEvent(QPaintEvent* e) {
    if (currentIndex() >= 0 || placeholderText().isEmpty()) {
        QComboBox::paintEvent(e);
        return;
    }
    // The style sheet's text colour would draw the placeholder like a chosen value.
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(currentMetrics().inputHint);
    painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(placeholderText(), Qt::ElideRight, field.width()));
}

}  // namespace ui

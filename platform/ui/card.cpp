/*
 * Builds a styled frame around one vertical layout with 12 pixels between items; addWidget() and
 * column() both work on that layout.
 */
#include "platform/ui/card.h"

#include <QVBoxLayout>

namespace ui {

Card::Card(int padding, QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(padding, padding, padding, padding);
    column_->setSpacing(12);
}

void Card::addWidget(QWidget* w, int stretch) { column_->addWidget(w, stretch); }

}  // namespace ui

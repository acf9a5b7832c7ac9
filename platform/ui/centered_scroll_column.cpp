/*
 * Nests a width-limited column inside a resizable canvas and uses stretches around it to centre
 * it. Widgets are added to the inner column, never to the canvas.
 */
#include "platform/ui/centered_scroll_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

CenteredScrollColumn::CenteredScrollColumn(int maxWidth, int inset, bool centreVertically, QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The canvas must grow with the view, or the stretches would have no spare space to share out.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(inset, inset, inset, inset);
    outer->setSpacing(0);
    if (centreVertically) outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    columnWidget_ = new QWidget;
    columnWidget_->setObjectName(QStringLiteral("ui_column"));
    columnWidget_->setMaximumWidth(maxWidth);
    columnWidget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column_ = new QVBoxLayout(columnWidget_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The large stretch lets the column take nearly all the width until it reaches its maximum;
    // the side stretches then split the rest. With 752 pixels free and a maximum of 420, each side
    // gets 166.
    row->addWidget(columnWidget_, 1000);
    row->addStretch(1);
    outer->addLayout(row);
    // Added in either mode, so without vertical centring short content stays at the top.
    outer->addStretch(1);
    setWidget(canvas);
}

void CenteredScrollColumn::addWidget(QWidget* w, int stretch, Qt::Alignment alignment) {
    column_->addWidget(w, stretch, alignment);
}

void CenteredScrollColumn::addSpacing(int size) { column_->addSpacing(size); }

void CenteredScrollColumn::setMaxWidth(int maxWidth) { columnWidget_->setMaximumWidth(maxWidth); }

}  // namespace ui

/*
 * Lays out a fixed-height bar as one horizontal row: an optional leading control, the title, then
 * a nested row of actions. Replacing the leading control or title widget schedules the old one for
 * deletion, so callers must not keep using it.
 */
#include "platform/ui/app_bar.h"

#include <QHBoxLayout>
#include <QLabel>

#include "platform/ui/theme.h"

namespace ui {

AppBar::AppBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(currentMetrics().appBarHeight);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 0, 8, 0);
    row_->setSpacing(8);
    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("appBarTitle"));
    title_->setTextFormat(Qt::PlainText);
    // The stretch of 1 gives the title the spare width, which pushes the actions to the right
    // edge.
    row_->addWidget(title_, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    row_->addLayout(actions_);
}

void AppBar::setTitle(const QString& title) { title_->setText(title); }
QString AppBar::title() const { return title_->text(); }

void AppBar::setTitleWidget(QWidget* w) {
    if (titleWidget_) titleWidget_->deleteLater();
    titleWidget_ = w;
    // The label is hidden, not removed, so passing null brings the text title back and
    // indexOf(title_) below stays valid with or without a leading control.
    title_->setVisible(w == nullptr);
    if (w) row_->insertWidget(row_->indexOf(title_) + 1, w, 1);
}

void AppBar::setLeading(QWidget* w) {
    if (leading_) leading_->deleteLater();
    leading_ = w;
    if (w) {
        row_->insertWidget(0, w);
        row_->setContentsMargins(4, 0, 8, 0);
    } else {
        row_->setContentsMargins(16, 0, 8, 0);
    }
}

void AppBar::addAction(QWidget* w) { actions_->addWidget(w); }
void AppBar::insertAction(int index, QWidget* w) { actions_->insertWidget(index, w); }

QList<QWidget*> AppBar::actions() const {
    QList<QWidget*> out;
    // Layout items that hold no widget, such as spacers, are skipped.
    for (int i = 0; i < actions_->count(); ++i)
        if (QWidget* w = actions_->itemAt(i)->widget()) out.append(w);
    return out;
}

}  // namespace ui

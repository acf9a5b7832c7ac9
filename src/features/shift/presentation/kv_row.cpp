/*
 * Draws one label and value pair in a shared style, and cuts the label again after a new text, a
 * new style or a resize. The full text stays in label_, because the label widget holds the cut
 * version; both setters go through restyle, which ends in elide.
 */
#include "features/shift/presentation/kv_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/theme/app_colors.h"

namespace tolv {

KvRow::KvRow(const QString& label, const QString& value, bool strong, std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), label_(label), strong_(strong), colour_(colour) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(12);
    labelWidget_ = new QLabel(this);
    // Ignoring the text's own width lets the layout shrink the label below it, while the value
    // keeps the width it asks for.
    labelWidget_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    labelWidget_->setMinimumWidth(40);
    value_ = new QLabel(value, this);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(labelWidget_, 1);
    row->addWidget(value_, 0);
    restyle();
}

void KvRow::setValue(const QString& value, std::optional<QColor> colour) {
    value_->setText(value);
    // A call without a colour keeps the one given earlier.
    if (colour) colour_ = colour;
    restyle();
}

void KvRow::setLabel(const QString& label) {
    label_ = label;
    restyle();
}

QString KvRow::valueText() const { return value_->text(); }

void KvRow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    elide();
}

void KvRow::elide() {
    labelWidget_->setText(labelWidget_->fontMetrics().elidedText(label_, Qt::ElideRight, labelWidget_->width()));
    labelWidget_->setToolTip(label_);
}

void KvRow::restyle() {
    const QColor colour = colour_.value_or(strong_ ? AppColors::textPrimary() : AppColors::textSecondary());
    const QString css = QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                            .arg(AppColors::css(colour), strong_ ? QStringLiteral("16") : QStringLiteral("14"),
                                 strong_ ? QStringLiteral("800") : QStringLiteral("500"));
    labelWidget_->setStyleSheet(css);
    value_->setStyleSheet(css);
    // The style sheet sets the font size and weight, so the cut comes after it and is measured
    // against the new font.
    elide();
}

}  // namespace tolv

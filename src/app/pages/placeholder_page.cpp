/*
 * Builds a title over a wrapped description and colours both from the current theme. The
 * constructor makes the labels and sets their text once; rebuild() only restyles them, so a theme
 * change recolours the page without laying it out again.
 */
#include "app/pages/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"

namespace tolv {

PlaceholderPage::PlaceholderPage(QString title, QString description, QWidget* parent)
    : state::ConsumerWidget(parent), title_(std::move(title)), description_(std::move(description)) {
    setObjectName(QStringLiteral("placeholderPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    // The parameters were moved from in the initialiser list, so the labels take their text from
    // the members.
    titleLabel_ = new QLabel(title_, this);
    titleLabel_->setObjectName(QStringLiteral("placeholderTitle"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    descriptionLabel_ = new QLabel(description_, this);
    descriptionLabel_->setObjectName(QStringLiteral("placeholderDescription"));
    descriptionLabel_->setAlignment(Qt::AlignCenter);
    descriptionLabel_->setWordWrap(true);
    // This stretch and the equal one at the end hold the two labels in the vertical middle at any
    // height.
    column->addStretch(1);
    column->addWidget(titleLabel_);
    column->addWidget(descriptionLabel_);
    column->addStretch(1);
}

void PlaceholderPage::rebuild() {
    // Colours are read here, not in the constructor, because a style sheet keeps the colour it was
    // given.
    titleLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 24px; font-weight: 700; background: transparent;")
                                   .arg(AppColors::css(AppColors::textPrimary())));
    descriptionLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;")
                                         .arg(AppColors::css(AppColors::textSecondary())));
}

// Not passed through tolv::tr: these stand-ins go away with their screens.
QWidget* makeTableSalesPlaceholder(const QString& tableId) {
    auto* page = new PlaceholderPage(QStringLiteral("Table %1").arg(tableId),
                                     QStringLiteral("The open order of this table, sent to the kitchen and bar in "
                                                    "rounds. Table sales come here."));
    // The id stays readable through the plain QWidget pointer that is returned.
    page->setProperty("tableId", tableId);
    return page;
}

}  // namespace tolv

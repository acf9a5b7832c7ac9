/*
 * Builds the image and the word once in the constructor, and leaves only the word's colour to
 * rebuild, which reads the current theme each time it runs.
 */
#include "core/theme/app_logo.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <cmath>

#include "core/config/asset_paths.h"
#include "core/theme/app_colors.h"

namespace tolv {

AppLogo::AppLogo(QWidget* parent) : state::ConsumerWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Layout spacing is in whole pixels, so 11.2 becomes 11.
    row->setSpacing(int(std::lround(kGap)));
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("brandImage"));
    word_ = new QLabel(QStringLiteral("OPERATIONS"), this);
    word_->setObjectName(QStringLiteral("brandWord"));
    QFont f = word_->font();
    // The font takes points, 72 to the inch against 96 pixels: 13.44 pixels are 10.08 points.
    f.setPointSizeF(13.44 * 72.0 / 96.0);  // 13.44 logical pixels
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    word_->setFont(f);
    row->addWidget(image_, 0, Qt::AlignVCenter);
    row->addWidget(word_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const QPixmap brand(assetPath(kBrandLogoAsset));
    // An image that fails to load gives a null pixmap; its label is then hidden and the word
    // stands alone.
    if (!brand.isNull()) {
        const QPixmap scaled = brand.scaledToHeight(kImageHeight, Qt::SmoothTransformation);
        image_->setPixmap(scaled);
        image_->setFixedSize(scaled.size());
    } else {
        image_->hide();
    }
}

void AppLogo::rebuild() {
    word_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(AppColors::textMuted())));
}

}  // namespace tolv

/*
 * Shows a strip while the online flag is known to be false and hides it otherwise. The constructor
 * builds the widgets once, without colours or text; rebuild watches the flag and fills in both
 * just before showing the strip.
 */
#include "features/connectivity/presentation/offline_banner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/connectivity/application/is_online_provider.h"
#include "platform/ui/icons.h"

namespace tolv {

OfflineBanner::OfflineBanner(QWidget* parent) : state::ConsumerWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    strip_ = new QFrame(this);
    strip_->setObjectName(QStringLiteral("offlineStrip"));
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(8);
    icon_ = new ui::Icon(QStringLiteral("cloud_off"), 15, QColor(), strip_);
    label_ = new QLabel(strip_);
    label_->setWordWrap(true);
    row->addWidget(icon_);
    row->addWidget(label_, 1);
    outer->addWidget(strip_);
    strip_->hide();
    // The height never exceeds the content's, so a parent layout cannot stretch the banner.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// isHidden tells only whether the strip itself was hidden, so the answer holds even while the
// parent window is not on screen.
bool OfflineBanner::isStripShown() const { return !strip_->isHidden(); }

QString OfflineBanner::text() const { return isStripShown() ? label_->text() : QString(); }

void OfflineBanner::rebuild() {
    const auto& online = watch(isOnlineProvider);
    // Loading and error states are not offline; only a delivered false is.
    const bool offline = online.isData() && !*online.value();
    if (!offline) {
        strip_->hide();
        return;
    }
    QColor tint = AppColors::accent();
    tint.setAlphaF(0.15);
    // The name selector keeps this background off the label, since QLabel is itself a QFrame.
    strip_->setStyleSheet(QStringLiteral("QFrame#offlineStrip { background: %1; border: none; }")
                              .arg(AppColors::css(tint)));
    icon_->setColour(AppColors::accent());
    label_->setText(tolv::tr("Offline — working from this device, will sync automatically"));
    label_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: transparent;")
                              .arg(AppColors::css(AppColors::accent())));
    strip_->show();
}

}  // namespace tolv

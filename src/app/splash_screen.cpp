/*
 * Places the logo once in the constructor; rebuild() stays empty because the page itself has
 * nothing to refresh.
 */
#include "app/splash_screen.h"

#include <QGridLayout>

#include "core/theme/app_logo.h"

namespace tolv {

SplashScreen::SplashScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("splashScreen"));
    auto* grid = new QGridLayout(this);
    logo_ = new AppLogo(this);
    grid->addWidget(logo_, 0, 0, Qt::AlignCenter);
}

void SplashScreen::rebuild() {}

}  // namespace tolv

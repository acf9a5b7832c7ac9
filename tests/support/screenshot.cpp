/*
 * Renders widgets to images, measures and saves those images, and restores the application's look
 * after a test. Colour search and colour distance share one metric, the sum of absolute red, green
 * and blue differences, so alpha plays no part.
 */
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <cstdlib>

namespace testsupport {

QImage grabWithPopups(QWidget* window) {
    QImage shot = window->grab().toImage();
    QPainter painter(&shot);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Pop-ups are top-level widgets of their own, so grabbing the window alone would miss
        // them.
        if (top == window || !top->isVisible() || !top->windowFlags().testFlag(Qt::Popup)) continue;
        painter.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab());
    }
    return shot;
}

int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QColor farthestColour(const QImage& image, const QRect& area, const QColor& from) {
    // Starting at distance 0 means an area wholly outside the image returns `from` itself; on a
    // tie the first pixel in row order wins.
    QColor best = from;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (colourDistance(c, from) > colourDistance(best, from)) best = c;
        }
    return best;
}

void keepShot(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("TOLV_SHOT_DIR");
    if (!dir.isEmpty()) image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

KeepAppLook::KeepAppLook()
    : styleName_(qApp->style()->name()), palette_(QApplication::palette()), styleSheet_(qApp->styleSheet()) {}

KeepAppLook::~KeepAppLook() {
    qApp->setStyleSheet(styleSheet_);
    QApplication::setPalette(palette_);
    // The style is recreated by name only if it changed.
    if (qApp->style()->name() != styleName_) QApplication::setStyle(QStyleFactory::create(styleName_));
}

}  // namespace testsupport

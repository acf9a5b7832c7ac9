/*
 * Finds the screen for a window and converts its rectangle twice: from 96-DPI units to the
 * monitor's pixels, then to the device-independent pixels Qt expects. placeWindow() ties these
 * steps together, and nothing is remembered between calls.
 */
#include "platform/desktop/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <limits>

namespace desktop {
namespace {

int scaled(int v, double scale) { return static_cast<int>(static_cast<double>(v) * scale); }

qint64 squaredDistance(const QRect& r, const QPoint& p) {
    // right() and bottom() are the last pixels inside: for a screen spanning 0 to 1919, x = 2000
    // gives dx = 81, and x = 500 gives 0.
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

}  // namespace

QRect scaleForDpi(const QRect& rect96, double dpi) {
    const double scale = dpi / 96.0;
    return QRect(scaled(rect96.x(), scale), scaled(rect96.y(), scale), scaled(rect96.width(), scale),
                 scaled(rect96.height(), scale));
}

double screenDpi(const QScreen* screen) {
    if (!screen) return 96.0;
    return screen->logicalDotsPerInch() * screen->devicePixelRatio();
}

QScreen* screenNearest(const QPoint& point) {
    if (QScreen* s = QGuiApplication::screenAt(point)) return s;
    QScreen* best = nullptr;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen* s : QGuiApplication::screens()) {
        const qint64 d = squaredDistance(s->geometry(), point);
        // On a tie the screen listed first wins.
        if (d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

QRect placeWindow(QWidget* window, const QRect& rect96) {
    QScreen* screen = screenNearest(rect96.topLeft());
    const QRect physical = scaleForDpi(rect96, screenDpi(screen));
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // At 150 % (144 DPI, ratio 1.5) a width of 801 becomes 1201 physical pixels, and 1201 / 1.5
    // rounds back to 801.
    const QRect logical(qRound(physical.x() / ratio), qRound(physical.y() / ratio), qRound(physical.width() / ratio),
                        qRound(physical.height() / ratio));
    if (screen) window->setScreen(screen);
    window->setGeometry(logical);
    return physical;
}

}  // namespace desktop

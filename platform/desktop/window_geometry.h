#pragma once
// Window geometry and DPI, from Qt's screens.
#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

namespace desktop {

// A rectangle given in 96-DPI units, in the monitor's pixels: each of x, y, width and
// height is multiplied by dpi / 96 and truncated toward zero (17.5 becomes 17).
QRect scaleForDpi(const QRect& rect96, double dpi);

// The monitor's DPI as the operating system reports it (96 at 100 %, 144 at 150 %...):
// Qt's logical DPI times its device pixel ratio.
double screenDpi(const QScreen* screen);

// The screen that contains the point, else the one whose area is closest to it, else the
// primary screen; nullptr when there is no screen at all.
QScreen* screenNearest(const QPoint& point);

// Places the window at a rectangle given in 96-DPI units on the screen nearest its origin,
// scaled with scaleForDpi. Qt positions windows in device-independent pixels, so the
// monitor's pixels are divided by the device pixel ratio again. Returns the rectangle in
// the monitor's pixels.
QRect placeWindow(QWidget* window, const QRect& rect96);

}  // namespace desktop

#pragma once
// Pictures of screens for looking at, never for comparing: with TOLV_SHOT_DIR set, tests
// keep their screens there as PNG files.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QPalette>
#include <QString>

class QWidget;

namespace testsupport {

// The window as drawn, with its open pop-ups (drop-down lists, menus) laid over it at
// their places on screen.
QImage grabWithPopups(QWidget* window);

// The colour in area of image that differs most from `from`: for text or a thin shape
// drawn on a known background, close to the colour it was drawn in.
QColor farthestColour(const QImage& image, const QRect& area, const QColor& from);
// The sum of the channel differences of two colours.
int colourDistance(const QColor& a, const QColor& b);

// Saves the picture as <TOLV_SHOT_DIR>/<name>.png when that variable is set.
void keepShot(const QImage& image, const QString& name);

// Puts the application's style, palette and style sheet back as they were, for tests
// that apply a look to the whole application.
class KeepAppLook {
public:
    KeepAppLook();
    ~KeepAppLook();
    KeepAppLook(const KeepAppLook&) = delete;
    KeepAppLook& operator=(const KeepAppLook&) = delete;

private:
    QString styleName_;
    QPalette palette_;
    QString styleSheet_;
};

}  // namespace testsupport

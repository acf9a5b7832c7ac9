#pragma once
// Pictures of screens for looking at, never for comparing: with TOLV_SHOT_DIR set, tests
// keep their screens there as PNG files.
#include <QImage>
#include <QString>

class QWidget;

namespace testsupport {

// The window as drawn, with its open pop-ups (drop-down lists, menus) laid over it at
// their places on screen.
QImage grabWithPopups(QWidget* window);

// Saves the picture as <TOLV_SHOT_DIR>/<name>.png when that variable is set.
void keepShot(const QImage& image, const QString& name);

}  // namespace testsupport

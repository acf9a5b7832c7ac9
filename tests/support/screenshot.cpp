#include "tests/support/screenshot.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace testsupport {

QImage grabWithPopups(QWidget* window) {
    QImage shot = window->grab().toImage();
    QPainter painter(&shot);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || !top->windowFlags().testFlag(Qt::Popup)) continue;
        painter.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab());
    }
    return shot;
}

void keepShot(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("TOLV_SHOT_DIR");
    if (!dir.isEmpty()) image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace testsupport

#pragma once
// Tapping a table on a drawn plan the way a finger would: find a point of the widget
// that the plan's own hit test gives to the table, then click there.
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <functional>
#include <optional>

namespace testsupport {

using PlanHitTest = std::function<std::optional<QString>(QPointF)>;

// The point nearest the centre of the table's hits on a 4-pixel grid; none when the
// table is nowhere on the widget.
inline std::optional<QPoint> planPointOf(const QWidget* w, const PlanHitTest& hit, const QString& tableId) {
    long sx = 0, sy = 0, n = 0;
    for (int y = 2; y < w->height(); y += 4)
        for (int x = 2; x < w->width(); x += 4)
            if (hit(QPointF(x, y)) == tableId) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0) return std::nullopt;
    const QPoint centre(int(sx / n), int(sy / n));
    if (hit(QPointF(centre)) == tableId) return centre;
    // A ring-shaped hit area: keep the first hit instead.
    for (int y = 2; y < w->height(); y += 4)
        for (int x = 2; x < w->width(); x += 4)
            if (hit(QPointF(x, y)) == tableId) return QPoint(x, y);
    return std::nullopt;
}

// Clicks the table; false when it is not on the widget.
inline bool tapPlanTable(QWidget* w, const PlanHitTest& hit, const QString& tableId) {
    const auto at = planPointOf(w, hit, tableId);
    if (!at) return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, *at);
    return true;
}

}  // namespace testsupport

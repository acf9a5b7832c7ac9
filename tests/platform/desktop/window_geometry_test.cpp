/*
 * Checks how a rectangle given for 96 dpi is scaled to a screen's dpi, and that placeWindow
 * applies the same scaling on the nearest screen.
 */
#include "platform/desktop/window_geometry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Position and size are each multiplied by dpi / 96 and cut off, not rounded: at 120 dpi the
// factor is 1.25, so 11 becomes 13.75 and then 13. Negative positions move toward zero, -17.5 to
// -17.
TEST(ScaleForDpi, TruncatesTowardZeroOnEveryEdge) {
    struct Case {
        QRect in;
        double dpi;
        QRect out;
    };
    const Case cases[] = {
        {QRect(10, 10, 1280, 720), 96, QRect(10, 10, 1280, 720)},
        {QRect(10, 10, 1280, 720), 120, QRect(12, 12, 1600, 900)},
        {QRect(10, 10, 1280, 720), 144, QRect(15, 15, 1920, 1080)},
        {QRect(10, 10, 1280, 720), 168, QRect(17, 17, 2240, 1260)},
        {QRect(11, 3, 101, 7), 120, QRect(13, 3, 126, 8)},    // 13.75, 3.75, 126.25, 8.75
        {QRect(-10, -3, 10, 10), 168, QRect(-17, -5, 17, 17)}, // -17.5 and -5.25 toward zero, not down
        {QRect(10, 10, 1280, 720), 72, QRect(7, 7, 960, 540)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(desktop::scaleForDpi(c.in, c.dpi), c.out);
    }
}

TEST(PlaceWindow, PutsTheWindowOnTheNearestScreenAtTheScaledRectangle) {
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // Far outside every screen, the closest one is still found.
    EXPECT_EQ(desktop::screenNearest(QPoint(-50000, -50000)), primary);
    EXPECT_EQ(desktop::screenNearest(primary->geometry().center()), primary);

    QWidget window;
    const QRect physical = desktop::placeWindow(&window, QRect(10, 10, 1280, 720));
    EXPECT_EQ(physical, desktop::scaleForDpi(QRect(10, 10, 1280, 720), desktop::screenDpi(primary)));
    // Qt widgets measure in logical pixels, so the size is multiplied by the device pixel ratio
    // before it is compared with the physical one.
    EXPECT_EQ(window.geometry().size() * primary->devicePixelRatio(), physical.size());
    EXPECT_FALSE(window.isVisible()) << "placing must not show the window";
}

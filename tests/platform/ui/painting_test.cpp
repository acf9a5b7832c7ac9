/*
 * Checks the painting helpers by drawing into small images or grabbing widgets, then reading
 * pixels back. The blur and shadow tests start from a transparent canvas, so the alpha they find
 * can only come from what was drawn. Sample points are worked out from the box, its offset and the
 * blur, so a box that moves needs new sample points too. The last two tests go through live
 * widgets instead.
 */
#include "platform/ui/painting.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// QImage's constructor leaves the pixels uninitialised; without the fill, the alpha sums and zero
// checks would read garbage.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

int alphaAt(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)); }

TEST(Painting, BlurSpreadsAlphaAndKeepsItsMass) {
    QImage img = canvas(61, 61);
    // An opaque 11 by 11 square centred on (30, 30). Its mass is 121 * 255 = 30855, so the 3 %
    // tolerance below allows about 925 for rounding.
    for (int y = 25; y <= 35; ++y)
        for (int x = 25; x <= 35; ++x) img.setPixel(x, y, qRgba(255, 0, 0, 255));
    long before = 0, after = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 61; ++x) before += alphaAt(img, x, y);
    ui::blurAlpha(img, 4);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 61; ++x) after += alphaAt(img, x, y);
    EXPECT_NEAR(double(after), double(before), before * 0.03);
    EXPECT_LT(alphaAt(img, 30, 30), 255);
    EXPECT_GT(alphaAt(img, 30, 20), 0) << "alpha reaches outside the square";
    // Row 2 is 23 rows above the square's first row, 25, while three times the blur of 4 reaches
    // only 12.
    EXPECT_EQ(alphaAt(img, 30, 2), 0) << "but not beyond three sigma";
    // Symmetric, and falling off away from the centre.
    EXPECT_EQ(alphaAt(img, 30, 22), alphaAt(img, 30, 38));
    EXPECT_EQ(alphaAt(img, 22, 30), alphaAt(img, 38, 30));
    EXPECT_GT(alphaAt(img, 30, 24), alphaAt(img, 30, 21));
    // The stored pixel is premultiplied, so red shrinks with alpha; dividing alpha out must give
    // full red again, as 60 at alpha 60 does.
    EXPECT_EQ(QColor::fromRgba(qUnpremultiply(img.pixel(30, 22))).red(), 255) << "the colour stays";
}

TEST(Painting, BoxShadowIsBlurredAroundTheBoxAndFollowsItsOffset) {
    const QColor colour(242, 107, 29, 77);  // 30 % of the accent
    QImage img = canvas(200, 120);
    {
        // The painter gets its own block so that it has ended before the image is read.
        QPainter p(&img);
        // The box covers y 30 to 80 and the offset moves its shadow to 34 to 84, which puts the
        // middle at row 59.
        ui::drawBoxShadow(p, QRectF(50, 30, 100, 50), 12, 10, colour, QPointF(0, 4));
    }
    const int full = colour.alpha();
    EXPECT_NEAR(alphaAt(img, 100, 59), full, 2) << "solid under the middle of the box";
    // The blur fades out beyond the box on every side, and more below (the offset).
    EXPECT_GT(alphaAt(img, 100, 30), 0);
    EXPECT_LT(alphaAt(img, 100, 30), full);
    EXPECT_GT(alphaAt(img, 100, 82), alphaAt(img, 100, 28)) << "the offset moves it down";
    EXPECT_EQ(alphaAt(img, 100, 5), 0);
    EXPECT_EQ(alphaAt(img, 100, 115), 0);
    EXPECT_EQ(alphaAt(img, 20, 55), 0);
    // Pixel centres 40.5 and 159.5 both lie 9.5 outside the box, which spans x 50 to 150.
    EXPECT_EQ(alphaAt(img, 40, 59), alphaAt(img, 159, 59)) << "left and right alike";
    // A rounded corner is fainter than the middle of an edge at the same distance.
    EXPECT_LT(alphaAt(img, 52, 36), alphaAt(img, 100, 36));
}

TEST(Painting, ShadowExtentCoversWhatIsPainted) {
    const ui::BoxShadow shadow{QColor(0, 0, 0, 255), QPointF(0, 4), 10, 0};
    const QMarginsF room = ui::shadowExtent(shadow);
    EXPECT_GT(room.bottom(), room.top());
    QImage img = canvas(300, 200);
    const QRectF box(100, 60, 100, 60);
    {
        QPainter p(&img);
        ui::drawBoxShadow(p, box, 12, shadow);
    }
    // Fractional margins are rounded outwards, and one more pixel on each side leaves room for
    // antialiasing.
    const QRect outside = box.marginsAdded(room).toAlignedRect().adjusted(-1, -1, 1, 1);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!outside.contains(x, y)) {
                // ASSERT ends the test at the first stray pixel; EXPECT could report thousands.
                ASSERT_EQ(alphaAt(img, x, y), 0) << x << "," << y;
            }
}

TEST(Painting, GradientsRunBetweenAlignmentPoints) {
    const QRectF r(0, 0, 100, 50);
    const QLinearGradient g = ui::linearGradient(r, Qt::AlignTop | Qt::AlignLeft, Qt::AlignBottom | Qt::AlignRight,
                                                 {{0, QColor(0xFF, 0x8A, 0x3D)}, {1, QColor(0xF0, 0x60, 0x1A)}});
    EXPECT_EQ(g.start(), QPointF(0, 0));
    EXPECT_EQ(g.finalStop(), QPointF(100, 50));
    QImage img = canvas(100, 50);
    {
        QPainter p(&img);
        p.fillRect(r, g);
    }
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(0xFF, 0x8A, 0x3D));
    EXPECT_EQ(QColor(img.pixel(99, 49)), QColor(0xF0, 0x60, 0x1A));
    const QLinearGradient vertical = ui::linearGradient(r, Qt::AlignTop, Qt::AlignBottom, {});
    EXPECT_EQ(vertical.start(), QPointF(50, 0));
    EXPECT_EQ(vertical.finalStop(), QPointF(50, 50));
    const QRadialGradient radial = ui::radialGradient(r, Qt::AlignCenter, 0.5, {{0, Qt::white}, {1, Qt::black}});
    EXPECT_EQ(radial.center(), QPointF(50, 25));
    // The factor applies to the shorter side: 0.5 * 50 = 25, where the width would give 50.
    EXPECT_EQ(radial.radius(), 25);
}

TEST(Painting, OpacityLayerAppliesToAWidgetAndItsChildren) {
    QWidget parent;
    parent.resize(40, 40);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, Qt::white);
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    parent.setStyleSheet("QWidget#child { background: black; }");
    auto* w = new QWidget(&parent);
    w->setObjectName("child");
    w->setAttribute(Qt::WA_StyledBackground);
    w->resize(40, 40);
    auto* inner = new QWidget(w);  // the layer covers what the widget holds too
    inner->setObjectName("child");
    inner->setAttribute(Qt::WA_StyledBackground);
    inner->setGeometry(20, 20, 20, 20);
    ui::setWidgetOpacity(w, 0.45);
    EXPECT_DOUBLE_EQ(ui::widgetOpacity(w), 0.45);
    const QImage faded = parent.grab().toImage();
    EXPECT_NEAR(qGray(faded.pixel(5, 5)), 255 * 0.55, 4);
    // Black at 0.45 over white leaves 255 * 0.55, about 140. Were the inner widget blended a
    // second time, its area would drop to about 77.
    EXPECT_NEAR(qGray(faded.pixel(30, 30)), 255 * 0.55, 4) << "children are not painted on top at full strength";
    ui::setWidgetOpacity(w, 1);
    EXPECT_EQ(w->graphicsEffect(), nullptr);
    EXPECT_EQ(qGray(parent.grab().toImage().pixel(5, 5)), 0);
}

TEST(Painting, DecoratedBoxKeepsRoomForItsShadow) {
    ui::BoxDecoration d;
    d.gradient = ui::ColourStops{{0, QColor(0xFF, 0x8A, 0x3D)}, {1, QColor(0xF0, 0x60, 0x1A)}};
    d.radius = 12;
    d.shadow = ui::BoxShadow{QColor(0xF2, 0x6B, 0x1D, 77), QPointF(0, 4), 10, 0};
    ui::DecoratedBox box(d);
    box.resize(300, 100);
    const QRectF inner = box.boxRect();
    EXPECT_GT(inner.top(), 0);
    EXPECT_GT(box.height() - inner.bottom(), inner.top()) << "more room below, where the shadow falls";
    const QImage img = box.grab().toImage();
    EXPECT_EQ(img.pixelColor(inner.center().toPoint()).alpha(), 255);
    EXPECT_GT(img.pixelColor(int(inner.center().x()), int(inner.bottom()) + 4).alpha(), 0) << "shadow below";
}

}  // namespace

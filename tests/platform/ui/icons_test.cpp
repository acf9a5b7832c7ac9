/*
 * Checks that the icon font loads and that icon names turn into single, distinct glyphs in the
 * right colour. Glyphs are drawn into small images whose pixels are then counted or compared, so
 * no reference pictures are needed. The same pixel approach covers the QIcon and the icon widget,
 * which are rendered without showing a window.
 */
#include "platform/ui/icons.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// Black on an opaque white ground gives inkOf() a clear contrast to count, and equal sizes make
// the images directly comparable.
QImage render(const QString& glyph, int size = 48) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    ui::paintGlyph(p, img.rect(), glyph, size, Qt::black);
    return img;
}

// Counts pixels darker than mid grey, so faint smoothed edges add nothing.
int inkOf(const QImage& img) {
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ink += qGray(img.pixel(x, y)) < 128;
    return ink;
}

TEST(Icons, TheFontCopiedIntoTheBuildsDataFolderLoads) {
    // The test binary lives in <build>/tests.
    const QString build = qEnvironmentVariableIsEmpty("TOLV_BUILD_DIR")
                              ? QCoreApplication::applicationDirPath() + "/.."
                              : qEnvironmentVariable("TOLV_BUILD_DIR");
    // TOLV_BUILD_DIR decides the build folder when it is set and not empty; otherwise it is the
    // parent of the binary's folder.
    const QString dataDir = QDir(build).filePath("data");
    // Stopping here reports a font that was not copied with its folder, apart from a font that
    // exists but fails to load.
    ASSERT_TRUE(QFile::exists(dataDir + "/fonts/MaterialIcons-Regular.ttf")) << dataDir.toStdString();
    EXPECT_TRUE(ui::loadIconFont(dataDir));
    EXPECT_FALSE(ui::iconFont(24).family().isEmpty());
}

TEST(Icons, ALigatureNameBecomesOneGlyph) {
    // Without the ligature the name would be drawn as a dozen letters.
    const QFontMetrics fm(ui::iconFont(24));
    for (const char* name : {"receipt_long", "cloud_sync", "link_off", "visibility_off"}) {
        SCOPED_TRACE(name);
        // One glyph is about as wide as the 24 pixel font size. Separate letters would go far past
        // 26, and the lower bound catches a name that yields nothing.
        EXPECT_LE(fm.horizontalAdvance(QString::fromLatin1(name)), 26);
        EXPECT_GE(fm.horizontalAdvance(QString::fromLatin1(name)), 20);
    }
}

TEST(Icons, DifferentNamesDrawDifferentShapes) {
    // Missing glyphs would all draw as the same box.
    const QImage receipt = render("receipt_long"), settings = render("settings"), close = render("close");
    // A blank image would still differ from a drawn one, so the comparisons below need proof of
    // real ink first. 100 is about 4% of the 48 by 48 pixels.
    EXPECT_GT(inkOf(receipt), 100);
    EXPECT_GT(inkOf(settings), 100);
    EXPECT_NE(receipt, settings);
    EXPECT_NE(settings, close);
    EXPECT_NE(receipt, close);
}

TEST(Icons, QIconDrawsInItsColourAndFadesWhenDisabled) {
    const QIcon icon = ui::icon("delete", 24, QColor(200, 0, 0));
    const QImage normal = icon.pixmap(24, 24).toImage();
    const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    int maxNormal = 0, maxDisabled = 0;
    bool onlyRed = true;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const QColor c = normal.pixelColor(x, y);
            maxNormal = std::max(maxNormal, c.alpha());
            maxDisabled = std::max(maxDisabled, disabled.pixelColor(x, y).alpha());
            // Only nearly opaque pixels are judged, because colours read back from faint edge
            // pixels are imprecise. The limits leave some room around the requested red of 200.
            if (c.alpha() > 200 && (c.green() > 10 || c.red() < 180)) onlyRed = false;
        }
    EXPECT_EQ(maxNormal, 255);
    EXPECT_TRUE(onlyRed);
    // Even the strongest disabled pixel must stay below half opacity.
    EXPECT_LT(maxDisabled, 128);
    // Sharp at a larger size too, not a scaled-up small pixmap.
    EXPECT_EQ(icon.pixmap(96, 96).size(), QSize(96, 96));
}

TEST(Icons, IconWidgetUsesItsForegroundUnlessGivenAColour) {
    ui::Icon plain("wallet", 24);
    plain.setStyleSheet("color: #007800;");  // how app bars and themes colour icons
    plain.resize(24, 24);
    const QImage img = plain.grab().toImage();
    bool green = false;
    // #007800 is (0, 120, 0), since hex 78 is 120.
    for (int y = 0; y < 24 && !green; ++y)
        for (int x = 0; x < 24 && !green; ++x) green = img.pixelColor(x, y) == QColor(0, 120, 0);
    EXPECT_TRUE(green);
    EXPECT_EQ(plain.sizeHint(), QSize(24, 24));
    ui::Icon red("wallet", 24, QColor(200, 0, 0));
    red.setStyleSheet("color: #007800;");
    red.resize(24, 24);
    const QImage redImg = red.grab().toImage();
    // Unlike the search above, this scan visits every pixel, because showing that no green exists
    // allows no early stop.
    bool anyGreen = false, anyRed = false;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            anyGreen |= redImg.pixelColor(x, y) == QColor(0, 120, 0);
            anyRed |= redImg.pixelColor(x, y) == QColor(200, 0, 0);
        }
    EXPECT_TRUE(anyRed);
    EXPECT_FALSE(anyGreen) << "a given colour wins over the style";
}

}  // namespace

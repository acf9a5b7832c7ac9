/*
 * Renders the floor plan's textures, shadows, furniture and decor into off-screen images and
 * judges them by their pixels, and checks text fitting and layout arithmetic by numbers. paintInto
 * supplies a fresh canvas for a drawing, and the helpers after it reduce an image to a largest
 * channel difference, a verdict on stray ink or a box of inked pixels. Painting must be repeatable
 * for this to work, so many tests draw a thing twice and demand equal images.
 */
#include <QFontMetricsF>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "features/floor_plan/presentation/flat_furniture.h"
#include "features/floor_plan/presentation/flat_plan_painters.h"
#include "features/floor_plan/presentation/floor_textures.h"
#include "features/floor_plan/presentation/plan_paint_kit.h"

using namespace tolv;

namespace {

constexpr double kPi = std::numbers::pi;

// With the default transparent background, a pixel's alpha tells whether anything was painted
// there, which untouchedOutside relies on.
QImage paintInto(QSize size, const std::function<void(QPainter&)>& draw, QColor fill = Qt::transparent) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size and a format starts with uninitialised memory; without the fill,
    // two equal drawings could compare unequal.
    image.fill(fill);
    QPainter p(&image);
    draw(p);
    return image;
}

// The largest difference of any channel of any pixel of two images of one size.
int maxChannelDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// Expects an image that began transparent. An empty rectangle contains no pixel, so passing
// QRect() asks that the whole image stay blank.
bool untouchedOutside(const QImage& image, const QRect& inside) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.contains(x, y) && qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// The box, in logical units, of the pixels whose alpha passes the threshold.
QRectF inkedArea(const QImage& image, int threshold) {
    // The edges start beyond the opposite sides, so the first inked pixel replaces all four; right
    // still at -1 after the scan means nothing passed the threshold.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    const double dpr = image.devicePixelRatio();
    // Both edges are inclusive pixel indexes, hence the 1: pixels 10 to 19 at ratio 2 give a box
    // that starts at 5 and is 5 wide.
    return QRectF(left / dpr, top / dpr, (right - left + 1) / dpr, (bottom - top + 1) / dpr);
}

}  // namespace

TEST(PlanRandom, SameSeedSameSequenceOnEveryMachine) {
    plan_paint::PlanRandom a(0);
    // Comparing two generators would miss a change of algorithm, since both would change alike; a
    // fixed value catches it.
    EXPECT_EQ(a.next(), 0xE220A8397B1DCDAFull);  // the generator's published first value for seed 0
    plan_paint::PlanRandom b(7), c(7);
    for (int i = 0; i < 100; ++i) {
        const double u = b.u();
        EXPECT_EQ(u, c.u());
        EXPECT_GE(u, 0);
        EXPECT_LT(u, 1);
        const int k = b.pick(6);
        EXPECT_EQ(k, c.pick(6));
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 6);
    }
}

TEST(FloorTextures, EveryKindRepaintsTheSamePixelsStaysInsideAndMovesWithItsRectangle) {
    const QSize canvas(220, 220);
    // Leaves 30 clear pixels on every side for spilled ink to show. Shifted by (20, 10) it ends at
    // 210 and 200, still within the 220 canvas, so the copy of the moved drawing is complete.
    const QRect rect(30, 30, 160, 160);
    std::vector<QImage> kinds;
    for (auto kind : PlanFloorKind::values()) {
        SCOPED_TRACE(PlanFloorKind(kind).code().toStdString());
        const auto once = [&] { return paintInto(canvas, [&](QPainter& p) { paintFloorKind(p, rect, kind); }); };
        const QImage first = once();
        EXPECT_EQ(first, once());
        EXPECT_TRUE(untouchedOutside(first, rect));
        const QImage moved = paintInto(canvas, [&](QPainter& p) { paintFloorKind(p, rect.translated(20, 10), kind); });
        // The rasteriser's rounding may differ by a step where edges cross pixels.
        EXPECT_LE(maxChannelDifference(first.copy(rect), moved.copy(rect.translated(20, 10))), 8);
        for (const QImage& other : kinds) EXPECT_NE(other, first) << "each kind has its own look";
        kinds.push_back(first);
    }
    const QImage noPhoto = paintInto(canvas, [&](QPainter& p) { paintFloorKind(p, rect, PlanFloorKind::photo); });
    EXPECT_EQ(noPhoto.pixel(100, 100), 0xFFDADDE3);
    const QImage empty = paintInto(canvas, [&](QPainter& p) { paintFloorKind(p, QRectF(50, 50, 0, 0), PlanFloorKind::sand); });
    EXPECT_TRUE(untouchedOutside(empty, QRect()));
}

TEST(FloorTextures, APhotoCoversTheRectangle) {
    // The picture is four times as wide as it is high. Covering a 100 by 100 square scales it by
    // 10 to 400 by 100, and centring puts the border between the colours at x 50, between the two
    // probes; fitting would scale by 2.5 and fill a band just 25 high.
    QImage photo(40, 10, QImage::Format_ARGB32);
    photo.fill(QColor(200, 10, 10));
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 10; ++y) photo.setPixel(x, y, qRgb(10, 10, 200));
    const QImage out = paintInto({100, 100}, [&](QPainter& p) { paintFloorKind(p, QRectF(0, 0, 100, 100), PlanFloorKind::photo, &photo); });
    EXPECT_GT(qBlue(out.pixel(40, 5)), 150);   // the left half's colour, left of the middle
    EXPECT_GT(qRed(out.pixel(60, 95)), 150);   // the right half reaches the bottom: covered, not fitted
    EXPECT_EQ(qAlpha(out.pixel(2, 98)), 255);
}

// HiDPI screens: a shadow lands where, and as large as, it does on an ordinary screen,
// also through a painter's own transform and clip, and on the low-resolution path of
// wide blurs.
TEST(PlanPaintKit, BlurredFillsKeepTheirPlaceAndSizeAtEveryPixelRatio) {
    struct Case {
        const char* name;
        QSize canvas;
        QRectF shape;
        double sigma;
        QTransform transform;
        QRectF clip;  // empty: none
    };
    const Case cases[] = {
        {"plain", {160, 160}, {50, 40, 40, 30}, 6, {}, {}},
        {"moved and scaled", {200, 200}, {10, 20, 40, 30}, 4, QTransform::fromTranslate(30, 15).scale(1.5, 1.5), {}},
        {"clipped", {160, 160}, {40, 20, 60, 60}, 5, {}, {0, 0, 160, 70}},
        {"wide and soft", {700, 600}, {100, 80, 480, 420}, 14, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto render = [&](double dpr) {
            // The image has dpr times as many pixels each way, and its ratio is set before the
            // painter starts, so the same logical coordinates serve both renderings.
            QImage image((QSizeF(c.canvas) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setTransform(c.transform);
            if (!c.clip.isEmpty()) p.setClipRect(c.clip);
            plan_paint::fillBlurred(p, plan_paint::roundedRectPath(c.shape, 4), QColor(0, 0, 0, 200), c.sigma);
            return image;
        };
        const QImage one = render(1), two = render(2);
        // Rounding to pixels, and the faint tail of a wide blur done at a lower resolution.
        const double near = 1.5 + 0.1 * c.sigma;
        // Alpha 10 traces the faint outer reach of the blur. Alpha 100 is half of the fill's 200,
        // which a blurred straight edge passes near its original place, so the two thresholds
        // check spread and position.
        for (int threshold : {10, 100}) {
            const QRectF at1 = inkedArea(one, threshold), at2 = inkedArea(two, threshold);
            ASSERT_FALSE(at1.isEmpty());
            EXPECT_NEAR(at2.left(), at1.left(), near) << threshold;
            EXPECT_NEAR(at2.top(), at1.top(), near) << threshold;
            EXPECT_NEAR(at2.right(), at1.right(), near) << threshold;
            EXPECT_NEAR(at2.bottom(), at1.bottom(), near) << threshold;
        }
        // The middle of the shape is as dark on both.
        const QPointF middle = c.transform.map(c.shape.center());
        // pixel() counts device pixels, hence the doubling for the second image. In the moved and
        // scaled case the centre (30, 35) maps to (75, 67.5), read at (75, 68) and at (150, 135).
        const QPoint m1 = middle.toPoint(), m2 = (middle * 2).toPoint();
        EXPECT_NEAR(qAlpha(two.pixel(m2)), qAlpha(one.pixel(m1)), 12);
    }
}

TEST(PlanPaintKit, TheFirstLineBreaksAtWordsAndElidesAWordTooWide) {
    QFont font;
    font.setPixelSize(20);
    font.setWeight(QFont::ExtraBold);
    // The widths of the non-empty cases come from these metrics, so they hold with whatever font
    // the machine supplies; a unit or two more or less puts a text just within or just beyond its
    // limit.
    const QFontMetricsF fm(font);
    const auto w = [&](const char* text) { return fm.horizontalAdvance(QString::fromUtf8(text)); };
    struct Case {
        const char* text;
        double width;
        QString shown;  // empty: a start of the first word and an ellipsis
    };
    // A hyphen is no place to break: Window-side in the room for Window is cut with an ellipsis,
    // whereas Bar Terrace 12 falls back to Bar when Bar Terrace misses by one unit.
    const Case cases[] = {
        {"T1", w("T1") + 1, "T1"},
        {"Table 1", w("Table 1") + 1, "Table 1"},
        {"Table 1", w("Table") + 1, "Table"},
        {"Bar Terrace 12", w("Bar Terrace") + 1, "Bar Terrace"},
        {"Bar Terrace 12", w("Bar Terrace") - 1, "Bar"},
        {"Window-side", w("Window") + 1, ""},
        {"Supercalifragilistic corner", w("Super") + 2, ""},
        {"", 40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const QString shown = plan_paint::firstLineWithin(font, text, c.width);
        EXPECT_LE(fm.horizontalAdvance(shown), c.width);
        // An empty expectation has two meanings: for an empty text it is the exact result, for any
        // other text it asks for the elided form.
        if (!c.shown.isEmpty() || text.isEmpty()) {
            EXPECT_EQ(shown, c.shown);
        } else {
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_GE(shown.size(), 2);
            EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();
        }
    }
}

TEST(PlanPaintKit, ABadgeNameShrinksThenWrapsAndStaysWhole) {
    QFont bold;
    bold.setPixelSize(11);
    bold.setWeight(QFont::ExtraBold);
    const QSizeF badge(20, 20);  // the smallest badge, zoomed out
    struct Case {
        const char* name;
        QSizeF box;
        int lines;
    };
    for (const Case c : {Case{"S1", badge, 1}, Case{"S10", badge, 1}, Case{"S12", badge, 1}, Case{"Table 12", {30, 30}, 2}}) {
        SCOPED_TRACE(c.name);
        const plan_paint::FittedText fit = plan_paint::fitWithin(bold, c.name, c.box, 7);
        // Joining the lines with spaces gives the name back if the breaks fell at spaces and no
        // letter was lost: Table and 12 become Table 12.
        EXPECT_EQ(fit.lines.join(' '), QString(c.name)) << "never cut to an ellipsis";
        EXPECT_EQ(fit.lines.size(), c.lines);
        EXPECT_GE(fit.font.pixelSize(), 7);
        const QFontMetricsF fm(fit.font);
        for (const QString& l : fit.lines) EXPECT_LE(fm.horizontalAdvance(l), c.box.width());
    }
    EXPECT_EQ(plan_paint::fitWithin(bold, "S1", badge, 7).font.pixelSize(), 11) << "a short name keeps its size";
    // A single word has no space to wrap at, and at the smallest allowed size, 7 pixels, it is
    // still wider than 20, so it stays on one line and is elided.
    const plan_paint::FittedText tooLong = plan_paint::fitWithin(bold, "Verandaterrace", badge, 7);
    EXPECT_EQ(tooLong.lines.size(), 1);
    EXPECT_TRUE(tooLong.lines[0].endsWith(QChar(0x2026))) << "only what fits neither way is cut";
}

TEST(FlatFurniture, NoChairDrawsNothingAndEachTableKeepsItsOwnGrain) {
    const QImage none = paintInto({60, 60}, [](QPainter& p) {
        p.translate(30, 30);
        paintChair(p, ChairStyle::none, 30);
    });
    EXPECT_TRUE(untouchedOutside(none, QRect()));
    for (auto style : {ChairStyle::modern, ChairStyle::rattan, ChairStyle::velvet, ChairStyle::wood}) {
        const QImage chair = paintInto({60, 60}, [&](QPainter& p) {
            p.translate(30, 30);
            paintChair(p, style, 30);
        });
        EXPECT_EQ(qAlpha(chair.pixel(30, 30)), 255);
    }
    // The same table at the same place on the screen, at two plan positions.
    const auto top = [](double planLeft, TableMaterial m) {
        return paintInto({140, 140}, [&](QPainter& p) {
            p.translate(-planLeft, 0);
            paintTableTop(p, QRectF(planLeft + 20, 20, 100, 100), TableShape::square, m);
        });
    };
    for (auto m : {TableMaterial::wood, TableMaterial::teak, TableMaterial::marble}) {
        EXPECT_EQ(top(0, m), top(0, m));
        EXPECT_NE(top(0, m), top(100, m)) << "grain seeded by the position";
    }
    EXPECT_EQ(top(0, TableMaterial::cloth), top(100, TableMaterial::cloth)) << "cloth has no scatter";
}

TEST(FlatFurniture, SunbedsTurnOnlyWhenWiderThanTall) {
    // The pillow is a light grey band at the head end of a white mattress.
    const auto isPillow = [](QRgb c) { return qRed(c) > 225 && qRed(c) < 248; };
    // Equal sides are the limit of the rule: the head stays at the top. The second probe sits near
    // the left edge, where the pillow would be if the bed had turned.
    const QImage square = paintInto({120, 120}, [](QPainter& p) { paintSunbed(p, QRectF(10, 10, 100, 100)); });
    EXPECT_TRUE(isPillow(square.pixel(60, 20)));
    EXPECT_FALSE(isPillow(square.pixel(20, 52)));
    // Now the head lies at the left, and the point near the top edge, which would hold the pillow
    // of an unturned bed, must not be pillow.
    const QImage wide = paintInto({180, 120}, [](QPainter& p) { paintSunbed(p, QRectF(10, 10, 160, 100)); });
    EXPECT_TRUE(isPillow(wide.pixel(20, 60)));
    EXPECT_FALSE(isPillow(wide.pixel(78, 20)));
}

TEST(FlatPlanGeometry, ChairRuleByShapeAndSize) {
    struct Case {
        TableShape shape;
        QSizeF box;
        ChairStyle chair;
        std::size_t chairs;
        double k, inset;
    };
    // The chair size is a quarter of the shorter side and the inset 0.62 of the chair size: 110
    // gives 27.5 and 17.05. Without a chair style the inset is 2. A round table seats six at 150
    // and four at 149, and turning the long rectangle keeps its count.
    const Case cases[] = {
        {TableShape::square, {110, 110}, ChairStyle::modern, 4, 27.5, 17.05},
        {TableShape::round, {150, 150}, ChairStyle::modern, 6, 37.5, 23.25},
        {TableShape::round, {149, 149}, ChairStyle::modern, 4, 37.25, 23.095},
        {TableShape::rect, {300, 110}, ChairStyle::modern, 14, 27.5, 17.05},
        {TableShape::rect, {110, 300}, ChairStyle::modern, 14, 27.5, 17.05},
        {TableShape::rect, {120, 110}, ChairStyle::modern, 2, 27.5, 17.05},
        {TableShape::square, {110, 110}, ChairStyle::none, 0, 27.5, 2},
        {TableShape::sunbed, {50, 110}, ChairStyle::modern, 0, 12.5, 7.75},
    };
    for (const auto& c : cases) {
        const TableLayout l = tableLayout(c.shape, c.chair, c.box);
        EXPECT_EQ(l.chairs.size(), c.chairs);
        EXPECT_NEAR(l.chairSize, c.k, 1e-9);
        EXPECT_NEAR(l.inset, c.inset, 1e-9);
    }
    const TableLayout square = tableLayout(TableShape::square, ChairStyle::modern, {110, 110});
    // The first chair stands half a chair size, 13.75, from the top edge and the last as far from
    // the right edge, at 110 - 13.75 = 96.25. Angle 0 points right and, with y running down, -kPi
    // / 2 points up.
    EXPECT_EQ(square.chairs[0], (ChairSpot{{55, 13.75}, -kPi / 2}));
    EXPECT_EQ(square.chairs[3], (ChairSpot{{96.25, 55}, 0}));
    // The top is what the inset leaves on both sides: 110 - 2 * 17.05 = 75.9, and for the long
    // table 300 - 2 * 17.05 = 265.9.
    EXPECT_NEAR(square.top.width(), 75.9, 1e-9);
    const TableLayout round6 = tableLayout(TableShape::round, ChairStyle::modern, {150, 150});
    EXPECT_NEAR(round6.chairs[0].angle, 0, 1e-12);
    EXPECT_NEAR(round6.chairs[0].centre.x(), 150 - 37.5 / 2, 1e-9);
    const TableLayout round4 = tableLayout(TableShape::round, ChairStyle::modern, {149, 149});
    EXPECT_NEAR(round4.chairs[0].angle, kPi / 4, 1e-12);
    EXPECT_NEAR(round4.chairs[3].angle, 7 * kPi / 4, 1e-12);
    const TableLayout rect = tableLayout(TableShape::rect, ChairStyle::modern, {300, 110});
    EXPECT_NEAR(rect.top.width(), 265.9, 1e-9);
    EXPECT_NEAR(rect.top.height(), 75.9, 1e-9);
}

TEST(FlatPlanGeometry, PlaceSettingsMullionsAndBar) {
    const QSizeF box(110, 110);
    const TableLayout square = tableLayout(TableShape::square, ChairStyle::modern, box);
    const auto two = placeSettingCentres(TableShape::square, square, box);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_GT(two[0].x(), 55);  // 45 degrees: right and down
    EXPECT_GT(two[0].y(), 55);
    EXPECT_LT(two[1].x(), 55);  // 225 degrees
    EXPECT_LT(two[1].y(), 55);
    // The layout passed is the square one with its four chairs, so the count of settings follows
    // the shape argument: two for square, four for round.
    EXPECT_EQ(placeSettingCentres(TableShape::round, square, box).size(), 4u);

    EXPECT_EQ(windowMullions({160, 12}), (std::vector<double>{60, 120}));
    EXPECT_EQ(windowMullions({12, 160}), (std::vector<double>{60, 120}));
    // A mark at 60 would be just 5 from the end here, and it is left out, whereas at 160 the last
    // mark keeps 40.
    EXPECT_TRUE(windowMullions({65, 12}).empty());

    const BarLayout landscape = barLayout({320, 110});
    // The counter takes 0.6 of the depth, 66 of 110. A stool of 30 centred at 90 covers 75 to 105,
    // between the counter and the edge; the upright bar swaps the axes.
    EXPECT_EQ(landscape.counter, QRectF(0, 0, 320, 66));
    EXPECT_EQ(landscape.stoolDiameter, 30);
    ASSERT_EQ(landscape.stools.size(), 5u);
    for (const QPointF& s : landscape.stools) EXPECT_NEAR(s.y(), 90, 1e-9);
    const BarLayout portrait = barLayout({110, 320});
    EXPECT_EQ(portrait.counter, QRectF(0, 0, 66, 320));
    EXPECT_NEAR(portrait.stools[0].x(), 90, 1e-9);
}

TEST(FlatPlanPainters, EveryDecorKindDrawsAndRepaintsTheSame) {
    for (auto kind : DecorKind::values()) {
        for (bool simple : {false, true}) {
            SCOPED_TRACE(DecorKind(kind).code().toStdString() + (simple ? " simple" : ""));
            const auto [w, h] = DecorKind(kind).defaultSize();
            const auto once = [&] {
                return paintInto({400, 300}, [&](QPainter& p) {
                    p.translate(40, 40);
                    paintDecor(p, QSizeF(w, h), kind, simple);
                });
            };
            const QImage first = once();
            EXPECT_EQ(first, once());
            EXPECT_GT(qAlpha(first.pixel(40 + int(w / 2), 40 + int(h / 2))), 0);
        }
    }
}

TEST(FlatPlanPainters, TheFloorFrameTellsOutdoorFromIndoorAndTheRingFollowsItsFraction) {
    const auto floor = [](PlanFloorKind kind, PlanViewKind view) {
        PlanStyle s;
        s.floor = kind;
        s.view = view;
        return paintInto({300, 200}, [&](QPainter& p) { paintPlanFloor(p, {300, 200}, s, nullptr, false); });
    };
    const QRgb frame = floor(PlanFloorKind::marble, PlanViewKind::hd).pixel(150, 2);
    // The distances of red and blue are added, so 2 off in both passes and 3 off in both fails.
    EXPECT_LE(std::abs(qRed(frame) - 0x2B) + std::abs(qBlue(frame) - 0x30), 4) << "the inner shadow reaches it faintly";
    EXPECT_EQ(floor(PlanFloorKind::marble, PlanViewKind::simple).pixel(150, 2), 0xFF9AA1AD);
    EXPECT_EQ(floor(PlanFloorKind::marble, PlanViewKind::simple).pixel(150, 100), 0xFFF3F4F6);
    const QRgb hedge = floor(PlanFloorKind::sand, PlanViewKind::hd).pixel(150, 4);
    EXPECT_GT(qGreen(hedge), qRed(hedge));
    EXPECT_EQ(floor(PlanFloorKind::grass, PlanViewKind::hd), floor(PlanFloorKind::grass, PlanViewKind::hd));

    const auto ring = [](double fraction) {
        return paintInto({60, 60}, [&](QPainter& p) { paintTimeRing(p, {60, 60}, fraction, QColor(229, 56, 63)); });
    };
    const QImage quarter = ring(0.25);
    // The arc starts at the top and runs clockwise: the right side is coloured, the left is track.
    EXPECT_GT(qRed(quarter.pixel(57, 30)), 150);
    // Nine o'clock is reached at three quarters of a turn, so at 0.25 the pixel at x 3 shows the
    // faint track, and the full ring below colours it.
    EXPECT_LT(qAlpha(ring(0.25).pixel(3, 30)), 120);
    EXPECT_GT(qRed(ring(1).pixel(3, 30)), 150);
}

/*
 * Tests how a floor photo is prepared and how the sheet for a plan's look behaves. A picked photo
 * is compressed while the sheet goes on working, so those tests wait until no photo is in flight
 * before they read the plan, the signals or the spinner. The sheet keeps the current plan and
 * reports a change as a complete plan, while a failed photo has a signal of its own. Sample images
 * are made on the spot and written to a temporary folder where a file is needed.
 */
#include <QBuffer>
#include <QCheckBox>
#include <QImageReader>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/i18n/app_lang.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/floor_plan/presentation/plan_look_sheet.h"
#include "features/floor_plan/presentation/plan_photo_compress.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"
#include "tests/support/screenshot.h"

using namespace tolv;

namespace {

QByteArray png(QSize size, QColor colour = QColor(200, 120, 40)) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    // Noise, so the JPEG has something to compress.
    for (int y = 0; y < size.height(); y += 3)
        for (int x = (y * 7) % 5; x < size.width(); x += 5) img.setPixel(x, y, qRgb((x * 13) % 256, (y * 7) % 256, (x ^ y) % 256));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

QSize decodedSize(const QString& base64) {
    // QBuffer works on this array without owning it, so it has to be a named variable that lives
    // as long as the buffer.
    QByteArray jpeg = QByteArray::fromBase64(base64.toLatin1());
    QBuffer b(&jpeg);
    return QImageReader(&b).size();
}

FloorPlan plan() {
    FloorPlan p;
    p.zoneId = "z";
    p.tables = {{"1", 100, 100, 110, 110, TableShape::square}};
    return p;
}

QString writeFile(QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    // The file is closed when f goes out of scope, so the bytes are written out before anyone
    // opens the returned path. The folder is deleted together with dir, which must therefore
    // outlive every use of the path.
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(PlanPhotoCompress, OffersOnlyTheKindsThatCanBeDecodedHere) {
    // bmp can be read but is not offered, jpeg stands for two endings, and the patterns keep their
    // own order whatever the order of the list passed in.
    EXPECT_EQ(planPhotoPatterns({"bmp", "jpeg", "png"}), "*.jpg *.jpeg *.png") << "no WebP without its reader";
    EXPECT_EQ(planPhotoPatterns({"webp", "png", "jpeg"}), "*.jpg *.jpeg *.png *.webp");
    const QString here = planPhotoPatterns();
    EXPECT_EQ(here.contains("*.webp"), QImageReader::supportedImageFormats().contains("webp"));
}

TEST(PlanPhotoCompress, ScaledJpegWithinTheLimitOrAClearFailure) {
    const auto big = compressPlanPhoto(png({3000, 2000}));
    ASSERT_TRUE(std::holds_alternative<QString>(big));
    // The limit counts base64 characters, not image bytes: 819,200 characters hold 614,400 bytes
    // of JPEG.
    EXPECT_LE(std::get<QString>(big).size(), 819'200);
    // 2000 * 1600 / 3000 = 1066.7, rounded to 1067.
    EXPECT_EQ(decodedSize(std::get<QString>(big)), QSize(1600, 1067)) << "scaled to the first width, proportions kept";
    const auto small = compressPlanPhoto(png({300, 200}));
    ASSERT_TRUE(std::holds_alternative<QString>(small));
    EXPECT_EQ(decodedSize(std::get<QString>(small)), QSize(300, 200)) << "never enlarged";
    // The 20000 x 2 image has only 40,000 pixels, so it is its long side that makes it too large.
    // Empty input is reported in the same way as bytes that are no image.
    struct Case {
        QByteArray bytes;
        const char* failure;
    } failures[] = {{"not an image", "decode failed"}, {png({20000, 2}), "photo too large"}, {{}, "decode failed"}};
    for (const auto& c : failures) {
        const auto r = compressPlanPhoto(c.bytes);
        ASSERT_TRUE(std::holds_alternative<PlanPhotoFailure>(r)) << c.failure;
        EXPECT_EQ(std::get<PlanPhotoFailure>(r).message, c.failure);
    }
}

TEST(PlanLookSheet, EveryChangeIsReportedAsAWholePlan) {
    PlanLookSheet sheet(plan(), "Salla");
    QSignalSpy spy(&sheet, &PlanLookSheet::planChanged);
    // The new style is copied from the sheet's current one. A style built from scratch would set
    // every other field back to its default.
    sheet.setStyle(sheet.plan().style.copyWith({.view = PlanViewKind::iso}));
    sheet.chooseFloor(PlanFloorKind::marble);
    sheet.findChildren<QCheckBox*>().back()->click();  // the evening light
    // Three changes give three signals, and the last one carries the first two changes as well, so
    // each change builds on the plan left by the one before.
    ASSERT_EQ(spy.size(), 3);
    const FloorPlan last = spy.back().at(0).value<FloorPlan>();
    EXPECT_EQ(last.style.view, PlanViewKind::iso);
    EXPECT_EQ(last.style.floor, PlanFloorKind::marble);
    EXPECT_TRUE(last.style.night);
    EXPECT_EQ(last.tables, plan().tables) << "the rest of the plan is kept";
}

TEST(PlanLookSheet, PhotoPickRemoveAndALaterChoiceWins) {
    QTemporaryDir dir;
    const QString slow = writeFile(dir, "slow.png", png({4000, 3000}, QColor(10, 200, 10)));
    const QString quick = writeFile(dir, "quick.png", png({200, 100}, QColor(200, 10, 10)));
    const QString broken = writeFile(dir, "broken.png", "nothing");
    PlanLookSheet sheet(plan(), "Salla");
    // The chooser hands these out in turn and answers like a cancelled dialog once the list is
    // empty. It holds the list by reference, so refilling it further down feeds the same chooser.
    QStringList files{slow, quick};
    sheet.setFileChooser([&]() -> std::optional<QString> {
        if (files.isEmpty()) return std::nullopt;
        return files.takeFirst();
    });
    QSignalSpy changes(&sheet, &PlanLookSheet::planChanged);
    QSignalSpy failures(&sheet, &PlanLookSheet::photoFailed);

    sheet.chooseFloor(PlanFloorKind::photo);  // no photo yet: picks one
    EXPECT_TRUE(sheet.busy());
    sheet.pickPhoto();  // a second choice while the first is still compressing
    // Both finish, in whichever order: only the later choice changes the plan.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.photosInFlight() == 0; }, std::chrono::seconds(60)));
    EXPECT_FALSE(sheet.busy());
    // One signal for two picks: the photo floor is not reported while its photo is still missing,
    // and the result of the first pick is dropped.
    ASSERT_EQ(changes.size(), 1);
    const FloorPlan withPhoto = sheet.plan();
    EXPECT_EQ(withPhoto.style.floor, PlanFloorKind::photo);
    // The size tells which file won: the slow one would come out 1600 wide.
    EXPECT_EQ(decodedSize(*withPhoto.backgroundImage), QSize(200, 100)) << "the later choice";

    sheet.chooseFloor(PlanFloorKind::concrete);
    EXPECT_TRUE(sheet.plan().backgroundImage.has_value()) << "another floor keeps the photo";
    sheet.chooseFloor(PlanFloorKind::photo);
    EXPECT_EQ(sheet.plan().style.floor, PlanFloorKind::photo) << "an existing photo is chosen at once";
    sheet.removePhoto();
    EXPECT_FALSE(sheet.plan().backgroundImage.has_value());
    // The photo floor cannot stay without a photo, so removing it falls back to this floor.
    EXPECT_EQ(sheet.plan().style.floor, PlanFloorKind::woodLight);

    files = {broken};
    const FloorPlan before = sheet.plan();
    sheet.pickPhoto();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.photosInFlight() == 0; }));
    EXPECT_FALSE(sheet.busy());
    // A photo that cannot be read ends in this signal alone: the plan stays equal to the copy
    // taken before the pick.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.back().at(0).toString().contains("decode failed"));
    EXPECT_EQ(sheet.plan(), before);
    sheet.pickPhoto();  // cancelled
    EXPECT_FALSE(sheet.busy());
}

TEST(PlanLookSheet, OpensAtThreeQuartersAndItsGripDragsItWithinLimits) {
    QWidget window;
    window.resize(1280, 800);
    ui::OverlayHost* host = ui::OverlayHost::install(&window);
    window.show();
    showPlanLookSheet(host, plan(), "Salla", [](const FloorPlan&) {});
    // A drag while it still slides in would be undone by the slide.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window.findChild<QPropertyAnimation*>(); }));
    auto* panel = window.findChild<QWidget*>("ui_sheetPanel");
    auto* grip = window.findChild<QWidget*>("lookSheetGrip");
    ASSERT_TRUE(panel && grip);
    EXPECT_EQ(panel->height(), 600);
    // A negative dy drags the grip up and makes the panel taller. The short wait lets the new
    // height take effect before a caller reads it.
    const auto drag = [&](int dy) {
        const QPoint from = grip->rect().center();
        QTest::mousePress(grip, Qt::LeftButton, {}, from);
        QTest::mouseMove(grip, from + QPoint(0, dy / 2));
        QTest::mouseMove(grip, from + QPoint(0, dy));
        QTest::mouseRelease(grip, Qt::LeftButton, {}, from + QPoint(0, dy));
        QTest::qWait(50);
    };
    drag(-100);
    EXPECT_EQ(panel->height(), 700);
    // 700 + 400 would be 1100, which is cut to 0.95 * 800 = 760.
    drag(-400);
    EXPECT_EQ(panel->height(), 760) << "at most 0.95 of the window";
    drag(+400);
    EXPECT_EQ(panel->height(), 360);
    // 360 - 100 = 260 is below 0.4 * 800 = 320, so the panel springs back to 320 but stays open.
    // The last drag ends at 400 - 300 = 100, and that closes it.
    drag(+100);
    EXPECT_EQ(panel->height(), 320) << "at least 0.4 of the window";
    window.resize(1280, 1000);
    QTest::qWait(50);
    EXPECT_EQ(panel->height(), 400) << "keeps its share of a resized window";
    drag(+300);
    EXPECT_FALSE(window.findChild<QWidget*>("lookSheetGrip")) << "let go far below, it closes";
}

TEST(PlanLookSheet, ViewChipsPhotoButtonsAndThePhotoTileShowIcons) {
    EXPECT_EQ(planViewGlyph(PlanViewKind::simple), "crop_square");
    EXPECT_EQ(planViewGlyph(PlanViewKind::hd), "hd");
    EXPECT_EQ(planViewGlyph(PlanViewKind::iso), "view_in_ar");
    FloorPlan p = plan();
    // The sheet takes any value here as an existing photo, and the buttons for changing and
    // removing it need one.
    p.backgroundImage = "x";
    PlanLookSheet sheet(p, "Salla");
    // Finds a button by its visible text, so the text looked for must go through tr first. A
    // missing button gives nullptr, which the assertion below catches.
    const auto button = [&](const QString& text) -> QPushButton* {
        for (auto* b : sheet.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    };
    for (auto v : PlanViewKind::values())
        for (const QString& text : {tr(PlanViewKind(v).englishLabel()), tr("Change photo"), tr("Remove photo")}) {
            QPushButton* b = button(text);
            ASSERT_TRUE(b) << text.toStdString();
            EXPECT_FALSE(b->icon().isNull()) << text.toStdString();
        }
    int withIcon = 0;
    // The negated check adds 1 for a button with an icon and 0 for one without.
    for (auto* b : sheet.findChildren<QPushButton*>()) withIcon += !b->icon().isNull();
    EXPECT_EQ(withIcon, 3 + 2) << "three view chips and the two photo buttons; no icon on materials and chairs";
    EXPECT_FALSE(sheet.findChild<QWidget*>("photoSpinner"));

    QTemporaryDir dir;
    const QString file = writeFile(dir, "p.png", png({1200, 900}));
    sheet.setFileChooser([&]() -> std::optional<QString> { return file; });
    sheet.pickPhoto();
    EXPECT_TRUE(sheet.findChild<QWidget*>("photoSpinner")) << "a spinner on the photo tile while it is read";
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.photosInFlight() == 0; }, std::chrono::seconds(60)));
    QCoreApplication::processEvents();
    // Objects given to deleteLater outside a running event loop are not removed by processEvents,
    // so their deletion is sent by hand. Otherwise the spinner could still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet.findChild<QWidget*>("photoSpinner"));
}

TEST(PlanLookSheet, FloorGridColumns) {
    // Leaving gaps aside, a column is about 67, 96 and 100 wide in these three cases.
    for (auto [w, c] : {std::pair{200.0, 3}, std::pair{384.0, 4}, std::pair{600.0, 6}})
        EXPECT_EQ(PlanLookSheet::floorColumns(w), c) << w;
}

TEST(PlanLookSheetShots, BothLooksBothLanguages) {
    const AppThemeId themeBefore = AppColors::themeId();
    const AppLang langBefore = AppI18n::lang();
    for (auto theme : AppThemeId::values()) {
        AppColors::apply(theme);
        for (auto lang : AppLang::values()) {
            AppI18n::setLang(lang);
            FloorPlan p = plan();
            p.backgroundImage = "x";
            p.style.floor = PlanFloorKind::herringbone;
            PlanLookSheet sheet(p, "Terrace");
            sheet.resize(640, 1300);
            sheet.show();
            // Lets the shown sheet finish its layout before the picture is taken.
            QCoreApplication::processEvents();
            const QImage img = sheet.grab().toImage();
            EXPECT_FALSE(img.isNull());
            testsupport::keepShot(img, QString("plan-look-sheet-%1-%2").arg(AppThemeId(theme).code(), AppLang(lang).code()));
        }
    }
    AppColors::apply(themeBefore);
    AppI18n::setLang(langBefore);
}

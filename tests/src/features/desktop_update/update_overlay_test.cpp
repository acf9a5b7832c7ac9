/*
 * Runs the update overlay over a small page with a fake service and a hand-moved clock, and reads
 * the widgets to see what the operator would see. Offering a build and advancing the clock moves
 * the controller's state, and rebuilding the overlay turns that state into the pill, the
 * countdown, the mandatory screen or the failure notice. Posted work must be drained before a
 * rebuild, or the widgets still show the earlier state. Installations are held, so each stays in
 * progress until a test makes it fail.
 */
#include "features/desktop_update/presentation/update_overlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "core/i18n/app_lang.h"
#include "core/theme/app_colors.h"
#include "features/desktop_update/application/desktop_update_controller.h"
#include "platform/ui/overlay_host.h"
#include "tests/src/features/desktop_update/fake_update_service.h"
#include "tests/support/async_helpers.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

using testing_update::FakeUpdateService;
using testing_update::manifestFor;
using namespace std::chrono_literals;

QString textOf(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    // The marker tells a label that is missing from one that has no text, and keeps a failed
    // comparison readable.
    return label ? label->text() : QStringLiteral("<none>");
}

class UpdateOverlayTest : public ::testing::Test {
protected:
    // The order matters: the page goes into the scope before the host is laid over it, and the
    // overlay needs the host. The direct rebuild spares the first checks a wait for the event
    // loop.
    void SetUp() override {
        service_->holdInstall = true;
        scope_.resize(1024, 700);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* label = new QLabel(QStringLiteral("Tables"), page);
        label->setStyleSheet(QStringLiteral("font-size: 28px;"));
        column->addWidget(label);
        column->addStretch(1);
        page_ = page;
        scope_.setChild(page);
        host_ = ui::OverlayHost::install(page);
        overlay_ = new UpdateOverlay(host_);
        scope_.show();
        overlay_->rebuildNow();
    }
    void TearDown() override {
        // Language and colours are shared by the whole process, so they are set back here or the
        // next test would start with the wrong texts.
        AppI18n::setLang(AppLang::en);
        AppColors::apply(AppThemeId::classic);
    }

    // Offers a build and lets the first check find it.
    void offer(qint64 build, qint64 minBuild = 0) {
        service_->offered = manifestFor(build, minBuild);
        // Advances just far enough for the controller's first check, 5 s after the start. Later
        // checks are 20 minutes apart, so tests that change the offer afterwards call check()
        // themselves.
        after(DesktopUpdateController::kFirstCheck);
    }
    void after(std::chrono::milliseconds d) {
        // Timers fire first, then the continuations they posted run, and only then is the overlay
        // rebuilt from the new state.
        clock_.advance(d);
        async::drainPosted();
        overlay_->rebuildNow();
    }
    // Qt reports a widget as visible only if its parents are shown too, which is why SetUp() shows
    // the scope.
    bool shows(QWidget* w) const { return w->isVisible(); }
    const DesktopUpdateState& state() { return container_.read(desktopUpdateProvider); }
    void failInstall() {
        // Fails the latest held installation. There must be one, since back() on an empty deque is
        // undefined.
        service_->heldInstall.back().setException(std::runtime_error("HTTP 403"));
        async::drainPosted();
        overlay_->rebuildNow();
    }

    // Destroyed from the bottom up: the scope goes before the container it points to, and the
    // container before the service and the clock.
    async::ManualScheduler clock_;
    async::ScopedScheduler scoped_{clock_};
    std::shared_ptr<FakeUpdateService> service_ = std::make_shared<FakeUpdateService>();
    state::ProviderContainer container_{{updateServiceProvider.overrideWithValue(std::shared_ptr<UpdateService>(service_))}};
    state::ProviderScope scope_{&container_};
    QWidget* page_ = nullptr;
    ui::OverlayHost* host_ = nullptr;
    UpdateOverlay* overlay_ = nullptr;
};

TEST_F(UpdateOverlayTest, NothingShowsUntilABuildIsReadyThenThePillInstallsOnRequest) {
    EXPECT_FALSE(shows(overlay_->pill()));
    offer(39);
    ASSERT_EQ(state().stage, DesktopUpdateStage::ready);
    ASSERT_TRUE(shows(overlay_->pill()));
    EXPECT_FALSE(shows(overlay_->countdownPanel()));
    EXPECT_EQ(textOf(overlay_->pill(), "updatePillText"), "Version 1.0.39 ready");
    EXPECT_EQ(overlay_->pill()->geometry().left(), 12);
    // bottom() is the last row inside the rectangle, so 13 means a margin of 12 pixels. With a
    // height of 700 the pill ends at row 687 and rows 688 to 699 stay free.
    EXPECT_EQ(overlay_->pill()->geometry().bottom(), host_->height() - 13);

    QTest::mouseClick(overlay_->pillButton(), Qt::LeftButton);
    async::drainPosted();
    overlay_->rebuildNow();
    EXPECT_EQ(service_->installs.size(), 1u);
    EXPECT_FALSE(overlay_->pillButton()->isEnabled());
    EXPECT_EQ(overlay_->pillButton()->text(), "Updating…");
    // The button is disabled while the installation runs, so a second click must not start
    // another.
    QTest::mouseClick(overlay_->pillButton(), Qt::LeftButton);
    EXPECT_EQ(service_->installs.size(), 1u);

    // A failed installation gives the button back with its first text, so the operator can try
    // again.
    failInstall();
    EXPECT_TRUE(overlay_->pillButton()->isEnabled());
    EXPECT_EQ(overlay_->pillButton()->text(), "Restart now");
}

TEST_F(UpdateOverlayTest, ThreeMinutesWithoutInputStartAFifteenSecondCountdownThatInputCancels) {
    offer(39);  // 5 s after the overlay came up
    after(174s);
    EXPECT_FALSE(overlay_->countdown()) << "179 s without input";
    after(1s);  // the idle check at 180 s
    ASSERT_EQ(overlay_->countdown(), 15);
    EXPECT_TRUE(shows(overlay_->countdownPanel()));
    EXPECT_FALSE(shows(overlay_->pill()));
    EXPECT_EQ(textOf(overlay_->countdownPanel(), "updateCountdownTitle"), "Updating to version 1.0.39 in 15 s");

    after(3s);
    EXPECT_EQ(overlay_->countdown(), 12);
    // The key goes to the page, not to the overlay: input anywhere in the till has to cancel the
    // countdown.
    QTest::keyClick(page_, Qt::Key_A);
    overlay_->rebuildNow();
    EXPECT_FALSE(overlay_->countdown());
    EXPECT_TRUE(shows(overlay_->pill()));
    EXPECT_FALSE(shows(overlay_->countdownPanel()));
    // The clock now stands at 360 s, only 177 s after the key press at 183 s. Had the wait not
    // started again, the countdown would be running.
    after(177s);
    EXPECT_FALSE(overlay_->countdown()) << "the wait started again at the key press, at 183 s";
    after(10s);
    // Now 187 s without input have passed. Only the presence of a countdown is tested, as its
    // number depends on when within the last 10 s it began.
    EXPECT_EQ(overlay_->countdown().has_value(), true);
    EXPECT_TRUE(service_->installs.empty());
}

TEST_F(UpdateOverlayTest, TheCountdownInstallsAtZeroAndAFailedInstallKeepsThePanelUntilInput) {
    offer(39);
    // 5 s for the first check and 175 s here make the 180 s after which the countdown begins.
    after(175s);
    ASSERT_EQ(overlay_->countdown(), 15);
    // One second is left after this, so nothing may be installed yet.
    after(14s);
    EXPECT_TRUE(service_->installs.empty());
    after(1s);
    EXPECT_EQ(service_->installs.size(), 1u);
    EXPECT_EQ(overlay_->countdown(), 0);
    EXPECT_EQ(textOf(overlay_->countdownPanel(), "updateCountdownTitle"), "Updating…");

    // After the failure the countdown stays at 0 instead of vanishing. That keeps the idle check
    // from starting a new one and trying the installation again and again on an unattended till.
    failInstall();
    EXPECT_EQ(textOf(overlay_->countdownPanel(), "updateCountdownTitle"), "Updating to version 1.0.39 in 0 s");
    after(60s);
    EXPECT_EQ(overlay_->countdown(), 0) << "no idle check starts another";
    EXPECT_EQ(service_->installs.size(), 1u);
    // Any input, here a click on the panel itself, ends the countdown and brings back the pill for
    // a try by hand.
    QTest::mouseClick(overlay_->countdownPanel(), Qt::LeftButton);
    overlay_->rebuildNow();
    EXPECT_FALSE(overlay_->countdown());
    EXPECT_TRUE(shows(overlay_->pill()));
}

TEST_F(UpdateOverlayTest, AMandatoryUpdateBlocksTheTillAndInstallsAfterThirtySeconds) {
    // A minimum of 39 lies above the running build 38, so the update is mandatory as soon as it
    // has been downloaded.
    offer(39, 39);
    ASSERT_TRUE(shows(overlay_->mandatoryPanel()));
    EXPECT_FALSE(shows(overlay_->pill()));
    EXPECT_EQ(overlay_->mandatoryButton()->text(), "Update now (30)");
    EXPECT_EQ(textOf(overlay_->mandatoryPanel(), "updateMandatoryTitle"), "Update required");
    EXPECT_TRUE(textOf(overlay_->mandatoryPanel(), "updateMandatoryText").startsWith("Version 1.0.39 is required"));
    // 30 less 29 leaves 1 on the button, and the installation begins with the next second.
    after(29s);
    EXPECT_EQ(overlay_->mandatoryButton()->text(), "Update now (1)");
    EXPECT_TRUE(service_->installs.empty());
    after(1s);
    EXPECT_EQ(service_->installs.size(), 1u);
    EXPECT_FALSE(overlay_->mandatoryButton()->isEnabled());

    failInstall();
    EXPECT_TRUE(overlay_->mandatoryButton()->isEnabled());
    // After a failure the button loses its number for good: from then on only a click starts
    // another installation.
    EXPECT_EQ(overlay_->mandatoryButton()->text(), "Update now");
    after(60s);
    EXPECT_EQ(service_->installs.size(), 1u) << "its countdown does not start again";
    QTest::mouseClick(overlay_->mandatoryButton(), Qt::LeftButton);
    EXPECT_EQ(service_->installs.size(), 2u);
}

TEST_F(UpdateOverlayTest, TheMandatoryScreenTakesTheKeyboardSoAScannerSellsNothingBeneathIt) {
    auto* search = new QLineEdit(page_);
    page_->layout()->addWidget(search);
    int entered = 0;
    QObject::connect(search, &QLineEdit::returnPressed, [&] { ++entered; });
    // Sends the keys straight to the field and focuses it first, the hardest case for the overlay.
    // Holding the focus on its own button would not be enough; the keys have to be stopped on
    // their way to the page.
    const auto scan = [&] {
        search->setFocus();  // whatever the page last focused gets the scanner's keys
        QTest::keyClicks(search, "cola");
        QTest::keyClick(search, Qt::Key_Return);
        QTest::keyClick(search, Qt::Key_Tab);
    };
    offer(39);
    scan();
    EXPECT_EQ(search->text(), "cola") << "the pill leaves the keyboard to the page";
    EXPECT_EQ(entered, 1);

    // Cleared so that text left from the first scan is not mistaken for keys that came through the
    // mandatory screen.
    search->clear();
    entered = 0;
    service_->offered = manifestFor(39, 39);
    // Checks directly, as the next timed check is minutes away. Build 39 is already downloaded, so
    // it turns mandatory at once.
    testsupport::await(container_.notifier(desktopUpdateProvider).check());
    overlay_->rebuildNow();
    ASSERT_TRUE(shows(overlay_->mandatoryPanel()));
    EXPECT_EQ(scope_.focusWidget(), overlay_->mandatoryButton());
    scan();
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(entered, 0);
    // The scan contained a Return, and it must not press the focused button either, or a scanned
    // article would start the installation.
    EXPECT_TRUE(service_->installs.empty());
    QTest::keyClick(overlay_->mandatoryButton(), Qt::Key_Space);
    EXPECT_EQ(service_->installs.size(), 1u) << "the screen's own button still takes Space";
}

TEST_F(UpdateOverlayTest, ThePillRisesAboveATextFieldInItsCorner) {
    auto* search = new QLineEdit(page_);
    search->setFixedHeight(48);
    page_->layout()->addWidget(search);  // the page's last row, as the item search is
    offer(39);
    // Drained once more so that the layout with the new row settles and the pill can take its
    // place above it.
    async::drainPosted();
    ASSERT_TRUE(shows(overlay_->pill()));
    // The field's rectangle in page coordinates, compared with the pill's; this works as long as
    // the overlay begins at the page's top left corner.
    const QRect field(search->mapTo(page_, QPoint(0, 0)), search->size());
    EXPECT_FALSE(overlay_->pill()->geometry().intersects(field));
    EXPECT_EQ(overlay_->pill()->geometry().left(), 12);

    // Hiding the field must be enough to move the pill back, without a rebuild or a new state.
    search->hide();
    async::drainPosted();
    EXPECT_EQ(overlay_->pill()->geometry().bottom(), host_->height() - 13) << "back in its corner";
}

// Starts with a failure waiting to be told. It must be set before the base SetUp(), because
// building the overlay creates the controller, which takes the failure then.
class UpdateOverlayAfterAFailedUpdateTest : public UpdateOverlayTest {
protected:
    void SetUp() override {
        service_->untold = FailedUpdate{QStringLiteral("1.0.39"), 39, QStringLiteral("cannot move data aside")};
        UpdateOverlayTest::SetUp();
    }
};

TEST_F(UpdateOverlayAfterAFailedUpdateTest, TheOperatorIsToldOnceInEitherLanguage) {
    ASSERT_TRUE(shows(overlay_->failureNotice()));
    EXPECT_EQ(textOf(overlay_->failureNotice(), "updateFailureText"),
              "Version 1.0.39 could not be installed. This till keeps working on version 1.0.38.");
    // The texts are made during a rebuild, so after a change of language the overlay has to be
    // rebuilt before they are read.
    AppI18n::setLang(AppLang::sq);
    overlay_->scheduleRebuild();
    overlay_->rebuildNow();
    EXPECT_EQ(textOf(overlay_->failureNotice(), "updateFailureText"),
              "Versioni 1.0.39 nuk u instalua dot. Kjo arkë vazhdon të punojë me versionin 1.0.38.");
    {
        testsupport::KeepAppLook keep;
        for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
            for (AppLang lang : {AppLang::en, AppLang::sq}) {
                AppColors::apply(theme);
                AppTheme::apply(&scope_, theme);
                AppI18n::setLang(lang);
                overlay_->scheduleRebuild();
                overlay_->rebuildNow();
                // Lets pending layout and paint events run, so that the picture and the width
                // check see the finished notice.
                QApplication::processEvents();
                testsupport::keepShot(scope_.grab().toImage(),
                                      QStringLiteral("update-failed-%1-%2").arg(theme.code(), lang.code()));
                // Checked in all four combinations of look and language, since the length of the
                // text differs between them.
                EXPECT_LE(overlay_->failureNotice()->geometry().right(), host_->width());
            }
        }
    }
    // Dismissing clears the failed version in the controller's state, and the rebuild then hides
    // the notice.
    QTest::mouseClick(overlay_->failureButton(), Qt::LeftButton);
    async::drainPosted();
    overlay_->rebuildNow();
    EXPECT_FALSE(shows(overlay_->failureNotice()));
    EXPECT_FALSE(service_->untold) << "taken, so a later start does not tell again";
}

TEST_F(UpdateOverlayTest, ScreensInBothLooksAndLanguages) {
    testsupport::KeepAppLook keep;
    // Takes four pictures of the current screen, one for each pair of look and language, then goes
    // back to English and the classic look. The assertion inside leaves only this lambda, not the
    // test.
    const auto shoot = [&](const QString& name) {
        for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
            for (AppLang lang : {AppLang::en, AppLang::sq}) {
                AppColors::apply(theme);
                AppTheme::apply(&scope_, theme);
                QPalette pal = page_->palette();
                pal.setColor(QPalette::Window, AppColors::background());
                pal.setColor(QPalette::WindowText, AppColors::textPrimary());
                page_->setPalette(pal);
                page_->setAutoFillBackground(true);
                AppI18n::setLang(lang);
                overlay_->scheduleRebuild();
                overlay_->rebuildNow();
                QApplication::processEvents();
                const QImage shot = scope_.grab().toImage();
                ASSERT_FALSE(shot.isNull());
                testsupport::keepShot(shot, QStringLiteral("update-%1-%2-%3").arg(name, theme.code(), lang.code()));
            }
        }
        AppI18n::setLang(AppLang::en);
        AppColors::apply(AppThemeId::classic);
        overlay_->rebuildNow();
    };
    offer(39);
    shoot("pill");
    // 190 s in all: the countdown began at 180 s and has about 5 s left, so the pictures show it
    // running and no installation has started yet.
    after(185s);
    shoot("countdown");
    service_->offered = manifestFor(39, 39);
    testsupport::await(container_.notifier(desktopUpdateProvider).check());
    overlay_->rebuildNow();
    ASSERT_TRUE(shows(overlay_->mandatoryPanel()));
    shoot("mandatory");
    for (QWidget* w : {overlay_->pill(), overlay_->mandatoryPanel()})
        for (QLabel* l : w->findChildren<QLabel*>()) {
            // Hidden labels have no final size and wrapping ones may be narrower than their hint,
            // so both are left out. One pixel is allowed for rounding.
            if (l->isVisible() && !l->wordWrap()) {
                EXPECT_LE(l->sizeHint().width(), l->width() + 1) << l->text().toStdString() << " is cut off";
            }
        }
}

}  // namespace
}  // namespace tolv

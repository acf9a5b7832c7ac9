/*
 * Tests the application shell from its parts up to the whole. Rebuild scopes are driven directly
 * with widgets that count their rebuilds, then the logo and splash screen are measured, and at
 * last the full app runs on a container with a fixed pairing, a hand-fed sign-in stream and
 * preferences in a temporary directory. Scope walks are posted, not immediate, so tests drain the
 * queue before checking counts. Theme, language and asset root are global state, which the tests
 * set and put back.
 */
#include "app/my_app.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "features/returns/presentation/returns_screen.h"
#include "app/rebuild_scope.h"
#include "app/router/route_guard.h"
#include "app/root_message_bar.h"
#include "app/splash_screen.h"
#include "app/theme/app_theme.h"
#include "core/config/asset_paths.h"
#include "core/i18n/app_lang.h"
#include "core/i18n/app_lang_controller.h"
#include "core/services/core_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_logo.h"
#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/theme/application/app_theme_controller.h"
#include "platform/async/event_loop.h"
#include "platform/prefs/preferences.h"
#include "platform/router/router.h"
#include "platform/state/consumer_widget.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

// Records what a scope's walk delivers: the rebuild calls and the language change events, counted
// separately.
class CountingWidget : public state::ConsumerWidget {
public:
    using state::ConsumerWidget::ConsumerWidget;
    int rebuilds = 0;
    int languageEvents = 0;

protected:
    void rebuild() override { ++rebuilds; }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LanguageChange) ++languageEvents;
        // The event still goes to the base class, so counting does not alter how the widget
        // reacts.
        state::ConsumerWidget::changeEvent(e);
    }
};

TEST(RebuildScope, AChangedValueRebuildsEveryWidgetBelowOnce) {
    state::ProviderContainer c;
    LanguageRebuildScope scope(AppLang::en);
    state::bindContainer(&scope, &c);
    auto* outer = new QWidget;
    // Sits one plain widget further down than its sibling below, which shows that the walk goes
    // past direct children.
    auto* deep = new CountingWidget(new QWidget(outer));
    auto* near = new CountingWidget(outer);
    scope.setChild(outer);
    // Lets the first rebuilds happen before the counts are noted, so later checks only see what
    // the scope causes.
    async::drainPosted();
    const int deepBefore = deep->rebuilds, nearBefore = near->rebuilds;

    scope.setValue(AppLang::en);
    async::drainPosted();
    EXPECT_EQ(scope.walkCount(), 0) << "the same value walks nothing";
    EXPECT_EQ(deep->rebuilds, deepBefore);

    scope.setValue(AppLang::sq);
    scope.setValue(AppLang::en);  // two changes in one turn: one walk
    // The value ends where it began, en to sq to en, yet one walk still runs: a change is noted
    // when it is set, not by comparing at the end of the turn.
    async::drainPosted();
    EXPECT_EQ(scope.walkCount(), 1);
    EXPECT_EQ(deep->rebuilds, deepBefore + 1);
    EXPECT_EQ(near->rebuilds, nearBefore + 1);
    EXPECT_EQ(deep->languageEvents, 1);
}

TEST(RebuildScope, AScopeGoneBeforeTheEndOfTheTurnWalksNothing) {
    state::ProviderContainer c;
    ThemeRebuildScope kept(AppThemeId::classic);
    state::bindContainer(&kept, &c);
    auto* keptChild = new CountingWidget;
    kept.setChild(keptChild);
    // Allocated on the heap so that it can be destroyed while its walk is still queued.
    auto* gone = new ThemeRebuildScope(AppThemeId::classic);
    state::bindContainer(gone, &c);
    gone->setChild(new CountingWidget);
    // Empties the queue, so the count of 1 below can only be the walk posted by the scope about to
    // go.
    async::drainPosted();
    const int keptBefore = keptChild->rebuilds;

    gone->setValue(AppThemeId::smart);
    ASSERT_EQ(async::pendingPosted(), 1) << "the walk waits for the end of the turn";
    delete gone;
    kept.setValue(AppThemeId::smart);
    async::drainPosted();  // the gone scope's walk runs first, on nothing
    EXPECT_EQ(kept.walkCount(), 1) << "the same turn walks the scope that is still there";
    EXPECT_EQ(keptChild->rebuilds, keptBefore + 1);
}

TEST(AppLogo, ShowsTheBrandImage32HighBesideTheWord) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("assets/brand");
    // At 200 by 50, scaling to a height of 32 gives a width of 200 * 32 / 50 = 128.
    QImage img(200, 50, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath(kBrandLogoAsset)));
    const QString before = assetRoot();
    setAssetRoot(dir.path());
    AppLogo logo;
    // Put back straight after construction and before the checks, so a failing ASSERT cannot leave
    // the changed root to later tests.
    setAssetRoot(before);
    // isVisible() would be false here whatever the logo did, because its window is never shown.
    ASSERT_FALSE(logo.image()->isHidden());
    EXPECT_EQ(logo.image()->pixmap().height(), 32);
    EXPECT_EQ(logo.image()->pixmap().width(), 128) << "aspect kept";
    EXPECT_EQ(logo.word()->text(), "OPERATIONS");
    EXPECT_EQ(logo.layout()->spacing(), 11);
}

TEST(SplashScreen, CentresTheLogo) {
    AppColors::apply(AppThemeId::smart);
    const QString before = assetRoot();
    setAssetRoot(qEnvironmentVariable("TOLV_BUILD_DIR") + "/data");  // the brand image, when built
    state::ProviderContainer c;
    SplashScreen splash;
    setAssetRoot(before);
    state::bindContainer(&splash, &c);
    splash.resize(1280, 720);
    AppTheme::apply(&splash, AppThemeId::smart);
    splash.show();
    async::drainPosted();
    // Forces the layout to place the logo now rather than on a later event.
    splash.layout()->activate();
    const QRect logo = splash.logo()->geometry();
    // QRect::center() works in whole pixels and rounds, so a logo in the exact middle can still be
    // one off.
    EXPECT_NEAR(logo.center().x(), 640, 1);
    EXPECT_NEAR(logo.center().y(), 360, 1);
    EXPECT_TRUE(splash.findChildren<QPushButton*>().isEmpty()) << "no controls";
    EXPECT_TRUE(splash.logo()->word()->styleSheet().contains(AppColors::css(smartPalette().textMuted)));
    // For looking, not comparing: TOLV_SHOT_DIR=/some/dir keeps a picture.
    if (const QString dir = qEnvironmentVariable("TOLV_SHOT_DIR"); !dir.isEmpty())
        splash.grab().save(dir + "/splash-smart.png");
    // The colours are global, so the classic theme is restored for the tests that follow.
    AppColors::apply(AppThemeId::classic);
}

// Replaces the stored pairing with a given one, or with none, and answers at once through a ready
// future.
class FixedPairing : public PairedDeviceController {
public:
    explicit FixedPairing(std::optional<PairedDevice> d) : d_(std::move(d)) {}
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(d_); }

private:
    std::optional<PairedDevice> d_;
};

class MyAppTest : public ::testing::Test {
protected:
    // The overrides capture the fixture and read its members only when a provider is built. A test
    // can therefore still set pairing_ in its body, as long as it does so before the app starts.
    MyAppTest()
        : prefs_(std::make_shared<prefs::Preferences>(dir_.filePath("preferences.json"))),
          container_({pairedDeviceProvider.overrideWith([this] { return new FixedPairing(pairing_); }),
                      authStateChangesProvider.overrideWith([this](state::Ref&) { return signIn_.stream(); }),
                      preferencesProvider.overrideWithValue(prefs_)}) {
        AppColors::apply(AppThemeId::classic);
        AppI18n::setLang(AppLang::en);
    }
    // Only the theme is restored here; the language is set again by the constructor of the next
    // test.
    ~MyAppTest() override { AppColors::apply(AppThemeId::classic); }

    // Declared first because the path of the preferences file is taken from it, and removed last,
    // after the preferences are gone.
    QTemporaryDir dir_;
    std::shared_ptr<prefs::Preferences> prefs_;
    async::StreamController<std::optional<auth::User>> signIn_;
    std::optional<PairedDevice> pairing_;  // read when the pairing is first built
    // Declared last, so it is destroyed first, while the stream and the pairing used by its
    // overrides still exist.
    state::ProviderContainer container_;
};

TEST_F(MyAppTest, HostsTheRouterAndOwnsTheRootMessenger) {
    EXPECT_EQ(rootMessageBar.currentState(), nullptr);
    {
        // The inner block ends the life of the scope and the app under it, so the checks after it
        // see the state without a root.
        state::ProviderScope scope(&container_);
        auto* app = new MyApp;
        scope.setChild(app);
        scope.resize(800, 600);
        scope.show();
        // Builds the app at once, so that the router exists when it is checked.
        app->rebuildNow();
        async::drainPosted();
        ASSERT_NE(app->router(), nullptr);
        EXPECT_EQ(app->windowTitle(), "TOLV Operations");
        // pairing_ is still empty, and an unpaired device is sent to setup.
        EXPECT_EQ(app->router()->location(), "/setup");
        EXPECT_TRUE(app->updateOverlaySlot()->isAncestorOf(app->router()->currentPage()));
        EXPECT_EQ(rootMessageBar.currentState(), app->overlayHost());
        ui::BarOptions bar;
        bar.text = "hello";
        EXPECT_NE(rootMessageBar.show(bar), nullptr);
    }
    EXPECT_EQ(rootMessageBar.currentState(), nullptr) << "none after the root is gone";
    ui::BarOptions bar;
    bar.text = "nobody";
    EXPECT_EQ(rootMessageBar.show(bar), nullptr);
}

TEST_F(MyAppTest, AThemeSwitchRestylesTheShownPageInPlace) {
    // Paired and signed in, so the guard lets the till reach a plain page of our own.
    pairing_ = PairedDevice{"c1", "Acme", "bu1", "Beach"};
    state::ProviderScope scope(&container_);
    auto* app = new MyApp;
    scope.setChild(app);
    scope.show();
    app->rebuildNow();
    async::drainPosted();
    // Signing in comes after the app has started, so the move to /home is driven by the stream.
    signIn_.add(auth::User{"u1", "op@acme", "Ana"});
    async::drainPosted();
    async::drainPosted();
    ASSERT_EQ(app->router()->location(), "/home");
    app->router()->go(kReturnsLocation);
    async::drainPosted();
    // The cast gives null for any other page, and the ASSERT stops the test before it is
    // dereferenced.
    auto* page = qobject_cast<ReturnsScreen*>(app->router()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->palette().color(QPalette::Window), AppColors::background());
    EXPECT_EQ(app->themeApplications(), 1);

    testsupport::await(container_.notifier(appThemeProvider).select(AppThemeId::smart));
    async::drainPosted();
    async::drainPosted();
    // Comparing pointers shows that the router kept its page; an equal new page would not pass.
    EXPECT_EQ(app->router()->currentPage(), page) << "the same page, restyled";
    EXPECT_EQ(app->themeApplications(), 2);
    EXPECT_EQ(app->themeScope()->walkCount(), 1);
    // Guards the next check: with equal backgrounds it would pass without any restyling.
    EXPECT_NE(smartPalette().background, classicPalette().background);
    EXPECT_EQ(page->palette().color(QPalette::Window), smartPalette().background);

    testsupport::await(container_.notifier(appThemeProvider).select(AppThemeId::smart));
    async::drainPosted();
    EXPECT_EQ(app->themeScope()->walkCount(), 1) << "selecting the current theme walks nothing";
    EXPECT_EQ(app->themeApplications(), 2);
}

TEST_F(MyAppTest, ALanguageSwitchWalksTheShownPages) {
    state::ProviderScope scope(&container_);
    auto* app = new MyApp;
    scope.setChild(app);
    scope.show();
    app->rebuildNow();
    async::drainPosted();
    testsupport::await(container_.notifier(appLangProvider).select(AppLang::sq));
    async::drainPosted();
    EXPECT_EQ(app->languageScope()->value(), AppLang::sq);
    EXPECT_EQ(app->languageScope()->walkCount(), 1);
    // The two scopes are independent: a language change must not trigger the theme's walk.
    EXPECT_EQ(app->themeScope()->walkCount(), 0);
    // The fixture's destructor leaves the language alone, so English is put back here.
    AppI18n::setLang(AppLang::en);
}

}  // namespace
}  // namespace tolv

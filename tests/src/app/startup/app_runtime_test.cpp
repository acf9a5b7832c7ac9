/*
 * Runs AppRuntime::start() against a temporary folder, with the update check, the exit and the
 * first-frame report replaced by hooks that record into the fixture. The update check comes first,
 * and nothing else is read or opened until it answers. The tests then tie the outcomes Shown,
 * InstallerStarted, CloudFailed and Failed to what may exist afterwards: container, cloud, app
 * widget, error text and database file. The last test closes a running till and follows a database
 * write that is still waiting.
 */
#include "app/startup/app_runtime.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "core/i18n/app_lang.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_palette.h"
#include "features/sales/application/item_popularity_provider.h"
#include "platform/router/router.h"
#include "core/services/database_provider.h"
#include "platform/async/event_loop.h"
#include "platform/store/store.h"
#include "platform/ui/theme.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

using testsupport::await;

class AppRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Theme and language are process-wide, so a known look is set before the test and restored
        // in TearDown(); otherwise a test that loads the smart theme or Albanian would leak into
        // the next.
        AppColors::apply(AppThemeId::classic);
        AppI18n::setLang(AppLang::en);
        ASSERT_TRUE(dir_.isValid());
        settings_.dataFolder = dir_.filePath("data");
        settings_.databaseFile = dir_.filePath("tolv.db");
        // A loopback address keeps calls to the functions on this machine.
        settings_.functionsBaseUrl = "http://127.0.0.1:9";
    }
    void TearDown() override {
        AppColors::apply(AppThemeId::classic);
        AppI18n::setLang(AppLang::en);
    }

    // Call this before start(), which reads the saved look. The folder is made first because QFile
    // does not create missing folders.
    void savePreferences(const QJsonObject& values) {
        QDir().mkpath(settings_.dataFolder);
        QFile f(settings_.dataFolder + "/preferences.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(values).toJson());
    }

    // Copies settings_ as it is now, so a test changes the settings before calling this. The exit
    // hook notes the code instead of ending the process, which lets the checks after it run.
    StartupOptions options(bool installerStarts = false) {
        StartupOptions o;
        o.settings = settings_;
        o.installPendingUpdateIfAny = [this, installerStarts] {
            ++updateChecks_;
            return async::makeReady(installerStarts);
        };
        o.exit = [this](int code) { exitCodes_.push_back(code); };
        o.firstFrame = [this] { onFirstFrame(); };
        return o;
    }

    // What was in effect at the moment the first frame was reported. Looking at the global state
    // after start() could not tell a theme applied in time from one switched in visibly later.
    struct FirstFrame {
        bool smart = false;
        AppLang lang = AppLang::en;
        QColor toolkitBackground;
        // Stays 0 unless the test connects themeChanges_ to the ThemeNotifier.
        int themeChanges = 0;
        bool hasApp = false;
    };
    void onFirstFrame() {
        FirstFrame f;
        f.smart = AppColors::isSmart();
        f.lang = AppI18n::lang();
        f.toolkitBackground = ui::currentPalette().background;
        f.themeChanges = themeChanges_;
        // runtime_ is tested first because a test may already have reset it; a frame reported then
        // is still recorded, with hasApp false.
        f.hasApp = runtime_ && runtime_->rootWidget()->findChild<MyApp*>() != nullptr;
        frames_.push_back(f);
    }

    QTemporaryDir dir_;
    DeploymentSettings settings_;
    std::unique_ptr<AppRuntime> runtime_;
    int updateChecks_ = 0;
    int themeChanges_ = 0;
    std::vector<int> exitCodes_;
    std::vector<FirstFrame> frames_;
};

TEST_F(AppRuntimeTest, SavedSmartThemeAndAlbanianAreInEffectOnTheFirstFrame) {
    savePreferences({{"app_theme", "smart"}, {"app_lang", "sq"}});
    // Context object of the connection: when it goes at the end of the test, the connection goes
    // with it. Connecting here, after SetUp(), leaves the reset to classic out of the count.
    QObject counting;
    QObject::connect(ui::ThemeNotifier::instance(), &ui::ThemeNotifier::changed, &counting,
                     [this] { ++themeChanges_; });
    runtime_ = std::make_unique<AppRuntime>(options());
    runtime_->rootWidget()->resize(1280, 720);
    runtime_->rootWidget()->show();
    EXPECT_EQ(await(runtime_->start()), StartupResult::Shown);
    // The frame may be reported after start() has completed, so the loop pumps up to 100 times 5
    // ms, about half a second, and stops at the first frame. The size check below catches both a
    // timeout and a second report.
    for (int i = 0; i < 100 && frames_.empty(); ++i) testsupport::pump(std::chrono::milliseconds(5));
    ASSERT_EQ(frames_.size(), 1u);
    const FirstFrame& f = frames_.front();
    EXPECT_TRUE(f.hasApp);
    EXPECT_TRUE(f.smart);
    EXPECT_EQ(f.lang, AppLang::sq);
    EXPECT_EQ(f.toolkitBackground, smartPalette().background);
    EXPECT_EQ(f.themeChanges, 1) << "the toolkit was styled once, already smart: no visible switch";
    EXPECT_EQ(updateChecks_, 1);
    EXPECT_TRUE(exitCodes_.empty());
    ASSERT_NE(runtime_->container(), nullptr);
}

TEST_F(AppRuntimeTest, AFirstStartShowsClassicEnglishTheSplashThenSetup) {
    runtime_ = std::make_unique<AppRuntime>(options());
    runtime_->rootWidget()->show();
    EXPECT_EQ(await(runtime_->start()), StartupResult::Shown);
    for (int i = 0; i < 100 && frames_.empty(); ++i) testsupport::pump(std::chrono::milliseconds(5));
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_FALSE(frames_[0].smart);
    EXPECT_EQ(frames_[0].lang, AppLang::en);
    auto* app = runtime_->rootWidget()->findChild<MyApp*>();
    ASSERT_NE(app, nullptr);
    // The splash stands until the pairing has loaded. The fresh data folder holds none, so the
    // router should move to "/setup"; the loop allows about a second (200 times 5 ms).
    for (int i = 0; i < 200 && app->router()->location() != "/setup"; ++i)
        testsupport::pump(std::chrono::milliseconds(5));
    EXPECT_EQ(app->router()->location(), "/setup");
    EXPECT_EQ(runtime_->rootWidget()->findChild<QWidget*>("startupErrorPage"), nullptr);
}

TEST_F(AppRuntimeTest, AStartedInstallerMeansNothingElseRuns) {
    // The saved look differs from the defaults on purpose: if it were read before the installer
    // took over, the theme and language checks below would notice.
    savePreferences({{"app_theme", "smart"}, {"app_lang", "sq"}});
    runtime_ = std::make_unique<AppRuntime>(options(/*installerStarts=*/true));
    EXPECT_EQ(await(runtime_->start()), StartupResult::InstallerStarted);
    async::drainPosted();  // a first frame would be reported from the queue
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    EXPECT_TRUE(frames_.empty()) << "nothing is shown";
    EXPECT_EQ(runtime_->container(), nullptr);
    EXPECT_FALSE(runtime_->cloud().has_value());
    EXPECT_FALSE(QFile::exists(settings_.databaseFile)) << "the cloud was not opened";
    EXPECT_FALSE(AppColors::isSmart()) << "the saved look was not even read";
    EXPECT_EQ(AppI18n::lang(), AppLang::en);
    EXPECT_TRUE(runtime_->rootWidget()->findChildren<QWidget*>().isEmpty());
}

TEST_F(AppRuntimeTest, AFailedCloudStartShowsTheFailureAndCreatesNoService) {
    // Shared by the second case and the check after the loop, which opens the file again to see
    // that its document survived.
    const QString ownDatabase = dir_.filePath("own.db");
    const struct {
        const char* what;
        std::function<void(DeploymentSettings&)> set;
        QString shown;
    } cases[] = {
        {"a database folder that cannot be made",
         [&](DeploymentSettings& s) {
             // A plain file where a folder is needed: "blocker/tolv.db" cannot have its parent
             // folder made.
             QFile blocker(dir_.filePath("blocker"));
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             s.databaseFile = dir_.filePath("blocker/tolv.db");
         },
         "database folder"},
        // Moved onto a server, the till's own sales would be dropped by the first sync.
        {"a one-machine database as a networked till's cache",
         [&](DeploymentSettings& s) {
             // The temporary Database lives until the end of this statement, so the write has been
             // awaited and this handle is gone before the runtime is given the same file.
             await(store::Database(ownDatabase).doc("companies/c1").set({{"name", "Bregdeti"}}));
             s.databaseFile = ownDatabase;
             s.storeUrl = "http://127.0.0.1:9";
         },
         QDir::toNativeSeparators(ownDatabase)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases edit the shared settings_, so both fields go back to their defaults before
        // set() runs, and options() copies the result only afterwards. Without this, a storeUrl
        // set by one case would carry over into the next.
        settings_.databaseFile = dir_.filePath("tolv.db");
        settings_.storeUrl.clear();
        c.set(settings_);
        frames_.clear();
        runtime_ = std::make_unique<AppRuntime>(options());
        runtime_->rootWidget()->show();
        EXPECT_EQ(await(runtime_->start()), StartupResult::CloudFailed);
        for (int i = 0; i < 100 && frames_.empty(); ++i) testsupport::pump(std::chrono::milliseconds(5));
        EXPECT_EQ(frames_.size(), 1u) << "the window shows, with the failure";
        EXPECT_EQ(runtime_->container(), nullptr);
        EXPECT_FALSE(runtime_->cloud().has_value());
        EXPECT_EQ(runtime_->rootWidget()->findChild<MyApp*>(), nullptr);
        auto* text = runtime_->rootWidget()->findChild<QLabel*>("startupErrorText");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().contains(c.shown)) << text->text().toStdString();
        // The failure is kept on the runtime as well as shown in the label.
        EXPECT_FALSE(runtime_->failure().isEmpty());
    }
    // Nothing of the till's own was dropped.
    EXPECT_TRUE(await(store::Database(ownDatabase).doc("companies/c1").get()).exists());
}

TEST_F(AppRuntimeTest, DisposedDuringStartUpNothingMoreRuns) {
    // Lets the test hold start-up at its first wait for as long as it likes.
    async::Promise<bool> updateCheck;
    StartupOptions o = options();
    o.installPendingUpdateIfAny = [updateCheck] { return updateCheck.future(); };
    runtime_ = std::make_unique<AppRuntime>(std::move(o));
    async::Future<StartupResult> started = runtime_->start();
    async::drainPosted();
    ASSERT_FALSE(started.isReady()) << "start-up waits for the update check";
    // The order matters: the runtime goes first, and only then does the check answer false, the
    // answer that normally lets start-up continue. The future must still complete, and without an
    // error, so that a caller awaiting it is not left hanging.
    runtime_.reset();
    updateCheck.setValue(false);
    ASSERT_TRUE(testsupport::waitFor(started));
    EXPECT_FALSE(started.isFailed());
    async::drainPosted();  // a first frame would be reported from the queue
    EXPECT_TRUE(frames_.empty()) << "nothing is shown";
    EXPECT_TRUE(exitCodes_.empty());
    EXPECT_FALSE(QFile::exists(settings_.databaseFile)) << "the cloud was not opened";
}

TEST_F(AppRuntimeTest, AnyOtherStartUpFailureIsShownAsTheErrorPage) {
    StartupOptions o = options();
    // The check itself fails rather than answering, which has to end as Failed, not CloudFailed,
    // with the exception's own text on the page.
    o.installPendingUpdateIfAny = [] { return async::makeFailed<bool>(std::runtime_error("update folder unreadable")); };
    runtime_ = std::make_unique<AppRuntime>(std::move(o));
    runtime_->rootWidget()->show();
    EXPECT_EQ(await(runtime_->start()), StartupResult::Failed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !frames_.empty(); })) << "the window shows, with the failure";
    EXPECT_EQ(runtime_->container(), nullptr);
    EXPECT_EQ(runtime_->rootWidget()->findChild<MyApp*>(), nullptr);
    auto* text = runtime_->rootWidget()->findChild<QLabel*>("startupErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("update folder unreadable")) << text->text().toStdString();
}

TEST_F(AppRuntimeTest, TheRunServicesAreSubscribedBeforeTheFirstFrame) {
    runtime_ = std::make_unique<AppRuntime>(options());
    EXPECT_EQ(await(runtime_->start()), StartupResult::Shown);
    auto* container = runtime_->container();
    ASSERT_NE(container, nullptr);
    // Created at once and kept by start-up's own subscription, whatever screen is shown;
    // unpaired, the item popularity store is absent.
    EXPECT_TRUE(container->exists(itemPopularityProvider));
    // The test has not subscribed to anything, so these counts show the app's own subscriptions.
    EXPECT_GE(container->listenerCount(itemPopularityProvider), 1);
    EXPECT_TRUE(container->exists(fiscalQueueProcessorProvider));
    EXPECT_GE(container->listenerCount(fiscalQueueProcessorProvider), 1);
    // With no pairing the future completes with a null store; it does not fail, so code that
    // awaits it has to expect null.
    const auto store = await(container->future(itemPopularityProvider));
    EXPECT_EQ(store, nullptr);
}

TEST_F(AppRuntimeTest, StartRunsOnce) {
    runtime_ = std::make_unique<AppRuntime>(options());
    auto a = runtime_->start();
    // Called while the first start may still be under way. Both futures report Shown, yet the
    // update check is counted once, so the second call joins the first run.
    auto b = runtime_->start();
    EXPECT_EQ(await(a), StartupResult::Shown);
    EXPECT_EQ(await(b), StartupResult::Shown);
    EXPECT_EQ(updateChecks_, 1);
}

// The till's own work as it is written: resumed, it touches the services it belongs to.
async::Future<void> writeAndNote(store::DocumentReference ref, std::weak_ptr<const void> services,
                                 std::shared_ptr<QString> code, std::shared_ptr<std::optional<bool>> servicesThere) {
    // The parameters are taken by value, so the coroutine keeps its own copies while suspended and
    // can report after the caller's scope has ended. services is weak because a strong pointer
    // would keep alive the very thing whose lifetime is being checked.
    const store::Map data{{"n", 1}};
    try {
        // Suspends here until the write is settled. Success and a StoreException both go on to the
        // services check; code then holds "<written>" or the store's error code.
        co_await ref.set(data);
        *code = QStringLiteral("<written>");
    } catch (const store::StoreException& e) {
        *code = e.code();
    }
    *servicesThere = !services.expired();
}

// Work still waiting on the database when the till closes is told so while the services
// it belongs to exist, and nothing of it is left waiting afterwards.
TEST_F(AppRuntimeTest, WorkWaitingOnTheDatabaseWhenTheTillClosesEndsBeforeItsServicesGo) {
    runtime_ = std::make_unique<AppRuntime>(options());
    ASSERT_EQ(await(runtime_->start()), StartupResult::Shown);
    auto code = std::make_shared<QString>();
    auto servicesThere = std::make_shared<std::optional<bool>>();
    {
        // The scope drops this database handle before the till is closed below.
        store::Database db = runtime_->container()->read(databaseProvider);
        db.setRules([](const store::RuleRequest&) { return std::optional<QString>(); });
        db.setNetworkEnabled(false);  // its writes wait for the network
        // Nobody awaits the returned future; the outcome comes back through code and
        // servicesThere.
        writeAndNote(db.doc(QStringLiteral("probes/p1")), runtime_->container()->lifetime(), code, servicesThere)
            .ignore();
    }
    async::drainPosted();
    // An empty code proves the write is still waiting: a finished one would have left "<written>"
    // or an error code.
    ASSERT_TRUE(code->isEmpty()) << code->toStdString();

    runtime_.reset();
    async::drainPosted();
    EXPECT_EQ(*code, QStringLiteral("cancelled"));
    // Fails in two ways: false if the work resumed after the services had gone, and an unset
    // optional if it never resumed at all.
    EXPECT_EQ(*servicesThere, std::optional<bool>(true));
}

}  // namespace
}  // namespace tolv

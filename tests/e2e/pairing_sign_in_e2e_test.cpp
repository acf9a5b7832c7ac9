// A new till against the local cloud with the demo deployment, over real HTTP: pair it
// from its setup screen, see the business unit's operators, sign in with a PIN, and
// unpair it again.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "app/startup/app_runtime.h"
#include "core/i18n/app_lang_controller.h"
#include "features/auth/application/auth_providers.h"
#include "features/operator/presentation/operator_picker_screen.h"
#include "features/operator/presentation/operator_tile.h"
#include "features/operator/presentation/pin_pad.h"
#include "features/operator/presentation/unpair_device_action.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/pairing/presentation/setup_screen.h"
#include "features/theme/application/app_theme_controller.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/router/router.h"
#include "platform/ui/dialog.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"

namespace tolv {
namespace {

// Drives the real application window against a local cloud process: an unpaired till is paired, an
// operator signs in, and the till is unpaired again. The fixture starts the cloud, then the
// application, and finds the MyApp whose router tells the test which page is up. pair() works the
// setup screen through its widgets and ends on the operators page, where the test body carries on,
// so the steps hold only in this order. Steps that start asynchronous work are followed by a wait
// for a state or a location before the next check.
const QString kCompany = QStringLiteral("Bregdeti Hospitality sh.p.k.");
const QString kRestaurant = QStringLiteral("Restorant Bregdeti");
const QString kRestaurantPassword = QStringLiteral("DETI-4821");


// Screenshots are for looking at, not for comparing.
QString shotDir() {
    QString dir = qEnvironmentVariable("TOLV_SHOT_DIR");
    if (dir.isEmpty()) dir = e2e::buildDir() + "/screenshots/operators";
    QDir().mkpath(dir);
    return dir;
}

// A timeout shows only as false, so callers wrap this in ASSERT_TRUE or return the result to one
// that does.
bool waitUntil(const std::function<bool()>& done) {
    return testsupport::waitUntil(done, std::chrono::seconds(15));
}

class PairingSignInEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cloud_.started()) << cloud_.error().toStdString();
        // The runtime takes its settings from the cloud, so it can only be made once the cloud has
        // started.
        runtime_ = std::make_unique<AppRuntime>(e2e::tillOptions(cloud_, dir_.filePath("till")));
        runtime_->rootWidget()->resize(1280, 800);
        runtime_->rootWidget()->show();
        ASSERT_EQ(testsupport::await(runtime_->start(), std::chrono::seconds(20)), StartupResult::Shown);
        app_ = runtime_->rootWidget()->findChild<MyApp*>();
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so there may be no runtime or container yet. Theme
        // and language are selected again because a failed assertion in shoot() returns before it
        // puts them back.
        if (runtime_ && runtime_->container()) {
            testsupport::await(runtime_->container()->notifier(appThemeProvider).select(AppThemeId::classic));
            testsupport::await(runtime_->container()->notifier(appLangProvider).select(AppLang::en));
        }
        // The runtime goes while cloud_ and dir_ still exist, then whatever its destruction posted
        // is run. app_ dangles from here on.
        runtime_.reset();
        async::drainPosted();
    }

    state::ProviderContainer& container() { return *runtime_->container(); }
    router::Router& router() { return *app_->router(); }
    bool at(const QString& location) { return waitUntil([&] { return router().location() == location; }); }
    auth::Auth& signInClient() { return *container().read(firebaseAuthProvider); }

    // Both looks in both languages, then back to classic English.
    void shoot(const QString& name) {
        // Four pictures for one name, each file named after the step, the theme code and the
        // language code.
        const std::pair<AppThemeId, AppLang> variants[] = {
            {AppThemeId::classic, AppLang::en},
            {AppThemeId::smart, AppLang::en},
            {AppThemeId::classic, AppLang::sq},
            {AppThemeId::smart, AppLang::sq},
        };
        for (const auto& [theme, lang] : variants) {
            testsupport::await(container().notifier(appThemeProvider).select(theme));
            testsupport::await(container().notifier(appLangProvider).select(lang));
            // Lets the event loop run so that the widgets are laid out and painted in the new look
            // before the grab.
            testsupport::pump(std::chrono::milliseconds(300));
            const QImage shot = runtime_->rootWidget()->grab().toImage();
            ASSERT_FALSE(shot.isNull());
            const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(shotDir(), name, AppThemeId(theme).code(), lang.code());
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
        }
        testsupport::await(container().notifier(appThemeProvider).select(AppThemeId::classic));
        testsupport::await(container().notifier(appLangProvider).select(AppLang::en));
        testsupport::pump(std::chrono::milliseconds(100));
    }

    void pair() {
        ASSERT_TRUE(at("/setup"));
        auto* setup = qobject_cast<SetupScreen*>(router().currentPage());
        ASSERT_NE(setup, nullptr);
        // The company list comes from the cloud; looking up a name before it has loaded would find
        // nothing.
        ASSERT_TRUE(waitUntil([&] { return !setup->form().companiesLoading(); }));
        ASSERT_TRUE(setup->form().error().isEmpty()) << setup->form().error().text().toStdString();
        // findText gives -1 for a missing entry, and setCurrentIndex(-1) would quietly clear the
        // choice, hence the check in between.
        const int company = setup->companyField()->findText(kCompany);
        ASSERT_GE(company, 0);
        setup->companyField()->setCurrentIndex(company);
        // Choosing the company is what loads its business units, so this wait belongs after the
        // selection and before the unit is looked up.
        ASSERT_TRUE(waitUntil([&] { return !setup->form().businessUnitsLoading(); }));
        const int unit = setup->businessUnitField()->findText(kRestaurant);
        ASSERT_GE(unit, 0);
        setup->businessUnitField()->setCurrentIndex(unit);

        // A refused attempt comes first, to show that the screen stays usable: the same form must
        // succeed with the right password afterwards.
        QTest::keyClicks(setup->passwordField(), "WRONG-0000");
        QTest::mouseClick(setup->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !setup->form().connecting(); }));
        EXPECT_EQ(setup->errorLabel()->text(), "Wrong business unit password.");
        EXPECT_EQ(router().location(), "/setup");

        // keyClicks adds to what the field holds, so without clear() the wrong text would stay in
        // front of the right password.
        setup->passwordField()->clear();
        QTest::keyClicks(setup->passwordField(), kRestaurantPassword);
        shoot("setup");
        QTest::mouseClick(setup->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(at("/operators"));
    }

    // Null when another page is showing, so each caller checks it before use.
    OperatorPickerScreen* picker() { return qobject_cast<OperatorPickerScreen*>(router().currentPage()); }

    // Declared first and so destroyed last: the cloud outlives the till's folder and runtime.
    testsupport::CloudProcess cloud_;
    QTemporaryDir dir_;
    std::unique_ptr<AppRuntime> runtime_;
    MyApp* app_ = nullptr;
};

TEST_F(PairingSignInEndToEnd, PairSeeOperatorsSignInWithAPinAndUnpair) {
    // A fatal assertion inside pair() only leaves pair(); this wrapper makes it end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(pair());
    const auto paired = testsupport::await(container().future(pairedDeviceProvider));
    ASSERT_TRUE(paired.has_value());
    EXPECT_EQ(paired->companyId, "demo-bregdeti");
    EXPECT_EQ(paired->businessUnitId, "restaurant");
    EXPECT_EQ(paired->businessUnitName, kRestaurant);

    OperatorPickerScreen* screen = picker();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    ASSERT_TRUE(screen->loadError().isEmpty()) << screen->loadError().toStdString();
    QStringList names;
    for (const PosOperator& op : screen->operators()) names << op.displayName;
    // Compares whole lists, so a missing operator, an extra one or a different order fails.
    EXPECT_EQ(names, (QStringList{"Arta Hoxha", "Besnik Krasniqi", "Elira Dervishi", "Sara Leka"}))
        << "the restaurant's operators, by name";

    const auto besnik = std::find_if(screen->operators().begin(), screen->operators().end(),
                                     [](const PosOperator& op) { return op.displayName == "Besnik Krasniqi"; });
    ASSERT_NE(besnik, screen->operators().end());
    QTest::mouseClick(screen->tileFor(besnik->uid), Qt::LeftButton);
    // The keys go to the screen, not the pad, which covers keyboard entry. Nothing confirms the
    // PIN: the fourth digit starts the sign-in.
    for (int key : {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9}) QTest::keyClick(screen, Qt::Key(key));
    ASSERT_TRUE(waitUntil([&] { return !screen->entry().signingIn(); }));
    EXPECT_EQ(screen->pad()->message()->text(), "Incorrect PIN");
    EXPECT_EQ(router().location(), "/operators");
    EXPECT_FALSE(signInClient().currentUser().has_value());
    shoot("operators");
    // shoot() has switched theme and language several times, so the page is asked for anew.
    screen = picker();
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->tileFor(besnik->uid), Qt::LeftButton);
    // The right PIN is entered with the pad's own buttons, the other way in besides the keyboard.
    for (QChar d : QStringLiteral("2222")) QTest::mouseClick(screen->pad()->digitKey(d), Qt::LeftButton);
    ASSERT_TRUE(at("/home"));
    ASSERT_TRUE(signInClient().currentUser().has_value());
    EXPECT_EQ(signInClient().currentUser()->email, "besnik.krasniqi@bregdeti.example");

    // The sales screens carry the unpair action in their app bar; the home page here is
    // still a stand-in, so the action is placed on the window for this step.
    auto* action = new UnpairDeviceAction(app_);
    action->show();
    // The future is only kept here. It cannot finish until the dialog is answered, so it is waited
    // for after the click.
    auto done = action->unpair();
    ui::Dialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const auto modals = app_->overlayHost()->modals();
        dialog = modals.isEmpty() ? nullptr : qobject_cast<ui::Dialog*>(modals.last());
        return dialog != nullptr;
    }));
    // Action 1 is the confirming one: the checks below expect the till to be signed out and
    // unpaired after it.
    QTest::mouseClick(dialog->actionButton(1), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor(done, std::chrono::seconds(10)));
    EXPECT_FALSE(done.isFailed());
    ASSERT_TRUE(at("/setup"));
    EXPECT_FALSE(signInClient().currentUser().has_value()) << "signed out";
    EXPECT_FALSE(testsupport::await(container().future(pairedDeviceProvider)).has_value()) << "pairing forgotten";
}

}  // namespace
}  // namespace tolv

/*
 * Opens the real set-up screen inside a provider scope and works it through its widgets, while a
 * local responder plays the server. Input goes from the combo boxes and password field into the
 * screen's form, out as HTTP requests, and back as widget state or as a value in
 * pairedDeviceProvider. Since answers arrive through the event loop, tests check the loading state
 * straight after an action and then use waitUntil before checking the outcome. A second fixture
 * repeats the opening under both themes to check geometry, colours and captions from grabbed
 * images.
 */
#include "features/pairing/presentation/setup_screen.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/theme/app_colors.h"
#include "app/theme/app_theme.h"
#include "core/services/core_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/event_loop.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/theme.h"
#include "tests/support/async_helpers.h"
#include "tests/support/http_responder.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

using testsupport::HttpReply;
using testsupport::waitUntil;
using testsupport::HttpRequest;

// A body without a "data" object gives an empty object, so lookups on it yield empty strings
// instead of failing.
QJsonObject argsOf(const HttpRequest& r) {
    return QJsonDocument::fromJson(r.body).object().value("data").toObject();
}

HttpReply json(int status, const QByteArray& body, int delayMs = 0) {
    HttpReply r;
    r.status = status;
    r.body = body;
    r.delayMs = delayMs;
    return r;
}

// The set-up functions of a server with two companies; verifyPosPairing answers with
// `verify`, and each company's business units come after its own delay.
class SetupScreenTest : public ::testing::Test {
protected:
    // The handler reads companies_, verify_ and c1Delay_ when a request arrives, so a test can
    // still change them after construction. Overriding the deployment settings points the data
    // folder, the database and the function calls at this test's own directory and server.
    SetupScreenTest() {
        server_.setHandler([this](const HttpRequest& r) { return answer(r); });
        DeploymentSettings s;
        s.dataFolder = dir_.path();
        s.databaseFile = dir_.filePath("tolv.db");
        s.functionsBaseUrl = server_.baseUrl();
        container_ = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{deploymentSettingsProvider.overrideWithValue(s)});
        scope_ = std::make_unique<state::ProviderScope>(container_.get());
        savedLang_ = AppI18n::lang();
        AppI18n::setLang(AppLang::en);
    }
    ~SetupScreenTest() override { AppI18n::setLang(savedLang_); }

    // Company c1 gets two units after c1Delay_, and any other company gets the single unit "Bar"
    // at once. The different counts let a test see whose list is on screen. An unknown path
    // answers 404, so a misspelt function name shows up as a failed call.
    HttpReply answer(const HttpRequest& r) {
        if (r.path == "/listCompaniesForSetup") return companies_;
        if (r.path == "/listBusinessUnitsForSetup") {
            const QString company = argsOf(r).value("companyId").toString();
            if (company == "c1")
                return json(200, R"({"result":{"businessUnits":[{"id":"bu1","name":"Beach"},{"id":"bu2","name":"Terrace"}]}})",
                            c1Delay_);
            return json(200, R"({"result":{"businessUnits":[{"id":"bu9","name":"Bar"}]}})");
        }
        if (r.path == "/verifyPosPairing") return verify_;
        return json(404, R"({"error":{"status":"NOT_FOUND","message":"no such function"}})");
    }

    // The scope owns the screen and screen_ merely points to it, so the pointer must not be used
    // after the scope's child is replaced or cleared.
    SetupScreen* open() {
        screen_ = new SetupScreen;
        scope_->setChild(screen_);
        scope_->resize(800, 900);
        scope_->show();
        return screen_;
    }
    int requests(const char* path) const {
        int n = 0;
        for (const auto& r : server_.requests()) n += r.path == path;
        return n;
    }
    // Leaves "Acme" and "Beach" chosen and the password still empty. Choosing a company puts the
    // form into its loading state at once, so the second wait can't pass before the units have
    // been asked for. A failed ASSERT here ends this helper, not the calling test.
    void chooseAcmeBeach() {
        ASSERT_TRUE(waitUntil([&] { return !screen_->form().companiesLoading(); }));
        screen_->companyField()->setCurrentIndex(0);
        ASSERT_TRUE(waitUntil([&] { return !screen_->form().businessUnitsLoading(); }));
        screen_->businessUnitField()->setCurrentIndex(0);
    }
    const state::AsyncValue<std::optional<PairedDevice>>& pairing() { return container_->read(pairedDeviceProvider); }
    // A hidden label counts as no error, whatever text it may still hold.
    QString shownError() const { return screen_->errorLabel()->isVisible() ? screen_->errorLabel()->text() : QString(); }

    QTemporaryDir dir_;
    testsupport::HttpResponder server_;
    HttpReply companies_ = json(200, R"({"result":{"companies":[{"id":"c1","name":"Acme"},{"id":"c2","name":"Beta"}]}})");
    HttpReply verify_ = json(200, R"({"result":{"paired":true}})");
    int c1Delay_ = 0;
    // The scope holds a plain pointer to the container, so it has to be declared after it: members
    // are destroyed in reverse order, and the scope and its screen go first.
    std::unique_ptr<state::ProviderContainer> container_;
    std::unique_ptr<state::ProviderScope> scope_;
    SetupScreen* screen_ = nullptr;
    AppLang savedLang_;
};

TEST_F(SetupScreenTest, PicksCompanyThenUnitThenConnectsAndPairs) {
    open();
    EXPECT_EQ(screen_->title()->text(), "Set up this device");
    // No events have been processed since open(), so the list is still loading here.
    EXPECT_TRUE(screen_->companiesProgress()->isVisible());
    EXPECT_FALSE(screen_->connectButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen_->form().companiesLoading(); }));
    EXPECT_FALSE(screen_->companiesProgress()->isVisible());
    ASSERT_EQ(screen_->companyField()->count(), 2);
    EXPECT_EQ(screen_->companyField()->itemText(1), "Beta");
    EXPECT_FALSE(screen_->businessUnitField()->isEnabled()) << "no company yet";
    EXPECT_FALSE(screen_->passwordField()->isEnabled());

    screen_->companyField()->setCurrentIndex(0);
    EXPECT_TRUE(screen_->businessUnitsProgress()->isVisible());
    EXPECT_EQ(screen_->businessUnitsProgress()->width(), 20);
    ASSERT_TRUE(waitUntil([&] { return !screen_->form().businessUnitsLoading(); }));
    ASSERT_EQ(screen_->businessUnitField()->count(), 2);
    EXPECT_TRUE(screen_->businessUnitField()->isEnabled());
    EXPECT_FALSE(screen_->passwordField()->isEnabled()) << "no business unit yet";

    // Picking the second unit shows that the choice itself is carried through: the pairing below
    // must say "bu2", not the first entry.
    screen_->businessUnitField()->setCurrentIndex(1);
    EXPECT_TRUE(screen_->passwordField()->isEnabled());
    EXPECT_FALSE(screen_->connectButton()->isEnabled()) << "empty password";
    QTest::keyClicks(screen_->passwordField(), "  ");
    ASSERT_TRUE(screen_->connectButton()->isEnabled()) << "spaces enable Connect";
    QTest::mouseClick(screen_->connectButton(), Qt::LeftButton);
    // The click has started the attempt, but its answer has not been handled yet, so this is the
    // in-between look: a spinner in place of the button's text and a locked password.
    EXPECT_TRUE(screen_->connectProgress()->isVisible());
    EXPECT_EQ(screen_->connectButton()->text(), "");
    EXPECT_FALSE(screen_->passwordField()->isEnabled());

    // The provider holds data even when nothing is paired, so the inner optional has to be checked
    // too. That nesting is also why the value is dereferenced twice below.
    ASSERT_TRUE(waitUntil([&] { return pairing().isData() && pairing().value()->has_value(); }));
    EXPECT_EQ(**pairing().value(), (PairedDevice{"c1", "Acme", "bu2", "Terrace"}));
    const HttpRequest& verify = server_.requests().last();
    EXPECT_EQ(verify.path, "/verifyPosPairing");
    EXPECT_EQ(argsOf(verify), (QJsonObject{{"companyId", "c1"}, {"businessUnitId", "bu2"}, {"password", "  "}}))
        << "the password exactly as typed";
}

TEST_F(SetupScreenTest, ARefusedConnectionShowsItsMessageAndKeepsThePassword) {
    struct Case {
        HttpReply reply;
        QString shown;
    };
    // The first three replies carry a JSON error whose status or message selects a fixed text. The
    // last body is not JSON, so the failure is built from the HTTP status alone and 503 becomes
    // "unavailable" with "HTTP 503".
    const Case cases[] = {
        {json(403, R"({"error":{"status":"PERMISSION_DENIED","message":"Fjalekalimi eshte i pasakte."}})"),
         "Wrong business unit password."},
        {json(429, R"({"error":{"status":"RESOURCE_EXHAUSTED","message":"Shume tentativa."}})"),
         "Too many wrong attempts. Try again in 15 minutes."},
        {json(400, R"({"error":{"status":"FAILED_PRECONDITION","message":"Kodi eshte i pasakte"}})"),
         "Wrong business unit password."},
        {json(503, "<html>down</html>"), "Could not connect: [firebase_functions/unavailable] HTTP 503"},
    };
    open();
    chooseAcmeBeach();
    QTest::keyClicks(screen_->passwordField(), "wrong");
    // The password is typed once, before the loop. Each further round depends on the refusal
    // before it having kept the text and unlocked the field. Return is used here instead of the
    // button, so the keyboard route is covered as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        verify_ = c.reply;
        QTest::keyClick(screen_->passwordField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !screen_->form().connecting(); }));
        EXPECT_EQ(shownError(), c.shown);
        EXPECT_EQ(screen_->passwordField()->text(), "wrong");
        EXPECT_TRUE(screen_->connectButton()->isEnabled()) << "the operator can try again";
        EXPECT_EQ(screen_->connectButton()->text(), "Connect");
    }
    // Waits for the provider's value, so a pairing stored by mistake would be seen even if it were
    // still being loaded.
    EXPECT_FALSE(testsupport::await(container_->future(pairedDeviceProvider)).has_value()) << "nothing paired";
}

TEST_F(SetupScreenTest, NoNetworkShowsCouldNotConnectWithTheFailuresTextForm) {
    open();
    chooseAcmeBeach();
    QTest::keyClicks(screen_->passwordField(), "x");
    // Set after the lists have loaded, and on the verify reply alone, so the connection is lost
    // just for the password check.
    verify_.dropConnection = true;
    QTest::mouseClick(screen_->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen_->form().connecting(); }));
    // Only the start is compared, because the rest is the network layer's own wording.
    EXPECT_TRUE(shownError().startsWith("Could not connect: [firebase_functions/unavailable] ")) << shownError().toStdString();
}

TEST_F(SetupScreenTest, ACompanyChosenWhileAnotherListLoadsNeverGetsItsUnits) {
    // The delay makes the answers come in the opposite order to the questions: Acme is asked first
    // and answers last.
    c1Delay_ = 200;
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen_->form().companiesLoading(); }));
    // Called directly instead of through the combo box because the returned future is needed: it
    // tells the test when Acme's late answer has been dealt with.
    async::Future<void> acmeUnits = screen_->chooseCompany(0);  // slow
    screen_->companyField()->setCurrentIndex(1);                // Beta, answered at once
    ASSERT_FALSE(acmeUnits.isReady());
    ASSERT_TRUE(waitUntil([&] { return screen_->businessUnitField()->count() == 1; }));
    // Acme's answer has come after Beta was chosen, and has been handled.
    testsupport::await(acmeUnits);
    // Both lists were really requested, so Acme's units are missing because the answer was
    // dropped, not because it was never asked for.
    EXPECT_EQ(requests("/listBusinessUnitsForSetup"), 2);
    ASSERT_EQ(screen_->businessUnitField()->count(), 1) << "Acme's units are dropped";
    EXPECT_EQ(screen_->businessUnitField()->itemText(0), "Bar");

    // Going on to pair shows that company and unit still belong together after the race: "c2" with
    // "bu9".
    screen_->businessUnitField()->setCurrentIndex(0);
    QTest::keyClicks(screen_->passwordField(), "pw");
    QTest::mouseClick(screen_->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pairing().isData() && pairing().value()->has_value(); }));
    EXPECT_EQ(**pairing().value(), (PairedDevice{"c2", "Beta", "bu9", "Bar"}));
}

TEST_F(SetupScreenTest, AnAcceptedPasswordPairsEvenIfTheScreenClosedMeanwhile) {
    // Leaves time to close the screen while the server is still holding back its answer.
    verify_.delayMs = 300;
    open();
    chooseAcmeBeach();
    QTest::keyClicks(screen_->passwordField(), "pw");
    QTest::mouseClick(screen_->connectButton(), Qt::LeftButton);
    // The screen may be deleted only once the request has reached the server; closing it earlier
    // would test a password that was never sent.
    ASSERT_TRUE(waitUntil([&] { return requests("/verifyPosPairing") == 1; }));
    scope_->setChild(nullptr);  // deletes the screen
    // Cleared because the object is gone; from here on the result is read from the container,
    // which outlives the screen.
    screen_ = nullptr;
    ASSERT_TRUE(waitUntil([&] { return pairing().isData() && pairing().value()->has_value(); }));
    EXPECT_EQ(**pairing().value(), (PairedDevice{"c1", "Acme", "bu1", "Beach"}));
}

TEST_F(SetupScreenTest, AnotherCompanyEmptiesTheUnitsAndLocksThePasswordUntilAUnitIsChosen) {
    open();
    chooseAcmeBeach();
    QTest::keyClicks(screen_->passwordField(), "pw");
    ASSERT_TRUE(screen_->connectButton()->isEnabled());
    screen_->companyField()->setCurrentIndex(1);
    // The old units vanish at once, before Beta's list arrives, so Acme's unit can't be combined
    // with Beta.
    EXPECT_EQ(screen_->businessUnitField()->count(), 0);
    EXPECT_FALSE(screen_->passwordField()->isEnabled());
    EXPECT_FALSE(screen_->connectButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return screen_->businessUnitField()->count() == 1; }));
    // Index -1 means no selection: even a list with a single entry is not chosen for the user.
    EXPECT_EQ(screen_->businessUnitField()->currentIndex(), -1);
    EXPECT_FALSE(screen_->passwordField()->isEnabled());
}

TEST_F(SetupScreenTest, LoadFailuresShowUnderTheCard) {
    // Has to be set before open(), because the screen asks for the companies as it opens.
    companies_ = json(503, "<html>down</html>");
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen_->form().companiesLoading(); }));
    EXPECT_EQ(shownError(), "Could not load companies: [firebase_functions/unavailable] HTTP 503");
    EXPECT_EQ(screen_->companyField()->count(), 0);
    EXPECT_EQ(requests("/listCompaniesForSetup"), 1) << "no retry on this screen";
}

TEST_F(SetupScreenTest, TheEyeButtonShowsAndHidesThePassword) {
    open();
    chooseAcmeBeach();
    QTest::keyClicks(screen_->passwordField(), "secret");
    EXPECT_EQ(screen_->passwordField()->echoMode(), QLineEdit::Password);
    // The field displays one bullet for each of the six letters of "secret".
    EXPECT_EQ(screen_->passwordField()->displayText(), QString(6, QChar(0x2022))) << "bullets";
    screen_->passwordToggle()->trigger();
    EXPECT_EQ(screen_->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(screen_->passwordField()->displayText(), "secret");
    screen_->passwordToggle()->trigger();
    EXPECT_EQ(screen_->passwordField()->echoMode(), QLineEdit::Password);
}

// Both looks, both languages: the screen as it opens and with each list open.
class SetupScreenLookTest : public SetupScreenTest {
protected:
    // Colours, theme and language are set before the screen is created, so it is built with them
    // from the start. Calling this again in a loop puts a new screen in the scope, with nothing
    // chosen. The last processEvents() lets pending layout and painting finish before a picture is
    // taken.
    void openIn(AppThemeId theme, AppLang lang) {
        AppColors::apply(theme);
        AppTheme::apply(*qApp, theme);
        AppI18n::setLang(lang);
        open();
        scope_->setAutoFillBackground(true);
        ASSERT_TRUE(waitUntil([&] { return !screen_->form().companiesLoading(); }));
        QCoreApplication::processEvents();
    }
    // The colour of the text painted in the field's edit area.
    QColor fieldText(QComboBox* box) {
        // Text edges are blended with the background, so no single pixel can be relied on. The
        // colour farthest from the field's fill is taken as the text colour. The edit area is
        // shrunk by 2 pixels at the sides and 4 at top and bottom to keep the frame out of the
        // sample.
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        const QRect edit = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        const QImage img = box->grab().toImage();
        return testsupport::farthestColour(img, edit.adjusted(2, 4, -2, -4), ui::currentMetrics().inputFill);
    }
    // The colours are global and must not leak into later tests. The base destructor runs
    // afterwards and restores the language.
    ~SetupScreenLookTest() override { AppColors::apply(AppThemeId::classic); }

    testsupport::KeepAppLook keepLook_;
};

TEST_F(SetupScreenLookTest, ListsOpenBelowTheirFieldWithEveryEntryInTheMenuLook) {
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            const QString name = QStringLiteral("setup-%1-%2").arg(theme.code(), lang.code());
            SCOPED_TRACE(name.toStdString());
            openIn(theme, lang);
            testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), name);
            for (QComboBox* box : {screen_->companyField(), screen_->businessUnitField()}) {
                SCOPED_TRACE(box->objectName().toStdString());
                // The unit list is empty until a company is chosen, so the company field has to
                // come first in this loop.
                if (box == screen_->businessUnitField()) {
                    screen_->companyField()->setCurrentIndex(0);
                    ASSERT_TRUE(waitUntil([&] { return !screen_->form().businessUnitsLoading(); }));
                }
                box->showPopup();
                QCoreApplication::processEvents();
                QWidget* popup = box->view()->window();
                ASSERT_TRUE(popup->isVisible());
                // The popup is a window of its own with a position in screen coordinates, so the
                // field's lower edge is mapped to the screen before the two are compared.
                EXPECT_GE(popup->y(), box->mapToGlobal(QPoint(0, box->height())).y()) << "below the field";
                EXPECT_EQ(popup->width(), box->width());
                ASSERT_EQ(box->count(), 2);
                for (int row = 0; row < box->count(); ++row) {
                    // visualRect() is relative to the viewport, so an entry that sticks out of the
                    // viewport's rectangle would be cut off or need scrolling.
                    const QRect entry = box->view()->visualRect(box->model()->index(row, 0));
                    EXPECT_TRUE(box->view()->viewport()->rect().contains(entry)) << "row " << row << " is cut";
                    EXPECT_GE(entry.height(), 40) << "a finger's height";
                }
                // The list's own fill, not the style's plain box.
                const QImage list = popup->grab().toImage();
                const QRect first = box->view()->visualRect(box->model()->index(0, 0));
                // Samples a spot 8 pixels in from the right end of the first row, at mid-height,
                // where a short name leaves the background bare. It is mapped from the viewport to
                // the popup because the image shows the whole popup.
                const QPoint empty = box->view()->viewport()->mapTo(popup, QPoint(first.right() - 8, first.center().y()));
                EXPECT_EQ(list.pixelColor(empty).rgb(), ui::currentMetrics().menuBackground.rgb());
                testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), name + "-" + box->objectName());
                box->hidePopup();
            }
        }
    }
}

TEST_F(SetupScreenLookTest, AnEmptyFieldNamesItselfOnceInTheHintColour) {
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        SCOPED_TRACE(theme.code().toStdString());
        openIn(theme, AppLang::en);
        QComboBox* company = screen_->companyField();
        EXPECT_EQ(company->placeholderText(), "Company");
        EXPECT_FALSE(screen_->companyCaption()->isVisible()) << "the placeholder names the field";
        EXPECT_FALSE(screen_->businessUnitCaption()->isVisible());
        EXPECT_FALSE(screen_->passwordCaption()->isVisible());
        const QColor hint = ui::currentMetrics().inputHint;
        const QColor primary = ui::currentPalette().textPrimary;
        const QColor empty = fieldText(company);
        // Blending keeps the sampled colour from matching exactly, so the test asks which of the
        // two theme colours is nearer. The same comparison is turned round below, once a company
        // has been chosen.
        EXPECT_LT(testsupport::colourDistance(empty, hint), testsupport::colourDistance(empty, primary))
            << empty.name().toStdString();
        // Measured while the captions are hidden. The same position is expected after they appear,
        // so a hidden caption must keep its space; otherwise the fields would jump when the user
        // makes a choice.
        const int fieldTop = company->mapTo(screen_, QPoint(0, 0)).y();

        chooseAcmeBeach();
        QTest::keyClicks(screen_->passwordField(), "x");
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen_->companyCaption()->isVisible());
        EXPECT_TRUE(screen_->businessUnitCaption()->isVisible());
        EXPECT_TRUE(screen_->passwordCaption()->isVisible());
        EXPECT_EQ(company->mapTo(screen_, QPoint(0, 0)).y(), fieldTop) << "the caption's place was kept";
        const QColor chosen = fieldText(company);
        EXPECT_LT(testsupport::colourDistance(chosen, primary), testsupport::colourDistance(chosen, hint))
            << chosen.name().toStdString();
    }
}

}  // namespace
}  // namespace tolv

/*
 * Drives the operator picker from listing through PIN entry to sign-in, with simulated mouse and
 * key events on a shown widget. The fixture puts a scripted repository, a settable pairing and a
 * temporary preferences file into a provider container, then opens the screen under a scope. The
 * screen's calls land in two queues, and a test answers a call when it chooses, so loading,
 * signing in, failure and late replies can be held and inspected. Results cross the event loop, so
 * settle() runs between an answer and the checks on it. Later fixtures reuse this set-up for other
 * looks and for a till without a pairing.
 */
#include "features/operator/presentation/operator_picker_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/theme/app_colors.h"
#include "app/theme/app_theme.h"
#include "core/functions/callables.h"
#include "core/i18n/app_lang_controller.h"
#include "core/services/core_providers.h"
#include "features/auth/application/auth_providers.h"
#include "features/operator/application/operator_providers.h"
#include "features/operator/presentation/operator_tile.h"
#include "features/operator/presentation/pin_pad.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/event_loop.h"
#include "platform/async/stream.h"
#include "platform/auth/auth_exception.h"
#include "platform/prefs/preferences.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/painting.h"
#include "tests/support/async_helpers.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

// Listing and sign-in under the test's control: each call waits on a promise the test
// resolves.
class ScriptedOperators : public OperatorRepository {
public:
    struct ListCall {
        QString companyId, businessUnitId;
        async::Promise<QList<PosOperator>> reply;
    };
    struct SignInCall {
        QString email, pin;
        async::Promise<void> reply;
    };

    async::Future<QList<PosOperator>> listForBusinessUnit(QString companyId, QString businessUnitId) override {
        // Each call gets a new entry with an unresolved promise, so the last entry is the newest
        // request and the index gives the order of calls.
        lists.push_back({companyId, businessUnitId, {}});
        return lists.back().reply.future();
    }
    async::Future<void> signIn(QString email, QString pin) override {
        signIns.push_back({email, pin, {}});
        return signIns.back().reply.future();
    }
    async::Future<void> signOut() override { return async::makeReady(); }

    std::deque<ListCall> lists;
    std::deque<SignInCall> signIns;
};

// Replaces the stored pairing: the first value comes from the constructor, and set() publishes a
// later one through setData, which is how a test moves the till to another business unit while the
// screen is open.
class SettablePairing : public PairedDeviceController {
public:
    explicit SettablePairing(std::optional<PairedDevice> first) : first_(std::move(first)) {}
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(first_); }
    void set(std::optional<PairedDevice> d) { setData(std::move(d)); }

private:
    std::optional<PairedDevice> first_;
};

const PairedDevice kBeach{"c1", "Acme", "bu1", "Beach Bar"};
const PosOperator kArta{"u1", "Arta Hoxha", "arta@venue.test"};
const PosOperator kBesnik{"u2", "Besnik", "besnik@venue.test"};
const PosOperator kNameless{"u3", "", "x@venue.test"};

class OperatorPickerScreenTest : public ::testing::Test {
protected:
    // Builds the container first, then the screen: the providers must be overridden before the
    // screen reads them. English is set before the screen is created because the tests compare
    // English texts. The closing settle() lets the pairing arrive and the first listing call reach
    // the repository, so a test with a pairing starts with one open request in lists.
    explicit OperatorPickerScreenTest(std::optional<PairedDevice> pairing = kBeach)
        : repo_(std::make_shared<ScriptedOperators>()),
          container_({operatorRepositoryProvider.overrideWithValue(repo_),
                      pairedDeviceProvider.overrideWith([pairing] { return new SettablePairing(pairing); }),
                      authStateChangesProvider.overrideWith([this](state::Ref&) { return signIn_.stream(); }),
                      preferencesProvider.overrideWithValue(
                          std::make_shared<prefs::Preferences>(dir_.filePath("preferences.json")))}),
          scope_(&container_) {
        savedLang_ = AppI18n::lang();
        AppI18n::setLang(AppLang::en);
        screen_ = new OperatorPickerScreen;
        scope_.setChild(screen_);
        scope_.resize(1024, 720);
        scope_.show();
        settle();
    }
    ~OperatorPickerScreenTest() override { AppI18n::setLang(savedLang_); }

    // One turn can post work for the next, for example a reply that leads to a rebuild, so posted
    // callbacks and Qt events are drained in four alternating rounds.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            async::drainPosted();
            QCoreApplication::processEvents();
        }
    }
    // Answers the newest listing request only; an older one still open stays open. A failed ASSERT
    // leaves this helper but not the test that called it.
    void listed(QList<PosOperator> ops) {
        ASSERT_FALSE(repo_->lists.empty());
        repo_->lists.back().reply.setValue(std::move(ops));
        settle();
    }
    void tap(const PosOperator& op) {
        OperatorTile* tile = screen_->tileFor(op.uid);
        ASSERT_NE(tile, nullptr) << op.uid.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
    }
    // Clicks the on-screen keys, so it also depends on them being enabled: a disabled button
    // ignores the click and the digit is lost.
    void typeOnPad(const QString& digits) {
        for (QChar d : digits) QTest::mouseClick(screen_->pad()->digitKey(d), Qt::LeftButton);
    }
    // This and keysDisabled() are not opposites: with some keys on and some off both return false,
    // so either check covers all ten digits and backspace.
    bool keysEnabled() const {
        for (int d = 0; d <= 9; ++d)
            if (!screen_->pad()->digitKey(QChar(u'0' + d))->isEnabled()) return false;
        return screen_->pad()->backspaceKey()->isEnabled();
    }
    bool keysDisabled() const {
        for (int d = 0; d <= 9; ++d)
            if (screen_->pad()->digitKey(QChar(u'0' + d))->isEnabled()) return false;
        return !screen_->pad()->backspaceKey()->isEnabled();
    }
    // A hidden label counts as no message, whatever text it still holds. isVisible() is also false
    // while a parent is hidden, so the screen has to be shown.
    QString padMessage() const { return screen_->pad()->message()->isVisible() ? screen_->pad()->message()->text() : QString(); }

    // Order matters here. Members are built from top to bottom, and the container takes its
    // preferences path from dir_, its repository from repo_ and its sign-in stream from signIn_.
    // They are destroyed in reverse, so scope_ goes before the container it points to.
    QTemporaryDir dir_;
    std::shared_ptr<ScriptedOperators> repo_;
    async::StreamController<std::optional<auth::User>> signIn_;
    state::ProviderContainer container_;
    state::ProviderScope scope_;
    // Handed to scope_ through setChild and never deleted here; a test that changes the child must
    // point this at the new screen before using it.
    OperatorPickerScreen* screen_;
    AppLang savedLang_;
};

TEST_F(OperatorPickerScreenTest, ListsThePairedUnitsOperatorsAsTilesInOrder) {
    EXPECT_EQ(screen_->appBar()->title(), "Beach Bar");
    ASSERT_EQ(repo_->lists.size(), 1u);
    EXPECT_EQ(repo_->lists[0].companyId, "c1");
    EXPECT_EQ(repo_->lists[0].businessUnitId, "bu1");
    EXPECT_TRUE(screen_->isLoading());

    listed({kBesnik, kArta, kNameless});
    EXPECT_FALSE(screen_->isLoading());
    ASSERT_EQ(screen_->tiles().size(), 3);
    EXPECT_EQ(screen_->tiles()[0]->op(), kBesnik);
    EXPECT_EQ(screen_->tiles()[1]->initial(), "A");
    EXPECT_EQ(screen_->tiles()[2]->initial(), "?") << "an empty name shows ?";
    EXPECT_TRUE(screen_->tiles()[2]->nameLines().isEmpty());
    EXPECT_LE(screen_->tiles()[0]->width(), OperatorTile::kMaxExtent);
    EXPECT_EQ(screen_->tiles()[0]->width(), screen_->tiles()[0]->height()) << "square tiles";
    // QRect::right() is x + width - 1, hence the extra 1: a tile at 0 that is 100 wide ends at 99,
    // and a next tile at 110 gives 110 - 99 - 1 = 10.
    EXPECT_EQ(screen_->tiles()[1]->x() - screen_->tiles()[0]->geometry().right() - 1, OperatorTile::kGap);

    EXPECT_EQ(screen_->pad()->title()->text(), "Pick your name");
    EXPECT_TRUE(keysDisabled()) << "no operator selected";
    EXPECT_EQ(repo_->lists.size(), 1u) << "rebuilds do not reload the same business unit";
}

TEST_F(OperatorPickerScreenTest, TheFourthDigitSignsInAndAFailureShowsIncorrectPin) {
    listed({kArta, kBesnik});
    tap(kArta);
    EXPECT_TRUE(screen_->tileFor(kArta.uid)->isSelected());
    EXPECT_DOUBLE_EQ(screen_->tileFor(kArta.uid)->borderWidth(), 1.6);
    EXPECT_FALSE(screen_->tileFor(kBesnik.uid)->isSelected());
    EXPECT_EQ(screen_->pad()->title()->text(), "Arta Hoxha");
    EXPECT_TRUE(keysEnabled());

    typeOnPad("123");
    EXPECT_EQ(screen_->pad()->dots()->filled(), 3);
    EXPECT_TRUE(repo_->signIns.empty());
    typeOnPad("4");
    ASSERT_EQ(repo_->signIns.size(), 1u);
    EXPECT_EQ(repo_->signIns[0].email, "arta@venue.test");
    EXPECT_EQ(repo_->signIns[0].pin, "1234");
    EXPECT_TRUE(keysDisabled()) << "no fifth digit while signing in";
    EXPECT_TRUE(screen_->pad()->progress()->isVisible());
    // Key events go to the screen and not to a pad button, so disabling the buttons does not stop
    // them; the entry has to refuse the 5 itself.
    QTest::keyClick(screen_, Qt::Key_5);
    EXPECT_EQ(screen_->entry().pin(), "1234");

    repo_->signIns[0].reply.setError(
        std::make_exception_ptr(auth::AuthException("wrong-password", "The password is invalid.")));
    settle();
    EXPECT_EQ(padMessage(), "Incorrect PIN");
    EXPECT_EQ(screen_->pad()->dots()->filled(), 0) << "the PIN is emptied";
    EXPECT_FALSE(screen_->pad()->progress()->isVisible());
    EXPECT_TRUE(keysEnabled());
    EXPECT_TRUE(screen_->tileFor(kArta.uid)->isSelected()) << "the operator stays selected";

    QTest::mouseClick(screen_->pad()->backspaceKey(), Qt::LeftButton);
    EXPECT_EQ(padMessage(), "Incorrect PIN") << "backspace on an empty PIN changes nothing";

    typeOnPad("9");
    EXPECT_EQ(padMessage(), "") << "a digit clears the message";
    typeOnPad("9");
    tap(kBesnik);
    EXPECT_EQ(screen_->pad()->dots()->filled(), 0) << "another tile empties the PIN";
    EXPECT_EQ(screen_->pad()->title()->text(), "Besnik");
}

TEST_F(OperatorPickerScreenTest, TheKeyboardTypesDigitsBackspaceAndEnter) {
    listed({kArta});
    tap(kArta);
    QTest::keyClick(screen_, Qt::Key_1);
    QTest::keyClick(screen_, Qt::Key_2);
    QTest::keyClick(screen_, Qt::Key_Backspace);
    QTest::keyClick(screen_, Qt::Key_A);
    // 1 and 2 are typed, Backspace takes the 2, and A is ignored, which leaves 1. The later 7, 3
    // and 8 complete it to 1738, and the 7 carries the keypad modifier to show that number-pad
    // digits count too.
    EXPECT_EQ(screen_->entry().pin(), "1");
    QTest::keyClick(screen_, Qt::Key_Enter);
    EXPECT_TRUE(repo_->signIns.empty()) << "Enter does not submit a short PIN";
    QTest::keyClick(screen_, Qt::Key_7, Qt::KeypadModifier);
    QTest::keyClick(screen_, Qt::Key_3);
    QTest::keyClick(screen_, Qt::Key_8);
    ASSERT_EQ(repo_->signIns.size(), 1u);
    EXPECT_EQ(repo_->signIns[0].pin, "1738");
}

TEST_F(OperatorPickerScreenTest, AnUnreachableServiceOrALockOutIsNotShownAsAWrongPin) {
    listed({kArta});
    struct Case {
        const char* code;
        QString shown;
    };
    // Each error code leads to its own text. The network text carries the code and the exception's
    // message, while the lock-out text drops the message.
    const Case cases[] = {
        {"network-request-failed", "Could not connect: [auth/network-request-failed] offline"},
        {"too-many-requests", "Too many wrong attempts. Try again in 15 minutes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        tap(kArta);
        // Every pass needs a new sign-in call, so the four digits must start from an empty PIN.
        // back() then picks the call of this pass.
        typeOnPad("1111");
        ASSERT_FALSE(repo_->signIns.empty());
        repo_->signIns.back().reply.setError(std::make_exception_ptr(auth::AuthException(c.code, "offline")));
        settle();
        EXPECT_EQ(padMessage(), c.shown);
    }
    tap(kArta);
    typeOnPad("1111");
    repo_->signIns.back().reply.setError(std::make_exception_ptr(PinSuffixMissingError()));
    settle();
    EXPECT_EQ(padMessage(), "PIN sign-in is not set up on this till. Ask your administrator to set the PIN suffix.");
}

TEST_F(OperatorPickerScreenTest, AListingFailureShowsRetryWhichReloadsAndKeepsTheSelection) {
    listed({kArta, kBesnik});
    tap(kBesnik);
    // Two digits are below the length that signs in, so they stay in the entry while the unit
    // changes, the load fails and the retry succeeds.
    typeOnPad("12");
    // The business unit changes while the screen is shown: a new load starts.
    static_cast<SettablePairing&>(container_.notifier(pairedDeviceProvider))
        .set(PairedDevice{"c1", "Acme", "bu2", "Terrace"});
    settle();
    ASSERT_EQ(repo_->lists.size(), 2u);
    EXPECT_EQ(repo_->lists[1].businessUnitId, "bu2");
    EXPECT_EQ(screen_->appBar()->title(), "Terrace");
    repo_->lists[1].reply.setError(std::make_exception_ptr(CallableException("unavailable", "HTTP 503")));
    settle();
    ASSERT_TRUE(screen_->errorLabel()->isVisible());
    EXPECT_EQ(screen_->errorLabel()->text(), "Could not load operators: [firebase_functions/unavailable] HTTP 503");
    EXPECT_EQ(screen_->retryButton()->text(), "Retry");

    QTest::mouseClick(screen_->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(screen_->isLoading());
    settle();
    ASSERT_EQ(repo_->lists.size(), 3u);
    EXPECT_EQ(repo_->lists[2].businessUnitId, "bu2");
    listed({kArta, kBesnik});
    EXPECT_TRUE(screen_->tileFor(kBesnik.uid)->isSelected()) << "the same uid is highlighted again";
    EXPECT_EQ(screen_->entry().pin(), "12");
}

TEST_F(OperatorPickerScreenTest, AnEmptyListSaysSoAndALateListOfTheOldUnitIsDropped) {
    static_cast<SettablePairing&>(container_.notifier(pairedDeviceProvider))
        .set(PairedDevice{"c1", "Acme", "bu2", "Terrace"});
    settle();
    ASSERT_EQ(repo_->lists.size(), 2u);
    // Request 0 was made for bu1 and request 1 for bu2. Answering the older one after the switch
    // must change nothing, since its operators belong to a unit the till has left.
    repo_->lists[0].reply.setValue({kArta});
    settle();
    EXPECT_TRUE(screen_->isLoading()) << "bu1's list does not show under bu2";
    repo_->lists[1].reply.setValue({});
    settle();
    EXPECT_TRUE(screen_->tiles().isEmpty());
    EXPECT_TRUE(screen_->emptyLabel()->isVisible());
    EXPECT_EQ(screen_->emptyLabel()->text(), "No operators assigned to this business unit.");
}

TEST_F(OperatorPickerScreenTest, LayoutIsStackedUpTo760AndSideBySideAbove) {
    listed({kArta});
    // 760 is the last width that stacks and 761 the first that does not, so the pair pins the
    // limit to one pixel. The divider is 1 high when it lies between grid and pad, and 1 wide when
    // it stands between them.
    scope_.resize(760, 700);
    settle();
    EXPECT_EQ(screen_->currentLayout(), PickerLayout::Stacked);
    EXPECT_EQ(screen_->divider()->height(), 1);
    EXPECT_LT(screen_->pad()->geometry().top(), screen_->height());
    EXPECT_GT(screen_->pad()->y(), screen_->divider()->y());

    scope_.resize(761, 700);
    settle();
    EXPECT_EQ(screen_->currentLayout(), PickerLayout::SideBySide);
    EXPECT_EQ(screen_->divider()->width(), 1);
    // The divider's x is the width of the grid. At 761 the divider takes 1 and leaves 760, which
    // split 3 to 2 gives 456 and 304, and 456 / 304 = 1.5. The tolerance absorbs rounding to whole
    // pixels.
    const double ratio = double(screen_->divider()->x()) / screen_->pad()->width();
    EXPECT_NEAR(ratio, 1.5, 0.05) << "grid and pad share the width 3 to 2";
}

TEST_F(OperatorPickerScreenTest, ALanguageSwitchReTranslatesTheMessageInPlace) {
    listed({kArta});
    tap(kArta);
    typeOnPad("0000");
    repo_->signIns.back().reply.setError(std::make_exception_ptr(auth::AuthException("wrong-password", "no")));
    settle();
    ASSERT_EQ(padMessage(), "Incorrect PIN");
    // Only the language changes between the two checks: no new PIN and no new sign-in, so the
    // message already shown has to change its language by the rebuild alone.
    testsupport::await(container_.notifier(appLangProvider).select(AppLang::sq));
    // What the language scope's walk does to every screen below it.
    screen_->scheduleRebuild();
    screen_->rebuildNow();
    EXPECT_EQ(padMessage(), "PIN i gabuar");
}

TEST_F(OperatorPickerScreenTest, ThePadStaysPutWhileSigningInAndWhenAMessageShows) {
    listed({kArta});
    tap(kArta);
    settle();
    // Measured in the screen's coordinates, so a shift of any widget between key and screen shows
    // up too.
    const auto keyAt = [&] { return screen_->pad()->digitKey('1')->mapTo(screen_, QPoint(0, 0)); };
    const QPoint start = keyAt();
    const QPoint dots = screen_->pad()->dots()->mapTo(screen_, QPoint(0, 0));
    typeOnPad("1234");
    settle();
    ASSERT_TRUE(screen_->pad()->progress()->isVisible());
    EXPECT_EQ(keyAt(), start) << "while signing in";
    // Not an AuthException: a plain runtime error also reads as an incorrect PIN.
    repo_->signIns.back().reply.setError(std::make_exception_ptr(std::runtime_error("wrong")));
    settle();
    ASSERT_EQ(padMessage(), "Incorrect PIN");
    EXPECT_EQ(keyAt(), start) << "with the message";
    EXPECT_EQ(screen_->pad()->dots()->mapTo(screen_, QPoint(0, 0)), dots);
    typeOnPad("5");
    settle();
    ASSERT_EQ(padMessage(), "");
    EXPECT_EQ(keyAt(), start) << "after the message";
}

// Both looks and both languages, applied to the whole application as the till does.
class OperatorPickerLookTest : public OperatorPickerScreenTest {
protected:
    // Theme and language are set before the new screen is built. The new screen asks for its list
    // again, so lists.back() afterwards is its own request.
    void reopenIn(AppThemeId theme, AppLang lang, QSize size) {
        AppColors::apply(theme);
        AppTheme::apply(*qApp, theme);
        AppI18n::setLang(lang);
        screen_ = new OperatorPickerScreen;
        scope_.setChild(screen_);
        scope_.setAutoFillBackground(true);
        scope_.resize(size);
        settle();
    }
    ~OperatorPickerLookTest() override { AppColors::apply(AppThemeId::classic); }

    testsupport::KeepAppLook keepLook_;
};

TEST_F(OperatorPickerLookTest, ALoadErrorReadsWholeAndShortScreensKeepWholeTiles) {
    const QList<PosOperator> staff{kArta, kBesnik, kNameless, {"u4", "Drita Leka", "d@venue.test"},
                                   {"u5", "Ermal", "e@venue.test"}, {"u6", "Fatmira Gashi-Krasniqi", "f@venue.test"}};
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            const QString name = QStringLiteral("picker-%1-%2").arg(theme.code(), lang.code());
            SCOPED_TRACE(name.toStdString());
            reopenIn(theme, lang, {1024, 720});
            repo_->lists.back().reply.setError(std::make_exception_ptr(
                CallableException("unavailable", "Failed to connect to the server: the network is unreachable")));
            settle();
            QLabel* error = screen_->errorLabel();
            ASSERT_TRUE(error->isVisible());
            EXPECT_GE(error->width(), 400) << "not a narrow column";
            // A wrapped label needs heightForWidth(width) to show all its lines; less height would
            // hide the last ones.
            EXPECT_GE(error->height(), error->heightForWidth(error->width())) << "no line cut off";
            EXPECT_GE(screen_->retryButton()->mapTo(screen_, QPoint(0, 0)).y(),
                      error->mapTo(screen_, QPoint(0, error->height())).y());
            testsupport::keepShot(testsupport::grabWithPopups(&scope_), name + "-error");

            QTest::mouseClick(screen_->retryButton(), Qt::LeftButton);
            settle();
            listed(staff);
            testsupport::keepShot(testsupport::grabWithPopups(&scope_), name + "-wide");
            scope_.resize(760, 600);
            settle();
            tap(kArta);
            typeOnPad("1234");
            repo_->signIns.back().reply.setError(std::make_exception_ptr(std::runtime_error("wrong")));
            settle();
            ASSERT_EQ(screen_->currentLayout(), PickerLayout::Stacked);
            QWidget* view = screen_->gridArea()->viewport();
            for (OperatorTile* tile : screen_->tiles().mid(0, 4)) {
                // The tile's rectangle is put into viewport coordinates, because the viewport is
                // what clips it; a tile half scrolled out would fail. Only the first four of the
                // six are checked, so the rest may need scrolling.
                const QRect shown(tile->mapTo(view, QPoint(0, 0)), tile->size());
                EXPECT_TRUE(view->rect().contains(shown)) << tile->op().uid.toStdString() << " is cut";
                EXPECT_GE(tile->height(), 100) << "room for the badge and two name lines";
            }
            const QWidget* lastKey = screen_->pad()->backspaceKey();
            EXPECT_LE(lastKey->mapTo(screen_, QPoint(0, lastKey->height())).y(), screen_->height());
            testsupport::keepShot(testsupport::grabWithPopups(&scope_), name + "-760x600");
        }
    }
}

TEST_F(OperatorPickerLookTest, EmptyPinDotsStandOutFromTheBackground) {
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        SCOPED_TRACE(theme.code().toStdString());
        reopenIn(theme, AppLang::en, {1024, 720});
        listed({kArta});
        const PinDots* dots = screen_->pad()->dots();
        ASSERT_EQ(dots->filled(), 0);
        // Grabbed from the scope and not from the dots, so the picture includes the background
        // behind them.
        const QImage shot = scope_.grab(QRect(dots->mapTo(&scope_, QPoint(0, 0)), dots->size())).toImage();
        const QColor background = AppColors::background();
        const QColor drawn = testsupport::farthestColour(shot, shot.rect(), background);
        EXPECT_GE(ui::contrastRatio(drawn, background), 3.0) << drawn.name().toStdString();
    }
}

class UnpairedOperatorPickerTest : public OperatorPickerScreenTest {
protected:
    // With no pairing there is no business unit to ask for, so the base constructor leaves lists
    // empty. Tests built on this fixture must not call listed(), which asserts that a request was
    // made.
    UnpairedOperatorPickerTest() : OperatorPickerScreenTest(std::nullopt) {}
};

TEST_F(UnpairedOperatorPickerTest, WithoutAPairingTheTitleSaysSelectOperatorAndNothingLoads) {
    EXPECT_EQ(screen_->appBar()->title(), "Select operator");
    EXPECT_TRUE(repo_->lists.empty());
}

// The replies come after the screen has gone (the route changed): nothing touches it.
TEST_F(OperatorPickerScreenTest, ClosedWhileLoadingOrSigningInTheLateRepliesAreDropped) {
    // The second pass uses the screen opened at the end of the first, whose list request is still
    // unanswered.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failed replies" : "replies");
        // Closed while the list loads.
        ASSERT_FALSE(repo_->lists.empty());
        // The promise is taken out first, so the answer can be sent after the child has been
        // removed.
        async::Promise<QList<PosOperator>> list = repo_->lists.back().reply;
        scope_.setChild(nullptr);
        settle();
        if (failing)
            list.setError(std::make_exception_ptr(std::runtime_error("unavailable")));
        else
            list.setValue({kArta});
        settle();

        // Closed while signing in.
        screen_ = new OperatorPickerScreen;
        scope_.setChild(screen_);
        settle();
        listed({kArta});
        tap(kArta);
        typeOnPad("1234");
        ASSERT_FALSE(repo_->signIns.empty());
        async::Promise<void> signIn = repo_->signIns.back().reply;
        scope_.setChild(nullptr);
        settle();
        if (failing)
            signIn.setError(std::make_exception_ptr(auth::AuthException("wrong-password", "Wrong")));
        else
            signIn.setValue();
        settle();

        // Leaves one open request, which the next pass or the checks after the loop answer.
        screen_ = new OperatorPickerScreen;
        scope_.setChild(screen_);
        settle();
    }
    // A fresh screen still works: it lists and signs in as usual.
    listed({kArta});
    EXPECT_FALSE(screen_->isLoading());
    ASSERT_EQ(screen_->tiles().size(), 1);
}

}  // namespace
}  // namespace tolv

/*
 * Tests appLangProvider with a real preferences file and a sign-in stream fed by hand. The
 * fixture's helpers push a user or choose a language and then drain the queue, so checks see the
 * state after the queued reads and writes. Tests compare the provider's value, the process-wide
 * AppI18n language and the JSON on disk, where app_lang is the device's choice and app_lang_ plus
 * the uid an operator's. makeContainer has to run before select, store and current, which use what
 * it creates.
 */
#include "core/i18n/app_lang_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/i18n/tr.h"
#include "core/services/core_providers.h"
#include "features/auth/application/auth_providers.h"
#include "platform/async/stream.h"
#include "platform/prefs/preferences.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

using SignIn = std::optional<auth::User>;

class AppLangControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language is shared by the whole process, so it is saved for TearDown, and each test
        // starts from English whatever ran before it.
        saved_ = AppI18n::lang();
        AppI18n::setLang(AppLang::en);
        prefsPath_ = dir_.filePath(QStringLiteral("preferences.json"));
    }
    void TearDown() override {
        container_.reset();
        AppI18n::setLang(saved_);
    }

    // Called by each test and not by SetUp, because some tests first write the preferences file,
    // put a folder in its place or set another start language.
    void makeContainer() {
        prefs_ = std::make_shared<prefs::Preferences>(prefsPath_);
        container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            preferencesProvider.overrideWithValue(prefs_),
            authStateChangesProvider.overrideWith([this](state::Ref&) { return signIn_.stream(); }),
        });
        // Tests that expect published_ to stay empty rely on the starting value not being
        // delivered here.
        sub_ = container_->listen(appLangProvider, [this](const AppLang& l) { published_.push_back(l); });
        settle();
    }
    // Stored values of the preferences file, as another process would read them.
    QJsonObject storedFile() const {
        QFile f(prefsPath_);
        // A file that cannot be opened, or that holds no JSON object, gives an empty object.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Writes past the controller, so a stored choice can change while the provider keeps its
    // value.
    void store(const QString& key, const QString& value) { testsupport::await(prefs_->set(key, value)); }
    void signInAs(const QString& uid) {
        signIn_.add(auth::User{uid, uid + QStringLiteral("@venue.test"), uid});
        settle();
    }
    void signOut() {
        // An empty optional means signed out; the stream itself stays open.
        signIn_.add(SignIn());
        settle();
    }
    void select(AppLang l) {
        auto f = container_->notifier(appLangProvider).select(l);
        testsupport::await(f);
        settle();
    }
    AppLang current() { return container_->read(appLangProvider); }
    // Runs what a change queued: the preferences are read and written on the queue.
    static void settle() { async::drainPosted(); }

    QTemporaryDir dir_;
    QString prefsPath_;
    std::shared_ptr<prefs::Preferences> prefs_;
    async::StreamController<SignIn> signIn_;
    std::unique_ptr<state::ProviderContainer> container_;
    state::ProviderSubscription sub_;
    std::vector<AppLang> published_;
    AppLang saved_;
};

TEST_F(AppLangControllerTest, EachOperatorGetsTheLanguageTheyChoseLast) {
    makeContainer();
    signInAs(QStringLiteral("A"));
    select(AppLang::sq);
    EXPECT_EQ(AppI18n::lang(), AppLang::sq);
    EXPECT_EQ(tolv::tr("Cancel"), "Anulo");

    // B never chose: the screens stay Albanian.
    signOut();
    signInAs(QStringLiteral("B"));
    EXPECT_EQ(current(), AppLang::sq);

    select(AppLang::en);
    EXPECT_EQ(AppI18n::lang(), AppLang::en);

    signOut();
    EXPECT_EQ(current(), AppLang::en);  // sign-out never resets the language
    // The device's value is en by now, from B's choice, so sq can only come from A's own key.
    signInAs(QStringLiteral("A"));
    EXPECT_EQ(current(), AppLang::sq);
    EXPECT_EQ(AppI18n::lang(), AppLang::sq);

    // A's return switched the screens to sq, yet app_lang still says en: applying a stored choice
    // does not write it back as the device's.
    const QJsonObject file = storedFile();
    EXPECT_EQ(file.value("app_lang").toString(), "en");
    EXPECT_EQ(file.value("app_lang_A").toString(), "sq");
    EXPECT_EQ(file.value("app_lang_B").toString(), "en");
}

TEST_F(AppLangControllerTest, StartsFromTheLanguageStartUpSetAndAppliesARememberedOperator) {
    AppI18n::setLang(AppLang::sq);  // start-up read "app_lang"
    QFile seed(prefsPath_);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(R"({"app_lang":"sq","app_lang_A":"en"})");
    // Closing flushes the text to disk before the preferences are read.
    seed.close();
    makeContainer();
    EXPECT_EQ(current(), AppLang::sq);

    // The sign-in remembered from the last run is the first state.
    signInAs(QStringLiteral("A"));
    EXPECT_EQ(current(), AppLang::en);
    EXPECT_EQ(AppI18n::lang(), AppLang::en);
}

TEST_F(AppLangControllerTest, RepeatedStateOfTheSameOperatorLoadsNothing) {
    makeContainer();
    signInAs(QStringLiteral("A"));
    store(QStringLiteral("app_lang_A"), QStringLiteral("sq"));  // written meanwhile, e.g. by another till
    // The key now says sq, so a second load would switch the language; en below shows that the
    // same uid is not loaded again.
    signInAs(QStringLiteral("A"));
    EXPECT_EQ(current(), AppLang::en);
    EXPECT_TRUE(published_.empty());
}

TEST_F(AppLangControllerTest, UnknownStoredCodeOfAnOperatorGivesEnglish) {
    makeContainer();
    // Starting from sq makes the result telling: an operator with no stored code would keep sq, so
    // en must come from the unknown "fr".
    select(AppLang::sq);
    store(QStringLiteral("app_lang_C"), QStringLiteral("fr"));
    signInAs(QStringLiteral("C"));
    EXPECT_EQ(current(), AppLang::en);
}

TEST_F(AppLangControllerTest, SelectingTheCurrentLanguagePublishesNothingButStoresIt) {
    makeContainer();
    signInAs(QStringLiteral("A"));
    select(AppLang::en);
    EXPECT_TRUE(published_.empty());
    EXPECT_EQ(storedFile().value("app_lang").toString(), "en");
    EXPECT_EQ(storedFile().value("app_lang_A").toString(), "en");

    // A real change is published, which shows that the empty list above means no change and not a
    // deaf listener.
    select(AppLang::sq);
    ASSERT_EQ(published_.size(), 1u);
    EXPECT_EQ(published_[0], AppLang::sq);
}

TEST_F(AppLangControllerTest, WithoutAnOperatorOnlyTheDeviceChoiceIsStored) {
    makeContainer();
    signOut();
    select(AppLang::sq);
    const QJsonObject file = storedFile();
    EXPECT_EQ(file.value("app_lang").toString(), "sq");
    // The exact key list also rules out an app_lang_ entry with an empty uid.
    EXPECT_EQ(file.keys(), QStringList{"app_lang"});
}

TEST_F(AppLangControllerTest, AFailedSignInStreamKeepsTheOperatorItHadBefore) {
    makeContainer();
    signInAs(QStringLiteral("A"));
    // An error is not a sign-out: the next choice must still be stored under A's key.
    signIn_.addError(std::make_exception_ptr(std::runtime_error("auth store gone")));
    settle();
    select(AppLang::sq);
    EXPECT_EQ(storedFile().value("app_lang_A").toString(), "sq");
}

TEST_F(AppLangControllerTest, StoreFailuresNeitherFailNorUndoTheChoice) {
    ASSERT_TRUE(QDir().mkpath(prefsPath_));  // a folder: every read and write fails
    makeContainer();
    signInAs(QStringLiteral("A"));
    // Calls the notifier directly, so that a failure would show in isFailed().
    auto f = container_->notifier(appLangProvider).select(AppLang::sq);
    ASSERT_TRUE(testsupport::waitFor(f));
    EXPECT_FALSE(f.isFailed());
    EXPECT_EQ(current(), AppLang::sq);
    EXPECT_EQ(AppI18n::lang(), AppLang::sq);
}

}  // namespace
}  // namespace tolv

// Sign-in served by tolv_cloud: tills with a server URL sign in, renew and sign out over
// HTTP, with the codes, lock-out and session handling of the till on one machine.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/auth/auth.h"
#include "tests/cloud/in_process_cloud.h"
#include "tests/support/async_helpers.h"

namespace {

using testsupport::await;
using testsupport::waitUntil;

// Signs auth::Auth tills in against an in-process cloud and checks both ends: what the till
// reports and keeps on disk, and what the server's token service says of its tokens. Tills and
// server share one manual clock, so lock-outs and token renewal are reached by advancing it. A
// till's name selects its folder, so a second Auth with the same name plays a restart and another
// name plays another machine. Accounts are created and changed through the cloud's services, not
// over HTTP. Refusals are compared by their code, which failureCode() and verifiedUid() turn into
// strings.
const QString kPassword = QStringLiteral("1234#ABCD-EFG");

// Waits for the future and returns the code of its AuthException, or an empty string when it
// succeeded; comparing with "" therefore checks for success. Exceptions of other types pass
// through and fail the test.
template <class T>
QString failureCode(const async::Future<T>& f) {
    try {
        await(f);
    } catch (const auth::AuthException& e) {
        return e.code();
    }
    return {};
}

// Puts both outcomes into one string, the uid or "refused: " and the code, so that it can be
// compared directly and polled inside waitUntil().
QString verifiedUid(cloud::CloudServices& services, const QString& token) {
    try {
        return services.tokens().verify(token).uid;
    } catch (const auth::AuthException& e) {
        return QStringLiteral("refused: ") + e.code();
    }
}

// GoogleTest builds a new fixture for each test, so accounts, lock-outs and session files do not
// carry over. The order of the members matters: the cloud is given a bare pointer to the clock, so
// the clock must be built before it and destroyed after it.
class SignInServerTest : public ::testing::Test {
protected:
    std::unique_ptr<async::ManualScheduler> clock = cloudtest::manualClockAtNow();
    cloudtest::InProcessCloud cloud{{.seedDemo = false, .scheduler = clock.get()}};
    QTemporaryDir dir;

    // Tills with the same name share this folder and so the session file in it.
    QString folder(const QString& till) const { return dir.filePath(till); }
    std::unique_ptr<auth::Auth> till(const QString& name = QStringLiteral("till1")) {
        return std::make_unique<auth::Auth>(QUrl(cloud.baseUrl()), folder(name), *clock);
    }
    // A till whose server does not answer.
    std::unique_ptr<auth::Auth> cutOffTill(const QString& name) {
        // Uses the same folder as till(name), so it can take up a session saved while the server
        // was in reach. It relies on nothing listening on port 9 of the loopback address.
        return std::make_unique<auth::Auth>(QUrl(QStringLiteral("http://127.0.0.1:9")), folder(name), *clock);
    }
    QString createOperator(const QString& email, const QString& name = QStringLiteral("Ana")) {
        return cloud.services().accounts().createUser(std::nullopt, email, kPassword, name);
    }
};

TEST_F(SignInServerTest, SignsInAtTheServerAndRefusesWithTheSameCodes) {
    const QString ana = createOperator("Ana@Venue.test");
    const QString ben = createOperator("ben@venue.test", "Ben");
    cloud.services().accounts().setDisabled(ben, true);
    auto auth = till();
    // Spaces around the address and its case do not matter: the account was created in mixed case,
    // is typed differently here, and comes back in lower case.
    const auth::User user = await(auth->signInWithEmailAndPassword("  ANA@venue.TEST ", kPassword));
    EXPECT_EQ(user, (auth::User{ana, "ana@venue.test", "Ana"}));
    EXPECT_EQ(auth->currentUser(), user);
    EXPECT_EQ(verifiedUid(cloud.services(), await(auth->idToken())), ana);

    struct Case {
        QString email;
        QString password;
        QString code;
    };
    // The disabled account is tried with its right password, so its code shows that the account's
    // state is reported and not a mismatch. An empty password counts as wrong, not as a malformed
    // request.
    const Case cases[] = {
        {"ana@venue.test", "0000#ABCD-EFG", "wrong-password"}, {"ana@venue.test", "", "wrong-password"},
        {"nobody@venue.test", kPassword, "user-not-found"},    {"ben@venue.test", kPassword, "user-disabled"},
        {"not-an-email", kPassword, "invalid-email"},          {"ana@venue..test", kPassword, "invalid-email"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email.toStdString() + " / " + c.password.toStdString());
        EXPECT_EQ(failureCode(auth->signInWithEmailAndPassword(c.email, c.password)), c.code);
        // A failed sign-in must leave the user who is already signed in untouched.
        EXPECT_EQ(auth->currentUser(), user);
    }
    // The password is right, so the connection alone makes this fail. The temporary till lives to
    // the end of the full expression, and failureCode() has finished waiting by then.
    EXPECT_EQ(failureCode(cutOffTill("till2")->signInWithEmailAndPassword("ana@venue.test", kPassword)),
              "network-request-failed");
}

TEST_F(SignInServerTest, TheLockOutIsCountedOnTheServerForEveryTill) {
    createOperator("ana@venue.test");
    const QString ben = createOperator("ben@venue.test", "Ben");
    auto till1 = till("till1");
    auto till2 = till("till2");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // The tills take turns, with five wrong passwords each. Neither reaches ten alone, so the
        // lock below can only come from a count they share.
        auto& t = i % 2 ? *till1 : *till2;
        EXPECT_EQ(failureCode(t.signInWithEmailAndPassword("ana@venue.test", "9999#ABCD-EFG")), "wrong-password");
    }
    EXPECT_EQ(failureCode(till1->signInWithEmailAndPassword("ana@venue.test", kPassword)), "too-many-requests");
    EXPECT_EQ(failureCode(till2->signInWithEmailAndPassword("ana@venue.test", kPassword)), "too-many-requests");
    // The lock belongs to the account, not the till: another operator can still sign in on a till
    // that took part.
    EXPECT_EQ(await(till2->signInWithEmailAndPassword("ben@venue.test", kPassword)).uid, ben);
    // The clock has not moved since the tenth wrong password, so this lands exactly 15 minutes
    // after it, when the lock is already over.
    clock->advance(std::chrono::minutes(15));
    EXPECT_EQ(failureCode(till1->signInWithEmailAndPassword("ana@venue.test", kPassword)), "");
}

TEST_F(SignInServerTest, TheSessionFileIsTheOwnersAndSurvivesARestartUntilSignOut) {
    const QString ana = createOperator("ana@venue.test");
    QString path;
    QString firstToken;
    {
        // Leaving this block destroys the till without signing out, as when the program is closed,
        // so the session file stays behind.
        auto auth = till();
        await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
        firstToken = await(auth->idToken());
        path = auth->sessionFilePath();
    }
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masks out the owner's bits: one permission for the group or others is enough to fail.
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_FALSE(stored.value("sid").toString().isEmpty());
    EXPECT_FALSE(stored.value("secret").toString().isEmpty());
    EXPECT_FALSE(QJsonDocument(stored).toJson().contains(kPassword.toUtf8()));

    auto restarted = till();
    // The first state reported already holds the user, read from the saved session with no new
    // sign-in.
    const auto first = await(restarted->authStateChanges().first());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->uid, ana);
    // Passing true asks the server for a new token, so this shows that the server still accepts
    // the stored session.
    const QString renewed = await(restarted->idToken(true));
    EXPECT_EQ(verifiedUid(cloud.services(), renewed), ana);

    await(restarted->signOut());
    EXPECT_EQ(restarted->currentUser(), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    // The server forgets the session: its tokens stop working.
    EXPECT_TRUE(waitUntil([&] { return verifiedUid(cloud.services(), renewed) == "refused: id-token-revoked"; }));
    // This token was issued before the restart but belongs to the same session, so it is refused
    // as well.
    EXPECT_EQ(verifiedUid(cloud.services(), firstToken), "refused: id-token-revoked");
}

TEST_F(SignInServerTest, ATillCutOffFromTheServerKeepsItsSession) {
    const QString ana = createOperator("ana@venue.test");
    {
        auto auth = till("till1");
        await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    }
    auto cutOff = cutOffTill("till1");
    ASSERT_TRUE(cutOff->currentUser().has_value());
    EXPECT_EQ(cutOff->currentUser()->uid, ana);
    // Being out of reach says nothing about the session, so the renewal fails but the user and the
    // file must stay. Compare the disabled account in the next test, where the server's answer
    // ends the session.
    EXPECT_EQ(failureCode(cutOff->idToken(true)), "network-request-failed");
    EXPECT_TRUE(cutOff->currentUser().has_value());
    EXPECT_TRUE(QFile::exists(cutOff->sessionFilePath()));
    // Ends this till before the next one opens the same folder, so that two do not work on one
    // session file.
    cutOff.reset();
    // Back in reach, the same session goes on.
    auto back = till("till1");
    EXPECT_EQ(verifiedUid(cloud.services(), await(back->idToken())), ana);
}

TEST_F(SignInServerTest, DisabledOrDeletedAccountsEndTheirSessionsOnEveryTill) {
    const QString ana = createOperator("ana@venue.test");
    const QString ben = createOperator("ben@venue.test", "Ben");
    auto live = till("live");
    await(live->signInWithEmailAndPassword("ana@venue.test", kPassword));
    {
        // Leaves a saved session behind; the account is deleted while this till is not running.
        auto t = till("restarted");
        await(t->signInWithEmailAndPassword("ben@venue.test", kPassword));
    }
    cloud.services().accounts().setDisabled(ana, true);
    cloud.services().accounts().deleteUser(ben);

    // Declared before the subscription because the listener writes to it by reference and must not
    // outlive it.
    std::vector<std::optional<auth::User>> seen;
    auto sub = live->authStateChanges().listen([&seen](const std::optional<auth::User>& u) { seen.push_back(u); });
    EXPECT_EQ(failureCode(live->idToken(true)), "user-disabled");
    EXPECT_EQ(live->currentUser(), std::nullopt);
    // Two states are expected: the one current when listening starts, then no user. They may
    // arrive after the call above has returned, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), std::nullopt);

    // A restarted till starts with its remembered user and hears the verdict from the server.
    auto restarted = till("restarted");
    // The test makes no call on this till first: it checks its remembered session with the server
    // by itself.
    EXPECT_TRUE(waitUntil([&] { return !restarted->currentUser(); }));
    EXPECT_FALSE(QFile::exists(restarted->sessionFilePath()));
    EXPECT_EQ(failureCode(restarted->idToken()), "no-current-user");
}

TEST_F(SignInServerTest, TokensAreReusedThenRenewedBeforeTheyExpire) {
    createOperator("ana@venue.test");
    auto auth = till();
    await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    const QString first = await(auth->idToken());
    clock->advance(std::chrono::minutes(54));
    // At 54 minutes the same token is returned, and at 56 minutes a new one, so the change-over
    // must stay between the two.
    EXPECT_EQ(await(auth->idToken()), first);
    clock->advance(std::chrono::minutes(2));
    const QString renewed = await(auth->idToken());
    EXPECT_NE(renewed, first);
    EXPECT_FALSE(verifiedUid(cloud.services(), renewed).startsWith("refused"));
}

TEST_F(SignInServerTest, TheLogNamesCallsAndOutcomesButNoSecrets) {
    createOperator("ana@venue.test");
    auto auth = till();
    EXPECT_EQ(failureCode(auth->signInWithEmailAndPassword("ana@venue.test", "0000#WRONG")), "wrong-password");
    await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    const QString token = await(auth->idToken(true));
    // Read before signing out, which deletes the file; the session's id and secret are needed
    // below to search the log for them.
    QFile file(auth->sessionFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject session = QJsonDocument::fromJson(file.readAll()).object();
    await(auth->signOut());
    // The server's entry may be written after the till's sign-out has completed. Waiting for this
    // last entry means the copy of the log taken next covers all the calls.
    ASSERT_TRUE(waitUntil([&] { return cloud.log().join("\n").contains("auth/signOut ok"); }));

    const QString log = cloud.log().join("\n");
    EXPECT_TRUE(log.contains("auth/signIn wrong-password")) << log.toStdString();
    EXPECT_TRUE(log.contains("auth/signIn ok")) << log.toStdString();
    EXPECT_TRUE(log.contains("auth/token ok")) << log.toStdString();
    for (const QString& secret : {kPassword, QStringLiteral("0000#WRONG"), QStringLiteral("ana@venue.test"), token,
                                  session.value("sid").toString(), session.value("secret").toString()}) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(log.contains(secret));
    }
}

TEST_F(SignInServerTest, MalformedRequestsAreRefusedWithAReason) {
    struct Case {
        QByteArray method;
        QString call;
        QByteArray body;
        int status;
    };
    // Unreadable or incomplete bodies give 400, a complete but unknown session 401, a wrong method
    // 405. The last body is 20,002 bytes of spaces and an empty object, which is valid JSON, so
    // its size alone is the reason for 413.
    const Case cases[] = {
        {"POST", "signIn", "not json", 400},
        {"POST", "signIn", R"({"email":"a@b.test"})", 400},
        {"POST", "token", R"({"session":{"sid":"x"}})", 400},
        {"POST", "token", R"({"session":{"sid":"x","secret":"c2VjcmV0"}})", 401},
        {"GET", "token", "", 405},
        {"POST", "signOut", QByteArray(20'000, ' ') + "{}", 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.toStdString() + " " + c.body.left(60).toStdString());
        // Sent without auth::Auth, so that the method and body can be exactly those of the row.
        const auto reply = testsupport::sendRaw(QUrl(cloud.baseUrl() + "/auth/v1/" + c.call), c.method, c.body,
                                                {{"Content-Type", "application/json"}});
        EXPECT_EQ(reply.httpStatus, c.status);
        EXPECT_FALSE(reply.body.value("error").toObject().value("code").toString().isEmpty()) << reply.raw.toStdString();
    }
}

}  // namespace

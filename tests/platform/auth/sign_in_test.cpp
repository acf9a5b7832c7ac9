/*
 * Exercises sign-in, lock-out and remembered sessions of auth::Auth against a real database file,
 * with a clock the tests move by hand. The fixture's admin creates and changes accounts, while
 * each till is an Auth with a folder of its own on the shared database. Sign-in results arrive as
 * futures: await gives the value, failureCode the code of a refusal, or an empty string on
 * success. Restarts are played by letting one Auth go out of scope before another opens the same
 * folder, so only what was written to disk carries over.
 */
#include <QDir>
#include <QFile>

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/sqlite/connection.h"
#include "tests/platform/auth/auth_fixture.h"

using namespace authtest;
using auth::User;
using testsupport::await;

namespace {

// Adds nothing to AuthFixture; it only gives these tests a suite name of their own.
class SignInTest : public AuthFixture {};

TEST_F(SignInTest, SignsInWithTheAccountsDetailsWhateverTheEmailCase) {
    const QString uid = createOperator("Ana@Venue.test", "Ana");
    auto auth = till();
    const User user = await(auth->signInWithEmailAndPassword("  ANA@venue.TEST ", kPassword));
    EXPECT_EQ(user, (User{uid, "ana@venue.test", "Ana"}));
    EXPECT_EQ(auth->currentUser(), user);
}

// Ana stays signed in while each refusal is tried on the same Auth, so a failure that cleared or
// replaced the current user would show at once.
TEST_F(SignInTest, EachRefusalHasTheServicesCodeAndLeavesTheUserUnchanged) {
    const QString ana = createOperator("ana@venue.test");
    const QString ben = createOperator("ben@venue.test", "Ben");
    admin->setDisabled(ben, true);
    auto auth = till();
    const User signedIn = await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));

    struct Case {
        QString email;
        QString password;
        QString code;
    };
    // An empty password counts as a wrong one, but an empty email is a malformed one. Only two
    // rows are wrong passwords for ana, well below the ten that would lock her account and change
    // the codes of later rows.
    const Case cases[] = {
        {"ana@venue.test", "0000#ABCD-EFG", "wrong-password"}, {"ana@venue.test", "", "wrong-password"},
        {"nobody@venue.test", kPassword, "user-not-found"},    {"ben@venue.test", kPassword, "user-disabled"},
        {"not-an-email", kPassword, "invalid-email"},          {"", kPassword, "invalid-email"},
        {"a b@venue.test", kPassword, "invalid-email"},        {"ana@venue..test", kPassword, "invalid-email"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email.toStdString() + " / " + c.password.toStdString());
        EXPECT_EQ(failureCode(auth->signInWithEmailAndPassword(c.email, c.password)), c.code);
        EXPECT_EQ(auth->currentUser(), signedIn);
    }
    EXPECT_EQ(signedIn.uid, ana);
}

// A folder stands where the database file should be, so SQLite cannot open it. Constructing Auth
// must still succeed; the failure comes out of the sign-in future.
TEST_F(SignInTest, UnreachableDatabaseIsANetworkFailure) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("not-a-db"));
    auth::Auth auth(dir.filePath("not-a-db"), tillFolder(), clock);
    EXPECT_EQ(failureCode(auth.signInWithEmailAndPassword("ana@venue.test", kPassword)), "network-request-failed");
    EXPECT_EQ(auth.currentUser(), std::nullopt);
}

TEST_F(SignInTest, TenWrongPasswordsLockTheAccountForFifteenMinutesOnEveryTill) {
    createOperator("ana@venue.test");
    const QString ben = createOperator("ben@venue.test", "Ben");
    auto till1 = till("till1");
    auto till2 = till("till2");
    // Even rounds go to till2 and odd ones to till1, five each, so a count kept per till would
    // never reach ten. The attempts fall at 0, 30, ... 270 s, all inside one fifteen-minute
    // window.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        auto& t = i % 2 ? *till1 : *till2;  // the count is shared through the database
        EXPECT_EQ(failureCode(t.signInWithEmailAndPassword("ana@venue.test", "9999#ABCD-EFG")), "wrong-password");
        clock.advance(std::chrono::seconds(30));
    }
    // Now even the right password is refused, on both tills, without touching other accounts.
    EXPECT_EQ(failureCode(till1->signInWithEmailAndPassword("ana@venue.test", kPassword)), "too-many-requests");
    EXPECT_EQ(failureCode(till2->signInWithEmailAndPassword("ana@venue.test", kPassword)), "too-many-requests");
    // Ben signs in on a till that has just refused ana, so the lock belongs to the account and not
    // to the till.
    EXPECT_EQ(await(till2->signInWithEmailAndPassword("ben@venue.test", kPassword)).uid, ben);

    // The lock began with the tenth wrong password, 30 s ago.
    clock.advance(std::chrono::minutes(14) + std::chrono::seconds(29));
    // 30 s plus 14 min 29 s makes 14:59 since the lock began, still refused. One more second makes
    // exactly 15:00, and the lock is over at that instant.
    EXPECT_EQ(failureCode(till1->signInWithEmailAndPassword("ana@venue.test", kPassword)), "too-many-requests");
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(failureCode(till1->signInWithEmailAndPassword("ana@venue.test", kPassword)), "");
}

// Each round stops at nine wrong passwords, one short of the lock. The tenth is itself still
// answered with "wrong-password"; only the attempt after it gets "too-many-requests", so a count
// carried over from an earlier round shows one attempt late.
TEST_F(SignInTest, OnlyWrongPasswordsWithinFifteenMinutesCountTowardsTheLock) {
    createOperator("ana@venue.test");
    auto auth = till();
    auto wrong = [&] { return failureCode(auth->signInWithEmailAndPassword("ana@venue.test", "0000#ABCD-EFG")); };

    for (int i = 0; i < 9; ++i) EXPECT_EQ(wrong(), "wrong-password");
    clock.advance(std::chrono::minutes(15));  // the nine fall out of the window
    // Were the first nine still counted, the first attempt here would be the tenth and the second
    // would be refused with "too-many-requests". Attempts exactly fifteen minutes old are
    // therefore already outside the window.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(wrong(), "wrong-password");
    EXPECT_EQ(failureCode(auth->signInWithEmailAndPassword("ana@venue.test", kPassword)), "");

    // A successful sign-in starts the count afresh.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(wrong(), "wrong-password");
    EXPECT_EQ(failureCode(auth->signInWithEmailAndPassword("ana@venue.test", kPassword)), "");
    // If the sign-in above had not cleared the nine before it, this would be the tenth wrong
    // password and the right one below would be locked out.
    EXPECT_EQ(wrong(), "wrong-password");
    EXPECT_EQ(failureCode(auth->signInWithEmailAndPassword("ana@venue.test", kPassword)), "");
}

// The clock never moves here, so the lock cannot have run out by itself: only the password change
// can have lifted it.
TEST_F(SignInTest, NewPasswordFromTheAdminLiftsTheLockAndReplacesTheOldOne) {
    const QString uid = createOperator("ana@venue.test");
    auto auth = till();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(failureCode(auth->signInWithEmailAndPassword("ana@venue.test", "0000#ABCD-EFG")), "wrong-password");
    ASSERT_EQ(failureCode(auth->signInWithEmailAndPassword("ana@venue.test", kPassword)), "too-many-requests");

    admin->updatePassword(uid, "5678#ABCD-EFG");
    // The code tells the two effects apart: "too-many-requests" would mean the lock still stood,
    // while "wrong-password" means the attempt was checked and the old password no longer fits.
    EXPECT_EQ(failureCode(auth->signInWithEmailAndPassword("ana@venue.test", kPassword)), "wrong-password");
    EXPECT_EQ(await(auth->signInWithEmailAndPassword("ana@venue.test", "5678#ABCD-EFG")).uid, uid);
}

// The session file must be enough to bring the user back, yet hold neither the password nor its
// digits in readable form.
TEST_F(SignInTest, SessionSurvivesARestartAndSignOutEndsIt) {
    const QString uid = createOperator();
    {
        // This Auth is destroyed at the end of the block, so the next one can learn of the user
        // only from the folder and the database.
        auto auth = till();
        await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
        QFile file(auth->sessionFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        EXPECT_FALSE(stored.contains("1234"));
        EXPECT_FALSE(stored.contains(kPassword.toUtf8()));
    }
    {
        auto restarted = till();
        ASSERT_TRUE(restarted->currentUser().has_value());
        EXPECT_EQ(restarted->currentUser()->uid, uid);
        EXPECT_EQ(restarted->currentUser()->displayName, "Ana");
        EXPECT_EQ(till("till2")->currentUser(), std::nullopt);  // another till's folder has no session
        await(restarted->signOut());
        EXPECT_EQ(restarted->currentUser(), std::nullopt);
    }
    // A further Auth on the same folder shows that signing out ended the stored session and not
    // just the user held in memory.
    EXPECT_EQ(till()->currentUser(), std::nullopt);
}

// Reads the "sid" field of a session file. A file that cannot be opened, is not JSON or lacks the
// field gives an empty string, so callers check for that before searching with it.
QString sessionIdIn(const QString& sessionFile) {
    QFile file(sessionFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("sid").toString();
}

// Joins the main database file and its write-ahead log, since in WAL mode fresh commits may sit
// only in the log until a checkpoint. A file that cannot be opened is skipped, as the log need not
// exist.
QByteArray databaseBytes(const QString& path) {
    QByteArray bytes;
    for (const QString& p : {path, path + "-wal"}) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly)) bytes += f.readAll();
    }
    return bytes;
}

TEST_F(SignInTest, TheDatabaseKeepsOnlyAHashOfEachSessionId) {
    createOperator();
    auto auth = till();
    await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    const QString sid = sessionIdIn(auth->sessionFilePath());
    // Every byte array contains the empty one, so without an id the search below would say nothing
    // about the database.
    ASSERT_FALSE(sid.isEmpty());
    EXPECT_FALSE(databaseBytes(dbPath()).contains(sid.toLatin1()));
    EXPECT_TRUE(till()->currentUser().has_value());
}

// Turns a current database back into the earlier layout by hand, then lets a till open it and
// checks that the session, the lock-out table and sign-out all still work.
TEST_F(SignInTest, ADatabaseOfTheEarlierVersionKeepsItsSessionsAndItsLockOut) {
    const QString uid = createOperator();
    QString sid;
    {
        auto auth = till();
        await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
        sid = sessionIdIn(auth->sessionFilePath());
    }
    {
        // The file as the earlier version left it: the session id itself in the table.
        sqlite::Connection raw(dbPath(), "raw");
        // There is no WHERE because one sign-in has left a single session row. The raw connection
        // closes with its block, before the till opens the file.
        raw.prepare("UPDATE _auth_sessions SET sid = ?1").bind(1, sid).run();
        raw.exec("UPDATE _auth_meta SET value = '1' WHERE name = 'schemaVersion'");
        raw.exec("DROP TABLE _auth_failed_attempts;"
                 "CREATE TABLE _auth_failed_attempts(uid TEXT NOT NULL, at_ms INTEGER NOT NULL)");
    }
    auto restarted = till();
    ASSERT_TRUE(restarted->currentUser().has_value());
    EXPECT_EQ(restarted->currentUser()->uid, uid);
    // Looking through the raw bytes is stricter than a query: the plain id must not linger in
    // freed pages or in the log either.
    EXPECT_FALSE(databaseBytes(dbPath()).contains(sid.toLatin1()));
    // A wrong password has to be recorded, so this fails if the table of failed attempts was left
    // in its old shape. It goes through till2 to leave the restarted till's session alone.
    EXPECT_EQ(failureCode(till("till2")->signInWithEmailAndPassword("ana@venue.test", "wrong-one")), "wrong-password");
    await(restarted->signOut());
    sqlite::Connection raw(dbPath(), "raw");
    auto left = raw.prepare("SELECT COUNT(*) FROM _auth_sessions");
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.int64(0), 0) << "the migrated session is the one signing out ended";
}

TEST_F(SignInTest, CopiedSessionFileWithAForgedSecretIsRefused) {
    createOperator();
    QString path;
    {
        auto auth = till();
        await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
        path = auth->sessionFilePath();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // The searched text is ten characters long, so this is the index of the secret's first
    // character. The pattern has no spaces and so relies on compact JSON.
    const int at = text.indexOf("\"secret\":\"") + 10;
    // Swapping between A and B guarantees a changed character of the same length; the session id
    // and the rest of the file stay valid, so only the secret can cause the refusal.
    text[at] = text[at] == 'A' ? 'B' : 'A';
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    EXPECT_EQ(till()->currentUser(), std::nullopt);
}

TEST_F(SignInTest, DisabledOrDeletedAccountEndsTheRememberedSession) {
    const QString ana = createOperator("ana@venue.test");
    const QString ben = createOperator("ben@venue.test", "Ben");
    {
        auto t1 = till("till1");
        auto t2 = till("till2");
        await(t1->signInWithEmailAndPassword("ana@venue.test", kPassword));
        await(t2->signInWithEmailAndPassword("ben@venue.test", kPassword));
    }
    // Both changes are made while no till is running, so they must be noticed when the tills open
    // again.
    admin->setDisabled(ana, true);
    admin->deleteUser(ben);
    auto t1 = till("till1");
    auto t2 = till("till2");
    EXPECT_EQ(t1->currentUser(), std::nullopt);
    EXPECT_EQ(t2->currentUser(), std::nullopt);
    // The file is removed as well, which is why enabling the account later has nothing to restore.
    EXPECT_FALSE(QFile::exists(t1->sessionFilePath()));
    // Enabling the account again does not bring the ended session back.
    admin->setDisabled(ana, false);
    EXPECT_EQ(till("till1")->currentUser(), std::nullopt);
}

TEST_F(SignInTest, AuthStateChangesGivesTheCurrentUserFirstThenEachChange) {
    createOperator();
    auto auth = till();
    std::vector<std::optional<QString>> seen;
    auto record = [&seen](const std::optional<User>& u) {
        seen.push_back(u ? std::optional<QString>(u->email) : std::nullopt);
    };
    auto sub = auth->authStateChanges().listen(record);
    // Events are posted to the loop rather than delivered inside listen, so they must be drained
    // before looking at what was recorded.
    async::drainPosted();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::nullopt);

    await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    async::drainPosted();
    std::vector<std::optional<QString>> late;
    auto lateSub = auth->authStateChanges().listen(
        [&late](const std::optional<User>& u) { late.push_back(u ? std::optional<QString>(u->email) : std::nullopt); });
    // Nothing is drained between the late listener's start and this sign-out, yet it must still
    // hear ana first and the sign-out second.
    await(auth->signOut());
    async::drainPosted();

    EXPECT_EQ(seen, (std::vector<std::optional<QString>>{std::nullopt, "ana@venue.test", std::nullopt}));
    EXPECT_EQ(late, (std::vector<std::optional<QString>>{"ana@venue.test", std::nullopt}));

    sub.cancel();
    await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    async::drainPosted();
    // The cancelled listener stays at three entries while the late one grows from two to three, so
    // cancelling one subscription leaves the other running.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(late.size(), 3u);
}

TEST_F(SignInTest, RestartedTillReportsTheRememberedUserFirst) {
    createOperator();
    {
        auto auth = till();
        await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    }
    auto restarted = till();
    // The first event must already be the restored user; a passing "nobody" would make a restarted
    // till look signed out.
    const auto first = await(restarted->authStateChanges().first());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->email, "ana@venue.test");
}

}  // namespace

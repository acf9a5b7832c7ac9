/*
 * Tests account administration: creating, finding, changing and deleting accounts, the codes of
 * refused calls, and what is stored on disk. Admin calls answer directly, while sign-ins go
 * through a separate Auth object on the same database file and are awaited. The storage tests open
 * that file with SQLite themselves, so they see the stored rows and not what the classes report
 * about them.
 */
#include <sqlite3.h>

#include "tests/platform/auth/auth_fixture.h"

using namespace authtest;
using auth::UserRecord;

namespace {

class AdminTest : public AuthFixture {};

// Reads the first two columns of each row as text, so the query must select at least two. A failed
// open or prepare gives an empty list, which is why callers check the number of rows before they
// look at them.
std::vector<std::pair<QString, QString>> sqliteRows(const QString& db, const char* sql) {
    sqlite3* h = nullptr;
    std::vector<std::pair<QString, QString>> rows;
    if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                  QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
        }
        // Finalizing a null statement does nothing, so this also serves the case where the prepare
        // failed.
        sqlite3_finalize(st);
    }
    // Runs after a failed open as well, because SQLite normally hands out a handle even then and
    // it has to be released.
    sqlite3_close(h);
    return rows;
}

TEST_F(AdminTest, CreatesAccountsWithGivenOrRandomUids) {
    const QString given = admin->createUser(QString("op-1"), "Ana@Venue.test", kPassword, "Ana");
    const QString random = admin->createUser(std::nullopt, "ben@venue.test", kPassword);
    const QString random2 = admin->createUser(std::nullopt, "cleo@venue.test", kPassword);
    EXPECT_EQ(given, "op-1");
    EXPECT_EQ(random.size(), 28);
    EXPECT_NE(random, random2);
    // isLetterOrNumber alone would accept letters such as é; the limit of 128 narrows it to ASCII.
    for (QChar ch : random) EXPECT_TRUE(ch.isLetterOrNumber() && ch.unicode() < 128) << int(ch.unicode());

    EXPECT_EQ(admin->getUserByEmail("ANA@venue.test"), (UserRecord{"op-1", "ana@venue.test", "Ana", false}));
    EXPECT_EQ(admin->getUser(random), (UserRecord{random, "ben@venue.test", "", false}));
    EXPECT_EQ(admin->getUser("nobody"), std::nullopt);
    EXPECT_EQ(admin->getUserByEmail("nobody@venue.test"), std::nullopt);

    admin->updateDisplayName(random, "Ben");
    admin->setDisabled(random, true);
    EXPECT_EQ(admin->getUser(random), (UserRecord{random, "ben@venue.test", "Ben", true}));
}

TEST_F(AdminTest, RefusesBadInputWithTheAdminCodes) {
    // The account that the duplicate cases below collide with, and the target of the short new
    // password.
    admin->createUser(QString("op-1"), "ana@venue.test", kPassword);
    struct Case {
        const char* name;
        // Kept as a function so that the loop can run it inside thrownCode. A call that does not
        // throw gives an empty code there, so a missing refusal shows up as a mismatch.
        std::function<void()> call;
        QString code;
    };
    const Case cases[] = {
        {"same e-mail in other case", [&] { admin->createUser(std::nullopt, "ANA@venue.test", kPassword); },
         "email-already-exists"},
        {"same uid", [&] { admin->createUser(QString("op-1"), "ben@venue.test", kPassword); }, "uid-already-exists"},
        {"empty uid", [&] { admin->createUser(QString(""), "ben@venue.test", kPassword); }, "invalid-uid"},
        {"bad e-mail", [&] { admin->createUser(std::nullopt, "ben.venue.test", kPassword); }, "invalid-email"},
        {"short password", [&] { admin->createUser(std::nullopt, "ben@venue.test", "12345"); }, "invalid-password"},
        {"short new password", [&] { admin->updatePassword("op-1", "123"); }, "invalid-password"},
        {"update unknown", [&] { admin->updatePassword("nobody", kPassword); }, "user-not-found"},
        {"rename unknown", [&] { admin->updateDisplayName("nobody", "X"); }, "user-not-found"},
        {"disable unknown", [&] { admin->setDisabled("nobody", true); }, "user-not-found"},
        {"delete unknown", [&] { admin->deleteUser("nobody"); }, "user-not-found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownCode(c.call), c.code);
    }
    EXPECT_EQ(admin->getUserByEmail("ben@venue.test"), std::nullopt);  // nothing half-made
}

TEST_F(AdminTest, AccountsLiveOnlyInPrivateTablesAndPasswordsOnlyAsArgon2idHashes) {
    createOperator();
    auto auth = till();
    // Signing in and taking a token come first, so that whatever these steps store is part of the
    // check too.
    testsupport::await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword));
    testsupport::await(auth->idToken());

    // For an index, tbl_name is the table it belongs to, so indexes that SQLite names itself are
    // also judged by their table.
    const auto tables = sqliteRows(dbPath(), "SELECT tbl_name, name FROM sqlite_master");
    ASSERT_FALSE(tables.empty());
    for (const auto& [table, name] : tables) EXPECT_TRUE(table.startsWith("_auth_")) << name.toStdString();

    const auto users = sqliteRows(dbPath(), "SELECT email, password_hash FROM _auth_users");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(users[0].second.startsWith("$argon2id$"));
    // These digits begin kPassword, so the check would catch the password being stored in readable
    // form beside the hash.
    EXPECT_FALSE(users[0].second.contains("1234"));
}

TEST_F(AdminTest, DefaultCostHashIsArgon2idInteractiveAndSignsIn) {
    // A second Admin on the same file, with the interactive cost instead of the fixture's minimum;
    // hashing is noticeably slower here.
    auth::Admin production(dbPath(), auth::PasswordCost::interactive(), clock);
    const QString uid = production.createUser(std::nullopt, "ana@venue.test", kPassword);
    const auto users = sqliteRows(dbPath(), "SELECT uid, password_hash FROM _auth_users");
    ASSERT_EQ(users.size(), 1u);
    // The hash text carries its own parameters: m=65536 KiB is 64 MiB of memory, and t=2 is two
    // passes. The till below is given no cost setting, yet must verify this hash.
    EXPECT_TRUE(users[0].second.startsWith("$argon2id$v=19$m=65536,t=2,")) << users[0].second.toStdString();
    auto auth = till();
    EXPECT_EQ(testsupport::await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword)).uid, uid);
}

TEST_F(AdminTest, DeletingAnAccountFreesItsEmailForANewOne) {
    const QString uid = createOperator();
    admin->deleteUser(uid);
    EXPECT_EQ(admin->getUser(uid), std::nullopt);
    // Uses the same default e-mail as before, which would be refused with email-already-exists if
    // the deleted account still held it.
    const QString again = createOperator();
    EXPECT_NE(again, uid);
    auto auth = till();
    // Comparing the uid shows that the address now leads to the new account, not merely that a
    // sign-in works.
    EXPECT_EQ(testsupport::await(auth->signInWithEmailAndPassword("ana@venue.test", kPassword)).uid, again);
}

}  // namespace

TEST_F(AdminTest, PasswordMatchesOnlyTheCurrentPasswordOfAnExistingAccount) {
    const QString uid = admin->createUser(QString("op-9"), "dora@venue.test", kPassword, "Dora");
    EXPECT_TRUE(admin->passwordMatches(uid, kPassword));
    EXPECT_FALSE(admin->passwordMatches(uid, QString(kPassword) + "x"));
    // An unknown uid is answered with false, whereas updatePassword throws user-not-found for one.
    EXPECT_FALSE(admin->passwordMatches("nobody", kPassword));
    // Checked in both directions below: the old password must stop matching and the new one must
    // start to.
    admin->updatePassword(uid, "9876#NEW");
    EXPECT_FALSE(admin->passwordMatches(uid, kPassword));
    EXPECT_TRUE(admin->passwordMatches(uid, "9876#NEW"));
}

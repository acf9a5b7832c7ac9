// The set-up functions: companies, business units and the pairing password with its
// lock-out. Callable without a signed-in user.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "cloud/server/pairing_secrets.h"
#include "tests/cloud/in_process_cloud.h"
#include "tests/support/async_helpers.h"

namespace {

using cloudtest::InProcessCloud;

// Drives the set-up functions through an InProcessCloud and checks the HTTP status, error status
// and message of the replies. Each test builds its own cloud, so wrong passwords counted in one
// test do not reach another. The payload built here goes to verifyPosPairing, while field()
// flattens the listings for comparison. Tests that depend on time hand the cloud a manual clock
// and move it themselves, so minutes of lock-out pass without waiting. The last test leaves the
// calls aside and works on PairingSecrets and its database file directly.
QJsonObject pairingArgs(const QString& businessUnitId, const QString& password) {
    return {{QStringLiteral("companyId"), QStringLiteral("demo-bregdeti")},
            {QStringLiteral("businessUnitId"), businessUnitId},
            {QStringLiteral("password"), password}};
}

// Keeps the order of the list, so comparing the result with a QStringList checks order and number
// as well as values. An element without the key, or with a value that is not a string, adds an
// empty string instead of being skipped.
QStringList field(const QJsonArray& list, const char* key) {
    QStringList out;
    for (const auto& v : list) out << v.toObject().value(QLatin1String(key)).toString();
    return out;
}

TEST(SetupFunctions, ListsCompaniesAndTheirBusinessUnitsByName) {
    InProcessCloud cloud;
    const auto companies = cloud.call(QStringLiteral("listCompaniesForSetup"), QJsonValue());
    // Stops the test here on failure, because the list read below would just be empty, and prints
    // the raw reply to show why.
    ASSERT_EQ(companies.httpStatus, 200) << companies.raw.toStdString();
    const QJsonArray list = companies.result().value(QStringLiteral("companies")).toArray();
    EXPECT_EQ(field(list, "id"), QStringList{QStringLiteral("demo-bregdeti")});
    EXPECT_EQ(field(list, "name"), QStringList{QStringLiteral("Bregdeti Hospitality sh.p.k.")});

    const auto units = cloud.call(QStringLiteral("listBusinessUnitsForSetup"),
                                  QJsonObject{{QStringLiteral("companyId"), QStringLiteral("demo-bregdeti")}});
    ASSERT_EQ(units.httpStatus, 200) << units.raw.toStdString();
    const QJsonArray bus = units.result().value(QStringLiteral("businessUnits")).toArray();
    // The parentheses around the QStringList are needed: the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(field(bus, "id"), (QStringList{QStringLiteral("beach-bar"), QStringLiteral("restaurant")}));
    EXPECT_EQ(field(bus, "name"), (QStringList{QStringLiteral("Beach Bar Bregdeti"), QStringLiteral("Restorant Bregdeti")}));
}

TEST(SetupFunctions, AnEmptyDatabaseListsNoCompanies) {
    InProcessCloud cloud({.seedDemo = false});
    const auto reply = cloud.call(QStringLiteral("listCompaniesForSetup"), QJsonValue());
    ASSERT_EQ(reply.httpStatus, 200);
    // Checked apart from the emptiness below, because toArray() also gives an empty array for a
    // missing or null value. Without this line a reply lacking the key would pass.
    EXPECT_TRUE(reply.result().value(QStringLiteral("companies")).isArray());
    EXPECT_TRUE(reply.result().value(QStringLiteral("companies")).toArray().isEmpty());
}

TEST(SetupFunctions, BusinessUnitListingChecksItsArgument) {
    InProcessCloud cloud;
    struct Case {
        const char* what;
        QJsonValue data;
        int http;
        const char* status;
    };
    // A missing, wrongly typed, empty or path-like id is a bad argument (400), while a well-formed
    // id that names no company is 404. The path row starts with an existing company's id, so it
    // shows that the slashes are refused and not cut off.
    const Case cases[] = {
        {"no data", QJsonValue(), 400, "INVALID_ARGUMENT"},
        {"missing companyId", QJsonObject{}, 400, "INVALID_ARGUMENT"},
        {"companyId a number", QJsonObject{{"companyId", 7}}, 400, "INVALID_ARGUMENT"},
        {"companyId empty", QJsonObject{{"companyId", ""}}, 400, "INVALID_ARGUMENT"},
        {"companyId a path", QJsonObject{{"companyId", "demo-bregdeti/businessUnits/restaurant"}}, 400, "INVALID_ARGUMENT"},
        {"unknown company", QJsonObject{{"companyId", "nope"}}, 404, "NOT_FOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = cloud.call(QStringLiteral("listBusinessUnitsForSetup"), c.data);
        EXPECT_EQ(reply.httpStatus, c.http) << reply.raw.toStdString();
        EXPECT_EQ(reply.errorStatus(), QLatin1String(c.status));
    }
}

TEST(VerifyPosPairing, AcceptsTheRightPasswordAndRefusesOthers) {
    InProcessCloud cloud;
    // Comes first to show that the pairing works, so the refusals below can be put down to the
    // password alone.
    const auto ok = cloud.call(QStringLiteral("verifyPosPairing"), pairingArgs(QStringLiteral("restaurant"), QStringLiteral("DETI-4821")));
    EXPECT_EQ(ok.httpStatus, 200) << ok.raw.toStdString();

    // One business unit's password does not pair another; case and spaces count.
    for (const QString& wrong : {QStringLiteral("PLAZH-7305"), QStringLiteral("deti-4821"), QStringLiteral(" DETI-4821")}) {
        SCOPED_TRACE(wrong.toStdString());
        // The loop makes three wrong attempts on one business unit. The fifth wrong password is
        // still answered PERMISSION_DENIED, but a sixth attempt would get RESOURCE_EXHAUSTED, so
        // the list can grow by two values at most.
        const auto reply = cloud.call(QStringLiteral("verifyPosPairing"), pairingArgs(QStringLiteral("restaurant"), wrong));
        EXPECT_EQ(reply.httpStatus, 403);
        EXPECT_EQ(reply.errorStatus(), QStringLiteral("PERMISSION_DENIED"));
        // Looks for a fragment only, so the rest of the message may be reworded without breaking
        // the test.
        EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("pasakte"))) << reply.errorMessage().toStdString();
    }
}

TEST(VerifyPosPairing, RefusesBadArgumentsWithoutCountingThem) {
    // Declared before the cloud, which is given a bare pointer to it: locals are destroyed in
    // reverse order, so the clock outlives its user. It is never advanced here, so all the calls
    // fall at the same moment.
    auto clock = cloudtest::manualClockAtNow();
    InProcessCloud cloud({.scheduler = clock.get()});
    struct Case {
        const char* what;
        QJsonObject data;
        int http;
        const char* status;
    };
    const Case cases[] = {
        {"missing password", {{"companyId", "demo-bregdeti"}, {"businessUnitId", "restaurant"}}, 400, "INVALID_ARGUMENT"},
        {"password a number", {{"companyId", "demo-bregdeti"}, {"businessUnitId", "restaurant"}, {"password", 4821}}, 400, "INVALID_ARGUMENT"},
        {"missing business unit", {{"companyId", "demo-bregdeti"}, {"password", "x"}}, 400, "INVALID_ARGUMENT"},
        {"unknown business unit", {{"companyId", "demo-bregdeti"}, {"businessUnitId", "nope"}, {"password", "x"}}, 404, "NOT_FOUND"},
        {"unknown company", {{"companyId", "nope"}, {"businessUnitId", "restaurant"}, {"password", "x"}}, 404, "NOT_FOUND"},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto reply = cloud.call(QStringLiteral("verifyPosPairing"), c.data);
            EXPECT_EQ(reply.httpStatus, c.http) << reply.raw.toStdString();
            EXPECT_EQ(reply.errorStatus(), QLatin1String(c.status));
        }
    // Ten refused calls, none a wrong password: the business unit is not locked.
    const auto ok = cloud.call(QStringLiteral("verifyPosPairing"), pairingArgs(QStringLiteral("restaurant"), QStringLiteral("DETI-4821")));
    EXPECT_EQ(ok.httpStatus, 200) << ok.raw.toStdString();
}

TEST(VerifyPosPairing, FiveWrongPasswordsLockTheBusinessUnitForFifteenMinutes) {
    auto clock = cloudtest::manualClockAtNow();
    InProcessCloud cloud({.scheduler = clock.get()});
    const auto attempt = [&](const QString& bu, const QString& password) {
        return cloud.call(QStringLiteral("verifyPosPairing"), pairingArgs(bu, password));
    };
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        // The fifth wrong password is itself still answered as wrong; the lock shows from the next
        // call on.
        EXPECT_EQ(attempt(QStringLiteral("restaurant"), QStringLiteral("wrong")).errorStatus(), QStringLiteral("PERMISSION_DENIED"));
        // The attempts fall at minutes 0, 1, 2, 3 and 4, and the loop ends at minute 5. The lock
        // therefore runs from minute 4 to minute 19.
        clock->advance(std::chrono::minutes(1));
    }
    // Locked: even the right password is refused, with the status the setup screen maps.
    const auto locked = attempt(QStringLiteral("restaurant"), QStringLiteral("DETI-4821"));
    EXPECT_EQ(locked.httpStatus, 429);
    EXPECT_EQ(locked.errorStatus(), QStringLiteral("RESOURCE_EXHAUSTED"));
    EXPECT_TRUE(locked.errorMessage().contains(QStringLiteral("Shume tentativa"))) << locked.errorMessage().toStdString();

    // The other business unit is not affected.
    EXPECT_EQ(attempt(QStringLiteral("beach-bar"), QStringLiteral("PLAZH-7305")).httpStatus, 200);

    // The lock started with the fifth wrong password, 1 minute ago.
    clock->advance(std::chrono::minutes(13));
    // This is minute 18, 14 minutes after the fifth wrong password. A lock counted from the first
    // one would have ended at minute 15 and let this through.
    EXPECT_EQ(attempt(QStringLiteral("restaurant"), QStringLiteral("DETI-4821")).errorStatus(), QStringLiteral("RESOURCE_EXHAUSTED"));
    // Now at 19:01, one second past the end of the lock. The refused attempts at minutes 5 and 18
    // must not have prolonged it.
    clock->advance(std::chrono::minutes(1) + std::chrono::seconds(1));
    EXPECT_EQ(attempt(QStringLiteral("restaurant"), QStringLiteral("DETI-4821")).httpStatus, 200);

    // After the lock the count starts afresh: one wrong password is just wrong.
    EXPECT_EQ(attempt(QStringLiteral("restaurant"), QStringLiteral("wrong")).errorStatus(), QStringLiteral("PERMISSION_DENIED"));
    EXPECT_EQ(attempt(QStringLiteral("restaurant"), QStringLiteral("DETI-4821")).httpStatus, 200);
}

TEST(VerifyPosPairing, WrongPasswordsOutsideTheWindowDoNotAddUp) {
    auto clock = cloudtest::manualClockAtNow();
    InProcessCloud cloud({.scheduler = clock.get()});
    const auto wrong = [&] {
        return cloud.call(QStringLiteral("verifyPosPairing"), pairingArgs(QStringLiteral("restaurant"), QStringLiteral("wrong")));
    };
    // Four is one short of the five that lock. The clock stands still between them, so they all
    // leave the window together.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wrong().errorStatus(), QStringLiteral("PERMISSION_DENIED"));
    clock->advance(std::chrono::minutes(15) + std::chrono::seconds(1));
    // Four old attempts have left the window; this is the first of a new count.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wrong().errorStatus(), QStringLiteral("PERMISSION_DENIED"));
    // Eight wrong passwords have been sent by now. Had the first four still counted, the lock
    // would have been set and this would be refused with 429.
    const auto stillOpen = cloud.call(QStringLiteral("verifyPosPairing"), pairingArgs(QStringLiteral("restaurant"), QStringLiteral("DETI-4821")));
    EXPECT_EQ(stillOpen.httpStatus, 200) << stillOpen.raw.toStdString();
}

TEST(VerifyPosPairing, ABusinessUnitWithoutPasswordCannotBePaired) {
    InProcessCloud cloud;
    // Goes to the service directly. The call below uses the password that the seeded unit accepts
    // elsewhere, so the refusal comes from the removal.
    cloud.services().pairing().removePassword(QStringLiteral("demo-bregdeti"), QStringLiteral("beach-bar"));
    const auto reply = cloud.call(QStringLiteral("verifyPosPairing"), pairingArgs(QStringLiteral("beach-bar"), QStringLiteral("PLAZH-7305")));
    // The answer differs from that for a wrong password (403, PERMISSION_DENIED), so a caller can
    // tell a unit without a password from a mistyped one.
    EXPECT_EQ(reply.httpStatus, 400);
    EXPECT_EQ(reply.errorStatus(), QStringLiteral("FAILED_PRECONDITION"));
}

TEST(PairingSecrets, KeepsOnlyAHashAndRehashesOnlyOnChange) {
    QTemporaryDir dir;
    async::ManualScheduler clock;
    cloud::PairingSecrets secrets(dir.filePath(QStringLiteral("p.db")), clock, auth::PasswordCost::minimum());
    EXPECT_TRUE(secrets.setPassword(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("open-sesame")));
    // The return value tells whether the stored password changed: repeating the same one gives
    // false, the first and a different one give true.
    EXPECT_FALSE(secrets.setPassword(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("open-sesame")));
    EXPECT_TRUE(secrets.setPassword(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("new-one")));
    // Replacing a password must end the old one, so the first password is now wrong and the second
    // is accepted.
    EXPECT_EQ(testsupport::await(secrets.verify(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("open-sesame"))),
              cloud::PairingSecrets::Verdict::Wrong);
    EXPECT_EQ(testsupport::await(secrets.verify(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("new-one"))),
              cloud::PairingSecrets::Verdict::Accepted);

    QFile file(dir.filePath(QStringLiteral("p.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // SQLite in WAL mode keeps recent commits in this side file until a checkpoint, and the
    // database is still open here. Searching the main file alone could miss what was just written.
    // If there is no such file, the main file is enough.
    QFile wal(dir.filePath(QStringLiteral("p.db-wal")));
    if (wal.open(QIODevice::ReadOnly)) bytes += wal.readAll();
    EXPECT_FALSE(bytes.contains("new-one"));
    // Shows that the bytes searched do contain the stored hash; otherwise the absence of the
    // password above would prove nothing.
    EXPECT_TRUE(bytes.contains("$argon2id$"));
}

}  // namespace

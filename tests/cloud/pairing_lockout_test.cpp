// The pairing lock-out holds across connections to one file (several tolv_cloud
// processes): wrong passwords checked at the same time count together.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "cloud/server/pairing_secrets.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"

namespace {

using Verdict = cloud::PairingSecrets::Verdict;

// Each PairingSecrets has its own connection to the same file, as separate processes would. A
// count kept in memory would let each of the three allow the full number of guesses, so the total
// shows whether they share it.
TEST(PairingLockout, ConnectionsRacingOnOneFileCheckAtMostFiveWrongPasswords) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cloud.db"));
    // This clock moves only through advance(), so a slow run cannot let the lock-out expire by
    // itself.
    async::ManualScheduler clock;
    std::vector<std::unique_ptr<cloud::PairingSecrets>> servers;
    for (int i = 0; i < 3; ++i)
        servers.push_back(std::make_unique<cloud::PairingSecrets>(path, clock, auth::PasswordCost::minimum()));
    // Set through the first connection only. The others must find the password in the file, which
    // the last check confirms through servers[1].
    servers[0]->setPassword(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"));

    // Every attempt is under way before any password check has finished.
    std::vector<async::Future<Verdict>> attempts;
    // Six rounds over three servers make 18 guesses, spread evenly. Nothing is awaited inside the
    // loop, since that would let each guess finish before the next and remove the race.
    for (int round = 0; round < 6; ++round)
        for (auto& server : servers)
            attempts.push_back(server->verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("guess")));
    // A verdict that never occurs reads as 0 from the map. The two expected counts add up to 18,
    // so a verdict of any other kind makes a check fail.
    std::map<Verdict, int> seen;
    for (const auto& a : attempts) ++seen[testsupport::await(a)];
    EXPECT_EQ(seen[Verdict::Wrong], cloud::PairingSecrets::kMaxWrongAttempts);
    EXPECT_EQ(seen[Verdict::LockedOut], 18 - cloud::PairingSecrets::kMaxWrongAttempts);

    // Locked on every connection, even for the right password, until the time is up.
    for (auto& server : servers)
        EXPECT_EQ(testsupport::await(server->verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"))),
                  Verdict::LockedOut);
    // Advances by exactly the lock-out time, so the lock must be over at that moment and not a
    // millisecond later.
    clock.advance(std::chrono::milliseconds(cloud::PairingSecrets::kLockoutMs));
    EXPECT_EQ(testsupport::await(servers[1]->verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"))),
              Verdict::Accepted);
}

// Four wrong guesses stay below the limit, the right password clears them, and four more must then
// all be Wrong. Without the clearing the count would run on towards eight and some would be
// LockedOut.
TEST(PairingLockout, ARightPasswordCheckedMeanwhileClearsTheCount) {
    QTemporaryDir dir;
    async::ManualScheduler clock;
    cloud::PairingSecrets secrets(dir.filePath(QStringLiteral("cloud.db")), clock, auth::PasswordCost::minimum());
    secrets.setPassword(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"));
    std::vector<async::Future<Verdict>> attempts;
    // These four are started together, while the four after the right password are awaited one at
    // a time.
    for (int i = 0; i < 4; ++i)
        attempts.push_back(secrets.verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("guess")));
    for (const auto& a : attempts) EXPECT_EQ(testsupport::await(a), Verdict::Wrong);
    EXPECT_EQ(testsupport::await(secrets.verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"))),
              Verdict::Accepted);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(testsupport::await(secrets.verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("guess"))),
                  Verdict::Wrong)
            << "the count started again after the right password";
}

// Repeats the race with real server processes over HTTP, where the database file is all they
// share.
TEST(PairingLockout, TwoServerProcessesOnOneFileLetFiveWrongPasswordsThrough) {
    testsupport::CloudProcess first;
    ASSERT_TRUE(first.started()) << first.error().toStdString();
    // The second process opens the first one's database, which is already seeded, so it must not
    // seed again. It starts only after the first is known to be up.
    testsupport::CloudProcess second({.seedDemo = false, .databasePath = first.databasePath()});
    ASSERT_TRUE(second.started()) << second.error().toStdString();

    QNetworkAccessManager manager;
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                                       QJsonObject{{QStringLiteral("companyId"), QStringLiteral("demo-bregdeti")},
                                                                   {QStringLiteral("businessUnitId"), QStringLiteral("restaurant")},
                                                                   {QStringLiteral("password"), QStringLiteral("guess")}}}})
                                .toJson(QJsonDocument::Compact);
    std::vector<QNetworkReply*> replies;
    // Even numbers go to the first server and odd ones to the second, twelve each. post() returns
    // at once, and the requests proceed while the event loop below runs.
    for (int i = 0; i < 24; ++i) {
        QNetworkRequest request(QUrl((i % 2 ? second : first).baseUrl() + QStringLiteral("/verifyPosPairing")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        replies.push_back(manager.post(request, body));
    }
    QElapsedTimer clock;
    clock.start();
    const auto allDone = [&] {
        // A reply that failed is finished too, so this waits for an outcome of any kind.
        return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
    };
    while (!allDone() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Stops here after a timeout, because unfinished replies would be counted below without their
    // bodies.
    ASSERT_TRUE(allDone());
    std::map<QString, int> statuses;
    for (QNetworkReply* r : replies) {
        // Qt treats 4xx answers as errors but still lets the body be read, and the callable's
        // error status is in there.
        const QJsonObject error = QJsonDocument::fromJson(r->readAll()).object().value(QStringLiteral("error")).toObject();
        // A reply without an error object, such as a lost connection or an accepted password, is
        // counted under the empty string. The two sums below would then fall short of 24.
        ++statuses[error.value(QStringLiteral("status")).toString()];
        r->deleteLater();
    }
    // PERMISSION_DENIED stands for a password that was checked and found wrong, RESOURCE_EXHAUSTED
    // for a guess turned away by the lock-out.
    EXPECT_EQ(statuses[QStringLiteral("PERMISSION_DENIED")], cloud::PairingSecrets::kMaxWrongAttempts);
    EXPECT_EQ(statuses[QStringLiteral("RESOURCE_EXHAUSTED")], 24 - cloud::PairingSecrets::kMaxWrongAttempts);
}

}  // namespace

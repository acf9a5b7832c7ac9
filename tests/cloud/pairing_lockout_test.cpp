// The pairing lock-out holds across connections to one file (several tolv_cloud
// processes): wrong passwords checked at the same time count together.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>

#include "cloud/server/pairing_secrets.h"
#include "tests/support/async_helpers.h"

namespace {

using Verdict = cloud::PairingSecrets::Verdict;

TEST(PairingLockout, ConnectionsRacingOnOneFileCheckAtMostFiveWrongPasswords) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cloud.db"));
    async::ManualScheduler clock;
    std::vector<std::unique_ptr<cloud::PairingSecrets>> servers;
    for (int i = 0; i < 3; ++i)
        servers.push_back(std::make_unique<cloud::PairingSecrets>(path, clock, auth::PasswordCost::minimum()));
    servers[0]->setPassword(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"));

    // Every attempt is under way before any password check has finished.
    std::vector<async::Future<Verdict>> attempts;
    for (int round = 0; round < 6; ++round)
        for (auto& server : servers)
            attempts.push_back(server->verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("guess")));
    std::map<Verdict, int> seen;
    for (const auto& a : attempts) ++seen[testsupport::await(a)];
    EXPECT_EQ(seen[Verdict::Wrong], cloud::PairingSecrets::kMaxWrongAttempts);
    EXPECT_EQ(seen[Verdict::LockedOut], 18 - cloud::PairingSecrets::kMaxWrongAttempts);

    // Locked on every connection, even for the right password, until the time is up.
    for (auto& server : servers)
        EXPECT_EQ(testsupport::await(server->verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"))),
                  Verdict::LockedOut);
    clock.advance(std::chrono::milliseconds(cloud::PairingSecrets::kLockoutMs));
    EXPECT_EQ(testsupport::await(servers[1]->verify(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"))),
              Verdict::Accepted);
}

TEST(PairingLockout, ARightPasswordCheckedMeanwhileClearsTheCount) {
    QTemporaryDir dir;
    async::ManualScheduler clock;
    cloud::PairingSecrets secrets(dir.filePath(QStringLiteral("cloud.db")), clock, auth::PasswordCost::minimum());
    secrets.setPassword(QStringLiteral("c"), QStringLiteral("bu"), QStringLiteral("right-one"));
    std::vector<async::Future<Verdict>> attempts;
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

}  // namespace

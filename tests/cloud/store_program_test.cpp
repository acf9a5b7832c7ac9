// Two tills on the real tolv_cloud program, its store in a SQLite file or in PostgreSQL:
// the store over the network with the deployment's own rules checked by the server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "cloud/demo/demo_data.h"
#include "platform/auth/auth.h"
#include "platform/store/store.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/pg_cluster.h"

using store::Map;
using store::Value;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// The %1 takes the demo company's id in SetUp, so both tills of a test address the same order
// document.
const QString kOrder = QStringLiteral("companies/%1/businessUnits/restaurant/orders/T7");

enum class ServerEngine { Sqlite, Postgres };

class StoreOnTheProgram : public ::testing::TestWithParam<ServerEngine> {
protected:
    // GTEST_SKIP and a failed ASSERT both leave SetUp at once and keep the test body from running.
    // cloud_ may therefore still be null at teardown, but never inside a test.
    void SetUp() override {
        testsupport::CloudProcess::Options options;
        if (GetParam() == ServerEngine::Postgres) {
            auto* pg = testsupport::PgCluster::shared();
            if (!pg->isRunning()) GTEST_SKIP() << "No PostgreSQL: " << pg->problem().toStdString();
            options.postgres = pg->freshConninfo();
            ASSERT_FALSE(options.postgres.isEmpty()) << pg->problem().toStdString();
        }
        cloud_ = std::make_unique<testsupport::CloudProcess>(options);
        ASSERT_TRUE(cloud_->started()) << cloud_->error().toStdString();
        order_ = kOrder.arg(cloud::demoData().companyId);
    }

    // The order of the two members matters: db asks auth for its tokens through a raw pointer, and
    // members are destroyed last to first, so db goes before the auth it points to.
    struct Till {
        std::unique_ptr<auth::Auth> auth;
        std::unique_ptr<store::Database> db;
    };
    // A till signed in as the demo operator with that PIN.
    Till till(const QString& name, const QString& email, const QString& pin) {
        // Signing in has to finish before the database is set up, because the uid it yields goes
        // into setAuthUid. The name keeps the files of two tills apart in the shared folder: "a"
        // gives the auth file a and the database a.db.
        Till t;
        t.auth = std::make_unique<auth::Auth>(cloud_->databasePath(), dir_.filePath(name));
        const auth::User user = await(t.auth->signInWithEmailAndPassword(email, pin + cloud_->pinSuffix()));
        store::Database::Settings s;
        s.server = QUrl(cloud_->baseUrl());
        t.db = std::make_unique<store::Database>(dir_.filePath(name + QStringLiteral(".db")), s);
        // The token source captures the Auth object itself and not t, which is a local. The object
        // stays at its address when the Till is moved out to the caller, so the pointer remains
        // good.
        auth::Auth* a = t.auth.get();
        t.db->setIdTokenSource([a](bool force) { return a->idToken(force); });
        t.db->setAuthUid(user.uid);
        return t;
    }
    // Gives false when the wait runs out, so callers assert on it before they count on an answer
    // from the server.
    static bool online(store::Database& db) {
        return waitUntil([&] { return db.isNetworkEnabled(); });
    }

    // Tills are locals of the test bodies and are gone before these members. After them cloud_ is
    // destroyed ahead of dir_, so the folder with the tills' files goes last.
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::CloudProcess> cloud_;
    QString order_;
};

// The returned word becomes the end of each test's name, as in .../Postgres. GoogleTest accepts
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, StoreOnTheProgram, ::testing::Values(ServerEngine::Sqlite, ServerEngine::Postgres),
                         [](const auto& info) { return info.param == ServerEngine::Postgres ? "Postgres" : "Sqlite"; });

// Turns a future's outcome into one string, so that a refusal, a success and a wait that ran out
// can all be compared with EXPECT_EQ and a failed check prints which one it was. The error is
// rethrown because its type can only be told apart in a catch.
template <class T>
QString codeOf(const async::Future<T>& f) {
    if (!testsupport::waitFor(f)) return QStringLiteral("<pending>");
    if (!f.isFailed()) return QStringLiteral("<succeeded>");
    try {
        std::rethrow_exception(f.error());
    } catch (const store::StoreException& e) {
        return e.code();
    } catch (...) {
        return QStringLiteral("<other>");
    }
}

}  // namespace

TEST_P(StoreOnTheProgram, ATableHeldOnOneTillIsRefusedOnTheOther) {
    Till arta = till(QStringLiteral("a"), QStringLiteral("arta.hoxha@bregdeti.example"), QStringLiteral("1234"));
    Till besnik = till(QStringLiteral("b"), QStringLiteral("besnik.krasniqi@bregdeti.example"), QStringLiteral("2222"));
    ASSERT_TRUE(online(*arta.db));
    ASSERT_TRUE(online(*besnik.db));

    await(arta.db->doc(order_).set({{"operatorUid", "demo-arta"}, {"label", "T7"}, {"note", "by the window"}}));
    auto onB = besnik.db->doc(order_);
    // The second till may answer its first reads before the other's write has reached it, so the
    // read is repeated until the holder's uid shows up.
    ASSERT_TRUE(waitUntil([&] { return await(onB.get()).data().value("operatorUid") == Value("demo-arta"); }));
    EXPECT_FALSE(await(onB.get()).metadata().fromCache);

    // The server refuses what the till's own rules did not check, and the till shows the
    // order as the server has it again.
    EXPECT_EQ(codeOf(onB.update({{"note", "by the door"}})), "permission-denied");
    // The failed future alone does not prove that the local copy has been put back. The note is
    // read only once no write is pending, since before that it could still be "by the door".
    ASSERT_TRUE(waitUntil([&] { return !await(onB.get()).metadata().hasPendingWrites; }));
    EXPECT_EQ(await(onB.get()).data().value("note"), Value("by the window"));

    // Fiscal members are the cloud's alone, whoever holds the table.
    EXPECT_EQ(codeOf(arta.db->doc(order_).update({{"fiscal", Map{{"nivf", "X"}}}})), "permission-denied");
    // Another company's documents are neither streamed nor written.
    EXPECT_EQ(codeOf(arta.db->doc(QStringLiteral("companies/other/users/demo-arta")).set({{"x", 1}})),
              "permission-denied");
}

// The server's rules look at the sale's earlier returns, in either engine: no more of an
// item is returned than was sold.
TEST_P(StoreOnTheProgram, ReturnsOfASaleAddUpToNoMoreThanItSold) {
    Till arta = till(QStringLiteral("a"), QStringLiteral("arta.hoxha@bregdeti.example"), QStringLiteral("1234"));
    ASSERT_TRUE(online(*arta.db));
    const QString unit = QStringLiteral("companies/%1/businessUnits/restaurant/").arg(cloud::demoData().companyId);
    // Sale and returns share item code, price and round number, and differ in the quantity alone.
    const auto coffees = [](double qty) {
        return store::List{Map{{"itemCode", "KAF-002"}, {"unitPrice", 150}, {"qty", qty}, {"roundNumber", 0}}};
    };
    auto sale = arta.db->doc(unit + "tickets/S1");
    await(sale.set({{"status", "open"}, {"operatorUid", "demo-arta"}, {"lines", coffees(2)}}));
    await(sale.update({{"status", "completed"}, {"nonFiscal", true}}));
    // Each return gives back one coffee for 1 x 150. With two sold, r1 makes 1 of 2 and r2 makes 2
    // of 2, while r3 would make 3 of 2. codeOf waits for each outcome before the next write
    // starts, so the earlier returns are settled by the time r3 is judged.
    const Map oneBack{{"sourceCollection", "tickets"}, {"sourceId", "S1"}, {"operatorUid", "demo-arta"},
                      {"lines", coffees(1)}, {"total", 150}};
    EXPECT_EQ(codeOf(arta.db->doc(unit + "returns/r1").set(oneBack)), "<succeeded>");
    EXPECT_EQ(codeOf(arta.db->doc(unit + "returns/r2").set(oneBack)), "<succeeded>");
    EXPECT_EQ(codeOf(arta.db->doc(unit + "returns/r3").set(oneBack)), "permission-denied") << "both coffees are back";
}

TEST_P(StoreOnTheProgram, ATillCutOffFromTheServerGoesOnFromItsCache) {
    Till arta = till(QStringLiteral("a"), QStringLiteral("arta.hoxha@bregdeti.example"), QStringLiteral("1234"));
    ASSERT_TRUE(online(*arta.db));
    auto company = arta.db->doc(QStringLiteral("companies/") + cloud::demoData().companyId);
    ASSERT_TRUE(waitUntil([&] { return await(company.get()).exists(); }));

    // Declared before the subscription so that it outlives it: the listener writes to this vector
    // through a reference.
    std::vector<bool> fromCache;
    auto sub = company.snapshots(true).listen([&](const store::DocumentSnapshot& s) {
        fromCache.push_back(s.metadata().fromCache);
    });
    // A snapshot from the server has to come first, or the later change to cached data would prove
    // nothing. The check for an empty vector guards back(), which is undefined without elements;
    // later waits can drop it because the vector only grows.
    ASSERT_TRUE(waitUntil([&] { return !fromCache.empty() && !fromCache.back(); }));

    ASSERT_EQ(cloud_->stop(), 0);
    ASSERT_TRUE(waitUntil([&] { return fromCache.back(); }));
    EXPECT_FALSE(arta.db->isNetworkEnabled());
    // Selling goes on: the write waits in the cache.
    auto write = arta.db->doc(order_).set({{"operatorUid", "demo-arta"}, {"label", "T7"}});
    // The write is not awaited, as no server is left to confirm it. The read still finds the
    // order, marked as pending, and the write's own future stays open.
    EXPECT_TRUE(await(arta.db->doc(order_).get()).metadata().hasPendingWrites);
    EXPECT_FALSE(write.isReady());
}

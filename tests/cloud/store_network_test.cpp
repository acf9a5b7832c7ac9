// The store's networked form end to end in one process: the real HTTP server and store
// endpoint over a server database, and tills whose files are caches, talking over
// loopback WebSockets.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QWebSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "cloud/server/cloud_services.h"
#include "cloud/server/http_server.h"
#include "cloud/server/store_endpoint.h"
#include "platform/auth/auth.h"
#include "platform/sqlite/connection.h"
#include "platform/store/internal/engine.h"
#include "platform/store/served_store.h"
#include "platform/store/store.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"

using store::Map;
using store::Value;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// Signed-in users may do anything but write below "locked".
std::optional<QString> testRules(const store::RuleRequest& r) {
    if (r.authUid.isEmpty()) return QStringLiteral("Sign in first.");
    const bool write = r.operation != store::RuleRequest::Operation::Get && r.operation != store::RuleRequest::Operation::List;
    if (write && r.path.startsWith(QLatin1String("locked/"))) return QStringLiteral("Locked.");
    return std::nullopt;
}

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

class StoreNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        services_ = std::make_unique<cloud::CloudServices>(
            cloud::CloudSettings{dir_.filePath(QStringLiteral("cloud.db")), std::nullopt, auth::PasswordCost::minimum()});
        services_->accounts().createUser(QStringLiteral("u1"), QStringLiteral("u1@tolv.test"), QStringLiteral("secret-1"));
        serve();
        ASSERT_NE(port_, 0);
        auth_ = std::make_unique<auth::Auth>(dir_.filePath(QStringLiteral("cloud.db")), dir_.filePath(QStringLiteral("session")));
        await(auth_->signInWithEmailAndPassword(QStringLiteral("u1@tolv.test"), QStringLiteral("secret-1")));
        token_ = await(auth_->idToken(false));
    }

    // Serves db (the cloud's own when none) with settings_ and rules through a new endpoint
    // on port (0: a free one); the previous endpoint and server go first.
    void serve(std::optional<store::Database> db = std::nullopt, store::RulesFn rules = &testRules, quint16 port = 0) {
        endpoint_.reset();
        http_.reset();
        http_ = std::make_unique<cloud::HttpServer>(cloud::HttpServerSettings{});
        endpoint_ = std::make_unique<cloud::StoreEndpoint>(db ? std::move(*db) : services_->db(), services_->tokens(),
                                                           std::move(rules), settings_);
        endpoint_->attach(http_->router());
        port_ = http_->listen(QHostAddress::LocalHost, port);
    }

    QUrl serverUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

    // A till whose cache is <name>.db, signed in as u1.
    std::unique_ptr<store::Database> till(const QString& name) {
        store::Database::Settings s;
        s.server = serverUrl();
        auto db = std::make_unique<store::Database>(dir_.filePath(name + QStringLiteral(".db")), s);
        const QString token = token_;
        db->setIdTokenSource([token](bool) { return async::makeReady(token); });
        db->setAuthUid(QStringLiteral("u1"));
        return db;
    }
    static bool online(store::Database& db) {
        return waitUntil([&] { return db.isNetworkEnabled(); });
    }
    store::Database& server() { return services_->db(); }
    Map serverData(const QString& path) { return await(server().doc(path).get()).data(); }

    QTemporaryDir dir_;
    cloud::StoreEndpointSettings settings_;
    std::unique_ptr<cloud::CloudServices> services_;
    std::unique_ptr<cloud::HttpServer> http_;
    std::unique_ptr<cloud::StoreEndpoint> endpoint_;
    std::unique_ptr<auth::Auth> auth_;
    QString token_;
    quint16 port_ = 0;
};

struct DocRecorder {
    std::shared_ptr<std::vector<store::DocumentSnapshot>> snaps = std::make_shared<std::vector<store::DocumentSnapshot>>();
    async::Subscription sub;
    explicit DocRecorder(const store::DocumentReference& ref) {
        auto s = snaps;
        sub = ref.snapshots(true).listen([s](const store::DocumentSnapshot& snap) { s->push_back(snap); });
    }
    const store::DocumentSnapshot& last() const { return snaps->back(); }
};

}  // namespace

TEST_F(StoreNetwork, AWriteIsPendingInTheCacheUntilTheServerAcknowledgesIt) {
    auto a = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*a));
    auto ref = a->doc(QStringLiteral("orders/o1"));
    DocRecorder seen(ref);

    auto done = ref.set({{"label", "T1"}, {"at", Value::serverTimestamp()}});
    // Applied to the cache at once, before the server has answered.
    const auto local = await(ref.get(store::Source::Cache));
    EXPECT_EQ(local.data().value("label"), Value("T1"));
    EXPECT_TRUE(local.metadata().hasPendingWrites);

    await(done);
    EXPECT_EQ(serverData(QStringLiteral("orders/o1")).value("label"), Value("T1"));
    // Listeners end on the server's state: its commit time, nothing pending.
    ASSERT_TRUE(waitUntil([&] {
        return !seen.snaps->empty() && !seen.last().metadata().hasPendingWrites &&
               seen.last().data().value("at") == serverData(QStringLiteral("orders/o1")).value("at");
    }));
    EXPECT_TRUE(std::any_of(seen.snaps->begin(), seen.snaps->end(),
                            [](const auto& s) { return s.metadata().hasPendingWrites; }));
}

TEST_F(StoreNetwork, ARefusedWriteRollsBackToTheServersState) {
    await(server().doc(QStringLiteral("locked/l1")).set({{"state", "server"}}));
    auto a = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*a));
    auto ref = a->doc(QStringLiteral("locked/l1"));
    ASSERT_TRUE(waitUntil([&] { return await(ref.get(store::Source::Cache)).exists(); }));
    DocRecorder seen(ref);

    auto refused = ref.set({{"state", "mine"}});
    EXPECT_EQ(codeOf(refused), "permission-denied");
    ASSERT_TRUE(waitUntil([&] { return !seen.snaps->empty() && !seen.last().metadata().hasPendingWrites; }));
    EXPECT_EQ(seen.last().data().value("state"), Value("server"));
    EXPECT_EQ(await(ref.get(store::Source::Cache)).data().value("state"), Value("server"));
    EXPECT_EQ(serverData(QStringLiteral("locked/l1")).value("state"), Value("server"));
}

TEST_F(StoreNetwork, TwoTillsSeeEachOthersChanges) {
    auto a = till(QStringLiteral("a"));
    auto b = till(QStringLiteral("b"));
    ASSERT_TRUE(online(*a));
    ASSERT_TRUE(online(*b));
    DocRecorder onB(b->doc(QStringLiteral("tables/t1")));

    await(a->doc(QStringLiteral("tables/t1")).set({{"heldBy", "op-a"}}));
    ASSERT_TRUE(waitUntil([&] { return !onB.snaps->empty() && onB.last().data().value("heldBy") == Value("op-a"); }));
    EXPECT_FALSE(onB.last().metadata().fromCache);

    await(b->doc(QStringLiteral("tables/t1")).update({{"heldBy", "op-b"}}));
    ASSERT_TRUE(waitUntil([&] {
        return await(a->doc(QStringLiteral("tables/t1")).get(store::Source::Cache)).data().value("heldBy") == Value("op-b");
    }));
    // A query sees the other till's documents too.
    await(b->doc(QStringLiteral("tables/t2")).set({{"heldBy", "op-b"}}));
    ASSERT_TRUE(waitUntil([&] {
        return await(a->collection(QStringLiteral("tables")).where("heldBy", "==", "op-b").get()).size() == 2;
    }));
}

TEST_F(StoreNetwork, WritesMadeOfflineLandInOrderAfterReconnecting) {
    auto a = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*a));
    DocRecorder seen(a->doc(QStringLiteral("tickets/k1")));
    a->setNetworkEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !seen.snaps->empty() && seen.last().metadata().fromCache; }));

    std::vector<async::Future<void>> writes;
    auto ref = a->doc(QStringLiteral("tickets/k1"));
    writes.push_back(ref.set({{"lines", store::List{}}, {"count", 0}}));
    for (int i = 1; i <= 5; ++i)
        writes.push_back(ref.update({{"lines", Value::arrayUnion({i})}, {"count", Value::increment(1)}}));
    for (auto& w : writes) EXPECT_FALSE(w.isReady());  // waiting for the server
    EXPECT_EQ(await(ref.get()).data().value("count"), Value(5));

    a->setNetworkEnabled(true);
    for (auto& w : writes) await(w);
    const Map onServer = serverData(QStringLiteral("tickets/k1"));
    EXPECT_EQ(onServer.value("lines"), Value(store::List{1, 2, 3, 4, 5}));
    EXPECT_EQ(onServer.value("count"), Value(5));
    ASSERT_TRUE(waitUntil([&] { return !seen.last().metadata().fromCache && !seen.last().metadata().hasPendingWrites; }));
    EXPECT_EQ(seen.last().data().value("count"), Value(5));
}

TEST_F(StoreNetwork, ATillConnectsAgainWhenTheServerComesBack) {
    auto a = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*a));
    DocRecorder seen(a->doc(QStringLiteral("orders/o1")));
    ASSERT_TRUE(waitUntil([&] { return !seen.snaps->empty() && !seen.last().metadata().fromCache; }));

    // The server goes away: the till goes on from its cache.
    endpoint_.reset();
    http_.reset();
    ASSERT_TRUE(waitUntil([&] { return seen.last().metadata().fromCache; }));
    auto write = a->doc(QStringLiteral("orders/o1")).set({{"label", "offline"}});

    // Back on the same port: the till finds it by itself and its write lands.
    const quint16 port = port_;
    serve(std::nullopt, &testRules, port);
    ASSERT_EQ(port_, port);
    await(write, std::chrono::seconds(20));
    EXPECT_EQ(serverData(QStringLiteral("orders/o1")).value("label"), Value("offline"));
    ASSERT_TRUE(waitUntil([&] { return !seen.last().metadata().fromCache; }));
}

TEST_F(StoreNetwork, PendingWritesSurviveARestartAndAreNotAppliedTwice) {
    {
        auto a = till(QStringLiteral("a"));
        ASSERT_TRUE(online(*a));
        await(a->doc(QStringLiteral("counters/z")).set({{"n", 10}}));
        a->setNetworkEnabled(false);
        auto w = a->doc(QStringLiteral("counters/z")).update({{"n", Value::increment(1)}});
        EXPECT_FALSE(w.isReady());
    }
    // The server applied the write but its answer never came: the same write id again.
    QString writeId, body;
    {
        sqlite::Connection cache(dir_.filePath(QStringLiteral("a.db")), "cache");
        auto row = cache.prepare("SELECT write_id, body FROM _net_writes WHERE ack_seq = 0");
        ASSERT_TRUE(row.step());
        writeId = row.text(0);
        body = row.text(1);
    }
    store::ServedStore served(server(), &testRules);
    const QJsonObject parsed = QJsonDocument::fromJson(body.toUtf8()).object();
    QObject context;
    auto commit = [&] {
        std::optional<store::ServedStore::Ack> ack;
        served.commit(QStringLiteral("u1"), writeId, parsed.value(QLatin1String("writes")), std::nullopt, nullptr, &context,
                      [&](store::ServedStore::Ack a, QString code, QString) {
                          EXPECT_EQ(code, "");
                          ack = a;
                      });
        EXPECT_TRUE(waitUntil([&] { return ack.has_value(); }));
        return ack.value_or(store::ServedStore::Ack{});
    };
    const auto first = commit();
    EXPECT_FALSE(first.repeated);
    EXPECT_EQ(serverData(QStringLiteral("counters/z")).value("n"), Value(11));

    auto a = till(QStringLiteral("a"));
    EXPECT_TRUE(await(a->doc(QStringLiteral("counters/z")).get(store::Source::Cache)).metadata().hasPendingWrites);
    ASSERT_TRUE(online(*a));
    ASSERT_TRUE(waitUntil([&] {
        const auto s = await(a->doc(QStringLiteral("counters/z")).get(store::Source::Cache));
        return !s.metadata().hasPendingWrites && s.data().value("n") == Value(11);
    }));
    EXPECT_EQ(serverData(QStringLiteral("counters/z")).value("n"), Value(11));
    const auto again = commit();
    EXPECT_TRUE(again.repeated);
    EXPECT_EQ(again.seq, first.seq);
    EXPECT_EQ(serverData(QStringLiteral("counters/z")).value("n"), Value(11));
}

TEST_F(StoreNetwork, AOneMachineDatabaseIsNeverTakenForACache) {
    const QString own = dir_.filePath(QStringLiteral("own.db"));
    await(store::Database(own).doc(QStringLiteral("orders/local-only")).set({{"label", "T9"}}));

    store::Database::Settings networked;
    networked.server = serverUrl();
    try {
        store::Database cache(own, networked);
        ADD_FAILURE() << "the one-machine file was opened as a cache";
    } catch (const store::StoreException& e) {
        EXPECT_EQ(e.code(), "failed-precondition");
        EXPECT_TRUE(e.message().contains(QStringLiteral("own.db"))) << e.message().toStdString();
    }
    // The till's own documents are still there for the one-machine till.
    EXPECT_EQ(await(store::Database(own).doc(QStringLiteral("orders/local-only")).get()).data().value("label"), Value("T9"));

    // A cache opens again with its documents, and an empty file becomes one.
    {
        auto a = till(QStringLiteral("a"));
        ASSERT_TRUE(online(*a));
        await(a->doc(QStringLiteral("orders/o1")).set({{"label", "T1"}}));
    }
    auto again = till(QStringLiteral("a"));
    EXPECT_EQ(await(again->doc(QStringLiteral("orders/o1")).get(store::Source::Cache)).data().value("label"), Value("T1"));
    const QString empty = dir_.filePath(QStringLiteral("empty.db"));
    store::Database{empty};
    EXPECT_NO_THROW(store::Database(empty, networked));
}

TEST_F(StoreNetwork, ATillBehindTheTrimmedLogIsResyncedWhole) {
    await(server().doc(QStringLiteral("items/keep")).set({{"v", 1}}));
    await(server().doc(QStringLiteral("items/gone")).set({{"v", 1}}));
    auto a = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*a));
    ASSERT_TRUE(waitUntil([&] { return await(a->collection(QStringLiteral("items")).get()).size() == 2; }));
    a->setNetworkEnabled(false);
    auto pending = a->doc(QStringLiteral("items/mine")).set({{"v", 3}});

    await(server().doc(QStringLiteral("items/gone")).remove());
    await(server().doc(QStringLiteral("items/new")).set({{"v", 2}}));
    {
        // The log no longer reaches back to where the till stopped.
        sqlite::Connection log(dir_.filePath(QStringLiteral("cloud.db")), "server");
        log.exec("DELETE FROM _store_changes WHERE seq < (SELECT max(seq) FROM _store_changes)");
    }
    a->setNetworkEnabled(true);
    await(pending);
    ASSERT_TRUE(waitUntil([&] {
        QStringList ids;
        for (const auto& d : await(a->collection(QStringLiteral("items")).get()).docs) ids << d.id();
        ids.sort();
        return ids == QStringList{"keep", "mine", "new"};
    }));
}

TEST_F(StoreNetwork, TransactionsCommitOnTheServerAndRetryOnConflict) {
    auto a = till(QStringLiteral("a"));
    auto b = till(QStringLiteral("b"));
    ASSERT_TRUE(online(*a));
    ASSERT_TRUE(online(*b));
    await(server().doc(QStringLiteral("zReports/_counter")).set({{"last", 0}}));
    ASSERT_TRUE(waitUntil([&] { return await(b->doc(QStringLiteral("zReports/_counter")).get()).exists(); }));

    auto next = [](store::Database& db) {
        auto ref = db.doc(QStringLiteral("zReports/_counter"));
        return db.runTransaction([ref](store::Transaction& tx) -> async::Future<std::int64_t> {
            return tx.get(ref).then([ref, &tx](const store::DocumentSnapshot& s) {
                const std::int64_t n = s.data().value("last").toInt() + 1;
                tx.set(ref, {{"last", n}});
                return n;
            });
        });
    };
    auto fromA = next(*a);
    auto fromB = next(*b);
    const std::int64_t x = await(fromA), y = await(fromB);
    EXPECT_EQ(std::min(x, y), 1);
    EXPECT_EQ(std::max(x, y), 2);
    EXPECT_EQ(serverData(QStringLiteral("zReports/_counter")).value("last"), Value(2));

    a->setNetworkEnabled(false);
    auto offline = a->runTransaction([](store::Transaction&) { return async::makeReady(); });
    EXPECT_EQ(codeOf(offline), "unavailable");
}

TEST_F(StoreNetwork, ServerReadsAskTheServerAndFailOffline) {
    auto a = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*a));
    await(server().doc(QStringLiteral("menu/m1")).set({{"price", 3}}));
    await(server().doc(QStringLiteral("menu/m2")).set({{"price", 5}}));

    const auto doc = await(a->doc(QStringLiteral("menu/m1")).get(store::Source::Server));
    EXPECT_EQ(doc.data().value("price"), Value(3));
    EXPECT_FALSE(doc.metadata().fromCache);
    const auto query = await(a->collection(QStringLiteral("menu")).where("price", ">", 4).get(store::Source::Server));
    ASSERT_EQ(query.size(), 1);
    EXPECT_EQ(query.docs[0].id(), "m2");
    EXPECT_EQ(await(a->collection(QStringLiteral("menu")).count()), 2);

    a->setNetworkEnabled(false);
    EXPECT_EQ(codeOf(a->doc(QStringLiteral("menu/m1")).get(store::Source::Server)), "unavailable");
    EXPECT_EQ(codeOf(a->collection(QStringLiteral("menu")).get(store::Source::Server)), "unavailable");
    // The cache still answers.
    EXPECT_EQ(await(a->doc(QStringLiteral("menu/m1")).get()).data().value("price"), Value(3));
}

// A screen that loads once when the till starts, or when someone signs in, must get the
// server's documents, not the cache as it was before it caught up.
TEST_F(StoreNetwork, AReadBeforeTheCacheHasCaughtUpWaitsForTheServersDocuments) {
    await(server().doc(QStringLiteral("menu/m1")).set({{"name", "Kafe"}}));
    await(server().doc(QStringLiteral("menu/m2")).set({{"name", "Caj"}}));
    const QString token = token_;
    const struct {
        const char* how;
        std::function<std::unique_ptr<store::Database>()> open;
    } starts[] = {
        {"just started, signed in", [&] { return till(QStringLiteral("fresh")); }},
        {"online as nobody, then signs in",
         [&] {
             store::Database::Settings s;
             s.server = serverUrl();
             auto db = std::make_unique<store::Database>(dir_.filePath(QStringLiteral("later.db")), s);
             db->setIdTokenSource([token, db = db.get()](bool) {
                 return async::makeReady(db->authUid().isEmpty() ? QString() : token);
             });
             EXPECT_TRUE(online(*db));
             db->setAuthUid(QStringLiteral("u1"));
             return db;
         }},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.how);
        auto db = start.open();
        auto doc = db->doc(QStringLiteral("menu/m1")).get();
        auto menu = db->collection(QStringLiteral("menu")).get();
        EXPECT_EQ(await(doc).data().value("name"), Value("Kafe"));
        EXPECT_EQ(await(menu).size(), 2);
    }

    // Out of reach, the cache answers as it is.
    store::Database::Settings nowhere;
    nowhere.server = QUrl(QStringLiteral("http://127.0.0.1:1"));
    store::Database lone(dir_.filePath(QStringLiteral("lone.db")), nowhere);
    lone.setAuthUid(QStringLiteral("u1"));
    const auto cached = await(lone.doc(QStringLiteral("menu/m1")).get());
    EXPECT_FALSE(cached.exists());
    EXPECT_TRUE(cached.metadata().fromCache);
}

// A sign-in service that does not answer for a while must not turn a signed-in till into
// nobody's: its sale would be refused and rolled back.
TEST_F(StoreNetwork, ASignedInTillWhoseTokenCannotBeHadWaitsInsteadOfWritingAsNobody) {
    store::Database::Settings s;
    s.server = serverUrl();
    store::Database db(dir_.filePath(QStringLiteral("hiccup.db")), s);
    auto asked = std::make_shared<int>(0);
    const QString token = token_;
    db.setIdTokenSource([asked, token](bool) {
        if (++*asked <= 2)
            return async::makeFailed<QString>(std::make_exception_ptr(std::runtime_error("sign-in service unreachable")));
        return async::makeReady(token);
    });
    db.setAuthUid(QStringLiteral("u1"));
    auto sale = db.doc(QStringLiteral("orders/o1")).set({{"label", "T1"}});
    EXPECT_EQ(codeOf(sale), "<succeeded>");
    EXPECT_GE(*asked, 3);
    EXPECT_EQ(serverData(QStringLiteral("orders/o1")).value("label"), Value("T1"));
}

TEST_F(StoreNetwork, NobodySignedInReadsAndWritesNothingOnTheServer) {
    store::Database::Settings s;
    s.server = serverUrl();
    store::Database anonymous(dir_.filePath(QStringLiteral("anon.db")), s);
    ASSERT_TRUE(online(anonymous));
    EXPECT_EQ(codeOf(anonymous.doc(QStringLiteral("orders/x")).set({{"a", 1}})), "permission-denied");
    EXPECT_FALSE(await(server().doc(QStringLiteral("orders/x")).get()).exists());
}

TEST_F(StoreNetwork, ADisabledAccountsTillIsSignedOutByTheServer) {
    settings_.recheckToken = std::chrono::milliseconds(50);
    serve();
    auto a = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*a));
    await(a->doc(QStringLiteral("orders/o1")).set({{"label", "T1"}}));

    services_->accounts().setDisabled(QStringLiteral("u1"), true);
    // Its token no longer holds: what it writes now is a write of nobody's.
    EXPECT_EQ(codeOf(a->doc(QStringLiteral("orders/o2")).set({{"label", "T2"}})), "permission-denied");
    EXPECT_FALSE(await(server().doc(QStringLiteral("orders/o2")).get()).exists());
}

TEST_F(StoreNetwork, TheEndpointKeepsItsLimits) {
    settings_.maxSessions = 1;
    serve();
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/store/v1").arg(port_));

    QWebSocket first;
    first.open(url);
    ASSERT_TRUE(waitUntil([&] { return first.state() == QAbstractSocket::ConnectedState; }));
    // One more than the cap is refused at the upgrade.
    QWebSocket second;
    second.open(url);
    ASSERT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(endpoint_->sessionCount(), 1);

    // A message over the size cap ends the connection.
    first.sendTextMessage(QString(1024 * 1024 + 10, QLatin1Char('x')));
    ASSERT_TRUE(waitUntil([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(first.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    ASSERT_TRUE(waitUntil([&] { return endpoint_->sessionCount() == 0; }));
}

namespace {

// A hand-made WebSocket client: the upgrade, then raw frames.
struct RawSocket {
    QTcpSocket tcp;
    QByteArray received;

    bool open(quint16 port) {
        tcp.connectToHost(QHostAddress::LocalHost, port);
        if (!waitUntil([&] { return tcp.state() == QAbstractSocket::ConnectedState; })) return false;
        QObject::connect(&tcp, &QTcpSocket::readyRead, [this] { received += tcp.readAll(); });
        tcp.write("GET /store/v1 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        return waitUntil([&] { return received.contains("\r\n\r\n"); }) && received.startsWith("HTTP/1.1 101");
    }
    bool closedByServer() {
        return waitUntil([&] { return tcp.state() == QAbstractSocket::UnconnectedState; });
    }
};

}  // namespace

TEST_F(StoreNetwork, APeerBreakingTheProtocolOrFallingSilentIsCut) {
    settings_.limits.pingAfter = std::chrono::milliseconds(50);
    settings_.limits.idleTimeout = std::chrono::milliseconds(150);
    serve();

    {
        RawSocket silent;
        ASSERT_TRUE(silent.open(port_));
        EXPECT_TRUE(silent.received.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        // Pinged, never answering: closed.
        ASSERT_TRUE(silent.closedByServer());
        EXPECT_NE(silent.received.indexOf("\x89\x00", 0), -1);  // the ping
    }
    {
        RawSocket unmasked;
        ASSERT_TRUE(unmasked.open(port_));
        unmasked.tcp.write(QByteArray("\x81\x02{}", 4));  // a client frame without a mask
        ASSERT_TRUE(unmasked.closedByServer());
        const qsizetype close = unmasked.received.indexOf("\x88");
        ASSERT_NE(close, -1);
        EXPECT_EQ(unmasked.received.mid(close + 2, 2), QByteArray("\x03\xea"));  // 1002: protocol error
    }
    {
        // A plain request to the socket's path is refused, not upgraded.
        const auto reply = testsupport::sendRaw(QUrl(serverUrl().toString() + QStringLiteral("/store/v1")), "GET", {},
                                                {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}});
        EXPECT_EQ(reply.httpStatus, 400);
    }
}

namespace {

// A client frame: masked, as a client must send it.
QByteArray clientFrame(int opcode, const QByteArray& payload) {
    QByteArray f;
    f.append(static_cast<char>(0x80 | opcode));
    const qsizetype n = payload.size();
    if (n < 126) {
        f.append(static_cast<char>(0x80 | n));
    } else if (n < 65536) {
        f.append(static_cast<char>(0x80 | 126));
        f.append(static_cast<char>((n >> 8) & 0xff));
        f.append(static_cast<char>(n & 0xff));
    } else {
        f.append(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) f.append(static_cast<char>((n >> shift) & 0xff));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (qsizetype i = 0; i < n; ++i) f.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    return f;
}

}  // namespace

// Shut down in either order with tills connected or just gone: no session outlives the
// endpoint it points into, and the endpoint going first closes its tills' sockets.
TEST_F(StoreNetwork, TheEndpointEndsItsSessionsBeforeItGoes) {
    auto a = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*a));
    RawSocket closing;
    ASSERT_TRUE(closing.open(port_));
    closing.tcp.write(clientFrame(8, QByteArray("\x03\xe8", 2)));  // the peer closes; its session lingers a moment
    RawSocket open;
    ASSERT_TRUE(open.open(port_));
    ASSERT_TRUE(waitUntil([&] { return endpoint_->sessionCount() == 2; }));
    ASSERT_GE(http_->connectionCount(), 2);

    endpoint_.reset();
    EXPECT_TRUE(open.closedByServer());
    EXPECT_TRUE(waitUntil([&] { return http_->connectionCount() == 0; })) << http_->connectionCount();
    http_.reset();
    a.reset();
}

// A peer that sends pings and never reads cannot grow the server's memory: the pongs
// count against the unsent cap like any other frame.
TEST_F(StoreNetwork, APeerThatPingsAndNeverReadsIsCutAtTheUnsentCap) {
    settings_.limits.maxUnsentBytes = 64 * 1024;
    serve();
    auto log = std::make_shared<QStringList>();
    endpoint_->setLog([log](const QString& line) { *log << line; });

    RawSocket flood;
    ASSERT_TRUE(flood.open(port_));
    QObject::disconnect(&flood.tcp, &QTcpSocket::readyRead, nullptr, nullptr);
    flood.tcp.setReadBufferSize(1);  // reads (almost) nothing: the kernel's buffers fill, then ours would
    ASSERT_EQ(endpoint_->sessionCount(), 1);
    QByteArray burst;
    for (int i = 0; i < 1000; ++i) burst += clientFrame(9, QByteArray(125, 'p'));
    // Far more pongs than any kernel buffers hold.
    qint64 sent = 0;
    while (endpoint_->sessionCount() == 1 && sent < 256ll * 1024 * 1024) {
        if (flood.tcp.bytesToWrite() < 4 * burst.size()) {
            flood.tcp.write(burst);
            sent += burst.size();
        }
        testsupport::pump(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(endpoint_->sessionCount(), 0) << sent << " bytes of pings sent";
    EXPECT_TRUE(log->join('\n').contains(QStringLiteral("more than 65536 bytes wait unsent"))) << log->join('\n').toStdString();
}

// A socket that has not signed in costs the store nothing: no scan for its listen, no
// rule checked for its reads and commits.
TEST_F(StoreNetwork, ASocketNotSignedInReadsNothingAndCostsNothing) {
    static std::atomic<int> anonymousChecks{0};
    anonymousChecks = 0;
    auto counting = [](const store::RuleRequest& r) {
        if (r.authUid.isEmpty()) ++anonymousChecks;
        return testRules(r);
    };
    serve(std::nullopt, counting);
    auto batch = server().batch();
    for (int i = 0; i < 100; ++i) batch.set(server().doc(QStringLiteral("items/i%1").arg(i)), {{"v", i}});
    await(batch.commit());

    RawSocket nobody;
    ASSERT_TRUE(nobody.open(port_));
    nobody.tcp.write(clientFrame(1, R"({"type":"listen","since":0,"epoch":""})"));
    nobody.tcp.write(clientFrame(1, R"({"type":"get","id":1,"path":"items/i1"})"));
    nobody.tcp.write(clientFrame(1, R"({"type":"commit","writeId":"w1","writes":[]})"));
    ASSERT_TRUE(waitUntil([&] { return nobody.received.contains("\"refused\""); })) << nobody.received.toStdString();
    EXPECT_TRUE(nobody.received.contains(R"("docs":[])"));
    EXPECT_TRUE(nobody.received.contains(R"("live":true)"));
    EXPECT_TRUE(nobody.received.contains(R"("code":"permission-denied")"));
    EXPECT_FALSE(nobody.received.contains("\"v\":"));  // no document of the set
    testsupport::pump(std::chrono::milliseconds(200));  // what a scan on a worker would have taken
    EXPECT_EQ(anonymousChecks.load(), 0);
    EXPECT_EQ(endpoint_->sessionCount(), 1);
}

// A readable set many times the unsent cap goes out page by page as the till reads it.
TEST_F(StoreNetwork, AResyncFarLargerThanTheUnsentCapArrivesWhole) {
    settings_.limits.maxUnsentBytes = 256 * 1024;
    settings_.pauseAboveUnsent = 64 * 1024;
    settings_.pageDocs = 40;
    serve();
    auto log = std::make_shared<QStringList>();
    endpoint_->setLog([log](const QString& line) { *log << line; });
    constexpr int kDocs = 2000;  // about 3 MB: twelve times the cap
    const QString body(1500, QLatin1Char('x'));
    for (int b = 0; b < kDocs / 500; ++b) {
        auto batch = server().batch();
        for (int i = b * 500; i < (b + 1) * 500; ++i)
            batch.set(server().doc(QStringLiteral("invoices/n%1").arg(i, 5, 10, QLatin1Char('0'))), {{"n", i}, {"text", body}});
        await(batch.commit());
    }

    auto a = till(QStringLiteral("a"));
    // Cut once part of the set has come: the next connection starts the set over and completes it.
    auto staged = [&] {
        sqlite::Connection cache(dir_.filePath(QStringLiteral("a.db")), "check");
        auto n = cache.prepare("SELECT count(*) FROM _net_resync");
        return n.step() ? n.int64(0) : 0;
    };
    ASSERT_TRUE(waitUntil([&] { return staged() > 0; }, std::chrono::seconds(30)));
    a->setNetworkEnabled(false);
    a->setNetworkEnabled(true);
    ASSERT_TRUE(online(*a));
    ASSERT_TRUE(waitUntil([&] { return await(a->collection(QStringLiteral("invoices")).get(store::Source::Cache)).size() == kDocs; },
                          std::chrono::seconds(60)))
        << log->join('\n').toStdString();
    EXPECT_EQ(await(a->doc(QStringLiteral("invoices/n01999")).get(store::Source::Cache)).data().value("n"), Value(1999));
    EXPECT_FALSE(log->join('\n').contains(QStringLiteral("closed"))) << log->join('\n').toStdString();
    EXPECT_EQ(staged(), 0);
}

namespace {

// A signed-in till on the wire alone: every message and pong it receives goes into one
// log shared with the other clients, in the order they arrive.
struct WireClient {
    RawSocket raw;
    QString name;
    std::shared_ptr<QStringList> log;
    std::vector<QJsonObject> messages;
    qsizetype parsed = 0;

    WireClient(QString n, std::shared_ptr<QStringList> l) : name(std::move(n)), log(std::move(l)) {}

    bool open(quint16 port, const QString& token) {
        if (!raw.open(port)) return false;
        parsed = raw.received.indexOf("\r\n\r\n") + 4;
        QObject::connect(&raw.tcp, &QTcpSocket::readyRead, [this] { take(); });
        send({{"type", "auth"}, {"token", token}});
        return waitUntil([&] { return !find("authed").isEmpty(); });
    }
    void send(const QJsonObject& m) { raw.tcp.write(clientFrame(1, QJsonDocument(m).toJson(QJsonDocument::Compact))); }
    void ping() { raw.tcp.write(clientFrame(9, "are you there")); }
    // The server's frames so far (never masked, never fragmented here).
    void take() {
        for (;;) {
            const QByteArray& r = raw.received;
            if (r.size() - parsed < 2) return;
            const int opcode = static_cast<unsigned char>(r[parsed]) & 0x0f;
            qsizetype length = static_cast<unsigned char>(r[parsed + 1]) & 0x7f;
            qsizetype at = parsed + 2;
            if (length == 126) {
                if (r.size() - parsed < 4) return;
                length = (static_cast<unsigned char>(r[at]) << 8) | static_cast<unsigned char>(r[at + 1]);
                at += 2;
            } else if (length == 127) {
                if (r.size() - parsed < 10) return;
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<unsigned char>(r[at + i]);
                at += 8;
            }
            if (r.size() - at < length) return;
            const QByteArray payload = r.mid(at, length);
            parsed = at + length;
            if (opcode == 0xA) {
                *log << name + QStringLiteral(":pong");
            } else if (opcode == 1) {
                messages.push_back(QJsonDocument::fromJson(payload).object());
                const QJsonObject& m = messages.back();
                *log << name + ':' + m.value("type").toString() + ':' + m.value("writeId").toString() +
                            m.value("id").toVariant().toString();
            }
        }
    }
    // The first message of that type (and write id or request id), or an empty object.
    QJsonObject find(const QString& type, const QString& id = {}) const {
        for (const auto& m : messages)
            if (m.value("type").toString() == type &&
                (id.isEmpty() || m.value("writeId").toString() == id || m.value("id").toVariant().toString() == id))
                return m;
        return {};
    }
};

QJsonObject setWrite(const QString& path, int n) {
    return {{"kind", "set"}, {"path", path}, {"data", QJsonArray{QJsonArray{"n", n}}}};
}

}  // namespace

// A commit that cannot be applied yet (the database's write lock held by another
// connection, or 8,000 writes to apply) waits on the store's writer alone: other tills'
// reads and pings are answered meanwhile, later commits queue behind it, and every
// commit lands in the order it came.
TEST_F(StoreNetwork, ACommitThatTakesLongHoldsUpNoOtherTill) {
    auto log = std::make_shared<QStringList>();
    WireClient a(QStringLiteral("a"), log), b(QStringLiteral("b"), log);
    ASSERT_TRUE(a.open(port_, token_));
    ASSERT_TRUE(b.open(port_, token_));
    await(server().doc(QStringLiteral("items/seen")).set({{"n", 1}}));
    // What b asks while a's commit waits; true once b has all its answers.
    auto askAndCommit = [&](const QString& writeId) {
        b.send({{"type", "get"}, {"id", writeId}, {"path", "items/seen"}});
        b.ping();
        b.send({{"type", "commit"}, {"writeId", writeId}, {"writes", QJsonArray{setWrite("items/b-" + writeId, 2)}}});
    };
    auto seqOf = [](const WireClient& c, const QString& writeId) {
        return c.find("ack", writeId).value("seq").toInteger(-1);
    };

    {
        // The lock held elsewhere: a's commit and b's after it wait; b's read and ping do not.
        sqlite::Connection other(dir_.filePath(QStringLiteral("cloud.db")), "other");
        other.exec("BEGIN IMMEDIATE");
        a.send({{"type", "commit"}, {"writeId", "a1"}, {"writes", QJsonArray{setWrite("items/a1", 1)}}});
        testsupport::pump(std::chrono::milliseconds(50));  // a's commit reaches the writer and waits for the lock
        askAndCommit(QStringLiteral("b1"));
        ASSERT_TRUE(waitUntil([&] { return log->contains("b:pong") && !b.find("result", "b1").isEmpty(); }))
            << log->join(' ').toStdString() << " "
            << QJsonDocument(b.find("error", "b1")).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(b.find("result", "b1").value("doc").toObject().value("data").toArray(),
                  (QJsonArray{QJsonArray{"n", 1}}));
        EXPECT_TRUE(a.find("ack", "a1").isEmpty());
        EXPECT_TRUE(b.find("ack", "b1").isEmpty());
        other.exec("COMMIT");
    }
    ASSERT_TRUE(waitUntil([&] { return seqOf(a, "a1") > 0 && seqOf(b, "b1") > 0; })) << log->join(' ').toStdString();
    EXPECT_LT(seqOf(a, "a1"), seqOf(b, "b1"));

    // A commit of 8,000 writes: while the writer applies it (its lock held), b's read
    // and ping are answered, and b's commit lands after it.
    log->clear();
    sqlite::Connection probe(dir_.filePath(QStringLiteral("cloud.db")), "probe");
    probe.exec("PRAGMA busy_timeout = 0");
    auto applying = [&] {
        try {
            probe.exec("BEGIN IMMEDIATE");
            probe.exec("ROLLBACK");
            return false;
        } catch (...) {
            return true;
        }
    };
    QJsonArray big;
    for (int i = 0; i < 8000; ++i) big.append(setWrite(QStringLiteral("bulk/d%1").arg(i), i));
    a.send({{"type", "commit"}, {"writeId", "a2"}, {"writes", big}});
    ASSERT_TRUE(waitUntil(applying, std::chrono::seconds(30)));
    askAndCommit(QStringLiteral("b2"));
    ASSERT_TRUE(waitUntil([&] { return seqOf(a, "a2") > 0 && seqOf(b, "b2") > 0; }, std::chrono::seconds(60)))
        << log->join(' ').toStdString();
    EXPECT_LT(log->indexOf("b:result:b2"), log->indexOf("a:ack:a2")) << log->join(' ').toStdString();
    EXPECT_LT(log->indexOf("b:pong"), log->indexOf("a:ack:a2")) << log->join(' ').toStdString();
    EXPECT_LT(seqOf(a, "a2"), seqOf(b, "b2"));
    EXPECT_EQ(serverData(QStringLiteral("bulk/d7999")).value("n"), Value(7999));
}

// Commits that queued while the writer waited are applied together, each on its own:
// one refused or conflicting leaves nothing and holds up none of the others, one sent
// again is answered with its first answer, and they land in the order they came.
TEST_F(StoreNetwork, CommitsAppliedTogetherEachLandOrFailOnTheirOwn) {
    auto log = std::make_shared<QStringList>();
    WireClient a(QStringLiteral("a"), log);
    ASSERT_TRUE(a.open(port_, token_));
    await(server().doc(QStringLiteral("items/read")).set({{"n", 1}}));
    auto commit = [&](const QString& writeId, QJsonArray writes, QJsonArray reads = {}) {
        QJsonObject m{{"type", "commit"}, {"writeId", writeId}, {"writes", writes}};
        if (!reads.isEmpty()) m.insert("reads", reads);
        a.send(m);
    };
    {
        sqlite::Connection other(dir_.filePath(QStringLiteral("cloud.db")), "other");
        other.exec("BEGIN IMMEDIATE");
        commit("c0", {setWrite("items/c0", 0)});
        testsupport::pump(std::chrono::milliseconds(50));  // the writer waits for the lock with c0
        commit("c1", {setWrite("items/c1", 1)});
        commit("c2", {setWrite("items/c2", 2), setWrite("locked/c2", 2)});  // refused by the rules: neither lands
        commit("c3", {setWrite("items/c1", 3)}, {QJsonObject{{"path", "items/read"}, {"version", 999}}});  // stale read
        commit("c4", {setWrite("items/c4", 4)});
        commit("c1", {setWrite("items/c1", 5)});  // c1 again, as after a lost answer
        testsupport::pump(std::chrono::milliseconds(50));
        EXPECT_TRUE(a.find("ack").isEmpty());
        other.exec("COMMIT");
    }
    ASSERT_TRUE(waitUntil([&] { return a.messages.size() >= 1 + 6; })) << log->join(' ').toStdString();
    EXPECT_EQ(*log, (QStringList{"a:authed:", "a:ack:c0", "a:ack:c1", "a:refused:c2", "a:refused:c3", "a:ack:c4", "a:ack:c1"}));
    EXPECT_EQ(a.messages[3].value("code").toString(), "permission-denied");
    EXPECT_EQ(a.messages[4].value("code").toString(), "aborted");
    const qint64 c0 = a.messages[1].value("seq").toInteger(), c1 = a.messages[2].value("seq").toInteger();
    const qint64 c4 = a.messages[5].value("seq").toInteger();
    EXPECT_LT(c0, c1);
    EXPECT_EQ(c4, c1 + 1);  // nothing of c2 or c3 took a number
    EXPECT_EQ(a.messages[6].value("seq").toInteger(), c1);
    EXPECT_EQ(serverData(QStringLiteral("items/c1")).value("n"), Value(1));
    EXPECT_FALSE(await(server().doc(QStringLiteral("items/c2")).get()).exists());
    EXPECT_FALSE(await(server().doc(QStringLiteral("locked/c2")).get()).exists());
    EXPECT_EQ(serverData(QStringLiteral("items/c4")).value("n"), Value(4));
}

// A PostgreSQL host that takes the connection and never answers holds up the store's
// threads alone: the loop answers a till's ping before the read that waits for the host.
TEST_F(StoreNetwork, AHostThatNeverAnswersHoldsUpOnlyTheStoresThreads) {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), size), 0);
    ASSERT_EQ(::listen(silent, 16), 0);  // never accepted: the kernel takes the connection, nobody answers it
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &size), 0);
    store::Database::Settings later;
    later.admin = true;
    later.connectLater = true;
    const QString conninfo =
        QStringLiteral("host=127.0.0.1 port=%1 dbname=tolv user=tolv connect_timeout=2").arg(ntohs(addr.sin_port));
    serve(store::Database::onPostgres(conninfo, later));

    auto log = std::make_shared<QStringList>();
    WireClient a(QStringLiteral("a"), log);
    ASSERT_TRUE(a.open(port_, token_));
    a.send({{"type", "head"}, {"id", "h"}});
    a.ping();
    ASSERT_TRUE(waitUntil([&] { return !a.find("error", "h").isEmpty(); }, std::chrono::seconds(30)))
        << log->join(' ').toStdString();
    EXPECT_EQ(a.find("error", "h").value("code").toString(), "unavailable");
    ASSERT_NE(log->indexOf("a:pong"), -1);
    EXPECT_LT(log->indexOf("a:pong"), log->indexOf("a:error:h")) << log->join(' ').toStdString();
    endpoint_.reset();
    ::close(silent);
}

// A till that sends more than the store has answered is read no further (its ping too
// waits) until the store catches up; then everything it sent is answered, in order.
TEST_F(StoreNetwork, ATillAheadOfTheStoreIsReadNoFurtherUntilItCatchesUp) {
    settings_.maxWaiting = 8;
    serve();
    auto log = std::make_shared<QStringList>();
    WireClient a(QStringLiteral("a"), log);
    ASSERT_TRUE(a.open(port_, token_));
    {
        sqlite::Connection other(dir_.filePath(QStringLiteral("cloud.db")), "other");
        other.exec("BEGIN IMMEDIATE");
        for (int i = 0; i < 40; ++i)
            a.send({{"type", "commit"}, {"writeId", QStringLiteral("w%1").arg(i)}, {"writes", QJsonArray{setWrite(QStringLiteral("items/w%1").arg(i), i)}}});
        a.ping();
        testsupport::pump(std::chrono::milliseconds(300));
        EXPECT_FALSE(log->contains("a:pong"));
        other.exec("COMMIT");
    }
    ASSERT_TRUE(waitUntil([&] { return log->contains("a:pong") && !a.find("ack", "w39").isEmpty(); }))
        << log->join(' ').toStdString();
    qint64 last = 0;
    for (int i = 0; i < 40; ++i) {
        const qint64 seq = a.find("ack", QStringLiteral("w%1").arg(i)).value("seq").toInteger();
        EXPECT_GT(seq, last) << i;
        last = seq;
    }
    EXPECT_EQ(serverData(QStringLiteral("items/w39")).value("n"), Value(39));
}

namespace {

// A screen's work as it is written everywhere: the frame holds a reference while it waits.
async::Future<void> writeThrough(store::DocumentReference ref) {
    const Map data{{"n", 1}};
    co_await ref.set(data);
}
async::Future<void> readThrough(store::DocumentReference ref) { co_await ref.get(store::Source::Server); }

}  // namespace

// A till that closes while its database waits for the server: every wait fails
// "cancelled", so the frames holding its references end and let it go; the write waits
// in the file and lands at the next open.
TEST_F(StoreNetwork, ClosingEndsEveryWaitAndLetsTheDatabaseGo) {
    std::weak_ptr<store::detail::Engine> engine;
    {
        auto a = till(QStringLiteral("a"));
        ASSERT_TRUE(online(*a));
        // The server's writer waits for this lock, and the till's read and sync behind it.
        sqlite::Connection other(dir_.filePath(QStringLiteral("cloud.db")), "other");
        other.exec("BEGIN IMMEDIATE");
        const auto ref = a->doc(QStringLiteral("orders/o1"));
        engine = store::detail::Access::engine(ref);
        const auto write = writeThrough(ref);
        const auto read = readThrough(ref);
        const auto synced = a->whenSynced();
        testsupport::pump(std::chrono::milliseconds(100));
        ASSERT_FALSE(write.isReady());
        ASSERT_FALSE(read.isReady());
        ASSERT_FALSE(synced.isReady());

        a->close();
        EXPECT_EQ(codeOf(write), "cancelled");
        EXPECT_EQ(codeOf(read), "cancelled");
        EXPECT_EQ(codeOf(synced), "cancelled");
        // Afterwards writes and waits fail at once; the file still reads.
        EXPECT_EQ(codeOf(a->doc(QStringLiteral("orders/o2")).set({{"n", 2}})), "cancelled");
        EXPECT_EQ(codeOf(a->whenSynced()), "cancelled");
        EXPECT_EQ(await(ref.get(store::Source::Cache)).data().value("n"), Value(1));
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(waitUntil([&] { return engine.expired(); }));

    auto again = till(QStringLiteral("a"));
    ASSERT_TRUE(online(*again));
    await(again->whenSynced());
    EXPECT_EQ(serverData(QStringLiteral("orders/o1")).value("n"), Value(1));
    EXPECT_FALSE(await(server().doc(QStringLiteral("orders/o2")).get()).exists());
}

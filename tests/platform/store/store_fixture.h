#pragma once
// A fresh database per test, on either back-end, and helpers to wait for futures and
// gather listener snapshots. StoreTest suites run on both back-ends
// (STORE_TEST_ON_BOTH_BACKENDS), and those about the store's behaviour also on its
// networked form, a till's cache of the local cloud's store (STORE_TEST_ON_EVERY_BACKEND);
// StoreFileTest suites are about the SQLite file itself.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "cloud/server/http_server.h"
#include "cloud/server/store_endpoint.h"
#include "platform/auth/token_verifier.h"
#include "platform/sqlite/connection.h"
#include "platform/store/internal/postgres_storage.h"
#include "platform/store/internal/sqlite_storage.h"
#include "platform/async/event_loop.h"
#include "platform/store/store.h"
#include "tests/support/async_helpers.h"
#include "tests/support/pg_cluster.h"

namespace storetest {

enum class Backend { Sqlite, Postgres, Networked };

// The local cloud's store endpoint in this process, over a SQLite file, with no rules
// of its own: the tills' own rules hooks are what the tests set.
class StoreServer {
public:
    explicit StoreServer(const QString& file)
        : db_(file, admin()), tokens_(file),
          http_(cloud::HttpServerSettings{}), endpoint_(db_, tokens_, nullptr) {
        endpoint_.attach(http_.router());
        port_ = http_.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }
    bool listening() const { return port_ != 0; }

private:
    static store::Database::Settings admin() {
        store::Database::Settings s;
        s.admin = true;
        return s;
    }
    store::Database db_;
    auth::TokenVerifier tokens_;
    cloud::HttpServer http_;
    cloud::StoreEndpoint endpoint_;
    quint16 port_ = 0;
};

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (backend() == Backend::Postgres) {
            auto* pg = testsupport::PgCluster::shared();
            if (!pg->isRunning()) GTEST_SKIP() << "No PostgreSQL: " << pg->problem().toStdString();
            conninfo_ = pg->freshConninfo();
            ASSERT_FALSE(conninfo_.isEmpty()) << pg->problem().toStdString();
        }
        if (backend() == Backend::Networked) {
            server_ = std::make_unique<StoreServer>(dir_.filePath(QStringLiteral("server.db")));
            ASSERT_TRUE(server_->listening());
        }
        db_ = std::make_unique<store::Database>(openAnother());
    }
    virtual Backend backend() const { return Backend::Sqlite; }
    // A connection of its own to this test's database.
    // On the networked form: another till, online once this returns.
    store::Database openAnother(store::Database::Settings settings = {}) const {
        if (backend() == Backend::Postgres) return store::Database::onPostgres(conninfo_, settings);
        if (backend() == Backend::Networked) {
            settings.server = server_->url();
            store::Database till(dir_.filePath(QStringLiteral("till%1.db").arg(tills_.size() + 1)), settings);
            testsupport::waitUntil([&] { return till.isNetworkEnabled(); });
            tills_.push_back(till);
            return till;
        }
        return store::Database(file(), settings);
    }
    // The tables alone on a connection of their own, below the engine.
    std::unique_ptr<store::detail::Storage> openStorage() const {
        if (backend() == Backend::Postgres) return std::make_unique<store::detail::PostgresStorage>(conninfo_);
        return std::make_unique<store::detail::SqliteStorage>(file());
    }
    // SQL run on the database by another program, below the store's interface.
    void rawExec(const char* sql) const {
        if (backend() == Backend::Postgres)
            ASSERT_TRUE(testsupport::PgCluster::shared()->exec(conninfo_, QString::fromUtf8(sql)))
                << testsupport::PgCluster::shared()->problem().toStdString();
        else
            sqlite::Connection(file(), "raw").exec(sql);
    }
    // Lets what is under way finish: posted callbacks and, on the networked form, every
    // till's writes answered and the server's changes arrived.
    void settle() {
        async::drainPosted();
        if (backend() != Backend::Networked) return;
        for (const auto& till : tills_) testsupport::await(till.whenSynced());
        async::drainPosted();
    }
    QString file() const { return dir_.filePath(QStringLiteral("store.db")); }
    const QString& conninfo() const { return conninfo_; }
    store::Database& db() { return *db_; }

    template <class T>
    static auto await(const async::Future<T>& f) {
        return testsupport::await(f);
    }
    // The failure code of a future that must fail.
    template <class T>
    static QString codeOf(const async::Future<T>& f) {
        if (!testsupport::waitFor(f)) return QStringLiteral("<pending>");
        if (!f.isFailed()) return QStringLiteral("<succeeded>");
        try {
            std::rethrow_exception(f.error());
        } catch (const store::StoreException& e) {
            return e.code();
        } catch (const std::exception& e) {
            return QStringLiteral("<other: %1>").arg(QString::fromUtf8(e.what()));
        }
    }
    template <class Fn>
    static QString codeOfCall(Fn fn) {
        try {
            fn();
        } catch (const store::StoreException& e) {
            return e.code();
        }
        return QStringLiteral("<no failure>");
    }

    QTemporaryDir dir_;
    QString conninfo_;
    std::unique_ptr<StoreServer> server_;
    mutable std::vector<store::Database> tills_;
    std::unique_ptr<store::Database> db_;
};

class StoreTest : public StoreFileTest, public ::testing::WithParamInterface<Backend> {
protected:
    Backend backend() const override { return GetParam(); }
};

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    switch (info.param) {
    case Backend::Postgres: return "Postgres";
    case Backend::Networked: return "Networked";
    case Backend::Sqlite: break;
    }
    return "Sqlite";
}

#define STORE_TEST_ON_BOTH_BACKENDS(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                            \
                             ::testing::Values(storetest::Backend::Sqlite, storetest::Backend::Postgres), \
                             storetest::backendName)

#define STORE_TEST_ON_EVERY_BACKEND(Suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                                \
                             ::testing::Values(storetest::Backend::Sqlite, storetest::Backend::Postgres,     \
                                               storetest::Backend::Networked),                               \
                             storetest::backendName)

// Everything a listener received, in order.
template <class Snap>
struct Recorder {
    std::shared_ptr<std::vector<Snap>> snaps = std::make_shared<std::vector<Snap>>();
    std::shared_ptr<std::vector<QString>> errors = std::make_shared<std::vector<QString>>();
    async::Subscription sub;

    explicit Recorder(const async::Stream<Snap>& stream) {
        auto s = snaps;
        auto e = errors;
        sub = stream.listen([s](const Snap& snap) { s->push_back(snap); },
                            [e](std::exception_ptr err) {
                                try {
                                    std::rethrow_exception(err);
                                } catch (const store::StoreException& ex) {
                                    e->push_back(ex.code());
                                } catch (...) {
                                    e->push_back(QStringLiteral("other"));
                                }
                            });
    }
    int count() const { return static_cast<int>(snaps->size()); }
    const Snap& last() const { return snaps->back(); }
};

inline QStringList ids(const store::QuerySnapshot& s) {
    QStringList out;
    for (const auto& d : s.docs) out << d.id();
    return out;
}

}  // namespace storetest

// What every layer gets from one connection: durable commits, one busy time-out that
// ends in a busy error, and a transaction helper that rolls back on a throw.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <stdexcept>

#include "platform/sqlite/connection.h"

namespace {

qint64 single(sqlite::Connection& db, const char* sql) {
    auto st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

TEST(SqliteConnection, OpensInWalWithFullSynchronousAndTheBusyTimeOut) {
    QTemporaryDir dir;
    sqlite::Connection db(dir.filePath(QStringLiteral("a.db")), "test");
    auto mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
    EXPECT_EQ(single(db, "PRAGMA synchronous"), 2) << "FULL";
    EXPECT_EQ(single(db, "PRAGMA busy_timeout"), sqlite::kBusyTimeoutMs);
}

TEST(SqliteConnection, AThrowInsideImmediateRollsBackAndAWriterBusyFailsAsBusy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.db"));
    sqlite::Connection a(path, "test");
    a.exec("CREATE TABLE t(x)");
    EXPECT_THROW(a.immediate([&] {
        a.exec("INSERT INTO t VALUES(1)");
        throw std::runtime_error("no");
    }),
                 std::runtime_error);
    EXPECT_FALSE(a.inTransaction());
    EXPECT_EQ(single(a, "SELECT COUNT(*) FROM t"), 0);

    sqlite::Connection b(path, "other");
    b.exec("PRAGMA busy_timeout=0");  // the lock is never released here: fail at once
    a.exec("BEGIN IMMEDIATE");
    try {
        b.exec("BEGIN IMMEDIATE");
        FAIL() << "a second writer got the lock";
    } catch (const sqlite::Error& e) {
        EXPECT_TRUE(e.busy()) << e.what();
        EXPECT_NE(std::string(e.what()).find("other: "), std::string::npos) << e.what();
    }
    a.rollback();
}

}  // namespace

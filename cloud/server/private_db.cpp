/*
 * Wraps an SQLite connection and its prepared statements, turning failed opens, binds, steps and
 * execs into PrivateDbError. A statement is compiled on construction, takes its bound values, is
 * stepped, and then has its columns read. It borrows the connection's handle and finalizes only
 * its own.
 */
#include "cloud/server/private_db.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <string>

namespace cloud {
namespace {

constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void fail(sqlite3* db, int rc) {
    throw PrivateDbError(std::string("cloud database: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

}  // namespace

PrivateDb::Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc);
}

PrivateDb::Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

PrivateDb::Statement& PrivateDb::Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is gone when bind returns.
    // Parameters count from 1.
    const int rc = sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(db_, rc);
    return *this;
}

PrivateDb::Statement& PrivateDb::Statement::bind(int index, qint64 value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) fail(db_, rc);
    return *this;
}

bool PrivateDb::Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, rc);
}

// Steps to the end and drops any rows, for statements run only for their effect.
void PrivateDb::Statement::run() {
    while (step()) {
    }
}

QString PrivateDb::Statement::text(int column) const {
    // Columns count from 0. The text is fetched before its length, so that the byte count is that
    // of the UTF-8 form; SQL NULL gives a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
}

qint64 PrivateDb::Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

PrivateDb::PrivateDb(const QString& path, const char* schemaSql) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle holding the error text, so the message is
        // copied before the handle is closed.
        const std::string why = std::string("cloud database: ") + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        throw PrivateDbError(why);
    }
    // Set before the first statements, so that they too wait for another connection's lock.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        exec("PRAGMA journal_mode=WAL");
        exec(schemaSql);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

PrivateDb::~PrivateDb() {
    if (db_) sqlite3_close_v2(db_);
}

void PrivateDb::exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string why = std::string("cloud database: ") + (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw PrivateDbError(why);
    }
}

// The result is ignored: SQLite may have rolled back by itself already, and the exception under
// way in immediate() must still reach the caller.
void PrivateDb::rollback() noexcept { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

}  // namespace cloud

#include "platform/auth/internal/sqlite_db.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

namespace auth::internal {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Private tables of the shared database file; the document store never lists them.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS _auth_meta(
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL);
INSERT OR IGNORE INTO _auth_meta(name, value) VALUES('schemaVersion', '1');
CREATE TABLE IF NOT EXISTS _auth_users(
  uid TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  disabled INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS _auth_sessions(
  sid TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  secret_hash BLOB NOT NULL,
  created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS _auth_sessions_by_uid ON _auth_sessions(uid);
CREATE TABLE IF NOT EXISTS _auth_failed_attempts(
  uid TEXT NOT NULL,
  at_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS _auth_failed_attempts_by_uid ON _auth_failed_attempts(uid, at_ms);
CREATE TABLE IF NOT EXISTS _auth_lockouts(
  uid TEXT PRIMARY KEY,
  until_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS _auth_signing_keys(
  kid INTEGER PRIMARY KEY,
  key BLOB NOT NULL,
  created_ms INTEGER NOT NULL);
)sql";

std::string message(sqlite3* db, int rc) {
    return std::string("auth database: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

}  // namespace

// ---- Statement

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    check(sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr));
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) throw DbError(rc, message(db_, rc));
}

Statement& Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& value) {
    check(sqlite3_bind_blob(stmt_, index, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(rc, message(db_, rc));
}

void Statement::run() {
    while (step()) {
    }
}

QString Statement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
}

qint64 Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

QByteArray Statement::blob(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, column)) : QByteArray();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// ---- Database

Database::Database(QString path) : path_(std::move(path)) {}

Database::~Database() {
    if (db_) sqlite3_close_v2(db_);
}

sqlite3* Database::handle() {
    if (db_) return db_;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = message(db, rc);
        if (db) sqlite3_close_v2(db);
        throw DbError(rc, why);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    db_ = db;
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        createSchema();
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
    return db_;
}

void Database::createSchema() {
    exec("BEGIN IMMEDIATE");
    try {
        exec(kSchema);
        exec("COMMIT");
    } catch (...) {
        rollback();
        throw;
    }
}

Statement Database::prepare(const char* sql) { return Statement(handle(), sql); }

void Database::exec(const char* sql) {
    sqlite3* db = handle();
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string why = std::string("auth database: ") + (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw DbError(rc, why);
    }
}

void Database::rollback() noexcept {
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace auth::internal

/*
 * Wraps a prepared statement from compilation to finalization and turns SQLite result codes into
 * exceptions. Callers bind values, then either step() through rows and read columns, or run() when
 * no rows are needed. Errors leave through the connection's Failure, borrowed by pointer.
 */
#include "platform/sqlite/statement.h"

#include <sqlite3.h>

namespace sqlite {

bool Error::busy() const {
    // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff
    // gives 5, SQLITE_BUSY.
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void Failure::operator()(int code, const std::string& detail) const {
    const std::string message = label.empty() ? detail : label + ": " + detail;
    if (raise) raise(code, message);
    // Reached without raise, or if raise returns, so callers can rely on never continuing.
    throw Error(code, message);
}

Statement::Statement(sqlite3* db, const char* sql, const Failure& failure, bool persistent)
    : db_(db), failure_(&failure) {
    const int rc = sqlite3_prepare_v3(db_, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

// The source gives up its handle so that it is finalized once.
Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_), failure_(o.failure_) { o.stmt_ = nullptr; }

void Statement::fail(int rc) const { (*failure_)(rc, sqlite3_errmsg(db_)); }

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) fail(rc);
}

Statement& Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 dies on return. A null QString
    // binds as empty text, not NULL.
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
    // Copied first, because the message belongs to the connection and later calls may replace it.
    const std::string detail = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    (*failure_)(rc, detail);
}

void Statement::run() {
    // Resets on a throw too, and clears the bindings, so parameters must be bound again before
    // each run.
    ResetOnExit r{*this};
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

QString Statement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Fetching the text first makes the byte count that of its UTF-8 form. NULL becomes a null
    // QString.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column)) : QString();
}

qint64 Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

QByteArray Statement::blob(int column) const {
    const char* p = blobData(column);
    // SQLite returns a null pointer for a zero-length blob as well, so it reads the same as NULL.
    return p ? QByteArray(p, sqlite3_column_bytes(stmt_, column)) : QByteArray();
}

const char* Statement::blobData(int column) const {
    return static_cast<const char*>(sqlite3_column_blob(stmt_, column));
}

int Statement::bytes(int column) const { return sqlite3_column_bytes(stmt_, column); }

}  // namespace sqlite

/*
 * Opens one SQLite connection, sets it up and runs SQL on it. The constructor restricts the file,
 * opens it and applies the settings; a failure at any SQLite step closes the handle and throws.
 * Later errors from exec() and from prepared statements go through the same failure_, which never
 * returns.
 */
#include "platform/sqlite/connection.h"

#include <sqlite3.h>

#include "platform/sqlite/owner_only.h"

namespace sqlite {

Connection::Connection(const QString& path, std::string label, Raise raise)
    : path_(path), failure_{std::move(label), raise} {
    // Must precede the open, which would otherwise create a missing file with SQLite's default
    // permissions.
    prepareOwnerOnly(path_);
    const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still yield a handle; its message is copied before closing frees it.
        const std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        failure_(rc, detail);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    } catch (...) {
        // The destructor does not run when a constructor throws.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

Connection::~Connection() {
    if (db_) sqlite3_close_v2(db_);
}

Statement Connection::prepare(const char* sql, bool persistent) { return Statement(db_, sql, failure_, persistent); }

void Connection::exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string detail = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        failure_(sqlite3_extended_errcode(db_), detail);
    }
}

qint64 Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::inTransaction() const { return !sqlite3_get_autocommit(db_); }

void Connection::rollback() noexcept {
    // Some errors make SQLite roll back by itself; a second ROLLBACK would then fail.
    if (db_ && inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace sqlite

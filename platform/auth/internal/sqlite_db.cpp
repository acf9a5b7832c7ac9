#include "platform/auth/internal/sqlite_db.h"

#include <sqlite3.h>

#include "platform/auth/internal/accounts.h"

namespace auth::internal {
namespace {

constexpr int kSchemaVersion = 2;

// Private tables of the shared database file; the document store never lists them.
// _auth_sessions.sid holds the hash of the session id, never the id itself.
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
  at_ms INTEGER NOT NULL,
  checking INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS _auth_failed_attempts_by_uid ON _auth_failed_attempts(uid, at_ms);
CREATE TABLE IF NOT EXISTS _auth_lockouts(
  uid TEXT PRIMARY KEY,
  until_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS _auth_failed_attempts_from(
  uid TEXT NOT NULL,
  address TEXT NOT NULL,
  at_ms INTEGER NOT NULL,
  checking INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS _auth_failed_attempts_from_by_key ON _auth_failed_attempts_from(uid, address, at_ms);
CREATE TABLE IF NOT EXISTS _auth_lockouts_from(
  uid TEXT NOT NULL,
  address TEXT NOT NULL,
  until_ms INTEGER NOT NULL,
  PRIMARY KEY(uid, address));
CREATE TABLE IF NOT EXISTS _auth_signing_keys(
  kid INTEGER PRIMARY KEY,
  key BLOB NOT NULL,
  created_ms INTEGER NOT NULL);
)sql";

qint64 schemaVersion(sqlite::Connection& db) {
    auto st = db.prepare("SELECT value FROM _auth_meta WHERE name = 'schemaVersion'");
    return st.step() ? st.text(0).toLongLong() : 0;
}

// Version 1 kept session ids in the clear; each becomes its hash. The session files
// on the tills keep the id itself, so every session stays signed in.
void hashStoredSessionIds(sqlite::Connection& db) {
    std::vector<QString> sids;
    {
        auto st = db.prepare("SELECT sid FROM _auth_sessions");
        while (st.step()) sids.push_back(st.text(0));
    }
    auto update = db.prepare("UPDATE _auth_sessions SET sid = ?1 WHERE sid = ?2");
    for (const QString& sid : sids) {
        update.bind(1, sessionIdHash(sid)).bind(2, sid);
        update.run();
    }
}

}  // namespace

Database::Database(QString path) : path_(std::move(path)) {}

Database::~Database() = default;

sqlite::Connection& Database::connection() {
    if (connection_) return *connection_;
    auto db = std::make_unique<sqlite::Connection>(path_, "auth database");
    // What these tables delete or replace is overwritten, not left in free space.
    db->exec("PRAGMA secure_delete=ON");
    const bool migrated = db->immediate([&] {
        db->exec(kSchema);
        accountLockout().upgradeTable(*db);
        if (schemaVersion(*db) >= kSchemaVersion) return false;
        hashStoredSessionIds(*db);
        db->prepare("UPDATE _auth_meta SET value = ?1 WHERE name = 'schemaVersion'")
            .bind(1, QString::number(kSchemaVersion))
            .run();
        return true;
    });
    // The pages with the ids in the clear also leave the write-ahead log, unless another
    // connection is reading (then its next checkpoint does it).
    if (migrated) sqlite3_wal_checkpoint_v2(db->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    connection_ = std::move(db);
    return *connection_;
}

}  // namespace auth::internal

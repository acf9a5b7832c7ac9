/*
 * Counts password attempts per key and locks the key when too many prove wrong, using SQL text
 * built once in the constructor. begin() inserts a row marked as checking and returns its rowid;
 * the caller then passes that id to settle() with the verdict, or to withdraw() if there was none.
 * The object keeps no counts itself, so all state lives in the two tables.
 */
#include "platform/auth/attempt_lockout.h"

namespace auth {
namespace {

// "a = ?1 AND b = ?2"
std::string keyMatch(const std::vector<const char*>& columns) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out += " AND ";
        out += std::string(columns[i]) + " = ?" + std::to_string(i + 1);
    }
    return out;
}

std::string join(const std::vector<const char*>& columns) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) out += (i ? ", " : "") + std::string(columns[i]);
    return out;
}

std::string placeholders(size_t count) {
    std::string out;
    for (size_t i = 1; i <= count; ++i) out += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return out;
}

}  // namespace

// Key values take the first parameters and a time the next one: with columns a and b, the match is
// "a = ?1 AND b = ?2" and the time is ?3. Table and column names are joined into the text because
// SQLite cannot bind identifiers.
AttemptLockout::AttemptLockout(const char* attemptsTable, const char* lockoutsTable,
                               std::vector<const char*> keyColumns, Policy policy)
    : policy_(policy), keyCount_(static_cast<int>(keyColumns.size())), attemptsTable_(attemptsTable) {
    const std::string a = attemptsTable, l = lockoutsTable, match = keyMatch(keyColumns);
    const std::string time = "?" + std::to_string(keyCount_ + 1);
    selectLock_ = "SELECT until_ms FROM " + l + " WHERE " + match;
    deleteExpiredLock_ = "DELETE FROM " + l + " WHERE " + match + " AND until_ms <= " + time;
    insertLock_ = "INSERT OR REPLACE INTO " + l + "(" + join(keyColumns) + ", until_ms) VALUES(" +
                  placeholders(keyColumns.size() + 1) + ")";
    deleteLock_ = "DELETE FROM " + l + " WHERE " + match;
    deleteOld_ = "DELETE FROM " + a + " WHERE " + match + " AND at_ms <= " + time;
    insertAttempt_ = "INSERT INTO " + a + "(" + join(keyColumns) + ", at_ms, checking) VALUES(" +
                     placeholders(keyColumns.size() + 1) + ", 1)";
    countAttempts_ = "SELECT COUNT(*) FROM " + a + " WHERE " + match;
    countWrong_ = "SELECT COUNT(*) FROM " + a + " WHERE " + match + " AND checking = 0";
    markWrong_ = "UPDATE " + a + " SET checking = 0 WHERE rowid = ?1";
    deleteAttempts_ = "DELETE FROM " + a + " WHERE " + match;
    deleteAttempt_ = "DELETE FROM " + a + " WHERE rowid = ?1";
}

// Does nothing when the column exists, so it can be run repeatedly. Rows already in the table get
// 0 and therefore count as wrong attempts.
void AttemptLockout::upgradeTable(sqlite::Connection& db) const {
    const std::string info = "SELECT COUNT(*) FROM pragma_table_info('" + attemptsTable_ + "') WHERE name = 'checking'";
    auto st = db.prepare(info.c_str());
    if (st.step() && st.int64(0) > 0) return;
    const std::string add = "ALTER TABLE " + attemptsTable_ + " ADD COLUMN checking INTEGER NOT NULL DEFAULT 0";
    db.exec(add.c_str());
}

// Binds the key only; a statement with a time needs keyCount_ + 1 bound by the caller. A key with
// too few values makes at() throw.
sqlite::Statement AttemptLockout::bound(sqlite::Connection& db, const std::string& sql, const Key& key) const {
    sqlite::Statement st = db.prepare(sql.c_str());
    for (int i = 0; i < keyCount_; ++i) st.bind(i + 1, key.at(static_cast<size_t>(i)));
    return st;
}

qint64 AttemptLockout::lockedUntilMs(sqlite::Connection& db, const Key& key, qint64 nowMs) const {
    auto st = bound(db, selectLock_, key);
    if (!st.step()) return 0;
    const qint64 until = st.int64(0);
    // A lock ends exactly at until: with 5000 stored, 4999 is still locked and 5000 is not,
    // matching the <= in deleteExpiredLock_.
    return until > nowMs ? until : 0;
}

std::optional<qint64> AttemptLockout::begin(sqlite::Connection& db, const Key& key, qint64 nowMs) const {
    bound(db, deleteExpiredLock_, key).bind(keyCount_ + 1, nowMs).run();
    if (lockedUntilMs(db, key, nowMs)) return std::nullopt;
    // With a window of 60000 and nowMs 100000, a row from 40000 is removed and one from 40001
    // still counts.
    bound(db, deleteOld_, key).bind(keyCount_ + 1, nowMs - policy_.windowMs).run();
    auto count = bound(db, countAttempts_, key);
    count.step();
    // Counts wrong attempts and those still being checked: with maxAttempts 5, three wrong and two
    // in progress refuse a sixth.
    if (count.int64(0) >= policy_.maxAttempts) return std::nullopt;
    bound(db, insertAttempt_, key).bind(keyCount_ + 1, nowMs).run();
    return db.lastInsertRowid();
}

bool AttemptLockout::settle(sqlite::Connection& db, const Key& key, qint64 attemptId, qint64 nowMs,
                            bool right) const {
    if (right) {
        bound(db, deleteAttempts_, key).run();
        return false;
    }
    db.prepare(markWrong_.c_str()).bind(1, attemptId).run();
    auto count = bound(db, countWrong_, key);
    count.step();
    // Only wrong verdicts count here. With maxAttempts 3, the second wrong one returns false and
    // the third sets the lock.
    if (count.int64(0) < policy_.maxAttempts) return false;
    bound(db, insertLock_, key).bind(keyCount_ + 1, nowMs + policy_.lockoutMs).run();
    // The lock now stands in for these rows; left in place, they could still count against the key
    // after the lock ends.
    bound(db, deleteAttempts_, key).run();
    return true;
}

// The rowid alone identifies the attempt, so no key is needed; if the row is already gone, nothing
// changes.
void AttemptLockout::withdraw(sqlite::Connection& db, qint64 attemptId) const {
    db.prepare(deleteAttempt_.c_str()).bind(1, attemptId).run();
}

void AttemptLockout::clear(sqlite::Connection& db, const Key& key) const {
    bound(db, deleteAttempts_, key).run();
    bound(db, deleteLock_, key).run();
}

}  // namespace auth

#pragma once
// The wrong-attempt lock-out, over two private tables of the caller's:
//   attempts(<key columns>, at_ms, checking) one row per attempt being checked
//                                             (checking 1) or found wrong (0)
//   lockouts(<key columns>, until_ms)         primary key on the key columns
// An attempt is counted before its password is checked, in the same transaction as the
// lock-out check, so checks running at once (threads, processes on one file) are
// bounded by maxAttempts together; the lock itself follows the wrong ones only. An
// attempt that never settles (a crash while checking) takes a place until the window
// passes.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlite/connection.h"

namespace auth {

class AttemptLockout {
public:
    struct Policy {
        int maxAttempts;
        qint64 windowMs;
        qint64 lockoutMs;
    };
    using Key = std::vector<QString>;  // one value per key column

    // Table and column names are the caller's constants, never outside input.
    AttemptLockout(const char* attemptsTable, const char* lockoutsTable, std::vector<const char*> keyColumns,
                   Policy policy);

    const Policy& policy() const { return policy_; }

    // Adds what an attempts table of an earlier version lacks; in the schema transaction.
    void upgradeTable(sqlite::Connection& db) const;

    // The following run inside the caller's write transaction (BEGIN IMMEDIATE).

    qint64 lockedUntilMs(sqlite::Connection& db, const Key& key, qint64 nowMs) const;  // 0: not locked
    // Counts an attempt about to be checked and returns its id; nullopt (nothing
    // counted) while locked or while maxAttempts are already counted.
    std::optional<qint64> begin(sqlite::Connection& db, const Key& key, qint64 nowMs) const;
    // A right password clears the count; a wrong one stays counted, and the wrong ones
    // reaching maxAttempts lock the key for lockoutMs. Returns true when this locked it.
    bool settle(sqlite::Connection& db, const Key& key, qint64 attemptId, qint64 nowMs, bool right) const;
    // Takes back an attempt that reached no verdict.
    void withdraw(sqlite::Connection& db, qint64 attemptId) const;
    // Lifts a lock-out and forgets the count.
    void clear(sqlite::Connection& db, const Key& key) const;

private:
    sqlite::Statement bound(sqlite::Connection& db, const std::string& sql, const Key& key) const;

    Policy policy_;
    int keyCount_;
    std::string selectLock_, deleteExpiredLock_, insertLock_, deleteLock_;
    std::string attemptsTable_;
    std::string deleteOld_, insertAttempt_, countAttempts_, countWrong_, markWrong_, deleteAttempts_, deleteAttempt_;
};

}  // namespace auth

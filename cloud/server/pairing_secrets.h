#pragma once
// The business units' pairing passwords, hashed with argon2id in a private table, and
// the lock-out of a business unit after repeated wrong passwords. The password check
// runs on a worker thread; the tables are read and written on the event loop.
#include <QString>
#include <memory>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/auth/password_cost.h"

namespace cloud {

class PairingSecrets {
public:
    static constexpr int kMaxWrongAttempts = 5;
    static constexpr qint64 kAttemptWindowMs = 15 * 60 * 1000;
    static constexpr qint64 kLockoutMs = 15 * 60 * 1000;

    enum class Verdict { Accepted, Wrong, LockedOut, NotConfigured };

    PairingSecrets(const QString& databasePath, async::Scheduler& scheduler,
                   auth::PasswordCost cost = auth::PasswordCost::interactive());
    ~PairingSecrets();
    PairingSecrets(const PairingSecrets&) = delete;
    PairingSecrets& operator=(const PairingSecrets&) = delete;

    // Stores the password's hash; an unchanged password keeps its stored hash. Returns
    // true when something was written. Synchronous (for seeding).
    bool setPassword(const QString& companyId, const QString& businessUnitId, const QString& password);
    bool hasPassword(const QString& companyId, const QString& businessUnitId);
    void removePassword(const QString& companyId, const QString& businessUnitId);

    // The kMaxWrongAttempts-th wrong password within kAttemptWindowMs locks the business
    // unit for kLockoutMs; while locked every attempt is refused unchecked. A correct
    // password clears the count of wrong ones. Attempts being checked count too, so
    // processes sharing the file together check at most kMaxWrongAttempts.
    async::Future<Verdict> verify(const QString& companyId, const QString& businessUnitId, const QString& password);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace cloud

#pragma once
// The business units' pairing passwords, hashed with argon2id in a private table, and
// the lock-out of a business unit after repeated wrong passwords. Synchronous.
#include <QString>
#include <memory>

#include "platform/async/scheduler.h"
#include "platform/auth/password_cost.h"

namespace cloud {

class PrivateDb;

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
    // true when something was written.
    bool setPassword(const QString& companyId, const QString& businessUnitId, const QString& password);
    bool hasPassword(const QString& companyId, const QString& businessUnitId);
    void removePassword(const QString& companyId, const QString& businessUnitId);

    // The kMaxWrongAttempts-th wrong password within kAttemptWindowMs locks the business
    // unit for kLockoutMs; while locked every attempt is refused unchecked. A correct
    // password clears the count of wrong ones.
    Verdict verify(const QString& companyId, const QString& businessUnitId, const QString& password);

private:
    std::unique_ptr<PrivateDb> db_;
    async::Scheduler& scheduler_;
    auth::PasswordCost cost_;
};

}  // namespace cloud

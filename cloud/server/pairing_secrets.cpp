/*
 * Keeps one password hash per company and business unit in SQLite and checks passwords against it,
 * with a lock-out shared by all attempts on that unit. A check has three steps: a transaction that
 * tests the lock-out, reads the hash and registers the attempt; the hash verification, outside any
 * transaction; and a second transaction that tests the lock-out again and settles the attempt.
 * Attempts and lock-outs live in the database beside the hashes, so they outlast a restart.
 */
#include "cloud/server/pairing_secrets.h"

#include <optional>

#include "platform/auth/attempt_lockout.h"
#include "platform/crypto/password_hash.h"
#include "platform/crypto/random_id.h"
#include "platform/sqlite/connection.h"

namespace cloud {
namespace {

// Run at every construction, so each statement must accept what already exists. IF NOT EXISTS
// leaves an older table as it is: a column added here does not reach an existing database by
// itself.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS _cloud_pairing(
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  PRIMARY KEY(company_id, business_unit_id));
CREATE TABLE IF NOT EXISTS _cloud_pairing_attempts(
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  at_ms INTEGER NOT NULL,
  checking INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS _cloud_pairing_attempts_by_unit
  ON _cloud_pairing_attempts(company_id, business_unit_id, at_ms);
CREATE TABLE IF NOT EXISTS _cloud_pairing_lockouts(
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  until_ms INTEGER NOT NULL,
  PRIMARY KEY(company_id, business_unit_id));
)sql";

// Table and column names must match kSchema, and the column order must match the key built in
// verify().
const auth::AttemptLockout& pairingLockout() {
    static const auth::AttemptLockout lockout(
        "_cloud_pairing_attempts", "_cloud_pairing_lockouts", {"company_id", "business_unit_id"},
        {PairingSecrets::kMaxWrongAttempts, PairingSecrets::kAttemptWindowMs, PairingSecrets::kLockoutMs});
    return lockout;
}

// No row gives nullopt, which callers take as "no password set".
std::optional<QByteArray> storedHash(sqlite::Connection& db, const QString& companyId,
                                     const QString& businessUnitId) {
    auto st = db.prepare("SELECT password_hash FROM _cloud_pairing WHERE company_id = ?1 AND business_unit_id = ?2");
    st.bind(1, companyId).bind(2, businessUnitId);
    if (!st.step()) return std::nullopt;
    return st.text(0).toLatin1();
}

}  // namespace

// Held by shared_ptr so that a pending verification keeps the database open after PairingSecrets
// is gone. The scheduler is only referenced and must outlive such verifications too.
struct PairingSecrets::Impl {
    sqlite::Connection db;
    async::Scheduler& scheduler;
    auth::PasswordCost cost;

    Impl(const QString& path, async::Scheduler& s, auth::PasswordCost c)
        : db(path, "cloud database"), scheduler(s), cost(c) {
        db.immediate([&] {
            db.exec(kSchema);
            pairingLockout().upgradeTable(db);
        });
    }
};

PairingSecrets::PairingSecrets(const QString& databasePath, async::Scheduler& scheduler, auth::PasswordCost cost)
    : impl_(std::make_shared<Impl>(databasePath, scheduler, cost)) {
    crypto::ensureSodium();
}

PairingSecrets::~PairingSecrets() = default;

// Returns false, writing nothing, when the password is already the stored one; a changed cost
// therefore applies only once a different password is set. Verifying and hashing both run on the
// calling thread.
bool PairingSecrets::setPassword(const QString& companyId, const QString& businessUnitId,
                                 const QString& password) {
    sqlite::Connection& db = impl_->db;
    const auto current = storedHash(db, companyId, businessUnitId);
    if (current && crypto::verifyPassword(*current, password)) return false;
    const QByteArray hash = crypto::hashPassword(password, impl_->cost);
    db.prepare(
          "INSERT INTO _cloud_pairing(company_id, business_unit_id, password_hash) VALUES(?1, ?2, ?3) "
          "ON CONFLICT(company_id, business_unit_id) DO UPDATE SET password_hash = excluded.password_hash")
        .bind(1, companyId)
        .bind(2, businessUnitId)
        .bind(3, QString::fromLatin1(hash))
        .run();
    return true;
}

bool PairingSecrets::hasPassword(const QString& companyId, const QString& businessUnitId) {
    return storedHash(impl_->db, companyId, businessUnitId).has_value();
}

// Attempts and lock-outs stay, so a locked unit still answers LockedOut rather than NotConfigured
// until its lock-out ends.
void PairingSecrets::removePassword(const QString& companyId, const QString& businessUnitId) {
    impl_->db.prepare("DELETE FROM _cloud_pairing WHERE company_id = ?1 AND business_unit_id = ?2")
        .bind(1, companyId)
        .bind(2, businessUnitId)
        .run();
}

async::Future<PairingSecrets::Verdict> PairingSecrets::verify(const QString& companyId,
                                                              const QString& businessUnitId,
                                                              const QString& password) {
    const auth::AttemptLockout::Key key{companyId, businessUnitId};
    std::optional<QByteArray> hash;
    // Stays empty only if an attempt was registered; past the early return, hash and attemptId are
    // therefore both set.
    std::optional<Verdict> early;
    qint64 attemptId = 0;
    try {
        Impl& d = *impl_;
        // The lock-out check and the count of this attempt are one transaction.
        d.db.immediate([&] {
            const qint64 now = d.scheduler.nowMs();
            if (pairingLockout().lockedUntilMs(d.db, key, now)) {
                early = Verdict::LockedOut;
                return;
            }
            hash = storedHash(d.db, companyId, businessUnitId);
            // Tested before begin(), so a unit without a password gathers no attempts.
            if (!hash)
                early = Verdict::NotConfigured;
            else if (auto id = pairingLockout().begin(d.db, key, now))
                attemptId = *id;
            else
                early = Verdict::LockedOut;
        });
    } catch (...) {
        return async::makeFailed<Verdict>(std::current_exception());
    }
    if (early) return async::makeReady(*early);

    // Captures impl rather than this, since the object may be destroyed before the result arrives.
    return crypto::verifyPasswordAsync(*hash, password).then([impl = impl_, key, attemptId](bool right) {
        return impl->db.immediate([&] {
            // Read afresh, because verification takes time and a lock-out may have begun or ended
            // since the first transaction.
            const qint64 now = impl->scheduler.nowMs();
            // Locked by other attempts meanwhile: refused, whatever this one was.
            if (pairingLockout().lockedUntilMs(impl->db, key, now)) return Verdict::LockedOut;
            pairingLockout().settle(impl->db, key, attemptId, now, right);
            return right ? Verdict::Accepted : Verdict::Wrong;
        });
    });
}

}  // namespace cloud

#include "cloud/server/pairing_secrets.h"

#include <sodium.h>

#include <optional>

#include "cloud/server/private_db.h"

namespace cloud {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS _cloud_pairing(
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  PRIMARY KEY(company_id, business_unit_id));
CREATE TABLE IF NOT EXISTS _cloud_pairing_attempts(
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  at_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS _cloud_pairing_attempts_by_unit
  ON _cloud_pairing_attempts(company_id, business_unit_id, at_ms);
CREATE TABLE IF NOT EXISTS _cloud_pairing_lockouts(
  company_id TEXT NOT NULL,
  business_unit_id TEXT NOT NULL,
  until_ms INTEGER NOT NULL,
  PRIMARY KEY(company_id, business_unit_id));
)sql";

void ensureSodium() {
    if (sodium_init() < 0) throw PrivateDbError("libsodium could not be initialised");
}

bool passwordMatches(const QString& hash, const QString& password) {
    const QByteArray h = hash.toLatin1();
    const QByteArray p = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), p.constData(), static_cast<unsigned long long>(p.size())) == 0;
}

QString hashPassword(const QString& password, const auth::PasswordCost& cost) {
    char out[crypto_pwhash_STRBYTES];
    const QByteArray p = password.toUtf8();
    if (crypto_pwhash_str(out, p.constData(), static_cast<unsigned long long>(p.size()), cost.opsLimit,
                          cost.memLimit) != 0)
        throw PrivateDbError("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

std::optional<QString> storedHash(PrivateDb& db, const QString& companyId, const QString& businessUnitId) {
    auto st = db.prepare(
        "SELECT password_hash FROM _cloud_pairing WHERE company_id = ?1 AND business_unit_id = ?2");
    st.bind(1, companyId).bind(2, businessUnitId);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

}  // namespace

PairingSecrets::PairingSecrets(const QString& databasePath, async::Scheduler& scheduler, auth::PasswordCost cost)
    : db_(std::make_unique<PrivateDb>(databasePath, kSchema)), scheduler_(scheduler), cost_(cost) {
    ensureSodium();
}

PairingSecrets::~PairingSecrets() = default;

bool PairingSecrets::setPassword(const QString& companyId, const QString& businessUnitId,
                                 const QString& password) {
    const auto current = storedHash(*db_, companyId, businessUnitId);
    if (current && passwordMatches(*current, password)) return false;
    const QString hash = hashPassword(password, cost_);
    db_->prepare(
           "INSERT INTO _cloud_pairing(company_id, business_unit_id, password_hash) VALUES(?1, ?2, ?3) "
           "ON CONFLICT(company_id, business_unit_id) DO UPDATE SET password_hash = excluded.password_hash")
        .bind(1, companyId)
        .bind(2, businessUnitId)
        .bind(3, hash)
        .run();
    return true;
}

bool PairingSecrets::hasPassword(const QString& companyId, const QString& businessUnitId) {
    return storedHash(*db_, companyId, businessUnitId).has_value();
}

void PairingSecrets::removePassword(const QString& companyId, const QString& businessUnitId) {
    db_->prepare("DELETE FROM _cloud_pairing WHERE company_id = ?1 AND business_unit_id = ?2")
        .bind(1, companyId)
        .bind(2, businessUnitId)
        .run();
}

PairingSecrets::Verdict PairingSecrets::verify(const QString& companyId, const QString& businessUnitId,
                                               const QString& password) {
    const qint64 now = scheduler_.nowMs();
    {
        auto st = db_->prepare(
            "SELECT until_ms FROM _cloud_pairing_lockouts WHERE company_id = ?1 AND business_unit_id = ?2");
        st.bind(1, companyId).bind(2, businessUnitId);
        if (st.step() && st.int64(0) > now) return Verdict::LockedOut;
    }
    const auto hash = storedHash(*db_, companyId, businessUnitId);
    if (!hash) return Verdict::NotConfigured;

    // The hash check runs outside the write transaction: it is the slow part.
    const bool ok = passwordMatches(*hash, password);
    return db_->immediate([&] {
        db_->prepare("DELETE FROM _cloud_pairing_lockouts WHERE company_id = ?1 AND business_unit_id = ?2 "
                     "AND until_ms <= ?3")
            .bind(1, companyId)
            .bind(2, businessUnitId)
            .bind(3, now)
            .run();
        if (ok) {
            db_->prepare("DELETE FROM _cloud_pairing_attempts WHERE company_id = ?1 AND business_unit_id = ?2")
                .bind(1, companyId)
                .bind(2, businessUnitId)
                .run();
            return Verdict::Accepted;
        }
        db_->prepare("DELETE FROM _cloud_pairing_attempts WHERE company_id = ?1 AND business_unit_id = ?2 "
                     "AND at_ms <= ?3")
            .bind(1, companyId)
            .bind(2, businessUnitId)
            .bind(3, now - kAttemptWindowMs)
            .run();
        db_->prepare("INSERT INTO _cloud_pairing_attempts(company_id, business_unit_id, at_ms) VALUES(?1, ?2, ?3)")
            .bind(1, companyId)
            .bind(2, businessUnitId)
            .bind(3, now)
            .run();
        auto count = db_->prepare(
            "SELECT COUNT(*) FROM _cloud_pairing_attempts WHERE company_id = ?1 AND business_unit_id = ?2");
        count.bind(1, companyId).bind(2, businessUnitId);
        count.step();
        if (count.int64(0) >= kMaxWrongAttempts) {
            db_->prepare("INSERT OR REPLACE INTO _cloud_pairing_lockouts(company_id, business_unit_id, until_ms) "
                         "VALUES(?1, ?2, ?3)")
                .bind(1, companyId)
                .bind(2, businessUnitId)
                .bind(3, now + kLockoutMs)
                .run();
            db_->prepare("DELETE FROM _cloud_pairing_attempts WHERE company_id = ?1 AND business_unit_id = ?2")
                .bind(1, companyId)
                .bind(2, businessUnitId)
                .run();
        }
        return Verdict::Wrong;
    });
}

}  // namespace cloud

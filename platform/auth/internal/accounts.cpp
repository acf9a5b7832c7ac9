#include "platform/auth/internal/accounts.h"

#include <sodium.h>

#include <QRegularExpression>
#include <stdexcept>

namespace auth::internal {
namespace {

constexpr int kSigningKeyBytes = crypto_auth_hmacsha256_KEYBYTES;
constexpr int kSessionSecretBytes = 32;

QByteArray hashSecret(const QByteArray& secret) {
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                       reinterpret_cast<const unsigned char*>(secret.constData()), secret.size(), nullptr, 0);
    return out;
}

std::optional<AccountRow> readAccount(Statement& st) {
    if (!st.step()) return std::nullopt;
    AccountRow row;
    row.uid = st.text(0);
    row.email = st.text(1);
    row.displayName = st.text(2);
    row.passwordHash = st.text(3).toUtf8();
    row.disabled = st.int64(4) != 0;
    return row;
}

}  // namespace

void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

QString normalizeEmail(const QString& email) { return email.trimmed().toLower(); }

bool isValidEmail(const QString& normalized) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)*$)"));
    return normalized.size() <= 320 && pattern.match(normalized).hasMatch();
}

std::optional<AccountRow> findAccountByEmail(Database& db, const QString& normalizedEmail) {
    auto st = db.prepare("SELECT uid, email, display_name, password_hash, disabled FROM _auth_users WHERE email = ?1");
    st.bind(1, normalizedEmail);
    return readAccount(st);
}

std::optional<AccountRow> findAccountByUid(Database& db, const QString& uid) {
    auto st = db.prepare("SELECT uid, email, display_name, password_hash, disabled FROM _auth_users WHERE uid = ?1");
    st.bind(1, uid);
    return readAccount(st);
}

qint64 lockedUntilMs(Database& db, const QString& uid) {
    auto st = db.prepare("SELECT until_ms FROM _auth_lockouts WHERE uid = ?1");
    st.bind(1, uid);
    return st.step() ? st.int64(0) : 0;
}

bool recordFailedAttempt(Database& db, const QString& uid, qint64 nowMs) {
    db.prepare("DELETE FROM _auth_failed_attempts WHERE uid = ?1 AND at_ms <= ?2")
        .bind(1, uid)
        .bind(2, nowMs - kAttemptWindowMs)
        .run();
    db.prepare("INSERT INTO _auth_failed_attempts(uid, at_ms) VALUES(?1, ?2)").bind(1, uid).bind(2, nowMs).run();
    auto count = db.prepare("SELECT COUNT(*) FROM _auth_failed_attempts WHERE uid = ?1");
    count.bind(1, uid);
    count.step();
    if (count.int64(0) < kMaxFailedAttempts) return false;
    db.prepare("INSERT OR REPLACE INTO _auth_lockouts(uid, until_ms) VALUES(?1, ?2)")
        .bind(1, uid)
        .bind(2, nowMs + kLockoutMs)
        .run();
    clearFailedAttempts(db, uid);
    return true;
}

void clearFailedAttempts(Database& db, const QString& uid) {
    db.prepare("DELETE FROM _auth_failed_attempts WHERE uid = ?1").bind(1, uid).run();
}

void clearLockout(Database& db, const QString& uid) {
    db.prepare("DELETE FROM _auth_lockouts WHERE uid = ?1").bind(1, uid).run();
}

NewSession createSession(Database& db, const QString& uid, qint64 nowMs) {
    NewSession s;
    s.sid = randomId(24);
    s.secret = QByteArray(kSessionSecretBytes, Qt::Uninitialized);
    randombytes_buf(s.secret.data(), s.secret.size());
    db.prepare("INSERT INTO _auth_sessions(sid, uid, secret_hash, created_ms) VALUES(?1, ?2, ?3, ?4)")
        .bind(1, s.sid)
        .bind(2, uid)
        .bindBlob(3, hashSecret(s.secret))
        .bind(4, nowMs)
        .run();
    return s;
}

std::optional<SessionRow> findSession(Database& db, const QString& sid) {
    auto st = db.prepare("SELECT sid, uid, secret_hash FROM _auth_sessions WHERE sid = ?1");
    st.bind(1, sid);
    if (!st.step()) return std::nullopt;
    return SessionRow{st.text(0), st.text(1), st.blob(2)};
}

void deleteSession(Database& db, const QString& sid) {
    db.prepare("DELETE FROM _auth_sessions WHERE sid = ?1").bind(1, sid).run();
}

void deleteSessionsOf(Database& db, const QString& uid) {
    db.prepare("DELETE FROM _auth_sessions WHERE uid = ?1").bind(1, uid).run();
}

bool secretMatches(const SessionRow& row, const QByteArray& secret) {
    const QByteArray h = hashSecret(secret);
    return row.secretHash.size() == h.size() && sodium_memcmp(row.secretHash.constData(), h.constData(), h.size()) == 0;
}

std::optional<QByteArray> existingSigningKey(Database& db) {
    auto st = db.prepare("SELECT key FROM _auth_signing_keys WHERE kid = 1");
    if (!st.step()) return std::nullopt;
    QByteArray key = st.blob(0);
    if (key.size() != kSigningKeyBytes) return std::nullopt;
    return key;
}

QByteArray signingKey(Database& db, qint64 nowMs) {
    if (auto key = existingSigningKey(db)) return *key;
    QByteArray fresh(kSigningKeyBytes, Qt::Uninitialized);
    randombytes_buf(fresh.data(), fresh.size());
    // Another process may have created it meanwhile; its key wins.
    db.prepare("INSERT OR IGNORE INTO _auth_signing_keys(kid, key, created_ms) VALUES(1, ?1, ?2)")
        .bindBlob(1, fresh)
        .bind(2, nowMs)
        .run();
    if (auto key = existingSigningKey(db)) return *key;
    throw DbError(0, "auth database: the signing key is unusable");
}

QString randomId(int length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) out.append(QChar(kAlphabet[randombytes_uniform(62)]));
    return out;
}

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromBase64Url(const QByteArray& text) {
    auto r = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return r.decoded;
}

}  // namespace auth::internal

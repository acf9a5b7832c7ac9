/*
 * Reads and writes the private _auth_ tables for accounts, sessions, lock-outs and the signing
 * key, and holds the hashing and encoding they share. Most functions take a Database, whose first
 * use opens the connection and creates the tables. Session ids and secrets are stored only as
 * hashes, so a lookup hashes the given id and secretMatches then compares the secret.
 * accountLockout and sessionIdHash are also used while the schema is being set up, so they must
 * not depend on an open Database.
 */
#include "platform/auth/internal/accounts.h"

#include <sodium.h>

#include <QRegularExpression>

#include "platform/crypto/random_id.h"

namespace auth::internal {
namespace {

constexpr int kSigningKeyBytes = crypto_auth_hmacsha256_KEYBYTES;
constexpr int kSessionSecretBytes = 32;

// An unkeyed BLAKE2b hash without salt, which suits the random ids and secrets made by
// createSession; passwords do not pass through here.
QByteArray hashSecret(const QByteArray& secret) {
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                       reinterpret_cast<const unsigned char*>(secret.constData()), secret.size(), nullptr, 0);
    return out;
}

// Reads columns by position, so both SELECTs below must keep the order uid, email, display_name,
// password_hash, disabled. No row gives nullopt.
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

QString normalizeEmail(const QString& email) { return email.trimmed().toLower(); }

bool isValidEmail(const QString& normalized) {
    // Requires one @ and no empty domain part: "ann@till" passes, "ann@shop..example" does not.
    // The input must already be normalised, as surrounding blanks would fail.
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)*$)"));
    return normalized.size() <= 320 && pattern.match(normalized).hasMatch();
}

std::optional<AccountRow> findAccountByEmail(Database& db, const QString& normalizedEmail) {
    auto st = db.prepare("SELECT uid, email, display_name, password_hash, disabled FROM _auth_users WHERE email = ?1");
    // SQLite compares the text exactly here, so an address that was not normalised misses its
    // account.
    st.bind(1, normalizedEmail);
    return readAccount(st);
}

std::optional<AccountRow> findAccountByUid(Database& db, const QString& uid) {
    auto st = db.prepare("SELECT uid, email, display_name, password_hash, disabled FROM _auth_users WHERE uid = ?1");
    st.bind(1, uid);
    return readAccount(st);
}

const AttemptLockout& accountLockout() {
    // Counts 50 failures per uid within 15 minutes over all addresses. The static is built once,
    // on first use, and C++ makes that safe across threads.
    static const AttemptLockout lockout("_auth_failed_attempts", "_auth_lockouts", {"uid"},
                                        {kMaxFailedAttempts, kAttemptWindowMs, kLockoutMs});
    return lockout;
}

const AttemptLockout& addressLockout() {
    static const AttemptLockout lockout("_auth_failed_attempts_from", "_auth_lockouts_from", {"uid", "address"},
                                        {kMaxFailedAttemptsPerAddress, kAttemptWindowMs, kLockoutMs});
    return lockout;
}

void clearLockouts(Database& db, const QString& uid) {
    accountLockout().clear(db.connection(), {uid});
    // Deleted by uid alone so that every address is covered; addressLockout is keyed by uid and
    // address together.
    db.prepare("DELETE FROM _auth_failed_attempts_from WHERE uid = ?1").bind(1, uid).run();
    db.prepare("DELETE FROM _auth_lockouts_from WHERE uid = ?1").bind(1, uid).run();
}

NewSession createSession(Database& db, const QString& uid, qint64 nowMs) {
    NewSession s;
    // The plain id and secret leave only in the returned NewSession. They cannot be read back from
    // the table, so the caller must pass them on.
    s.sid = crypto::randomId(24);
    s.secret = crypto::randomBytes(kSessionSecretBytes);
    db.prepare("INSERT INTO _auth_sessions(sid, uid, secret_hash, created_ms) VALUES(?1, ?2, ?3, ?4)")
        .bind(1, sessionIdHash(s.sid))
        .bind(2, uid)
        .bindBlob(3, hashSecret(s.secret))
        .bind(4, nowMs)
        .run();
    return s;
}

std::optional<SessionRow> findSession(Database& db, const QString& sid) {
    auto st = db.prepare("SELECT uid, secret_hash FROM _auth_sessions WHERE sid = ?1");
    st.bind(1, sessionIdHash(sid));
    if (!st.step()) return std::nullopt;
    // Finding a row proves only that the id exists; the caller must still check the secret with
    // secretMatches.
    return SessionRow{sid, st.text(0), st.blob(1)};
}

void deleteSession(Database& db, const QString& sid) {
    db.prepare("DELETE FROM _auth_sessions WHERE sid = ?1").bind(1, sessionIdHash(sid)).run();
}

void deleteSessionsOf(Database& db, const QString& uid) {
    db.prepare("DELETE FROM _auth_sessions WHERE uid = ?1").bind(1, uid).run();
}

bool secretMatches(const SessionRow& row, const QByteArray& secret) {
    const QByteArray h = hashSecret(secret);
    // sodium_memcmp needs equal lengths, hence the size test first. Its running time does not
    // reveal how many bytes agree.
    return row.secretHash.size() == h.size() && sodium_memcmp(row.secretHash.constData(), h.constData(), h.size()) == 0;
}

// Every stored sid depends on this exact result: with another hash or encoding, findSession would
// no longer find existing sessions.
QString sessionIdHash(const QString& sid) { return QString::fromLatin1(base64Url(hashSecret(sid.toUtf8()))); }

std::optional<QByteArray> existingSigningKey(Database& db) {
    auto st = db.prepare("SELECT key FROM _auth_signing_keys WHERE kid = 1");
    if (!st.step()) return std::nullopt;
    QByteArray key = st.blob(0);
    // A key of the wrong length counts as none, so it is not used for signing or checking.
    if (key.size() != kSigningKeyBytes) return std::nullopt;
    return key;
}

QByteArray signingKey(Database& db, qint64 nowMs) {
    if (auto key = existingSigningKey(db)) return *key;
    const QByteArray fresh = crypto::randomBytes(kSigningKeyBytes);
    // Another process may have created it meanwhile; its key wins.
    db.prepare("INSERT OR IGNORE INTO _auth_signing_keys(kid, key, created_ms) VALUES(1, ?1, ?2)")
        .bindBlob(1, fresh)
        .bind(2, nowMs)
        .run();
    // Read back instead of returning fresh: if two processes insert at once, the second insert is
    // ignored and both use the first key. A stored key of the wrong length also blocks the insert,
    // and that ends in the throw below.
    if (auto key = existingSigningKey(db)) return *key;
    throw DbError(0, "auth database: the signing key is unusable");
}

QByteArray base64Url(const QByteArray& bytes) {
    // The byte 0xFB becomes "-w" instead of "+w==", and a 32-byte hash becomes 43 characters.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromBase64Url(const QByteArray& text) {
    auto r = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    // Without the abort option Qt skips invalid characters and decodes the rest; with it,
    // malformed text gives nullopt.
    if (!r) return std::nullopt;
    return r.decoded;
}

}  // namespace auth::internal

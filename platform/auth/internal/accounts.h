#pragma once
// The account tables: users, sessions, failed attempts, lock-outs and the signing key.
// Shared by the client (Auth), the admin API and the token verifier.
#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/auth/attempt_lockout.h"
#include "platform/auth/internal/sqlite_db.h"

namespace auth::internal {

// Wrong passwords from one address lock the account for that address only; the account
// as a whole locks past the higher bound over all addresses, so one peer cannot lock an
// operator out of every till.
inline constexpr int kMaxFailedAttemptsPerAddress = 10;
inline constexpr int kMaxFailedAttempts = 50;
inline constexpr qint64 kAttemptWindowMs = 15 * 60 * 1000;
inline constexpr qint64 kLockoutMs = 15 * 60 * 1000;

struct AccountRow {
    QString uid;
    QString email;
    QString displayName;
    QByteArray passwordHash;  // libsodium's encoded argon2id string
    bool disabled = false;
};

struct SessionRow {
    QString sid;  // as the session file holds it; the table holds its hash
    QString uid;
    QByteArray secretHash;
};

// Trimmed and lower-cased, as the sign-in service compares addresses.
QString normalizeEmail(const QString& email);
bool isValidEmail(const QString& normalized);

std::optional<AccountRow> findAccountByEmail(Database& db, const QString& normalizedEmail);
std::optional<AccountRow> findAccountByUid(Database& db, const QString& uid);

// Wrong passwords per account (uid), and per account and address (uid, address).
const AttemptLockout& accountLockout();
const AttemptLockout& addressLockout();
// Lifts both lock-outs of the account and forgets its counts.
void clearLockouts(Database& db, const QString& uid);

struct NewSession {
    QString sid;
    QByteArray secret;
};
NewSession createSession(Database& db, const QString& uid, qint64 nowMs);
std::optional<SessionRow> findSession(Database& db, const QString& sid);
void deleteSession(Database& db, const QString& sid);
void deleteSessionsOf(Database& db, const QString& uid);
bool secretMatches(const SessionRow& row, const QByteArray& secret);
// What the sessions table keeps in place of a session id.
QString sessionIdHash(const QString& sid);

// The HMAC key for ID tokens; created on first use (several processes may race).
QByteArray signingKey(Database& db, qint64 nowMs);
std::optional<QByteArray> existingSigningKey(Database& db);

QByteArray base64Url(const QByteArray& bytes);
std::optional<QByteArray> fromBase64Url(const QByteArray& text);

}  // namespace auth::internal

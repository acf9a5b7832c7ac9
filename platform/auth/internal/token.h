#pragma once
// ID tokens: base64url(header) "." base64url(payload) "." base64url(HMAC-SHA256), the
// payload holding uid, email, session id, issue and expiry times in seconds.
#include <QByteArray>
#include <QString>
#include <optional>

namespace auth::internal {

inline constexpr qint64 kTokenLifetimeSeconds = 3600;

struct TokenPayload {
    QString uid;
    QString email;
    QString sid;
    qint64 iat = 0;
    qint64 exp = 0;
};

QString mintToken(const QByteArray& key, const TokenPayload& payload);
// The payload when the token is well formed and signed with key; nullopt otherwise.
// Expiry is the caller's business.
std::optional<TokenPayload> readSignedToken(const QByteArray& key, const QString& token);

}  // namespace auth::internal

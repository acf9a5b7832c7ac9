/*
 * Builds and reads the signed ID tokens. Minting encodes a fixed header and the payload, signs the
 * two joined by a dot and appends the signature; reading goes the other way and checks the
 * signature before it parses any JSON. Both directions sign the encoded text, not the decoded
 * values, so reading never has to reproduce the JSON byte for byte. A token that fails a check
 * gives nullopt without a reason.
 */
#include "platform/auth/internal/token.h"

#include <sodium.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include "platform/auth/internal/accounts.h"

namespace auth::internal {
namespace {

// The init/update/final form takes a key of any length, where libsodium's one-shot call expects
// exactly crypto_auth_hmacsha256_KEYBYTES.
QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.constData()), message.size());
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

const QByteArray& encodedHeader() {
    static const QByteArray header = base64Url(
        QJsonDocument(QJsonObject{{"alg", "HS256"}, {"kid", "1"}, {"typ", "JWT"}}).toJson(QJsonDocument::Compact));
    return header;
}

std::optional<QJsonObject> decodeObject(const QByteArray& part) {
    auto bytes = fromBase64Url(part);
    if (!bytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// JSON numbers are doubles, so a whole number is recognised by a round trip: 1700000000.0 comes
// back equal, while 1.5 is cut to 1 and refused. A number written as a string is refused too.
std::optional<qint64> integer(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    const auto i = static_cast<qint64>(d);
    if (static_cast<double>(i) != d) return std::nullopt;
    return i;
}

}  // namespace

QString mintToken(const QByteArray& key, const TokenPayload& p) {
    const QJsonObject payload{{"uid", p.uid},
                              {"email", p.email},
                              {"sid", p.sid},
                              {"iat", static_cast<double>(p.iat)},
                              {"exp", static_cast<double>(p.exp)}};
    const QByteArray signingInput =
        encodedHeader() + '.' + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(signingInput + '.' + base64Url(hmac(key, signingInput)));
}

std::optional<TokenPayload> readSignedToken(const QByteArray& key, const QString& token) {
    if (token.size() > 8192) return std::nullopt;
    const QByteArray text = token.toLatin1();
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 3) return std::nullopt;

    // The signature is 32 bytes, 256 bits: 42 base64url characters carry 252 of them and the last
    // one only 4, which leaves 2 spare bits. Up to four different last characters could thus stand
    // for the same bytes.
    auto signature = fromBase64Url(parts[2]);
    // Only the canonical encoding counts, so no two texts carry one signature.
    if (!signature || signature->size() != crypto_auth_hmacsha256_BYTES || base64Url(*signature) != parts[2])
        return std::nullopt;
    const QByteArray expected = hmac(key, parts[0] + '.' + parts[1]);
    // Compares in constant time. It reads expected.size() bytes from both sides, which the size
    // check above guarantees.
    if (sodium_memcmp(expected.constData(), signature->constData(), expected.size()) != 0) return std::nullopt;

    const auto header = decodeObject(parts[0]);
    if (!header || header->value("alg").toString() != QLatin1String("HS256")) return std::nullopt;
    const auto payload = decodeObject(parts[1]);
    if (!payload) return std::nullopt;

    TokenPayload p;
    const QJsonValue uid = payload->value("uid"), email = payload->value("email"), sid = payload->value("sid");
    if (!uid.isString() || !email.isString() || !sid.isString()) return std::nullopt;
    p.uid = uid.toString();
    p.email = email.toString();
    p.sid = sid.toString();
    const auto iat = integer(payload->value("iat"));
    const auto exp = integer(payload->value("exp"));
    // Only uid must be non-empty; an empty email or sid still passes.
    if (!iat || !exp || p.uid.isEmpty()) return std::nullopt;
    p.iat = *iat;
    p.exp = *exp;
    return p;
}

}  // namespace auth::internal

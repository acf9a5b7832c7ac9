/*
 * Verifies ID tokens first against the signing key and the clock, then against the accounts
 * database, so a good signature alone is not enough: the account and the session must still be
 * there. The key is read from the database by the first verify that finds one and kept in Impl
 * from then on.
 */
#include "platform/auth/token_verifier.h"

#include "platform/auth/internal/accounts.h"
#include "platform/auth/internal/token.h"
#include "platform/crypto/random_id.h"

namespace auth {

using namespace internal;

namespace {
// How far ahead of this clock a token's issue time may be.
constexpr qint64 kClockSkewMs = 5 * 60 * 1000;
}  // namespace

struct TokenVerifier::Impl {
    Database db;
    async::Scheduler& scheduler;
    std::optional<QByteArray> key;  // never rotates once created

    Impl(QString path, async::Scheduler& s) : db(std::move(path)), scheduler(s) {}
};

TokenVerifier::TokenVerifier(QString databasePath, async::Scheduler& scheduler)
    : impl_(std::make_unique<Impl>(std::move(databasePath), scheduler)) {
    crypto::ensureSodium();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TokenVerifier::~TokenVerifier() = default;

Claims TokenVerifier::verify(const QString& token) {
    auto fail = [](const char* code, const QString& message) -> AuthException {
        return AuthException(QString::fromLatin1(code), message);
    };
    try {
        // While no key exists, each call looks again and refuses the token, so a verifier built
        // before the first key picks it up later.
        if (!impl_->key) impl_->key = existingSigningKey(impl_->db);
        if (!impl_->key) throw fail("invalid-id-token", QStringLiteral("The ID token is not valid."));
        const auto payload = readSignedToken(*impl_->key, token);
        if (!payload) throw fail("invalid-id-token", QStringLiteral("The ID token is not valid."));
        // Nothing lives longer than what Auth issues, nor starts in the future: a stolen
        // signing key cannot mint a token that stays valid for years.
        const qint64 nowMs = impl_->scheduler.nowMs();
        // Token times are seconds, the clock milliseconds. A token with iat 1000 is refused while
        // nowMs is below 700000, that is 1000000 - 300000.
        if (payload->exp - payload->iat > kTokenLifetimeSeconds || payload->iat * 1000 > nowMs + kClockSkewMs)
            throw fail("invalid-id-token", QStringLiteral("The ID token is not valid."));
        if (nowMs >= payload->exp * 1000)
            throw fail("id-token-expired", QStringLiteral("The ID token has expired."));
        const auto session = findSession(impl_->db, payload->sid);
        const auto account = findAccountByUid(impl_->db, payload->uid);
        // The account is judged before the session: checkedAccount deletes the session of a
        // missing or disabled account, and the other order would then report it as revoked.
        if (!account) throw fail("user-not-found", QStringLiteral("The token's user no longer exists."));
        if (account->disabled) throw fail("user-disabled", QStringLiteral("The token's user has been disabled."));
        if (!session || session->uid != payload->uid)
            throw fail("id-token-revoked", QStringLiteral("The ID token has been revoked."));
        // The email is the account's present one, not the one in the token.
        return Claims{payload->uid, account->email, payload->exp};
    } catch (const DbError& e) {
        throw fail("internal-error", QString::fromStdString(e.what()));
    }
}

}  // namespace auth

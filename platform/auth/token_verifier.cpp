#include "platform/auth/token_verifier.h"

#include "platform/auth/internal/accounts.h"
#include "platform/auth/internal/token.h"

namespace auth {

using namespace internal;

struct TokenVerifier::Impl {
    Database db;
    async::Scheduler& scheduler;
    std::optional<QByteArray> key;  // never rotates once created

    Impl(QString path, async::Scheduler& s) : db(std::move(path)), scheduler(s) {}
};

TokenVerifier::TokenVerifier(QString databasePath, async::Scheduler& scheduler)
    : impl_(std::make_unique<Impl>(std::move(databasePath), scheduler)) {
    ensureSodium();
}

TokenVerifier::~TokenVerifier() = default;

Claims TokenVerifier::verify(const QString& token) {
    auto fail = [](const char* code, const QString& message) -> AuthException {
        return AuthException(QString::fromLatin1(code), message);
    };
    try {
        if (!impl_->key) impl_->key = existingSigningKey(impl_->db);
        if (!impl_->key) throw fail("invalid-id-token", QStringLiteral("The ID token is not valid."));
        const auto payload = readSignedToken(*impl_->key, token);
        if (!payload) throw fail("invalid-id-token", QStringLiteral("The ID token is not valid."));
        if (impl_->scheduler.nowMs() >= payload->exp * 1000)
            throw fail("id-token-expired", QStringLiteral("The ID token has expired."));
        const auto session = findSession(impl_->db, payload->sid);
        const auto account = findAccountByUid(impl_->db, payload->uid);
        if (!account) throw fail("user-not-found", QStringLiteral("The token's user no longer exists."));
        if (account->disabled) throw fail("user-disabled", QStringLiteral("The token's user has been disabled."));
        if (!session || session->uid != payload->uid)
            throw fail("id-token-revoked", QStringLiteral("The ID token has been revoked."));
        return Claims{payload->uid, account->email, payload->exp};
    } catch (const DbError& e) {
        throw fail("internal-error", QString::fromStdString(e.what()));
    }
}

}  // namespace auth

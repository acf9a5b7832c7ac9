#pragma once
// TokenVerifier: the server side of ID tokens, for the local cloud on the same database
// file. Synchronous.
#include <QString>
#include <memory>

#include "platform/async/scheduler.h"
#include "platform/auth/auth_exception.h"

namespace auth {

struct Claims {
    QString uid;
    QString email;
    qint64 exp = 0;  // seconds since the epoch
};

class TokenVerifier {
public:
    explicit TokenVerifier(QString databasePath, async::Scheduler& scheduler = async::Scheduler::instance());
    ~TokenVerifier();
    TokenVerifier(const TokenVerifier&) = delete;
    TokenVerifier& operator=(const TokenVerifier&) = delete;

    // Throws AuthException: "invalid-id-token" (malformed or bad signature),
    // "id-token-expired", "id-token-revoked" (the session was signed out), "user-not-found",
    // "user-disabled", "internal-error" (the database cannot be read).
    Claims verify(const QString& token);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace auth

#pragma once
// SignInService: the account side of sign-in on the accounts' database file: the
// password check (on the hashing pool) under the wrong-password lock-out, sessions
// (the table keeps only hashes of their ids and secrets) and ID tokens. A till on one
// machine runs it in its own Auth; tolv_cloud serves it to the tills of a venue. Runs on
// the event loop; failures are AuthException with the codes Auth documents.
#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/auth/auth_exception.h"
#include "platform/auth/user.h"

namespace auth {

// What a till keeps to stay signed in; the secret never leaves the till but to the service.
struct Session {
    QString sid;
    QByteArray secret;

    bool isEmpty() const { return sid.isEmpty(); }
};

struct SignedIn {
    User user;
    Session session;
};

struct IssuedToken {
    User user;
    QString token;
    qint64 issuedAt = 0;   // seconds since the epoch
    qint64 expiresAt = 0;
};

class SignInService {
public:
    explicit SignInService(QString databasePath, async::Scheduler& scheduler = async::Scheduler::instance());
    ~SignInService();
    SignInService(const SignInService&) = delete;
    SignInService& operator=(const SignInService&) = delete;

    // A new session for the account; it replaces `replaces` (the till's earlier session)
    // when that one's secret matches. address: where the request came from; wrong
    // passwords are counted per account and per account and address.
    async::Future<SignedIn> signIn(const QString& email, const QString& password, Session replaces = {},
                                   const QString& address = {});
    // The session's account, as it is now. Throws "user-token-expired" (no such session,
    // or not its secret), "user-not-found" and "user-disabled" (both end the session), or
    // "network-request-failed" (the database cannot be read).
    User checkSession(const Session& session);
    // The same check, then a signed token for the account.
    IssuedToken issueToken(const Session& session);
    // Ends the session when the secret is its own; anything else is left alone.
    void endSession(const Session& session);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace auth

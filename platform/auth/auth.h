#pragma once
// Auth: the till's sign-in client, one per process. Accounts live in private tables of
// the shared database file, which the till opens itself on one machine, or which
// tolv_cloud serves to the tills of a venue (a server URL). The signed-in session is
// remembered in a small file in the till's data folder, its owner's only (a session id
// and secret, never the password), so it survives a restart. The password check runs
// off the UI thread; everything else runs on it.
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/async/stream.h"
#include "platform/auth/auth_exception.h"
#include "platform/auth/user.h"

namespace auth {

class Auth {
public:
    // databasePath: the shared database file; dataFolder: this till's data folder, where
    // the session file lives.
    Auth(QString databasePath, QString dataFolder, async::Scheduler& scheduler = async::Scheduler::instance());
    // Signs in at tolv_cloud (its base URL, e.g. http://192.168.1.10:5001). A remembered
    // session counts at once, so a till restarted offline stays signed in; the server's
    // verdict on it follows as soon as it can be reached.
    Auth(const QUrl& server, QString dataFolder, async::Scheduler& scheduler = async::Scheduler::instance());
    ~Auth();
    Auth(const Auth&) = delete;
    Auth& operator=(const Auth&) = delete;

    // Fails with AuthException: "invalid-email", "user-not-found", "wrong-password",
    // "user-disabled", "too-many-requests" (ten wrong passwords within 15 minutes lock the
    // account for 15 minutes, on every till), "invalid-credential" (an account without a
    // usable password), "network-request-failed" (the database or server cannot be reached).
    async::Future<User> signInWithEmailAndPassword(const QString& email, const QString& password);
    async::Future<void> signOut();

    std::optional<User> currentUser() const;
    // The current user first (to each new listener), then a value at every sign-in and
    // every sign-out, including a session ended because its account was disabled or deleted.
    async::Stream<std::optional<User>> authStateChanges() const;

    // A signed token (uid, email, expiry one hour after issue) for the local cloud. The
    // cached token is reused until five minutes before its expiry, then renewed. Fails
    // with "no-current-user", or ends the session with "user-disabled", "user-not-found"
    // or "user-token-expired" when the account or session is gone.
    async::Future<QString> idToken(bool forceRefresh = false);

    QString sessionFilePath() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace auth

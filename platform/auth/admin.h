#pragma once
// Admin: account management for demo seeding, the local cloud and tests. Synchronous;
// failures are AuthException with the admin service's codes ("invalid-email",
// "email-already-exists", "uid-already-exists", "invalid-uid", "invalid-password",
// "user-not-found", "internal-error").
#include <QString>
#include <memory>
#include <optional>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/auth/auth_exception.h"
#include "platform/auth/password_cost.h"
#include "platform/auth/user.h"

namespace auth {

class Admin {
public:
    explicit Admin(QString databasePath, PasswordCost cost = PasswordCost::interactive(),
                   async::Scheduler& scheduler = async::Scheduler::instance());
    ~Admin();
    Admin(const Admin&) = delete;
    Admin& operator=(const Admin&) = delete;

    // Returns the uid: the one given, or a new random one of 28 letters and digits.
    // Passwords need at least 6 characters.
    QString createUser(const std::optional<QString>& uid, const QString& email, const QString& password,
                       const QString& displayName = {});
    // Also lifts a lock-out from wrong passwords; existing sessions stay signed in.
    void updatePassword(const QString& uid, const QString& password);
    // The same with the hash made on a worker thread; the write runs on the event loop
    // (the Admin's connection lives until then, even when the Admin is destroyed).
    async::Future<void> updatePasswordAsync(const QString& uid, const QString& password);
    // True when the account exists and password is its current one (no throttling:
    // this is for seeding and maintenance, not for signing in).
    bool passwordMatches(const QString& uid, const QString& password);
    void updateDisplayName(const QString& uid, const QString& displayName);
    // A disabled account cannot sign in; its sessions end at their next check.
    void setDisabled(const QString& uid, bool disabled);
    std::optional<UserRecord> getUser(const QString& uid);
    std::optional<UserRecord> getUserByEmail(const QString& email);
    // Removes the account and ends its sessions.
    void deleteUser(const QString& uid);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace auth

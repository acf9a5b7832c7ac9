/*
 * Creates, changes, reads and removes accounts in the database held by Impl. Each write runs in
 * one immediate transaction that looks at the existing accounts before it changes anything, inside
 * guarded(), which turns a DbError into an AuthException. Password hashing is slow on purpose and
 * is finished before the transaction opens, so the write lock is not held meanwhile. Impl is
 * shared, so a pending asynchronous password change can outlive the Admin that began it.
 */
#include "platform/auth/admin.h"

#include "platform/auth/internal/accounts.h"
#include "platform/crypto/random_id.h"

namespace auth {

using namespace internal;

namespace {

constexpr int kMinPasswordLength = 6;
constexpr int kMaxUidLength = 128;

// The row's password hash is left out, so it does not reach callers through a UserRecord.
UserRecord toRecord(const AccountRow& row) { return {row.uid, row.email, row.displayName, row.disabled}; }

// Only DbError is translated here; codes thrown inside f, such as user-not-found, are not
// rewritten.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const DbError& e) {
        throw AuthException(QStringLiteral("internal-error"), QString::fromStdString(e.what()));
    }
}

}  // namespace

struct Admin::Impl {
    Database db;
    PasswordCost cost;
    // Held by reference, so the scheduler must outlive Impl, which may itself live longer than the
    // Admin.
    async::Scheduler& scheduler;

    Impl(QString path, PasswordCost c, async::Scheduler& s) : db(std::move(path)), cost(c), scheduler(s) {}

    // Static, so updatePasswordAsync can check before any hashing starts. size() counts UTF-16
    // units: 5 throws, 6 passes.
    static void checkPassword(const QString& password) {
        if (password.size() < kMinPasswordLength)
            throw AuthException(QStringLiteral("invalid-password"),
                                QStringLiteral("The password must be at least %1 characters.").arg(kMinPasswordLength));
    }

    QByteArray hash(const QString& password) const {
        // Kept outside the try, so the catch below covers hashing failures alone.
        checkPassword(password);
        try {
            return crypto::hashPassword(password, cost);
        } catch (const std::runtime_error&) {
            throw AuthException(QStringLiteral("internal-error"), QStringLiteral("The password could not be hashed."));
        }
    }

    void storePasswordHash(const QString& uid, const QByteArray& passwordHash) {
        guarded([&] {
            db.immediate([&] {
                // An UPDATE that matches no row still succeeds in SQLite, so without this check an
                // unknown uid would go unnoticed. The immediate transaction keeps other writers
                // out between the check and the write.
                requireAccount(uid);
                db.prepare("UPDATE _auth_users SET password_hash = ?2, updated_ms = ?3 WHERE uid = ?1")
                    .bind(1, uid)
                    .bind(2, QString::fromLatin1(passwordHash))
                    .bind(3, scheduler.nowMs())
                    .run();
                clearLockouts(db, uid);
            });
        });
    }

    AccountRow requireAccount(const QString& uid) {
        auto row = findAccountByUid(db, uid);
        if (!row)
            throw AuthException(QStringLiteral("user-not-found"),
                                QStringLiteral("There is no user with uid %1.").arg(uid));
        return *row;
    }
};

Admin::Admin(QString databasePath, PasswordCost cost, async::Scheduler& scheduler)
    : impl_(std::make_shared<Impl>(std::move(databasePath), cost.atLeastMinimum(), scheduler)) {
    crypto::ensureSodium();
}

Admin::~Admin() = default;

QString Admin::createUser(const std::optional<QString>& uid, const QString& email, const QString& password,
                          const QString& displayName) {
    const QString normalized = normalizeEmail(email);
    if (!isValidEmail(normalized))
        throw AuthException(QStringLiteral("invalid-email"), QStringLiteral("The e-mail address is badly formatted."));
    // No uid asks for a random one, but an empty uid is an error. 128 characters pass, 129 throw.
    if (uid && (uid->isEmpty() || uid->size() > kMaxUidLength))
        throw AuthException(QStringLiteral("invalid-uid"),
                            QStringLiteral("The uid must be 1 to %1 characters.").arg(kMaxUidLength));
    // Comes after the cheap checks, so a malformed address or uid costs no hashing; a uid or
    // address already in use is found only afterwards.
    const QByteArray passwordHash = impl_->hash(password);
    return guarded([&] {
        return impl_->db.immediate([&] {
            const QString newUid = uid ? *uid : crypto::randomId(28);
            // Both lookups share the transaction with the INSERT, so two calls at once for one
            // address cannot both find it free. The address is looked up in the same normalized
            // form that is stored.
            if (findAccountByUid(impl_->db, newUid))
                throw AuthException(QStringLiteral("uid-already-exists"),
                                    QStringLiteral("A user with uid %1 already exists.").arg(newUid));
            if (findAccountByEmail(impl_->db, normalized))
                throw AuthException(QStringLiteral("email-already-exists"),
                                    QStringLiteral("The e-mail address is already in use by another account."));
            const qint64 now = impl_->scheduler.nowMs();
            impl_->db
                .prepare(
                    "INSERT INTO _auth_users(uid, email, display_name, password_hash, disabled, created_ms, "
                    "updated_ms) VALUES(?1, ?2, ?3, ?4, 0, ?5, ?5)")
                .bind(1, newUid)
                .bind(2, normalized)
                .bind(3, displayName)
                .bind(4, QString::fromLatin1(passwordHash))
                .bind(5, now)
                .run();
            return newUid;
        });
    });
}

void Admin::updatePassword(const QString& uid, const QString& password) {
    // The argument is evaluated first, so the hash is complete before the transaction starts, and
    // an unknown uid is reported only after that work.
    impl_->storePasswordHash(uid, impl_->hash(password));
}

async::Future<void> Admin::updatePasswordAsync(const QString& uid, const QString& password) {
    try {
        Impl::checkPassword(password);
    } catch (...) {
        // A password that is too short comes back as a failed future, not as an exception from
        // this call.
        return async::makeFailed<void>(std::current_exception());
    }
    // The continuation holds its own reference to Impl and a copy of uid instead of this, because
    // the Admin may be gone when the hash arrives.
    return crypto::hashPasswordAsync(password, impl_->cost).then([impl = impl_, uid](const QByteArray& hash) {
        impl->storePasswordHash(uid, hash);
    });
}

void Admin::updateDisplayName(const QString& uid, const QString& displayName) {
    guarded([&] {
        impl_->db.immediate([&] {
            impl_->requireAccount(uid);
            impl_->db.prepare("UPDATE _auth_users SET display_name = ?2, updated_ms = ?3 WHERE uid = ?1")
                .bind(1, uid)
                .bind(2, displayName)
                .bind(3, impl_->scheduler.nowMs())
                .run();
        });
    });
}

// Writes the flag and the update time only; unlike deleteUser, it removes no session rows.
void Admin::setDisabled(const QString& uid, bool disabled) {
    guarded([&] {
        impl_->db.immediate([&] {
            impl_->requireAccount(uid);
            impl_->db.prepare("UPDATE _auth_users SET disabled = ?2, updated_ms = ?3 WHERE uid = ?1")
                .bind(1, uid)
                .bind(2, qint64(disabled ? 1 : 0))
                .bind(3, impl_->scheduler.nowMs())
                .run();
        });
    });
}

bool Admin::passwordMatches(const QString& uid, const QString& password) {
    return guarded([&] {
        const auto row = findAccountByUid(impl_->db, uid);
        // An unknown uid and an account without a stored hash both give false rather than an
        // exception.
        if (!row || row->passwordHash.isEmpty()) return false;
        return crypto::verifyPassword(row->passwordHash, password);
    });
}

std::optional<UserRecord> Admin::getUser(const QString& uid) {
    return guarded([&]() -> std::optional<UserRecord> {
        auto row = findAccountByUid(impl_->db, uid);
        if (!row) return std::nullopt;
        return toRecord(*row);
    });
}

std::optional<UserRecord> Admin::getUserByEmail(const QString& email) {
    return guarded([&]() -> std::optional<UserRecord> {
        // Normalized as in createUser, so the lookup uses the stored form. The address is not
        // validated, so a malformed one does not raise invalid-email.
        auto row = findAccountByEmail(impl_->db, normalizeEmail(email));
        if (!row) return std::nullopt;
        return toRecord(*row);
    });
}

void Admin::deleteUser(const QString& uid) {
    guarded([&] {
        // The account, its sessions and its lock-outs go in one transaction. createUser accepts a
        // chosen uid, so the same uid may be used again later.
        impl_->db.immediate([&] {
            impl_->requireAccount(uid);
            impl_->db.prepare("DELETE FROM _auth_users WHERE uid = ?1").bind(1, uid).run();
            deleteSessionsOf(impl_->db, uid);
            clearLockouts(impl_->db, uid);
        });
    });
}

}  // namespace auth

/*
 * Checks passwords, keeps sessions and issues tokens on one accounts database. A sign-in uses two
 * transactions with the slow password hash between them: the first finds the account and counts
 * the attempt in advance, the second, in finishSignIn, reads the account again, deals with that
 * count and creates the session. Session checks and token issue both go through checkedAccount, so
 * disabling an account takes effect on the next such call. Database errors reach the caller as
 * network-request-failed.
 */
#include "platform/auth/sign_in_service.h"

#include "platform/auth/internal/accounts.h"
#include "platform/auth/internal/token.h"
#include "platform/crypto/password_hash.h"
#include "platform/crypto/random_id.h"

namespace auth {

using namespace internal;

namespace {

AuthException failure(const char* code, const QString& message) {
    return AuthException(QString::fromLatin1(code), message);
}

AuthException unreachable(const DbError& e) {
    return failure("network-request-failed",
                   QStringLiteral("The sign-in service cannot be reached (%1).").arg(QString::fromStdString(e.what())));
}

AuthException notFound() { return failure("user-not-found", QStringLiteral("There is no user with this e-mail address.")); }
AuthException disabled() { return failure("user-disabled", QStringLiteral("This account has been disabled.")); }
AuthException locked() {
    return failure("too-many-requests", QStringLiteral("Too many wrong passwords for this account. Try again later."));
}
AuthException wrongPassword() { return failure("wrong-password", QStringLiteral("The password is wrong.")); }

User userOf(const AccountRow& a) { return User{a.uid, a.email, a.displayName}; }

}  // namespace

struct SignInService::Impl {
    Database db;
    async::Scheduler& scheduler;

    Impl(QString path, async::Scheduler& s) : db(std::move(path)), scheduler(s) {}

    enum class Outcome { Ok, WrongPassword, Locked, Gone, Disabled, Changed };

    // The attempts counted before the check (see AttemptLockout), per account and per
    // account and address.
    struct Attempt {
        qint64 account = 0;
        qint64 fromAddress = 0;
        QString address;
    };

    // Second half of signIn, run once the hash result is known. checkedHash is the stored hash the
    // password was compared with, and attempt names the two counts that signIn began.
    SignedIn finishSignIn(const QString& uid, const QByteArray& checkedHash, const Attempt& attempt, bool passwordOk,
                          const Session& replaces) {
        const qint64 now = scheduler.nowMs();
        const AttemptLockout& lockout = accountLockout();
        const AttemptLockout& fromAddress = addressLockout();
        std::optional<AccountRow> account;
        NewSession session;
        Outcome outcome;
        try {
            // The second look at the account, the counts and the new session share one
            // transaction, so the session is created for the state just checked. Refusals come out
            // as values and are thrown only afterwards, because a wrong password must still leave
            // its settled count behind.
            outcome = db.immediate([&] {
                sqlite::Connection& c = db.connection();
                account = findAccountByUid(db, uid);
                // The result says something about the password only if the account still has the
                // hash that was checked. Example: the password is changed while the worker runs;
                // passwordOk is then about the old one, so both counts are withdrawn and the
                // outcome is Changed.
                const bool counted = account && !account->disabled && account->passwordHash == checkedHash;
                if (!counted) {
                    lockout.withdraw(c, attempt.account);
                    fromAddress.withdraw(c, attempt.fromAddress);
                }
                if (!account) return Outcome::Gone;
                if (account->disabled) return Outcome::Disabled;
                if (account->passwordHash != checkedHash) return Outcome::Changed;
                // Other attempts may have caused a lock while this one was hashing. The lock is
                // answered before passwordOk is looked at, so a right and a wrong password get the
                // same reply.
                if (lockout.lockedUntilMs(c, {uid}, now) || fromAddress.lockedUntilMs(c, {uid, attempt.address}, now))
                    return Outcome::Locked;
                lockout.settle(c, {uid}, attempt.account, now, passwordOk);
                fromAddress.settle(c, {uid, attempt.address}, attempt.fromAddress, now, passwordOk);
                if (!passwordOk) return Outcome::WrongPassword;
                if (!replaces.isEmpty()) {
                    // The earlier session may belong to another account; its secret is what
                    // entitles the caller to end it. It is deleted only once the password has
                    // passed, so a refused sign-in leaves it in place.
                    const auto earlier = findSession(db, replaces.sid);
                    if (earlier && secretMatches(*earlier, replaces.secret)) deleteSession(db, replaces.sid);
                }
                session = createSession(db, uid, now);
                return Outcome::Ok;
            });
        } catch (const DbError& e) {
            throw unreachable(e);
        }
        switch (outcome) {
            case Outcome::Gone: throw notFound();
            case Outcome::Disabled: throw disabled();
            case Outcome::Locked: throw locked();
            case Outcome::Changed:
                throw failure("invalid-credential", QStringLiteral("The password changed during sign-in. Try again."));
            case Outcome::WrongPassword: throw wrongPassword();
            case Outcome::Ok: break;
        }
        return SignedIn{userOf(*account), Session{session.sid, session.secret}};
    }

    // Finds the live account behind a session. An unknown sid and a wrong secret give the same
    // error. When the account is gone or disabled the session is deleted too, so a second call
    // with it fails with user-token-expired instead of the first reason. Only DbError is
    // translated here; the AuthExceptions thrown inside keep their codes.
    AccountRow checkedAccount(const Session& s) {
        try {
            const auto row = s.isEmpty() ? std::nullopt : findSession(db, s.sid);
            if (!row || !secretMatches(*row, s.secret))
                throw failure("user-token-expired", QStringLiteral("The sign-in session has ended."));
            const auto account = findAccountByUid(db, row->uid);
            if (!account || account->disabled) {
                deleteSession(db, row->sid);
                if (!account)
                    throw failure("user-not-found", QStringLiteral("The signed-in account no longer exists."));
                throw disabled();
            }
            return *account;
        } catch (const DbError& e) {
            throw unreachable(e);
        }
    }
};

SignInService::SignInService(QString databasePath, async::Scheduler& scheduler)
    : impl_(std::make_shared<Impl>(std::move(databasePath), scheduler)) {
    crypto::ensureSodium();
}

SignInService::~SignInService() = default;

// Refusals and database errors come back as failed futures, not as exceptions thrown from the call
// itself.
async::Future<SignedIn> SignInService::signIn(const QString& email, const QString& password, Session replaces,
                                              const QString& address) {
    const QString normalized = normalizeEmail(email);
    if (!isValidEmail(normalized))
        return async::makeFailed<SignedIn>(
            failure("invalid-email", QStringLiteral("The e-mail address is badly formatted.")));
    enum class Start { Ready, Gone, Disabled, Locked, NoPassword, Empty };
    AccountRow account;
    Impl::Attempt attempt{0, 0, address};
    try {
        Impl& d = *impl_;
        const Start start = d.db.immediate([&] {
            auto row = findAccountByEmail(d.db, normalized);
            if (!row) return Start::Gone;
            if (row->disabled) return Start::Disabled;
            if (!crypto::isPasswordHash(row->passwordHash)) return Start::NoPassword;
            // Refusals up to this point cost no attempt, since no password is compared. An empty
            // password is answered as wrong without hashing or counting it.
            if (password.isEmpty()) return Start::Empty;
            // The address's own bound first: what it tries past that is not counted
            // against the account.
            sqlite::Connection& c = d.db.connection();
            const qint64 now = d.scheduler.nowMs();
            const auto fromAddress = addressLockout().begin(c, {row->uid, address}, now);
            if (!fromAddress) return Start::Locked;
            const auto onAccount = accountLockout().begin(c, {row->uid}, now);
            if (!onAccount) {
                // The account's lock stops this attempt before any password check, so the address
                // must not keep the count it has just taken.
                addressLockout().withdraw(c, *fromAddress);
                return Start::Locked;
            }
            attempt.account = *onAccount;
            attempt.fromAddress = *fromAddress;
            account = std::move(*row);
            return Start::Ready;
        });
        switch (start) {
            case Start::Gone: return async::makeFailed<SignedIn>(notFound());
            case Start::Disabled: return async::makeFailed<SignedIn>(disabled());
            case Start::Locked: return async::makeFailed<SignedIn>(locked());
            case Start::NoPassword:
                return async::makeFailed<SignedIn>(
                    failure("invalid-credential", QStringLiteral("This account has no usable password.")));
            case Start::Empty: return async::makeFailed<SignedIn>(wrongPassword());
            case Start::Ready: break;
        }
    } catch (const DbError& e) {
        return async::makeFailed<SignedIn>(unreachable(e));
    }

    // Argon2id takes tens of milliseconds: it runs on a worker, everything else here.
    std::weak_ptr<Impl> weak = impl_;
    // The continuation holds only a weak pointer, so a running hash does not keep a destroyed
    // service's database alive; it fails instead. uid and hash are copied because account ends
    // with this function.
    return crypto::verifyPasswordAsync(account.passwordHash, password)
        .then([weak, uid = account.uid, hash = account.passwordHash, attempt,
               replaces = std::move(replaces)](bool ok) {
            auto impl = weak.lock();
            if (!impl) throw failure("network-request-failed", QStringLiteral("The sign-in service was closed."));
            return impl->finishSignIn(uid, hash, attempt, ok, replaces);
        });
}

User SignInService::checkSession(const Session& session) { return userOf(impl_->checkedAccount(session)); }

IssuedToken SignInService::issueToken(const Session& session) {
    Impl& d = *impl_;
    // Outside the try because checkedAccount already turns DbError into an AuthException.
    const AccountRow account = d.checkedAccount(session);
    try {
        const qint64 nowMs = d.scheduler.nowMs();
        const QByteArray key = signingKey(d.db, nowMs);
        // Whole seconds, rounded down: 1700000000999 ms gives iat 1700000000 and exp 1700003600.
        const qint64 nowSec = nowMs / 1000;
        TokenPayload payload{account.uid, account.email, session.sid, nowSec, nowSec + kTokenLifetimeSeconds};
        return IssuedToken{userOf(account), mintToken(key, payload), payload.iat, payload.exp};
    } catch (const DbError& e) {
        throw unreachable(e);
    }
}

// Ending an empty, unknown or already ended session is no error.
void SignInService::endSession(const Session& session) {
    if (session.isEmpty()) return;
    try {
        const auto row = findSession(impl_->db, session.sid);
        if (row && secretMatches(*row, session.secret)) deleteSession(impl_->db, session.sid);
    } catch (const DbError& e) {
        throw unreachable(e);
    }
}

}  // namespace auth

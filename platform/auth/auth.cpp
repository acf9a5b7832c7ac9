#include "platform/auth/auth.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "platform/auth/internal/accounts.h"
#include "platform/auth/internal/token.h"
#include "platform/crypto/password_hash.h"
#include "platform/crypto/random_id.h"

namespace auth {

using namespace internal;

namespace {

constexpr qint64 kTokenRenewMarginSeconds = 5 * 60;
const char* const kSessionFileName = "auth_session.json";

template <class T>
async::Future<T> failed(const char* code, const QString& message) {
    return async::makeFailed<T>(AuthException(QString::fromLatin1(code), message));
}

QString dbMessage(const DbError& e) {
    return QStringLiteral("The sign-in service cannot be reached (%1).").arg(QString::fromStdString(e.what()));
}

struct SessionFile {
    QString sid;
    QByteArray secret;
};

}  // namespace

struct Auth::Impl {
    Database db;
    QString dataFolder;
    async::Scheduler& scheduler;

    std::optional<User> current;
    QString sid;
    QByteArray secret;
    std::optional<QString> token;
    qint64 tokenExp = 0;  // seconds
    async::StreamController<std::optional<User>> changes;

    Impl(QString dbPath, QString folder, async::Scheduler& s)
        : db(std::move(dbPath)), dataFolder(std::move(folder)), scheduler(s) {}

    QString sessionPath() const { return QDir(dataFolder).filePath(QString::fromLatin1(kSessionFileName)); }

    std::optional<SessionFile> readSessionFile() const {
        QFile file(sessionPath());
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        const QJsonObject o = doc.object();
        const auto secretBytes = fromBase64Url(o.value("secret").toString().toLatin1());
        if (!o.value("sid").isString() || !secretBytes || secretBytes->isEmpty()) {
            qWarning().noquote() << "Ignoring an unreadable sign-in session file" << sessionPath();
            return SessionFile{};
        }
        return SessionFile{o.value("sid").toString(), *secretBytes};
    }

    bool writeSessionFile(const QString& newSid, const QByteArray& newSecret) const {
        QDir().mkpath(dataFolder);
        QSaveFile file(sessionPath());
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray text =
            QJsonDocument(QJsonObject{{"sid", newSid}, {"secret", QString::fromLatin1(base64Url(newSecret))}})
                .toJson(QJsonDocument::Compact);
        if (file.write(text) != text.size()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    }

    void removeSessionFile() const {
        QFile file(sessionPath());
        if (file.exists() && !file.remove())
            qWarning().noquote() << "Could not remove the sign-in session file" << sessionPath() << file.errorString();
    }

    // Picks up the session of an earlier run. A session whose account is gone or disabled
    // ends here; a database that cannot be read leaves the file for the next start.
    void restore() {
        const auto file = readSessionFile();
        if (!file) return;
        if (file->sid.isEmpty()) {
            removeSessionFile();
            return;
        }
        try {
            const auto row = findSession(db, file->sid);
            if (!row || !secretMatches(*row, file->secret)) {
                removeSessionFile();
                return;
            }
            const auto account = findAccountByUid(db, row->uid);
            if (!account || account->disabled) {
                deleteSession(db, row->sid);
                removeSessionFile();
                return;
            }
            sid = row->sid;
            secret = file->secret;
            current = User{account->uid, account->email, account->displayName};
        } catch (const DbError& e) {
            qWarning().noquote() << "Could not restore the sign-in session:" << e.what();
        }
    }

    // Local sign-out: forgets the session and tells the listeners.
    void endSession() {
        if (!sid.isEmpty()) {
            try {
                deleteSession(db, sid);
            } catch (const DbError& e) {
                qWarning().noquote() << "Could not end the sign-in session in the database:" << e.what();
            }
        }
        removeSessionFile();
        const bool wasSignedIn = current.has_value();
        current.reset();
        sid.clear();
        secret.clear();
        token.reset();
        if (wasSignedIn) changes.add(std::nullopt);
    }

    enum class Outcome { Ok, WrongPassword, Locked, Gone, Disabled, Changed };

    // attemptId: the attempt counted before the check (see AttemptLockout).
    User finishSignIn(const QString& uid, const QByteArray& checkedHash, qint64 attemptId, bool passwordOk) {
        const qint64 now = scheduler.nowMs();
        const AttemptLockout& lockout = accountLockout();
        std::optional<AccountRow> account;
        NewSession session;
        Outcome outcome;
        try {
            outcome = db.immediate([&] {
                sqlite::Connection& c = db.connection();
                account = findAccountByUid(db, uid);
                const bool counted = account && !account->disabled && account->passwordHash == checkedHash;
                if (!counted) lockout.withdraw(c, attemptId);
                if (!account) return Outcome::Gone;
                if (account->disabled) return Outcome::Disabled;
                if (account->passwordHash != checkedHash) return Outcome::Changed;
                if (lockout.lockedUntilMs(c, {uid}, now)) return Outcome::Locked;
                lockout.settle(c, {uid}, attemptId, now, passwordOk);
                if (!passwordOk) return Outcome::WrongPassword;
                if (!sid.isEmpty()) deleteSession(db, sid);
                session = createSession(db, uid, now);
                return Outcome::Ok;
            });
        } catch (const DbError& e) {
            throw AuthException(QStringLiteral("network-request-failed"), dbMessage(e));
        }
        auto fail = [&](const char* code, const QString& message) -> User {
            throw AuthException(QString::fromLatin1(code), message);
        };
        switch (outcome) {
            case Outcome::Gone:
                return fail("user-not-found", QStringLiteral("There is no user with this e-mail address."));
            case Outcome::Disabled:
                return fail("user-disabled", QStringLiteral("This account has been disabled."));
            case Outcome::Locked:
                return fail("too-many-requests",
                            QStringLiteral("Too many wrong passwords for this account. Try again later."));
            case Outcome::Changed:
                return fail("invalid-credential", QStringLiteral("The password changed during sign-in. Try again."));
            case Outcome::WrongPassword:
                return fail("wrong-password", QStringLiteral("The password is wrong."));
            case Outcome::Ok:
                break;
        }
        if (!writeSessionFile(session.sid, session.secret))
            qWarning().noquote() << "Could not save the sign-in session to" << sessionPath()
                                 << "- it will not survive a restart";
        sid = session.sid;
        secret = session.secret;
        token.reset();
        current = User{account->uid, account->email, account->displayName};
        changes.add(current);
        return *current;
    }
};

Auth::Auth(QString databasePath, QString dataFolder, async::Scheduler& scheduler)
    : impl_(std::make_shared<Impl>(std::move(databasePath), std::move(dataFolder), scheduler)) {
    crypto::ensureSodium();
    impl_->restore();
}

Auth::~Auth() = default;

QString Auth::sessionFilePath() const { return impl_->sessionPath(); }

std::optional<User> Auth::currentUser() const { return impl_->current; }

async::Future<User> Auth::signInWithEmailAndPassword(const QString& email, const QString& password) {
    const QString normalized = normalizeEmail(email);
    if (!isValidEmail(normalized))
        return failed<User>("invalid-email", QStringLiteral("The e-mail address is badly formatted."));
    enum class Start { Ready, Gone, Disabled, Locked, NoPassword, Empty };
    AccountRow account;
    qint64 attemptId = 0;
    try {
        Impl& d = *impl_;
        const Start start = d.db.immediate([&] {
            auto row = findAccountByEmail(d.db, normalized);
            if (!row) return Start::Gone;
            if (row->disabled) return Start::Disabled;
            if (!crypto::isPasswordHash(row->passwordHash)) return Start::NoPassword;
            if (password.isEmpty()) return Start::Empty;
            const auto attempt = accountLockout().begin(d.db.connection(), {row->uid}, d.scheduler.nowMs());
            if (!attempt) return Start::Locked;
            attemptId = *attempt;
            account = std::move(*row);
            return Start::Ready;
        });
        switch (start) {
            case Start::Gone:
                return failed<User>("user-not-found", QStringLiteral("There is no user with this e-mail address."));
            case Start::Disabled:
                return failed<User>("user-disabled", QStringLiteral("This account has been disabled."));
            case Start::Locked:
                return failed<User>("too-many-requests",
                                    QStringLiteral("Too many wrong passwords for this account. Try again later."));
            case Start::NoPassword:
                return failed<User>("invalid-credential", QStringLiteral("This account has no usable password."));
            case Start::Empty:
                return failed<User>("wrong-password", QStringLiteral("The password is wrong."));
            case Start::Ready:
                break;
        }
    } catch (const DbError& e) {
        return failed<User>("network-request-failed", dbMessage(e));
    }

    // Argon2id takes tens of milliseconds: it runs on a worker, everything else here.
    std::weak_ptr<Impl> weak = impl_;
    return crypto::verifyPasswordAsync(account.passwordHash, password)
        .then([weak, uid = account.uid, hash = account.passwordHash, attemptId](bool ok) {
            auto impl = weak.lock();
            if (!impl)
                throw AuthException(QStringLiteral("network-request-failed"),
                                    QStringLiteral("The sign-in client was closed."));
            return impl->finishSignIn(uid, hash, attemptId, ok);
        });
}

async::Future<void> Auth::signOut() {
    impl_->endSession();
    return async::makeReady();
}

async::Stream<std::optional<User>> Auth::authStateChanges() const {
    std::weak_ptr<Impl> weak = impl_;
    using Value = std::optional<User>;
    return async::Stream<Value>([weak](async::Handlers<Value> h) -> async::Subscription {
        auto impl = weak.lock();
        if (!impl) return async::Subscription();
        auto live = std::make_shared<bool>(true);
        auto inner = std::make_shared<async::Subscription>(impl->changes.stream().listen(h));
        // Posted now, so it reaches this listener before any later change does.
        async::post([live, onData = h.onData, initial = impl->current] {
            if (*live && onData) onData(initial);
        });
        return async::Subscription([live, inner] {
            *live = false;
            inner->cancel();
        });
    });
}

async::Future<QString> Auth::idToken(bool forceRefresh) {
    Impl& d = *impl_;
    if (!d.current) return failed<QString>("no-current-user", QStringLiteral("No user is signed in."));
    const qint64 nowSec = d.scheduler.nowMs() / 1000;
    if (!forceRefresh && d.token && nowSec < d.tokenExp - kTokenRenewMarginSeconds) return async::makeReady(*d.token);

    // Renewal checks the session and the account, as a refresh at the service would.
    try {
        const auto session = findSession(d.db, d.sid);
        if (!session || !secretMatches(*session, d.secret) || session->uid != d.current->uid) {
            d.endSession();
            return failed<QString>("user-token-expired", QStringLiteral("The sign-in session has ended."));
        }
        const auto account = findAccountByUid(d.db, session->uid);
        if (!account) {
            d.endSession();
            return failed<QString>("user-not-found", QStringLiteral("The signed-in account no longer exists."));
        }
        if (account->disabled) {
            d.endSession();
            return failed<QString>("user-disabled", QStringLiteral("This account has been disabled."));
        }
        d.current = User{account->uid, account->email, account->displayName};
        const QByteArray key = signingKey(d.db, d.scheduler.nowMs());
        TokenPayload payload{account->uid, account->email, d.sid, nowSec, nowSec + kTokenLifetimeSeconds};
        d.token = mintToken(key, payload);
        d.tokenExp = payload.exp;
        return async::makeReady(*d.token);
    } catch (const DbError& e) {
        return failed<QString>("network-request-failed", dbMessage(e));
    }
}

}  // namespace auth

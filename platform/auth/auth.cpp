/*
 * Holds a till's signed-in session and hands out ID tokens for it, either through a SignInService
 * in this process or over HTTP; a null Impl::local means the server is used. A sign-in ends in
 * Impl::signedIn, which saves the session file, replaces the state and notifies listeners.
 * Impl::endSession is the way back, taken by signOut and by a renewal that learns the session is
 * over. The constructors call restore, which reads the file of an earlier run. Replies that arrive
 * later hold Impl by weak_ptr, so a pending request does not keep a destroyed Auth alive.
 */
#include "platform/auth/auth.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "platform/auth/internal/accounts.h"
#include "platform/auth/sign_in_endpoint.h"
#include "platform/auth/sign_in_service.h"
#include "platform/crypto/random_id.h"
#include "platform/net/http_client.h"

namespace auth {

using namespace internal;

namespace {

constexpr qint64 kTokenRenewMarginSeconds = 5 * 60;
constexpr auto kServerTimeout = std::chrono::seconds(15);
const char* const kSessionFileName = "auth_session.json";

// Lets a method that returns a future report a failed check the same way as a failed call, through
// the future instead of a throw.
template <class T>
async::Future<T> failed(const char* code, const QString& message) {
    return async::makeFailed<T>(AuthException(QString::fromLatin1(code), message));
}

// Runs f at once on the calling thread and turns its result, or whatever it throws, into a
// finished future. Callers thus handle the local path like the one that waits for a server.
template <class T, class F>
async::Future<T> settled(F&& f) {
    try {
        return async::makeReady(f());
    } catch (...) {
        return async::makeFailed<T>(std::current_exception());
    }
}

// The codes with which the service says a remembered session is over.
bool endsSession(const QString& code) {
    // Codes outside this list leave the session alone. With "network-request-failed", for example,
    // an offline till stays signed in and can ask again later.
    return code == QLatin1String("user-token-expired") || code == QLatin1String("user-not-found") ||
           code == QLatin1String("user-disabled");
}

// What the till remembers; the user is kept only for a server, so that a till restarted
// while the server is out of reach stays signed in.
struct SessionFile {
    Session session;
    std::optional<User> user;
};

// One call to the sign-in service on the server; everything but its own answer is
// "network-request-failed".
async::Future<QJsonObject> callServer(std::shared_ptr<net::HttpClient> http, QUrl url, QJsonObject request) {
    // The parameters are taken by value because this coroutine can outlive its caller; references
    // would dangle after the co_await. The shared_ptr likewise keeps the HTTP client alive until
    // the answer is in.
    net::HttpResponse response;
    try {
        response = co_await http->postJson(url, QJsonDocument(request), {}, kServerTimeout);
    } catch (const net::NetException& e) {
        throw AuthException(QStringLiteral("network-request-failed"),
                            QStringLiteral("The sign-in service cannot be reached (%1).").arg(e.text()));
    }
    // A body that is not a JSON object becomes an empty object here, not an error. After a success
    // status tokenFrom then rejects it, as the user and token are missing.
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    if (response.isSuccess()) co_return body;
    const QJsonObject error = body.value(QStringLiteral("error")).toObject();
    const QString code = error.value(QStringLiteral("code")).toString();
    // An error without a code did not come from the service in its own format, such as a plain 502
    // page. It counts as unreachable, so it cannot end a session.
    if (code.isEmpty())
        throw AuthException(QStringLiteral("network-request-failed"),
                            QStringLiteral("The sign-in service answered HTTP %1.").arg(response.status));
    throw AuthException(code, error.value(QStringLiteral("message")).toString());
}

// Missing or mistyped fields read as an empty string or 0, so one check covers them all: with both
// times absent, 0 <= 0 rejects the answer. JSON numbers arrive as doubles, which hold whole
// seconds exactly.
IssuedToken tokenFrom(const QJsonObject& o) {
    const auto user = userFromJson(o.value(QStringLiteral("user")));
    const QString token = o.value(QStringLiteral("idToken")).toString();
    const qint64 iat = static_cast<qint64>(o.value(QStringLiteral("issuedAt")).toDouble());
    const qint64 exp = static_cast<qint64>(o.value(QStringLiteral("expiresAt")).toDouble());
    if (!user || token.isEmpty() || exp <= iat)
        throw AuthException(QStringLiteral("network-request-failed"),
                            QStringLiteral("The sign-in service gave an unreadable answer."));
    return IssuedToken{*user, token, iat, exp};
}

}  // namespace

// The state behind Auth, shared-owned so that callbacks can test through a weak_ptr whether it
// still exists. session and current are set together and cleared together; token and renewing
// belong to that session and are dropped whenever it changes.
struct Auth::Impl {
    async::Scheduler& scheduler;
    QString dataFolder;
    std::unique_ptr<SignInService> local;  // on one machine; else the server below
    QUrl server;
    std::shared_ptr<net::HttpClient> http;

    std::optional<User> current;
    Session session;
    std::optional<QString> token;
    qint64 tokenExp = 0;  // seconds, on this till's clock
    // The server request under way, if there is one; callers that need a token meanwhile share its
    // future instead of sending another. The local path does not use it.
    std::optional<async::Future<QString>> renewing;
    async::StreamController<std::optional<User>> changes;

    Impl(async::Scheduler& s, QString folder) : scheduler(s), dataFolder(std::move(folder)) {}

    QString sessionPath() const { return QDir(dataFolder).filePath(QString::fromLatin1(kSessionFileName)); }

    QUrl callUrl(const char* call) const {
        QUrl url = server;
        // Trailing slashes are cut so that the prefix joins the base path in one way: "/pos" and
        // "/pos/" give the same call URL.
        QString path = url.path();
        while (path.endsWith(QLatin1Char('/'))) path.chop(1);
        url.setPath(path + kSignInPathPrefix + QLatin1String(call));
        return url;
    }

    async::Future<QJsonObject> call(const char* name, QJsonObject request) const {
        return callServer(http, callUrl(name), std::move(request));
    }

    std::optional<SessionFile> readSessionFile() const {
        QFile file(sessionPath());
        // nullopt means there is no file to open, while an unreadable one gives an empty
        // SessionFile below. restore relies on the difference: it does nothing in the first case
        // and removes the file in the second.
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        const auto s = sessionFromJson(o);
        if (!s) {
            qWarning().noquote() << "Ignoring an unreadable sign-in session file" << sessionPath();
            return SessionFile{};
        }
        // Session and user are read from the same flat object, as writeSessionFile stores them. In
        // local mode no user was written, and checkSession supplies it instead.
        return SessionFile{*s, userFromJson(o)};
    }

    bool writeSessionFile(const Session& s, const User& user) const {
        QDir().mkpath(dataFolder);
        // QSaveFile writes to a temporary file and replaces the real one in commit, so a failure
        // or a crash midway leaves the previous session file whole.
        QSaveFile file(sessionPath());
        if (!file.open(QIODevice::WriteOnly)) return false;
        // Set before the content is written, so the secret does not sit in a file with wider
        // permissions.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QJsonObject o = sessionJson(s);
        if (!local) {
            const QJsonObject u = userJson(user);
            // insert replaces an existing key, so userJson and sessionJson must not share a key
            // name; a shared one would overwrite part of the session.
            for (auto it = u.begin(); it != u.end(); ++it) o.insert(it.key(), it.value());
        }
        const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
        if (file.write(text) != text.size()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    }

    void removeSessionFile() const {
        QFile file(sessionPath());
        // A missing file is normal, as when signOut is called with nobody signed in. A failed
        // removal is only logged, so that endSession still clears the state in memory.
        if (file.exists() && !file.remove())
            qWarning().noquote() << "Could not remove the sign-in session file" << sessionPath() << file.errorString();
    }

    // Picks up the session of an earlier run. On one machine it is checked here: one
    // whose account is gone or disabled ends, a database that cannot be read leaves the
    // file for the next start. With a server the check follows in the background.
    void restore(const std::shared_ptr<Impl>& self) {
        const auto file = readSessionFile();
        if (!file) return;
        if (file->session.isEmpty()) {
            removeSessionFile();
            return;
        }
        if (!local) {
            // Without a stored user there is nobody to show as signed in while the server is out
            // of reach, so the file is of no use.
            if (!file->user) {
                removeSessionFile();
                return;
            }
            // Both must be set before renew: it copies session into the request, and its reply is
            // accepted only while current has a value. A network failure there changes nothing.
            session = file->session;
            current = file->user;
            renew(self).ignore();
            return;
        }
        try {
            // checkSession throws before either field is assigned, so a failed check leaves the
            // till plainly signed out.
            current = local->checkSession(file->session);
            session = file->session;
        } catch (const AuthException& e) {
            if (e.code() == QLatin1String("network-request-failed"))
                qWarning().noquote() << "Could not restore the sign-in session:" << e.message();
            else
                removeSessionFile();
        }
    }

    // Forgets the session and tells the listeners; the service ends it too unless it
    // has already said it is over.
    void endSession(bool tellService) {
        // The session is emptied first and the copy is used from here on. A renewal still on its
        // way then finds a different sid and cannot bring the old session back.
        const Session ended = std::exchange(session, Session{});
        if (tellService && !ended.isEmpty()) {
            if (local) {
                try {
                    local->endSession(ended);
                } catch (const AuthException& e) {
                    qWarning().noquote() << "Could not end the sign-in session in the database:" << e.message();
                }
            } else {
                // Signing out works offline too; the server forgets the session when it hears.
                call(kSignOutCall, QJsonObject{{QStringLiteral("session"), sessionJson(ended)}}).ignore();
            }
        }
        removeSessionFile();
        const bool wasSignedIn = current.has_value();
        current.reset();
        token.reset();
        renewing.reset();
        // Listeners hear of a sign-out only if somebody was signed in, so a second signOut sends
        // no further event.
        if (wasSignedIn) changes.add(std::nullopt);
    }

    User signedIn(const SignedIn& s, const std::optional<IssuedToken>& issued) {
        // A failed save does not fail the sign-in: the user can work until the program ends, and
        // only the next start has to ask again.
        if (!writeSessionFile(s.session, s.user))
            qWarning().noquote() << "Could not save the sign-in session to" << sessionPath()
                                 << "- it will not survive a restart";
        session = s.session;
        // A token or a pending renewal left from the previous session must not be handed out for
        // the new user. The server's reply already carries a token, which is kept; in local mode
        // the first idToken call issues one.
        token.reset();
        renewing.reset();
        if (issued) keepToken(*issued);
        current = s.user;
        // Sent last, so a listener that calls back into Auth finds the new user and session in
        // place.
        changes.add(current);
        return *current;
    }

    void keepToken(const IssuedToken& t) {
        token = t.token;
        // Only the token's lifetime is taken from the service, so a difference between the two
        // clocks does not matter. Issued at 1000 and expiring at 4600, it lasts 3600 seconds; if
        // this till's clock reads 5000, tokenExp is 8600.
        tokenExp = scheduler.nowMs() / 1000 + (t.expiresAt - t.issuedAt);
    }

    // A fresh token for the session; the service checks the session and the account.
    async::Future<QString> renew(const std::shared_ptr<Impl>& self) {
        if (local) {
            return settled<QString>([&] {
                try {
                    const IssuedToken t = local->issueToken(session);
                    // Needs a signed-in user, since current is dereferenced; idToken checks this
                    // before it calls renew.
                    if (t.user.uid != current->uid)
                        throw AuthException(QStringLiteral("user-token-expired"),
                                            QStringLiteral("The sign-in session has ended."));
                    // Picks up changed account details without an event in changes: currentUser
                    // shows them, but listeners are told only of sign-ins and sign-outs.
                    current = t.user;
                    keepToken(t);
                    return t.token;
                } catch (const AuthException& e) {
                    // "user-token-expired" can also come from the uid comparison above, where the
                    // service itself did not refuse the session, so it is told to end it. For a
                    // missing or disabled account it is not.
                    if (endsSession(e.code())) endSession(e.code() == QLatin1String("user-token-expired"));
                    throw;
                }
            });
        }
        if (renewing) return *renewing;
        std::weak_ptr<Impl> weak = self;
        // A copy, because session may be replaced by a sign-out or a new sign-in before the reply
        // arrives.
        const Session asked = session;
        auto reply = call(kTokenCall, QJsonObject{{QStringLiteral("session"), sessionJson(asked)}});
        async::Promise<QString> promise;
        renewing = promise.future();
        reply.onComplete([weak, asked, promise](const async::Future<QJsonObject>& done) mutable {
            auto impl = weak.lock();
            const bool same = impl && impl->session.sid == asked.sid && impl->current;
            // Cleared before the promise is settled, so a caller that asks again from its
            // continuation starts a new request. A reply for an older session leaves a newer
            // renewal untouched.
            if (impl && same) impl->renewing.reset();
            try {
                const IssuedToken t = tokenFrom(done.value());
                // same must be tested first, since impl may be null when it is false.
                if (!same || t.user.uid != impl->current->uid)
                    throw AuthException(QStringLiteral("user-token-expired"),
                                        QStringLiteral("The sign-in session has ended."));
                impl->current = t.user;
                impl->keepToken(t);
                promise.setValue(t.token);
            } catch (const AuthException& e) {
                // Runs before setError, so whoever sees the failure already finds nobody signed
                // in. Passing false avoids reporting to the server what its own answer caused.
                if (same && endsSession(e.code())) impl->endSession(false);
                promise.setError(std::current_exception());
            }
        });
        return *renewing;
    }
};

Auth::Auth(QString databasePath, QString dataFolder, async::Scheduler& scheduler)
    : impl_(std::make_shared<Impl>(scheduler, std::move(dataFolder))) {
    crypto::ensureSodium();
    // Must be set before restore, which chooses between the database check and the server by
    // testing local.
    impl_->local = std::make_unique<SignInService>(std::move(databasePath), scheduler);
    impl_->restore(impl_);
}

Auth::Auth(const QUrl& server, QString dataFolder, async::Scheduler& scheduler)
    : impl_(std::make_shared<Impl>(scheduler, std::move(dataFolder))) {
    crypto::ensureSodium();
    impl_->server = server;
    impl_->http = std::make_shared<net::HttpClient>(&scheduler);
    impl_->restore(impl_);
}

// Does not sign out: the session file stays for the next start.
Auth::~Auth() = default;

QString Auth::sessionFilePath() const { return impl_->sessionPath(); }

std::optional<User> Auth::currentUser() const { return impl_->current; }

async::Future<User> Auth::signInWithEmailAndPassword(const QString& email, const QString& password) {
    Impl& d = *impl_;
    // The normalised address serves this check only; the service receives the e-mail as it was
    // typed.
    if (!isValidEmail(normalizeEmail(email)))
        return failed<User>("invalid-email", QStringLiteral("The e-mail address is badly formatted."));
    std::weak_ptr<Impl> weak = impl_;
    auto closed = [] {
        return AuthException(QStringLiteral("network-request-failed"), QStringLiteral("The sign-in client was closed."));
    };
    if (d.local) {
        return d.local->signIn(email, password, d.session).then([weak, closed](const SignedIn& s) {
            auto impl = weak.lock();
            // If Auth was destroyed while the password was being checked, the result is dropped:
            // no file is written and the caller gets an error.
            if (!impl) throw closed();
            return impl->signedIn(s, std::nullopt);
        });
    }
    QJsonObject request{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    if (!d.session.isEmpty()) request.insert(QStringLiteral("session"), sessionJson(d.session));
    return d.call(kSignInCall, std::move(request)).then([weak, closed](const QJsonObject& reply) {
        auto impl = weak.lock();
        if (!impl) throw closed();
        // The token and the session are both parsed before signedIn is called, so an unreadable
        // answer leaves the previous session as it was.
        const IssuedToken issued = tokenFrom(reply);
        const auto session = sessionFromJson(reply.value(QStringLiteral("session")));
        if (!session)
            throw AuthException(QStringLiteral("network-request-failed"),
                                QStringLiteral("The sign-in service gave an unreadable answer."));
        return impl->signedIn(SignedIn{issued.user, *session}, issued);
    });
}

async::Future<void> Auth::signOut() {
    // The future is ready at once, since endSession logs or ignores a failure to reach the
    // service.
    impl_->endSession(true);
    return async::makeReady();
}

async::Stream<std::optional<User>> Auth::authStateChanges() const {
    std::weak_ptr<Impl> weak = impl_;
    using Value = std::optional<User>;
    return async::Stream<Value>([weak](async::Handlers<Value> h) -> async::Subscription {
        auto impl = weak.lock();
        if (!impl) return async::Subscription();
        // Shared by the posted first value and the subscription: a listener that cancels before
        // the post has run does not receive that value.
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
    // With tokenExp at 8600 the cached token is used up to second 8299 and renewed from 8300, so a
    // caller gets one with more than five minutes left.
    if (!forceRefresh && d.token && nowSec < d.tokenExp - kTokenRenewMarginSeconds) return async::makeReady(*d.token);
    return d.renew(impl_);
}

}  // namespace auth

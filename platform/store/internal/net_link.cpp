#include "platform/store/internal/net_link.h"

#include <QJsonDocument>
#include <QPointer>
#include <QWebSocket>
#include <algorithm>

#include "platform/store/internal/engine.h"

namespace store::detail {
namespace {

constexpr std::chrono::milliseconds kFirstBackoff{500};
constexpr std::chrono::milliseconds kMaxBackoff{10'000};
constexpr std::chrono::milliseconds kPingEvery{10'000};
// A server silent this long (no message, no pong) is taken for gone.
constexpr std::chrono::milliseconds kSilenceLimit{30'000};
// The token is renewed this long before it expires.
constexpr std::chrono::seconds kRefreshAhead{120};
constexpr qint64 kMaxIncomingBytes = 64ll * 1024 * 1024;

QUrl socketUrl(QUrl server) {
    server.setScheme(server.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = server.path();
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    server.setPath(path + QStringLiteral("/store/v1"));
    return server;
}

}  // namespace

NetLink::NetLink(QUrl server, std::weak_ptr<Engine> engine) : url_(socketUrl(std::move(server))), engine_(std::move(engine)) {
    connectNow();
}

NetLink::~NetLink() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void NetLink::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) {
        backoff_ = kFirstBackoff;
        connectNow();
        return;
    }
    reconnect_.cancel();
    if (socket_) socket_->abort();
}

void NetLink::setTokenSource(IdTokenSource source) {
    tokens_ = std::move(source);
    reauthenticate(false);
}

void NetLink::reauthenticate(bool forceRefresh) {
    if (open_) sendToken(forceRefresh);
}

void NetLink::send(const QJsonObject& message) {
    if (open_ && socket_) socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void NetLink::connectNow() {
    if (!enabled_) return;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_.release()->deleteLater();
    }
    socket_ = std::make_unique<QWebSocket>();
    socket_->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    connect(socket_.get(), &QWebSocket::connected, this, [this] { opened(); });
    connect(socket_.get(), &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState) closed();
    });
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, [this](const QString& t) { received(t); });
    connect(socket_.get(), &QWebSocket::pong, this, [this] { lastHeard_ = async::Scheduler::instance().now(); });
    socket_->open(url_);
}

void NetLink::opened() {
    open_ = true;
    authed_ = false;
    lastHeard_ = async::Scheduler::instance().now();
    keepAlive_.startPeriodic(kPingEvery, [this] {
        if (!socket_) return;
        if (async::Scheduler::instance().now() - lastHeard_ > kSilenceLimit) {
            socket_->abort();
            return;
        }
        socket_->ping();
    });
    sendToken(false);
}

void NetLink::sendToken(bool forceRefresh) {
    const int round = ++authRound_;
    auto deliver = [this, round](const QString& token) {
        if (round != authRound_ || !open_) return;  // a newer sign-in or connection took over
        send(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), token}});
    };
    if (!tokens_) {
        // Someone is signed in and the token source is still to come: signing in as
        // nobody meanwhile would only make the cache start over twice.
        if (auto engine = engine_.lock(); engine && !engine->authUid().isEmpty()) return;
        authPending_ = true;
        deliver(QString());
        return;
    }
    authPending_ = true;
    QPointer<NetLink> self(this);
    tokens_(forceRefresh).onComplete([self, deliver, round, forceRefresh](const async::Future<QString>& done) {
        if (!self) return;
        if (done.isFailed()) {
            auto engine = self->engine_.lock();
            if (engine && !engine->authUid().isEmpty()) {
                // The sign-in service did not answer, yet the user is still signed in: going
                // on as nobody would have their writes refused and the cache start over.
                // The current sign-in, if any, holds; ask for a token again shortly.
                if (round != self->authRound_ || !self->open_) return;
                if (self->authed_) self->authPending_ = false;
                const auto wait = self->tokenRetry_;
                self->tokenRetry_ = std::min(kMaxBackoff, self->tokenRetry_ * 2);
                NetLink* link = self.data();
                self->refresh_.start(wait, [link, forceRefresh] { link->reauthenticate(forceRefresh); });
                return;
            }
        }
        // No token while nobody is signed in: on as nobody.
        deliver(done.isFailed() ? QString() : done.value());
    });
}

void NetLink::received(const QString& text) {
    lastHeard_ = async::Scheduler::instance().now();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return;
    const QJsonObject m = doc.object();
    auto engine = engine_.lock();
    if (!engine) return;
    const QString type = m.value(QLatin1String("type")).toString();
    if (type == QLatin1String("authed")) {
        authed_ = true;
        authPending_ = false;
        forcedOnce_ = false;
        tokenRetry_ = kFirstBackoff;
        const qint64 expires = m.value(QLatin1String("expires")).toInteger();
        if (expires > 0) {
            const auto at = async::TimePoint(std::chrono::seconds(expires)) - kRefreshAhead;
            const auto wait = std::max(async::Duration(1000), std::chrono::duration_cast<async::Duration>(
                                                                    at - async::Scheduler::instance().now()));
            refresh_.start(wait, [this] { reauthenticate(true); });
        }
        engine->netAuthed(m.value(QLatin1String("uid")).toString());
        return;
    }
    if (type == QLatin1String("auth-failed")) {
        authed_ = false;
        engine->netAuthFailed();
        if (!forcedOnce_) {
            forcedOnce_ = true;
            sendToken(true);
            return;
        }
        authPending_ = false;
        // The token stays refused: on as nobody until the user signs in again.
        send(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")}, {QStringLiteral("token"), QString()}});
        return;
    }
    // Only a stream that delivers makes the connection good: a server that signs the till
    // in but cannot serve (its database away) is tried again less and less often.
    if (type == QLatin1String("changes") || type == QLatin1String("resync")) backoff_ = kFirstBackoff;
    engine->netMessage(m);
}

void NetLink::closed() {
    open_ = false;
    authed_ = false;
    authPending_ = false;
    keepAlive_.cancel();
    refresh_.cancel();
    // Also a first attempt that never connected: the till goes on from its cache.
    if (auto engine = engine_.lock()) engine->netDisconnected();
    scheduleReconnect();
}

void NetLink::scheduleReconnect() {
    if (!enabled_) return;
    const auto wait = backoff_;
    backoff_ = std::min(kMaxBackoff, backoff_ * 2);
    reconnect_.start(wait, [this] { connectNow(); });
}

}  // namespace store::detail

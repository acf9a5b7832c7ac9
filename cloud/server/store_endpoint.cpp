#include "cloud/server/store_endpoint.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

#include "platform/async/event_loop.h"
#include "platform/store/store_exception.h"

namespace cloud {
namespace {

const QString kType = QStringLiteral("type");

QJsonArray timeJson(store::Timestamp t) { return QJsonArray{static_cast<qint64>(t.seconds), t.nanos}; }

QByteArray encode(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace

// One till's connection: its user, its place in the change stream, and its requests,
// answered in the order they came.
class StoreEndpoint::Session : public QObject {
public:
    Session(StoreEndpoint& endpoint, WebSocketConnection* socket, QObject* parent)
        : QObject(parent), endpoint_(endpoint), socket_(socket) {
        endpoint_.sessions_.insert(this);
        ++endpoint_.connected_;
        socket_->onText = [this](const QByteArray& text) { received(text); };
        socket_->onDrained = [this] { schedulePump(); };
        socket_->onClosed = [this] { disconnected(); };
        socket_->onClosing = [this](const QString& why) {
            if (!quietClose_)
                endpoint_.log(QStringLiteral("Store connection of %1 closed: %2").arg(who(), closeWhy_.isEmpty() ? why : closeWhy_));
        };
        recheck_.setSingleShot(false);
        connect(&recheck_, &QTimer::timeout, this, [this] { recheckToken(); });
        recheck_.start(endpoint_.settings_.recheckToken);
    }
    // The socket (this session's parent) is being destroyed, or the endpoint ends it.
    ~Session() override {
        disconnected();
        endpoint_.sessions_.remove(this);
    }

    WebSocketConnection* socket() const { return socket_; }

    void schedulePump() {
        if (pumpPosted_ || (!listening_ && !resync_)) return;
        pumpPosted_ = true;
        QPointer<Session> self(this);
        async::post([self] {
            if (!self) return;
            self->pumpPosted_ = false;
            self->pump();
        });
    }

private:
    void disconnected() {
        if (closed_) return;
        closed_ = true;
        --endpoint_.connected_;
        listening_ = false;
        resync_.reset();
        recheck_.stop();
    }

    // Nobody signed in under rules: nothing to read or write, and nothing to ask the store.
    bool anonymous() const { return uid_.isEmpty() && endpoint_.signInRequired_; }

    QString who() const { return uid_.isEmpty() ? QStringLiteral("a till not signed in") : uid_; }

    void send(const QJsonObject& o) {
        if (socket_->isOpen()) socket_->sendText(encode(o));
    }

    // Ends the connection; why goes to the log (quiet: the endpoint has said it already).
    void closeWith(quint16 code, const QByteArray& reason, const QString& why, bool quiet = false) {
        closeWhy_ = why;
        quietClose_ = quiet;
        listening_ = false;
        resync_.reset();
        socket_->close(code, reason);
    }

    // A store call that failed for want of the database: the till's writes stay with it
    // and go again once it is back, so the connection ends rather than refusing them.
    void storeUnavailable(const QString& why) {
        endpoint_.storeFailed(why);
        closeWith(kTryAgainLater, "the database is unavailable", why, true);
    }

    void streamFailed(const QString& code, const QString& why) {
        if (code == QLatin1String("unavailable")) return storeUnavailable(why);
        closeWith(1011, "the stream failed", QStringLiteral("the stream failed: %1").arg(why.simplified()));
    }

    void received(const QByteArray& text) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            socket_->close(1007, "not a JSON object");
            return;
        }
        const QJsonObject m = doc.object();
        const QString type = m.value(kType).toString();
        if (type == QLatin1String("auth"))
            authenticate(m.value(QLatin1String("token")).toString());
        else if (type == QLatin1String("listen"))
            listen(m);
        else if (type == QLatin1String("commit"))
            commit(m);
        else if (type == QLatin1String("get") || type == QLatin1String("query") || type == QLatin1String("head"))
            read(m);
        else
            socket_->close(1008, "unknown message type");
    }

    // Verifies the token again; false (and the session signed out) when it no longer holds.
    bool verify(QString* code = nullptr, QString* message = nullptr) {
        if (token_.isEmpty()) return true;  // nobody signed in
        try {
            const auth::Claims claims = endpoint_.tokens_.verify(token_);
            uid_ = claims.uid;
            expires_ = claims.exp;
            return true;
        } catch (const auth::AuthException& e) {
            if (code) *code = e.code();
            if (message) *message = e.message();
        }
        token_.clear();
        uid_.clear();
        stopStream();
        return false;
    }

    void stopStream() {
        listening_ = false;
        resync_.reset();
        ++listenRound_;
    }

    void authenticate(const QString& token) {
        const QString before = uid_;
        token_ = token;
        uid_.clear();
        QString code, message;
        const bool ok = verify(&code, &message);
        // Another user reads another set: the stream waits for that user's listen.
        if (uid_ != before) stopStream();
        if (ok && !uid_.isEmpty()) markSignedIn(socket_->parent());
        if (ok)
            send({{kType, QStringLiteral("authed")}, {QStringLiteral("uid"), uid_}, {QStringLiteral("expires"), expires_}});
        else
            send({{kType, QStringLiteral("auth-failed")}, {QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
    }

    void recheckToken() {
        if (token_.isEmpty()) return;
        QString code, message;
        if (!verify(&code, &message))
            send({{kType, QStringLiteral("auth-failed")}, {QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
    }

    void listen(const QJsonObject& m) {
        const std::int64_t since = m.value(QLatin1String("since")).toInteger(-1);
        const QString epoch = m.value(QLatin1String("epoch")).toString();
        stopStream();
        if (anonymous()) {
            // Nobody may read anything: the empty set, at no cost to the store.
            send({{kType, QStringLiteral("resync")},
                  {QStringLiteral("seq"), 0},
                  {QStringLiteral("epoch"), QString()},
                  {QStringLiteral("uid"), QString()},
                  {QStringLiteral("docs"), QJsonArray()},
                  {QStringLiteral("last"), true}});
            send({{kType, QStringLiteral("changes")},
                  {QStringLiteral("upTo"), 0},
                  {QStringLiteral("docs"), QJsonArray()},
                  {QStringLiteral("live"), true}});
            return;
        }
        store::ServedStore& store = endpoint_.store_;
        try {
            const bool goOn = since >= 0 && store.canContinue(since, epoch);
            endpoint_.storeAnswered();
            if (goOn) {
                startStream(since);
                return;
            }
        } catch (const store::StoreException& e) {
            streamFailed(e.code(), e.message());
            return;
        } catch (const std::exception& e) {
            streamFailed(QStringLiteral("internal"), QString::fromUtf8(e.what()));
            return;
        }
        // The whole readable set, page by page as the socket drains, then the stream from its seq.
        resync_ = store.startResync(uid_);
        resyncPage();
    }

    void resyncPage() {
        if (!resync_ || resyncReading_ || !socket_->isOpen()) return;
        if (socket_->bytesToWrite() > endpoint_.settings_.pauseAboveUnsent) return;  // resumed by onDrained
        resyncReading_ = true;
        QPointer<Session> self(this);
        const int round = listenRound_;
        endpoint_.store_.nextResyncPage(
            resync_, endpoint_.settings_.pageDocs, this,
            [self, round](store::ServedStore::ResyncPage page, QString code, QString message) {
                if (!self) return;
                self->resyncReading_ = false;
                if (round != self->listenRound_) {
                    self->resyncPage();  // a newer listen waited for this read to end
                    return;
                }
                if (!code.isEmpty()) {
                    self->streamFailed(code, message);
                    return;
                }
                self->endpoint_.storeAnswered();
                self->sendResyncPage(page);
            });
    }

    void sendResyncPage(const store::ServedStore::ResyncPage& page) {
        if (page.docCount == 0 && !page.last) {
            resyncPage();
            return;
        }
        // The documents come encoded from the worker: the loop only adds the envelope.
        QByteArray text = encode({{kType, QStringLiteral("resync")},
                                  {QStringLiteral("seq"), static_cast<qint64>(page.seq)},
                                  {QStringLiteral("epoch"), page.epoch},
                                  {QStringLiteral("uid"), uid_},
                                  {QStringLiteral("last"), page.last}});
        text.chop(1);  // its closing brace
        text += ",\"docs\":" + page.docsJson + '}';
        if (socket_->isOpen()) socket_->sendText(text);
        if (!page.last) {
            resyncPage();
            return;
        }
        resync_.reset();
        startStream(page.seq);
    }

    void startStream(std::int64_t since) {
        since_ = since;
        listening_ = true;
        live_ = false;
        pump();
    }

    // Streams what changed since the till's place, one page per loop turn, and pauses
    // while the till has not read what was sent.
    void pump() {
        if (resync_) {
            resyncPage();
            return;
        }
        if (!listening_ || !socket_->isOpen()) return;
        if (socket_->bytesToWrite() > endpoint_.settings_.pauseAboveUnsent) return;  // resumed by onDrained
        store::ServedStore::Page page;
        try {
            page = endpoint_.store_.changes(uid_, since_, endpoint_.settings_.pageDocs);
        } catch (const store::StoreException& e) {
            streamFailed(e.code(), e.message());
            return;
        } catch (const std::exception& e) {
            streamFailed(QStringLiteral("internal"), QString::fromUtf8(e.what()));
            return;
        }
        endpoint_.storeAnswered();
        const bool advanced = page.upTo != since_;
        since_ = page.upTo;
        if (advanced || !live_) {
            send({{kType, QStringLiteral("changes")},
                  {QStringLiteral("upTo"), static_cast<qint64>(page.upTo)},
                  {QStringLiteral("docs"), page.docs},
                  {QStringLiteral("live"), !page.more}});
        }
        if (page.more) {
            schedulePump();
            return;
        }
        live_ = true;
    }

    void refuse(const QString& writeId, const QString& code, const QString& message, std::int64_t seq) {
        send({{kType, QStringLiteral("refused")},
              {QStringLiteral("writeId"), writeId},
              {QStringLiteral("code"), code},
              {QStringLiteral("message"), message},
              {QStringLiteral("seq"), static_cast<qint64>(seq)}});
    }

    bool expired() const {
        return !token_.isEmpty() && QDateTime::currentSecsSinceEpoch() >= expires_;
    }

    void commit(const QJsonObject& m) {
        const QString writeId = m.value(QLatin1String("writeId")).toString();
        if (expired() || !verify()) {
            refuse(writeId, QStringLiteral("unauthenticated"), QStringLiteral("Sign in again: the ID token no longer holds."), 0);
            return;
        }
        if (anonymous()) {
            refuse(writeId, QStringLiteral("permission-denied"), QStringLiteral("Sign in first."), 0);
            return;
        }
        store::ServedStore& store = endpoint_.store_;
        try {
            const QJsonValue reads = m.value(QLatin1String("reads"));
            const bool transaction = reads.isArray();
            const auto ack = store.commit(uid_, writeId, m.value(QLatin1String("writes")), transaction ? &reads : nullptr);
            endpoint_.storeAnswered();
            send({{kType, QStringLiteral("ack")},
                  {QStringLiteral("writeId"), writeId},
                  {QStringLiteral("seq"), static_cast<qint64>(ack.seq)},
                  {QStringLiteral("time"), timeJson(ack.time)}});
            return;
        } catch (const store::StoreException& e) {
            if (e.code() == QLatin1String("unavailable")) return storeUnavailable(e.message());
            // A conflict is run again once the till's cache has what it conflicted with.
            std::int64_t seq = 0;
            try {
                seq = store.headSeq();
            } catch (const store::StoreException& again) {
                if (again.code() == QLatin1String("unavailable")) return storeUnavailable(again.message());
            } catch (const std::exception&) {
            }
            refuse(writeId, e.code(), e.message(), seq);
        } catch (const std::exception& e) {
            endpoint_.log(QStringLiteral("Commit %1 failed: %2").arg(writeId, QString::fromUtf8(e.what()).simplified()));
            refuse(writeId, QStringLiteral("internal"), QStringLiteral("The commit failed on the server."), 0);
        }
    }

    void read(const QJsonObject& m) {
        const QJsonValue id = m.value(QLatin1String("id"));
        QJsonObject reply{{kType, QStringLiteral("result")}, {QStringLiteral("id"), id}};
        auto error = [&](const QString& code, const QString& message) {
            reply = {{kType, QStringLiteral("error")},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("message"), message}};
        };
        try {
            if (expired() || !verify())
                throw store::StoreException(QStringLiteral("unauthenticated"), QStringLiteral("Sign in again."));
            if (anonymous()) throw store::StoreException(QStringLiteral("permission-denied"), QStringLiteral("Sign in first."));
            store::ServedStore& store = endpoint_.store_;
            if (m.value(kType).toString() == QLatin1String("head"))
                reply.insert(QStringLiteral("seq"), static_cast<qint64>(store.headSeq()));
            else if (m.value(kType).toString() == QLatin1String("get"))
                reply.insert(QStringLiteral("doc"), store.get(uid_, m.value(QLatin1String("path")).toString()));
            else if (m.value(QLatin1String("count")).toBool())
                reply.insert(QStringLiteral("count"), static_cast<qint64>(store.count(uid_, m.value(QLatin1String("query")))));
            else
                reply.insert(QStringLiteral("docs"), store.query(uid_, m.value(QLatin1String("query"))));
            endpoint_.storeAnswered();
        } catch (const store::StoreException& e) {
            if (e.code() == QLatin1String("unavailable")) endpoint_.storeFailed(e.message());
            error(e.code(), e.message());
        } catch (const std::exception&) {
            error(QStringLiteral("internal"), QStringLiteral("The read failed on the server."));
        }
        send(reply);
    }

    static constexpr quint16 kTryAgainLater = 1013;

    StoreEndpoint& endpoint_;
    WebSocketConnection* socket_;
    QString token_;
    QString uid_;
    qint64 expires_ = 0;
    bool listening_ = false;
    bool live_ = false;
    bool pumpPosted_ = false;
    bool closed_ = false;
    bool quietClose_ = false;
    QString closeWhy_;
    int listenRound_ = 0;  // the listen (or sign-in) a resync page being read belongs to
    std::shared_ptr<store::ServedStore::Resync> resync_;  // a resync under way
    bool resyncReading_ = false;                          // its next page is being read
    std::int64_t since_ = 0;
    QTimer recheck_;
};

StoreEndpoint::StoreEndpoint(store::Database db, auth::TokenVerifier& tokens, store::RulesFn rules,
                             StoreEndpointSettings settings, QObject* parent)
    : QObject(parent),
      signInRequired_(static_cast<bool>(rules)),
      store_(std::move(db), std::move(rules)),
      tokens_(tokens),
      settings_(settings) {
    QPointer<StoreEndpoint> self(this);
    store_.onChange([self] {
        if (self) self->changed();
    });
    probe_.setSingleShot(true);
    connect(&probe_, &QTimer::timeout, this, [this] { probe(); });
    // A server started before its database says so at once.
    probe_.start(0);
}

// Sessions point into the endpoint: each ends, its socket closed, before the endpoint
// goes, whoever owns the socket and whenever it would have gone.
StoreEndpoint::~StoreEndpoint() {
    const auto sessions = sessions_;
    for (Session* s : sessions) {
        WebSocketConnection* socket = s->socket();
        socket->abort();
        delete socket;  // and the session with it
    }
}

void StoreEndpoint::attach(HttpRouter& router) {
    router.addUpgradeRoute(kStoreSocketPath, [this](const HttpRequest& request, QTcpSocket* socket,
                                                    const QByteArray& buffered, QObject* owner) {
        return upgrade(request, socket, buffered, owner);
    });
}

std::optional<HttpResponse> StoreEndpoint::upgrade(const HttpRequest& request, QTcpSocket* socket,
                                                   const QByteArray& buffered, QObject* owner) {
    if (auto problem = webSocketRequestProblem(request))
        return HttpResponse{400, "text/plain; charset=utf-8", problem->toUtf8()};
    if (sessionCount() >= settings_.maxSessions) {
        log(QStringLiteral("Store connection refused: %1 tills are connected already").arg(sessionCount()));
        return HttpResponse{503, "text/plain; charset=utf-8", "Too many store connections."};
    }
    auto* ws = new WebSocketConnection(socket, request, buffered, settings_.limits, owner);
    new Session(*this, ws, ws);
    return std::nullopt;
}

void StoreEndpoint::changed() {
    for (Session* s : std::as_const(sessions_)) s->schedulePump();
}

void StoreEndpoint::storeFailed(const QString& why) {
    if (storeDown_) return;
    storeDown_ = true;
    log(QStringLiteral("The store's database is unavailable; tills are told so until it is back: %1").arg(why.simplified()));
    probeDelay_ = settings_.probeFirst;
    probe_.start(probeDelay_);
}

void StoreEndpoint::storeAnswered() {
    if (!storeDown_) return;
    storeDown_ = false;
    probe_.stop();
    log(QStringLiteral("The store's database answers again"));
}

// While the database is away it is tried now and then, so that the log says when it is
// back even with no till asking, and the first till back finds it connected.
void StoreEndpoint::probe() {
    try {
        store_.headSeq();
        storeAnswered();
        return;
    } catch (const store::StoreException& e) {
        if (e.code() != QLatin1String("unavailable")) return;  // not an outage: the calls say what
        if (!storeDown_) return storeFailed(e.message());
    } catch (const std::exception&) {
        return;
    }
    probeDelay_ = std::min(settings_.probeMost, probeDelay_ * 2);
    probe_.start(probeDelay_);
}

void StoreEndpoint::log(const QString& line) const {
    if (log_) log_(line);
}

}  // namespace cloud

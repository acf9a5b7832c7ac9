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
        socket_->onText = [this](const QByteArray& text) { received(text); };
        socket_->onDrained = [this] { schedulePump(); };
        socket_->onClosed = [this] { endpoint_.sessions_.remove(this); };
        recheck_.setSingleShot(false);
        connect(&recheck_, &QTimer::timeout, this, [this] { recheckToken(); });
        recheck_.start(endpoint_.settings_.recheckToken);
    }
    ~Session() override { endpoint_.sessions_.remove(this); }

    void schedulePump() {
        if (pumpPosted_ || !listening_) return;
        pumpPosted_ = true;
        QPointer<Session> self(this);
        async::post([self] {
            if (!self) return;
            self->pumpPosted_ = false;
            self->pump();
        });
    }

private:
    void send(const QJsonObject& o) {
        if (socket_->isOpen()) socket_->sendText(encode(o));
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
        if (token_.isEmpty()) return true;  // nobody signed in: the rules decide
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
        listening_ = false;
        ++listenRound_;
        return false;
    }

    void authenticate(const QString& token) {
        const QString before = uid_;
        token_ = token;
        uid_.clear();
        QString code, message;
        const bool ok = verify(&code, &message);
        // Another user reads another set: the stream waits for that user's listen.
        if (uid_ != before) {
            listening_ = false;
            ++listenRound_;
        }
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
        store::ServedStore& store = endpoint_.store_;
        listening_ = false;
        const int round = ++listenRound_;
        try {
            if (since >= 0 && store.canContinue(since, epoch)) {
                startStream(since);
                return;
            }
        } catch (const std::exception& e) {
            streamFailed(QString::fromUtf8(e.what()));
            return;
        }
        // The whole readable set: read off the event loop, then the stream from its seq.
        QPointer<Session> self(this);
        store.readableSetAsync(uid_, this, [self, round](QJsonArray docs, std::int64_t seq, QString error) {
            if (!self || round != self->listenRound_) return;  // a newer listen or user took over
            if (!error.isEmpty()) {
                self->streamFailed(error);
                return;
            }
            self->sendResync(docs, seq);
            self->startStream(seq);
        });
    }

    void startStream(std::int64_t since) {
        since_ = since;
        listening_ = true;
        live_ = false;
        pump();
    }

    void streamFailed(const QString& why) {
        endpoint_.log(QStringLiteral("Store stream for %1 failed: %2").arg(uid_, why));
        socket_->close(1011, "the stream failed");
    }

    void sendResync(const QJsonArray& docs, std::int64_t seq) {
        const int page = endpoint_.settings_.pageDocs;
        qsizetype at = 0;
        do {
            QJsonArray part;
            for (qsizetype i = at; i < docs.size() && i < at + page; ++i) part.append(docs[i]);
            at += page;
            send({{kType, QStringLiteral("resync")},
                  {QStringLiteral("seq"), static_cast<qint64>(seq)},
                  {QStringLiteral("epoch"), endpoint_.store_.epoch()},
                  {QStringLiteral("uid"), uid_},
                  {QStringLiteral("docs"), part},
                  {QStringLiteral("last"), at >= docs.size()}});
        } while (at < docs.size());
    }

    // Streams what changed since the till's place, one page per loop turn, and pauses
    // while the till has not read what was sent.
    void pump() {
        if (!listening_ || !socket_->isOpen()) return;
        if (socket_->bytesToWrite() > endpoint_.settings_.pauseAboveUnsent) return;  // resumed by onDrained
        store::ServedStore::Page page;
        try {
            page = endpoint_.store_.changes(uid_, since_, endpoint_.settings_.pageDocs);
        } catch (const std::exception& e) {
            streamFailed(QString::fromUtf8(e.what()));
            return;
        }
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

    void refuse(const QString& writeId, const QString& code, const QString& message) {
        send({{kType, QStringLiteral("refused")},
              {QStringLiteral("writeId"), writeId},
              {QStringLiteral("code"), code},
              {QStringLiteral("message"), message},
              {QStringLiteral("seq"), static_cast<qint64>(endpoint_.store_.headSeq())}});
    }

    bool expired() const {
        return !token_.isEmpty() && QDateTime::currentSecsSinceEpoch() >= expires_;
    }

    void commit(const QJsonObject& m) {
        const QString writeId = m.value(QLatin1String("writeId")).toString();
        if (expired() || !verify()) {
            refuse(writeId, QStringLiteral("unauthenticated"), QStringLiteral("Sign in again: the ID token no longer holds."));
            return;
        }
        try {
            const QJsonValue reads = m.value(QLatin1String("reads"));
            const bool transaction = reads.isArray();
            const auto ack = endpoint_.store_.commit(uid_, writeId, m.value(QLatin1String("writes")),
                                                     transaction ? &reads : nullptr);
            send({{kType, QStringLiteral("ack")},
                  {QStringLiteral("writeId"), writeId},
                  {QStringLiteral("seq"), static_cast<qint64>(ack.seq)},
                  {QStringLiteral("time"), timeJson(ack.time)}});
        } catch (const store::StoreException& e) {
            refuse(writeId, e.code(), e.message());
        } catch (const std::exception& e) {
            endpoint_.log(QStringLiteral("Commit %1 failed: %2").arg(writeId, QString::fromUtf8(e.what())));
            refuse(writeId, QStringLiteral("internal"), QStringLiteral("The commit failed on the server."));
        }
    }

    void read(const QJsonObject& m) {
        const QJsonValue id = m.value(QLatin1String("id"));
        QJsonObject reply{{kType, QStringLiteral("result")}, {QStringLiteral("id"), id}};
        try {
            if (expired() || !verify())
                throw store::StoreException(QStringLiteral("unauthenticated"), QStringLiteral("Sign in again."));
            store::ServedStore& store = endpoint_.store_;
            if (m.value(kType).toString() == QLatin1String("head"))
                reply.insert(QStringLiteral("seq"), static_cast<qint64>(store.headSeq()));
            else if (m.value(kType).toString() == QLatin1String("get"))
                reply.insert(QStringLiteral("doc"), store.get(uid_, m.value(QLatin1String("path")).toString()));
            else if (m.value(QLatin1String("count")).toBool())
                reply.insert(QStringLiteral("count"), static_cast<qint64>(store.count(uid_, m.value(QLatin1String("query")))));
            else
                reply.insert(QStringLiteral("docs"), store.query(uid_, m.value(QLatin1String("query"))));
        } catch (const store::StoreException& e) {
            reply = {{kType, QStringLiteral("error")},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("code"), e.code()},
                     {QStringLiteral("message"), e.message()}};
        } catch (const std::exception&) {
            reply = {{kType, QStringLiteral("error")},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("code"), QStringLiteral("internal")},
                     {QStringLiteral("message"), QStringLiteral("The read failed on the server.")}};
        }
        send(reply);
    }

    StoreEndpoint& endpoint_;
    WebSocketConnection* socket_;
    QString token_;
    QString uid_;
    qint64 expires_ = 0;
    bool listening_ = false;
    bool live_ = false;
    bool pumpPosted_ = false;
    int listenRound_ = 0;  // the listen (or sign-in) a resync being read belongs to
    std::int64_t since_ = 0;
    QTimer recheck_;
};

StoreEndpoint::StoreEndpoint(store::Database db, auth::TokenVerifier& tokens, store::RulesFn rules,
                             StoreEndpointSettings settings, QObject* parent)
    : QObject(parent), store_(std::move(db), std::move(rules)), tokens_(tokens), settings_(settings) {
    QPointer<StoreEndpoint> self(this);
    store_.onChange([self] {
        if (self) self->changed();
    });
}

// The sockets stay with the HTTP server; their sessions end here.
StoreEndpoint::~StoreEndpoint() {
    const auto sessions = sessions_;
    for (Session* s : sessions) delete s->parent();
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

void StoreEndpoint::log(const QString& line) const {
    if (log_) log_(line);
}

}  // namespace cloud

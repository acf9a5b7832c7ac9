#include "cloud/server/store_endpoint.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <deque>
#include <optional>

#include "platform/async/event_loop.h"
#include "platform/store/store_exception.h"

namespace cloud {
namespace {

const QString kType = QStringLiteral("type");

QJsonArray timeJson(store::Timestamp t) { return QJsonArray{static_cast<qint64>(t.seconds), t.nanos}; }

QByteArray encode(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The envelope with one more member whose value comes encoded already (by a worker).
QByteArray withEncoded(const QJsonObject& envelope, const char* key, const QByteArray& json) {
    QByteArray text = encode(envelope);
    text.chop(1);  // its closing brace
    text += ",\"";
    text += key;
    text += "\":" + json + '}';
    return text;
}

}  // namespace

// One till's connection: its user, its place in the change stream, and its requests,
// answered in the order they came. The store's work runs on its workers: commits go
// on in order while earlier ones are applied, a read waits for the commits before it
// (and a commit for the reads before it), and each request's user is the one signed
// in when it came.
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
        endpoint_.pumpLater(this);
    }
    // From the endpoint's turn of pumps.
    void pumpNow() {
        pumpPosted_ = false;
        pump();
    }

    // The stream's next page, read with the other tills' (round: the stream it was read for).
    void changesRead(int round, const store::ServedStore::Page& page, const QString& code, const QString& message) {
        changesReading_ = false;
        if (round != listenRound_) return pump();  // of a stream since ended
        if (!code.isEmpty()) return streamFailed(code, message);
        endpoint_.storeAnswered();
        sendChanges(page);
    }
    store::ServedStore::Place place() const { return {uid_, since_}; }
    int listenRound() const { return listenRound_; }

private:
    void disconnected() {
        if (closed_) return;
        closed_ = true;
        closing_ = true;
        --endpoint_.connected_;
        listening_ = false;
        resync_.reset();
        recheck_.stop();
    }

    // Nobody signed in under rules: nothing to read or write, and nothing to ask the store.
    bool anonymous() const { return uid_.isEmpty() && endpoint_.signInRequired_; }

    QString who() const { return uid_.isEmpty() ? QStringLiteral("a till not signed in") : uid_; }

    void send(const QJsonObject& o) { send(encode(o)); }
    void send(const QByteArray& text) {
        if (socket_->isOpen()) socket_->sendText(text);
    }

    // Ends the connection; why goes to the log (quiet: the endpoint has said it already).
    void closeWith(quint16 code, const QByteArray& reason, const QString& why, bool quiet = false) {
        closeWhy_ = why;
        quietClose_ = quiet;
        closing_ = true;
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
        if (held_.size() + static_cast<size_t>(commitsUnderway_ + readsUnderway_) >= endpoint_.settings_.maxWaiting)
            socket_->setPaused(true);  // read on once the store has caught up with this till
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
        const quint64 slot = openReply();
        if (ok)
            answer(slot, encode({{kType, QStringLiteral("authed")}, {QStringLiteral("uid"), uid_}, {QStringLiteral("expires"), expires_}}));
        else
            answer(slot, encode({{kType, QStringLiteral("auth-failed")}, {QStringLiteral("code"), code}, {QStringLiteral("message"), message}}));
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
        if (since < 0) return startResync();
        QPointer<Session> self(this);
        const int round = listenRound_;
        endpoint_.store_.canContinue(since, epoch, this, [self, round, since](bool goOn, QString code, QString message) {
            if (!self || round != self->listenRound_) return;
            if (!code.isEmpty()) return self->streamFailed(code, message);
            self->endpoint_.storeAnswered();
            if (goOn)
                self->startStream(since);
            else
                self->startResync();
        });
    }

    // The whole readable set, page by page as the socket drains, then the stream from its seq.
    void startResync() {
        resync_ = endpoint_.store_.startResync(uid_);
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
        const QByteArray text = withEncoded({{kType, QStringLiteral("resync")},
                                             {QStringLiteral("seq"), static_cast<qint64>(page.seq)},
                                             {QStringLiteral("epoch"), page.epoch},
                                             {QStringLiteral("uid"), uid_},
                                             {QStringLiteral("last"), page.last}},
                                            "docs", page.docsJson);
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

    // Streams what changed since the till's place, a page at a time read on the store's
    // reader, and pauses while the till has not read what was sent.
    void pump() {
        if (resync_) {
            resyncPage();
            return;
        }
        if (!listening_ || !socket_->isOpen()) return;
        if (socket_->bytesToWrite() > endpoint_.settings_.pauseAboveUnsent) return;  // resumed by onDrained
        if (changesReading_) {
            pumpAgain_ = true;  // what changed meanwhile is read once this read ends
            return;
        }
        changesReading_ = true;
        pumpAgain_ = false;
        endpoint_.readChangesFor(this);
    }

    void sendChanges(const store::ServedStore::Page& page) {
        const bool advanced = page.upTo != since_;
        since_ = page.upTo;
        if (advanced || !live_) {
            send(withEncoded({{kType, QStringLiteral("changes")},
                              {QStringLiteral("upTo"), static_cast<qint64>(page.upTo)},
                              {QStringLiteral("live"), !page.more}},
                             "docs", page.docsJson));
        }
        if (!page.more) live_ = true;
        if (page.more || pumpAgain_) schedulePump();
    }

    void refuse(quint64 slot, const QString& writeId, const QString& code, const QString& message, std::int64_t seq) {
        answer(slot, encode({{kType, QStringLiteral("refused")},
                             {QStringLiteral("writeId"), writeId},
                             {QStringLiteral("code"), code},
                             {QStringLiteral("message"), message},
                             {QStringLiteral("seq"), static_cast<qint64>(seq)}}));
    }

    bool expired() const {
        return !token_.isEmpty() && QDateTime::currentSecsSinceEpoch() >= expires_;
    }

    void commit(const QJsonObject& m) {
        const QString writeId = m.value(QLatin1String("writeId")).toString();
        const quint64 slot = openReply();
        if (expired() || !verify()) {
            refuse(slot, writeId, QStringLiteral("unauthenticated"), QStringLiteral("Sign in again: the ID token no longer holds."), 0);
            return;
        }
        if (anonymous()) {
            refuse(slot, writeId, QStringLiteral("permission-denied"), QStringLiteral("Sign in first."), 0);
            return;
        }
        const QJsonValue reads = m.value(QLatin1String("reads"));
        std::optional<QJsonValue> readVersions;
        if (reads.isArray()) readVersions = reads;
        hold(true, [this, slot, writeId, uid = uid_, writes = m.value(QLatin1String("writes")), readVersions] {
            ++commitsUnderway_;
            QPointer<Session> self(this);
            endpoint_.store_.commit(
                uid, writeId, writes, readVersions, chain_, this,
                [self, slot, writeId](store::ServedStore::Ack ack, QString code, QString message) {
                    if (!self) return;
                    --self->commitsUnderway_;
                    self->committed(slot, writeId, ack, code, message);
                    self->advance();
                });
        });
    }

    void committed(quint64 slot, const QString& writeId, const store::ServedStore::Ack& ack, const QString& code,
                   const QString& message) {
        if (code.isEmpty()) {
            endpoint_.storeAnswered();
            answer(slot, encode({{kType, QStringLiteral("ack")},
                                 {QStringLiteral("writeId"), writeId},
                                 {QStringLiteral("seq"), static_cast<qint64>(ack.seq)},
                                 {QStringLiteral("time"), timeJson(ack.time)}}));
        } else if (code == QLatin1String("unavailable")) {
            answer(slot, {});
            storeUnavailable(message);
        } else if (code == QLatin1String("internal")) {
            endpoint_.log(QStringLiteral("Commit %1 failed: %2").arg(writeId, message.simplified()));
            refuse(slot, writeId, code, QStringLiteral("The commit failed on the server."), 0);
        } else {
            refuse(slot, writeId, code, message, ack.headSeq);
        }
    }

    void read(const QJsonObject& m) {
        const QJsonValue id = m.value(QLatin1String("id"));
        const quint64 slot = openReply();
        if (expired() || !verify())
            return readFailed(slot, id, QStringLiteral("unauthenticated"), QStringLiteral("Sign in again."));
        if (anonymous()) return readFailed(slot, id, QStringLiteral("permission-denied"), QStringLiteral("Sign in first."));
        hold(false, [this, slot, id, m, uid = uid_] {
            ++readsUnderway_;
            QPointer<Session> self(this);
            // The answer as JSON text under key, from the worker.
            auto done = [self, slot, id](const char* key) {
                return [self, slot, id, key](QByteArray json, QString code, QString message) {
                    if (!self) return;
                    --self->readsUnderway_;
                    if (code.isEmpty()) {
                        self->endpoint_.storeAnswered();
                        self->answer(slot, withEncoded({{kType, QStringLiteral("result")}, {QStringLiteral("id"), id}}, key, json));
                    } else {
                        if (code == QLatin1String("unavailable")) self->endpoint_.storeFailed(message);
                        if (code == QLatin1String("internal")) message = QStringLiteral("The read failed on the server.");
                        self->readFailed(slot, id, code, message);
                    }
                    self->advance();
                };
            };
            auto number = [](auto then) {
                return [then](std::int64_t n, QString code, QString message) { then(QByteArray::number(n), code, message); };
            };
            store::ServedStore& store = endpoint_.store_;
            const QString type = m.value(kType).toString();
            if (type == QLatin1String("head"))
                store.headSeq(this, number(done("seq")));
            else if (type == QLatin1String("get"))
                store.get(uid, m.value(QLatin1String("path")).toString(), this, done("doc"));
            else if (m.value(QLatin1String("count")).toBool())
                store.count(uid, m.value(QLatin1String("query")), this, number(done("count")));
            else
                store.query(uid, m.value(QLatin1String("query")), this, done("docs"));
        });
    }

    void readFailed(quint64 slot, const QJsonValue& id, const QString& code, const QString& message) {
        answer(slot, encode({{kType, QStringLiteral("error")},
                             {QStringLiteral("id"), id},
                             {QStringLiteral("code"), code},
                             {QStringLiteral("message"), message}}));
    }

    // A request's place among the answers: each goes out once those before it have.
    quint64 openReply() {
        replies_.emplace_back();
        return firstReply_ + replies_.size() - 1;
    }
    // text empty: the request has no answer to send.
    void answer(quint64 slot, QByteArray text) {
        replies_[static_cast<size_t>(slot - firstReply_)] = std::move(text);
        while (!replies_.empty() && replies_.front()) {
            if (!replies_.front()->isEmpty() && socket_->isOpen()) socket_->sendText(*replies_.front());
            replies_.pop_front();
            ++firstReply_;
        }
    }

    // Starts the store's part of a request once what must come before it is done.
    void hold(bool isCommit, std::function<void()> start) {
        held_.push_back({isCommit, std::move(start)});
        advance();
    }
    void advance() {
        while (!held_.empty() && !closing_) {
            const bool ready = held_.front().isCommit ? readsUnderway_ == 0 : commitsUnderway_ == 0;
            if (!ready) break;
            auto start = std::move(held_.front().start);
            held_.pop_front();
            start();
        }
        if (held_.size() + static_cast<size_t>(commitsUnderway_ + readsUnderway_) <= endpoint_.settings_.maxWaiting / 2)
            socket_->setPaused(false);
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
    bool changesReading_ = false;                         // the stream's next page is being read
    bool pumpAgain_ = false;                              // something changed meanwhile
    std::int64_t since_ = 0;
    QTimer recheck_;
    struct Held {
        bool isCommit;
        std::function<void()> start;
    };
    std::deque<Held> held_;  // requests waiting for those before them
    int commitsUnderway_ = 0;
    int readsUnderway_ = 0;
    bool closing_ = false;  // nothing more is started
    std::deque<std::optional<QByteArray>> replies_;  // the answers not yet sent, in the requests' order
    quint64 firstReply_ = 0;
    std::shared_ptr<store::ServedStore::CommitChain> chain_ = std::make_shared<store::ServedStore::CommitChain>();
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

void StoreEndpoint::pumpLater(Session* session) {
    pumpWanted_.emplace_back(session);
    if (pumpPosted_) return;
    pumpPosted_ = true;
    QPointer<StoreEndpoint> self(this);
    async::post([self] {
        if (self) self->pumpAll();
    });
}

// The sessions' pumps of one turn, their reads of changes in one job of the store's
// reader: every till hears of a commit in the same turn, at the cost of one hop.
void StoreEndpoint::pumpAll() {
    pumpPosted_ = false;
    ++batching_;
    for (const QPointer<Session>& s : std::exchange(pumpWanted_, {}))
        if (s) s->pumpNow();
    --batching_;
    readChanges();
}

void StoreEndpoint::readChangesFor(Session* session) {
    changesWanted_.emplace_back(session);
    if (!batching_) readChanges();
}

void StoreEndpoint::readChanges() {
    if (changesWanted_.empty()) return;
    struct Reader {
        QPointer<Session> session;
        int round;
    };
    std::vector<Reader> readers;
    std::vector<store::ServedStore::Place> places;
    for (const QPointer<Session>& s : std::exchange(changesWanted_, {})) {
        if (!s) continue;
        readers.push_back({s, s->listenRound()});
        places.push_back(s->place());
    }
    store_.changes(std::move(places), settings_.pageDocs, this,
                   [this, readers](std::vector<store::ServedStore::Page> pages, QString code, QString message) {
                       ++batching_;
                       for (size_t i = 0; i < readers.size(); ++i)
                           if (readers[i].session)
                               readers[i].session->changesRead(readers[i].round,
                                                               i < pages.size() ? pages[i] : store::ServedStore::Page{},
                                                               code, message);
                       --batching_;
                       readChanges();
                   });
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
    store_.headSeq(this, [this](std::int64_t, QString code, QString message) {
        if (code.isEmpty()) return storeAnswered();
        if (code != QLatin1String("unavailable")) return;  // not an outage: the calls say what
        if (!storeDown_) return storeFailed(message);
        probeDelay_ = std::min(settings_.probeMost, probeDelay_ * 2);
        probe_.start(probeDelay_);
    });
}

void StoreEndpoint::log(const QString& line) const {
    if (log_) log_(line);
}

}  // namespace cloud

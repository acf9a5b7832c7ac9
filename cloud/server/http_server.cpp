#include "cloud/server/http_server.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#endif

namespace cloud {
namespace {

// Qt stops reading from the kernel once this much waits unread, so a client sending
// while its request is handled is held back by TCP rather than by our memory.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// Replies a client does not read pile up to this much before its next request waits.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;
// A streamed body is read on only while less than this waits to be sent.
constexpr qint64 kStreamChunkBytes = 64 * 1024;
// After a refusal, what the client still sends is read and dropped for this long so that
// closing does not reset the connection before the client has read the reply.
constexpr std::chrono::milliseconds kLinger{2'000};
constexpr std::chrono::milliseconds kResumeAcceptingAfter{250};
// Descriptors kept free for the database, the log and the listening socket.
constexpr int kReservedDescriptors = 32;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return status < 400 ? "OK" : "Error";
    }
}

QByteArray serialize(const HttpResponse& response, bool keepAlive, bool http10, bool withBody) {
    QByteArray out;
    out.reserve(160 + response.body.size());
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty()) out += "Content-Type: " + response.contentType + "\r\n";
    const qint64 length = response.bodyDevice ? response.bodyDevice->size() : response.body.size();
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (!keepAlive)
        out += "Connection: close\r\n";
    else if (http10)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (withBody && !response.bodyDevice) out += response.body;
    return out;
}

QString peerKey(const QTcpSocket* socket) {
    const QHostAddress peer = socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

int descriptorRoom() {
#ifdef Q_OS_WIN
    return std::numeric_limits<int>::max();
#else
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<int>::max();
    return std::max<int>(1, static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 30)) - kReservedDescriptors);
#endif
}

void shutdownWriting(QTcpSocket* socket) {
    const qintptr fd = socket->socketDescriptor();
    if (fd == -1) return;
#ifdef Q_OS_WIN
    ::shutdown(static_cast<SOCKET>(fd), SD_SEND);
#else
    ::shutdown(static_cast<int>(fd), SHUT_WR);
#endif
}

}  // namespace

void HttpRouter::addRoute(const QString& path, HttpHandler handler) { routes_.insert(path, std::move(handler)); }

void HttpRouter::addPrefixRoute(const QString& prefix, HttpHandler handler) {
    qsizetype at = 0;
    while (at < prefixRoutes_.size() && prefixRoutes_[at].first.size() >= prefix.size()) ++at;
    prefixRoutes_.insert(at, {prefix, std::move(handler)});
}

const HttpHandler* HttpRouter::find(const QString& path) const {
    const auto it = routes_.constFind(path);
    if (it != routes_.constEnd()) return &it.value();
    for (const auto& [prefix, handler] : prefixRoutes_)
        if (path.startsWith(prefix)) return &handler;
    return fallback_ ? &fallback_ : nullptr;
}

const UpgradeHandler* HttpRouter::findUpgrade(const QString& path) const {
    const auto it = upgrades_.constFind(path);
    return it == upgrades_.constEnd() ? nullptr : &it.value();
}

// One accepted connection: reads requests one at a time, answers them in order, and
// closes on a time-out, on a refusal, or when either side asked for it.
class HttpServer::Connection : public QObject {
public:
    Connection(QTcpSocket* socket, HttpServer& server, QString peer)
        : QObject(&server), server_(server), socket_(socket), peer_(std::move(peer)),
          parser_(server.settings_.limits) {
        socket_->setParent(this);
        socket_->setReadBufferSize(kReadBufferBytes);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { timedOut(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { readable(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { written(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(); });
        armTimer();
        readable();
    }

    // From then on it counts as a signed-in till's, not against the unsigned caps.
    void markSignedIn() {
        if (signedIn_ || finished_) return;
        signedIn_ = true;
        server_.signedIn(peer_);
    }

private:
    enum class Stage { Reading, Busy, Streaming, Draining, Closing, Upgraded };

    void readable() {
        if (stage_ == Stage::Closing) {
            socket_->skip(socket_->bytesAvailable());
            return;
        }
        if (stage_ != Stage::Reading) return;  // read on once the reply is out
        parser_.append(socket_->readAll());
        parseBuffered();
    }

    void parseBuffered() {
        switch (parser_.parse()) {
        case HttpRequestParser::Result::NeedMore:
            if (parser_.awaitsContinue() && !continueSent_) {
                socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
                continueSent_ = true;
            }
            armTimer();
            return;
        case HttpRequestParser::Result::Error:
            server_.log(QStringLiteral("HTTP %1 to %2: %3").arg(parser_.errorStatus()).arg(peer_, parser_.errorMessage()));
            refuse(parser_.errorStatus(), parser_.errorMessage());
            return;
        case HttpRequestParser::Result::Request:
            handle(parser_.takeRequest());
            return;
        }
    }

    void handle(HttpRequest request) {
        request.peerAddress = peer_;
        if (!signedIn_ && server_.signedInCheck_ && server_.signedInCheck_(request)) markSignedIn();
        stage_ = Stage::Busy;
        timer_.stop();
        continueSent_ = false;
        keepAlive_ = request.keepAlive;
        http10_ = request.minorVersion == 0;
        head_ = request.method == "HEAD";
        requestDeadlineSet_ = false;
        if (!request.header("Upgrade").isEmpty()) {
            if (const UpgradeHandler* upgrade = server_.router_.findUpgrade(request.path)) {
                upgraded(std::move(request), *upgrade);
                return;
            }
        }
        // Every reply goes out on a later loop turn, so pipelined requests never recurse.
        async::Future<HttpResponse> reply;
        try {
            const HttpHandler* handler = server_.router_.find(request.path);
            reply = handler ? (*handler)(std::move(request))
                            : async::makeReady(server_.errorResponse(404, QStringLiteral("Nothing answers this path.")));
        } catch (...) {
            reply = async::makeReady(server_.errorResponse(500, QStringLiteral("Internal error.")));
        }
        QPointer<Connection> self(this);
        reply.onComplete([self](const async::Future<HttpResponse>& done) {
            if (!self) return;
            try {
                self->send(done.value());
            } catch (...) {
                self->send(self->server_.errorResponse(500, QStringLiteral("Internal error.")));
            }
        });
    }

    // The socket goes to the upgrade's handler; this object stays, as its owner, until it closes.
    void upgraded(HttpRequest request, const UpgradeHandler& handler) {
        std::optional<HttpResponse> refusal;
        try {
            refusal = handler(request, socket_, parser_.takeBuffered(), this);
        } catch (...) {
            refusal = server_.errorResponse(500, QStringLiteral("Internal error."));
        }
        if (refusal) {
            keepAlive_ = false;
            send(*refusal);
            return;
        }
        stage_ = Stage::Upgraded;
        timer_.stop();
        disconnect(socket_, &QTcpSocket::readyRead, this, nullptr);
        disconnect(socket_, &QTcpSocket::bytesWritten, this, nullptr);
    }

    void send(const HttpResponse& response) {
        if (stage_ == Stage::Closing) return;
        socket_->write(serialize(response, keepAlive_, http10_, !head_));
        if (response.bodyDevice && !head_) {
            stream_ = response.bodyDevice;
            streamLeft_ = stream_->size();
            stage_ = Stage::Streaming;
            pump();
            return;
        }
        afterReply();
    }

    void afterReply() {
        if (!keepAlive_) {
            close();
            return;
        }
        stage_ = Stage::Draining;
        written();
    }

    // Reads on from the streamed body while the client takes what was sent.
    void pump() {
        while (socket_->bytesToWrite() < kStreamChunkBytes) {
            if (streamLeft_ <= 0) {
                stream_.reset();
                afterReply();
                return;
            }
            const QByteArray chunk = stream_->read(std::min(kStreamChunkBytes, streamLeft_));
            if (chunk.isEmpty()) {
                // The file shrank or cannot be read: the length sent can no longer be kept.
                server_.log(QStringLiteral("HTTP reply to %1 cut short: %2").arg(peer_, stream_->errorString()));
                stream_.reset();
                socket_->abort();
                return;
            }
            streamLeft_ -= chunk.size();
            socket_->write(chunk);
        }
        armTimer();  // a client that takes nothing for the idle time is dropped
    }

    // A reply the server makes itself; the connection cannot be read on after it.
    void refuse(int status, const QString& message) {
        keepAlive_ = false;
        head_ = false;
        send(server_.errorResponse(status, message));
    }

    void written() {
        if (stage_ == Stage::Streaming) {
            pump();
            return;
        }
        if (stage_ == Stage::Closing) {
            if (socket_->bytesToWrite() == 0 && !halfClosed_) {
                halfClosed_ = true;
                shutdownWriting(socket_);
            }
            return;
        }
        if (stage_ != Stage::Draining) return;
        if (socket_->bytesToWrite() > kMaxUnsentBytes) {
            armTimer();
            return;
        }
        stage_ = Stage::Reading;
        parser_.append(socket_->readAll());
        parseBuffered();
    }

    void close() {
        stage_ = Stage::Closing;
        timer_.start(kLinger);
        socket_->skip(socket_->bytesAvailable());
        written();
    }

    void armTimer() {
        if (stage_ == Stage::Reading && parser_.inRequest()) {
            // The request's deadline runs from its first byte and is not reset by more bytes,
            // so trickling does not keep a connection.
            if (!requestDeadlineSet_) {
                requestDeadlineSet_ = true;
                timer_.start(server_.settings_.requestTimeout);
            }
            return;
        }
        requestDeadlineSet_ = false;
        timer_.start(server_.settings_.idleTimeout);
    }

    void timedOut() {
        switch (stage_) {
        case Stage::Reading:
            if (parser_.inRequest()) {
                server_.log(QStringLiteral("HTTP 408 to %1: the request did not arrive in time").arg(peer_));
                refuse(408, QStringLiteral("The request did not arrive in time."));
            } else {
                socket_->disconnectFromHost();
            }
            return;
        case Stage::Streaming:
        case Stage::Draining:
        case Stage::Closing: socket_->abort(); return;
        case Stage::Busy:
        case Stage::Upgraded: return;
        }
    }

    void finish() {
        if (finished_) return;
        finished_ = true;
        stage_ = Stage::Closing;
        timer_.stop();
        stream_.reset();
        server_.released(peer_, signedIn_);
        deleteLater();
    }

    HttpServer& server_;
    QTcpSocket* socket_;
    QString peer_;
    HttpRequestParser parser_;
    QTimer timer_;
    std::shared_ptr<QIODevice> stream_;
    qint64 streamLeft_ = 0;
    Stage stage_ = Stage::Reading;
    bool keepAlive_ = true;
    bool http10_ = false;
    bool head_ = false;
    bool continueSent_ = false;
    bool requestDeadlineSet_ = false;
    bool halfClosed_ = false;
    bool finished_ = false;
    bool signedIn_ = false;
};

void markSignedIn(QObject* owner) {
    if (auto* connection = dynamic_cast<HttpServer::Connection*>(owner)) connection->markSignedIn();
}

HttpServer::HttpServer(HttpServerSettings settings, QObject* parent)
    : QObject(parent), settings_(settings), tcp_(new QTcpServer(this)) {
    maxConnections_ = std::min(settings_.maxConnections, descriptorRoom());
    maxUnsigned_ = std::max(1, maxConnections_ - maxConnections_ / 4);
    maxUnsignedPerPeer_ = std::max(1, std::min(settings_.maxUnsignedPerPeer, settings_.maxConnectionsPerPeer));
    resumeAccepting_.setSingleShot(true);
    connect(&resumeAccepting_, &QTimer::timeout, tcp_, &QTcpServer::resumeAccepting);
    connect(tcp_, &QTcpServer::newConnection, this, [this] { acceptPending(); });
    // Out of descriptors, Qt pauses accepting rather than spin on the listening socket;
    // try again shortly, when closed connections may have made room.
    connect(tcp_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (!resumeAccepting_.isActive()) {
            log(QStringLiteral("Cannot accept connections: %1").arg(tcp_->errorString()));
            resumeAccepting_.start(kResumeAcceptingAfter);
        }
    });
}

// Connections are children: deleted after the members, and without reporting back.
HttpServer::~HttpServer() = default;

quint16 HttpServer::listen(const QHostAddress& address, quint16 port) {
    // Room for a burst of clients connecting at once; the caps apply once they are accepted.
    tcp_->setListenBacklogSize(1024);
    if (!tcp_->listen(address, port)) return 0;
    return tcp_->serverPort();
}

void HttpServer::acceptPending() {
    while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
        const QString peer = peerKey(socket);
        if (connectionCount_ >= maxConnections_) {
            refuse(socket, QStringLiteral("Too many connections."));
            continue;
        }
        if (unsignedCount_ >= maxUnsigned_) {
            refuse(socket, QStringLiteral("Too many connections."));
            continue;
        }
        // Looked up, not inserted: a refused peer leaves no entry behind.
        if (perPeer_.value(peer) >= settings_.maxConnectionsPerPeer ||
            unsignedPerPeer_.value(peer) >= maxUnsignedPerPeer_) {
            refuse(socket, QStringLiteral("Too many connections from this address."));
            continue;
        }
        ++perPeer_[peer];
        ++unsignedPerPeer_[peer];
        ++unsignedCount_;
        ++connectionCount_;
        new Connection(socket, *this, peer);
    }
}

void HttpServer::refuse(QTcpSocket* socket, const QString& why) {
    // Said once and closed at once: lingering here would hold the descriptors the cap keeps free.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(serialize(errorResponse(503, why), false, false, true));
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
}

namespace {

void decrement(QHash<QString, int>& counts, const QString& key) {
    auto it = counts.find(key);
    if (it != counts.end() && --it.value() <= 0) counts.erase(it);
}

}  // namespace

void HttpServer::signedIn(const QString& peer) {
    --unsignedCount_;
    decrement(unsignedPerPeer_, peer);
}

void HttpServer::released(const QString& peer, bool wasSignedIn) {
    --connectionCount_;
    decrement(perPeer_, peer);
    if (!wasSignedIn) signedIn(peer);
}

HttpResponse HttpServer::errorResponse(int status, const QString& message) const {
    if (errorResponse_) return errorResponse_(status, message);
    return {status, "text/plain; charset=utf-8", message.toUtf8()};
}

void HttpServer::log(const QString& line) const {
    if (log_) log_(line);
}

}  // namespace cloud

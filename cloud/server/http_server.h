#pragma once
// A small HTTP/1.1 server on QTcpServer with the limits every server facing other
// programs needs: request body and head sizes (from HttpLimits), a time-out for idle
// keep-alive connections and one for a request to arrive in full, and caps on
// connections in all and per peer address. Connections that have not shown a sign-in
// have a lower cap per address and may not take the room kept for signed-in tills, so
// a few addresses that open idle or slow connections cannot lock the tills out.
// Requests on one connection are answered in order, one at a time; pipelined requests
// wait in the buffer. Handlers answer asynchronously; a reply for a connection that has
// gone is dropped.
#include <QHash>
#include <QList>
#include <QPair>
#include <QHostAddress>
#include <QIODevice>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "cloud/server/http_request_parser.h"
#include "platform/async/future.h"

class QTcpServer;
class QTcpSocket;

namespace cloud {

struct HttpResponse {
    HttpResponse(int status = 200, QByteArray contentType = {}, QByteArray body = {},
                 std::shared_ptr<QIODevice> bodyDevice = {})
        : status(status), contentType(std::move(contentType)), body(std::move(body)), bodyDevice(std::move(bodyDevice)) {}

    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Instead of body: read from here as the client takes it, so a large file is never
    // held in memory; its size() is the Content-Length (also of a HEAD reply).
    std::shared_ptr<QIODevice> bodyDevice;
};

using HttpHandler = std::function<async::Future<HttpResponse>(HttpRequest)>;
// Takes over a connection whose request asks for an upgrade (say, to WebSocket):
// returns a reply when it refuses (sent, then the connection closes), or none once it
// owns the socket; its objects are children of owner, which lives until the socket
// closes and keeps counting against the connection caps until then.
using UpgradeHandler = std::function<std::optional<HttpResponse>(const HttpRequest& request, QTcpSocket* socket,
                                                                 const QByteArray& buffered, QObject* owner)>;

// Exact paths first, then the longest matching path prefix, then the fallback for every
// other path. Handlers check the method.
class HttpRouter {
public:
    void addRoute(const QString& path, HttpHandler handler);
    // Every path that starts with prefix (say "/desktop/").
    void addPrefixRoute(const QString& prefix, HttpHandler handler);
    void setFallback(HttpHandler handler) { fallback_ = std::move(handler); }
    // Requests with an Upgrade header to this exact path.
    void addUpgradeRoute(const QString& path, UpgradeHandler handler) { upgrades_.insert(path, std::move(handler)); }
    // nullptr when nothing answers the path.
    const HttpHandler* find(const QString& path) const;
    const UpgradeHandler* findUpgrade(const QString& path) const;

private:
    QHash<QString, HttpHandler> routes_;
    QList<QPair<QString, HttpHandler>> prefixRoutes_;  // longest prefix first
    HttpHandler fallback_;
    QHash<QString, UpgradeHandler> upgrades_;
};

struct HttpServerSettings {
    HttpLimits limits;
    std::chrono::milliseconds idleTimeout{30'000};     // between requests on a kept-alive connection
    std::chrono::milliseconds requestTimeout{30'000};  // from a request's first byte to its last
    int maxConnections = 512;        // lowered to what the descriptor limit leaves room for
    int maxConnectionsPerPeer = 256;
    // Connections not (yet) signed in: per address (never above maxConnectionsPerPeer),
    // and in all, what is left once a quarter of maxConnections is kept for signed-in ones.
    int maxUnsignedPerPeer = 32;
};

// Marks the connection that owner (an upgrade handler's owner) stands for as signed in,
// once its client has shown a valid sign-in; anything else is left alone.
void markSignedIn(QObject* owner);

class HttpServer : public QObject {
public:
    // The body of a reply the server makes itself (a refused request, a handler that failed).
    using ErrorResponse = std::function<HttpResponse(int status, const QString& message)>;
    using LogFn = std::function<void(const QString& line)>;

    explicit HttpServer(HttpServerSettings settings, QObject* parent = nullptr);
    ~HttpServer() override;

    HttpRouter& router() { return router_; }
    void setErrorResponse(ErrorResponse errorResponse) { errorResponse_ = std::move(errorResponse); }
    void setLog(LogFn log) { log_ = std::move(log); }
    // Whether a request shows a valid sign-in (say, a verified Bearer token); its
    // connection then counts as a signed-in till's.
    void setSignedInCheck(std::function<bool(const HttpRequest&)> check) { signedInCheck_ = std::move(check); }

    // Listens on address:port (0: a free port); returns the port, or 0 on failure.
    quint16 listen(const QHostAddress& address, quint16 port);
    int connectionCount() const { return connectionCount_; }
    int maxConnections() const { return maxConnections_; }

private:
    class Connection;
    friend class Connection;
    friend void markSignedIn(QObject* owner);

    void acceptPending();
    void refuse(QTcpSocket* socket, const QString& why);
    void signedIn(const QString& peer);
    void released(const QString& peer, bool wasSignedIn);
    HttpResponse errorResponse(int status, const QString& message) const;
    void log(const QString& line) const;

    HttpServerSettings settings_;
    HttpRouter router_;
    ErrorResponse errorResponse_;
    LogFn log_;
    std::function<bool(const HttpRequest&)> signedInCheck_;
    QTcpServer* tcp_ = nullptr;
    QTimer resumeAccepting_;
    int maxConnections_ = 0;
    int connectionCount_ = 0;
    int maxUnsigned_ = 0;
    int maxUnsignedPerPeer_ = 0;
    int unsignedCount_ = 0;
    QHash<QString, int> perPeer_;
    QHash<QString, int> unsignedPerPeer_;
};

}  // namespace cloud

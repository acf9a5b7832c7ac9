#pragma once
// The callable protocol over HTTP: every path without a route of its own goes to the
// CallableDispatcher. The server's own refusals (limits, malformed requests) carry the
// protocol's error envelope too, so the till's client reads them like any other failure.
#include <QHostAddress>

#include "cloud/server/callable_dispatcher.h"
#include "cloud/server/http_server.h"

namespace cloud {

class CallableHttpServer {
public:
    // The dispatcher must outlive the server.
    explicit CallableHttpServer(CallableDispatcher& dispatcher, HttpServerSettings settings = {});

    // Listens on address:port (0: a free port); returns the port, or 0 on failure.
    quint16 start(const QHostAddress& address, quint16 port) { return http_.listen(address, port); }
    // Further routes (exact paths) beside the functions.
    HttpRouter& router() { return http_.router(); }
    HttpServer& http() { return http_; }

private:
    CallableDispatcher& dispatcher_;
    HttpServer http_;
};

}  // namespace cloud

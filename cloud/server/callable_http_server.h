#pragma once
// The HTTP shell around CallableDispatcher, on Qt's HTTP server. Replies may come on a
// later loop turn (functions are asynchronous); a reply whose connection has gone is
// dropped.
#include <QAbstractHttpServer>
#include <QHostAddress>

#include "cloud/server/callable_dispatcher.h"

namespace cloud {

class CallableHttpServer : public QAbstractHttpServer {
public:
    // The dispatcher must outlive the server.
    explicit CallableHttpServer(CallableDispatcher& dispatcher, QObject* parent = nullptr);

    // Listens on address:port (0: a free port); returns the port, or 0 on failure.
    quint16 start(const QHostAddress& address, quint16 port);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    CallableDispatcher& dispatcher_;
};

}  // namespace cloud

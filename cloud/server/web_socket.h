#pragma once
// The server's end of a WebSocket (RFC 6455) on a connection the HTTP server has handed
// over after an upgrade request: text messages in and out, pings, the closing handshake,
// and the limits of a server facing other programs: a message size cap, a ping when the
// line is quiet and a time-out when the peer stays silent, and a cap on what may wait
// unsent for a peer that does not read.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "cloud/server/http_request_parser.h"

class QTcpSocket;

namespace cloud {

struct WebSocketLimits {
    qsizetype maxMessageBytes = 1024 * 1024;
    std::chrono::milliseconds pingAfter{20'000};  // of silence from the peer
    std::chrono::milliseconds idleTimeout{60'000};
    qint64 maxUnsentBytes = 16 * 1024 * 1024;
};

// Why an upgrade request cannot be a WebSocket; none when it is a valid one.
std::optional<QString> webSocketRequestProblem(const HttpRequest& request);
// Sec-WebSocket-Accept for a Sec-WebSocket-Key.
QByteArray webSocketAccept(const QByteArray& key);

class WebSocketConnection : public QObject {
public:
    // Answers the (checked) upgrade request with 101 and reads frames from then on;
    // buffered: what the HTTP server had read past the request.
    WebSocketConnection(QTcpSocket* socket, const HttpRequest& request, const QByteArray& buffered,
                        WebSocketLimits limits, QObject* parent);
    ~WebSocketConnection() override;

    void sendText(const QByteArray& utf8);
    // Starts the closing handshake; the socket closes once the peer answers or after a while.
    void close(quint16 code, const QByteArray& reason = {});
    // Ends the connection at once, without the closing handshake.
    void abort();
    bool isOpen() const { return open_; }
    // While paused nothing more is read: what the peer sends waits in the socket's and
    // the kernel's buffers, so that a peer sending faster than it is served is slowed.
    void setPaused(bool paused);
    qint64 bytesToWrite() const;

    std::function<void(const QByteArray& utf8)> onText;
    std::function<void()> onDrained;  // what waited unsent went out
    std::function<void()> onClosed;   // once, when the connection ends for any reason
    // Why this end closes the connection (a limit, the peer breaking the protocol, the
    // owner's close), said once, before it closes.
    std::function<void(const QString& why)> onClosing;

private:
    void readable();
    bool parseFrames();
    void handleFrame(int opcode, bool fin, QByteArray payload);
    // Any frame counts against the unsent cap; false (and the peer cut) past it.
    bool sendFrame(int opcode, const QByteArray& payload);
    void closing(const QString& why);
    void quiet();
    void ended();

    QPointer<QTcpSocket> socket_;
    WebSocketLimits limits_;
    QByteArray buffer_;
    QByteArray message_;
    bool inMessage_ = false;
    bool open_ = true;
    bool closeSent_ = false;
    bool ended_ = false;
    bool pinged_ = false;
    bool paused_ = false;
    bool closingSaid_ = false;
    QTimer silence_;
};

}  // namespace cloud

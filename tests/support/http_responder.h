#pragma once
// A local HTTP/1.1 server with scripted replies, on loopback, for tests of code that
// speaks HTTP. Each request is recorded; the reply comes from the handler, optionally
// after a delay (real time) or never (the connection is then held open).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <optional>

namespace testsupport {

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // lower-cased names
    QByteArray body;
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;
    int delayMs = 0;        // wait this long (real time) before replying
    bool never = false;     // never reply; the connection stays open
    bool dropConnection = false;  // close the connection without a reply
};

class HttpResponder : public QObject {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit HttpResponder(Handler handler = {});
    ~HttpResponder() override;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    quint16 port() const { return server_.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const QList<HttpRequest>& requests() const { return requests_; }
    // Replies whose time came (sent, or dropped because the client had gone).
    int repliesDue() const { return repliesDue_; }

private:
    void onConnection();
    Handler handler_;
    QTcpServer server_;
    QList<HttpRequest> requests_;
    int repliesDue_ = 0;
};

}  // namespace testsupport

/*
 * Serves scripted HTTP replies on loopback from the Qt event loop, so nothing is answered unless
 * that loop runs. Each accepted socket gets its own buffer, which collects bytes until a request
 * is whole. The request is then recorded and passed to the handler, and its reply goes out at once
 * or from a timer.
 */
#include "tests/support/http_responder.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

HttpResponder::HttpResponder(Handler handler) : handler_(std::move(handler)) {
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { onConnection(); });
    // Port 0 lets the system pick a free port, so responders in parallel tests do not collide.
    server_.listen(QHostAddress::LocalHost, 0);
}

HttpResponder::~HttpResponder() = default;

namespace {

QByteArray reasonFor(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

void HttpResponder::onConnection() {
    while (auto* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        // TCP may deliver one request in several pieces. The lambda holds this buffer, so the
        // bytes survive from one readyRead to the next.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            HttpRequest req;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes below.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon < 0) continue;
                req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const int length = req.headers.value("content-length", "0").toInt();
            // With headerEnd at 50 and a length of 10, the request is whole at 64 bytes: 50, the 4
            // of the blank line, and the body. Until then the handler is not called.
            if (buffer->size() < headerEnd + 4 + length) return;
            req.body = buffer->mid(headerEnd + 4, length);
            buffer->remove(0, headerEnd + 4 + length);
            // Recorded before the handler runs, so requests that get no reply are listed too.
            requests_.append(req);

            const HttpReply reply = handler_ ? handler_(req) : HttpReply{404, "{}", "application/json", {}, 0, false, false};
            if (reply.never) return;
            // The client may leave during the delay, which deletes the socket; the guard then
            // turns null instead of dangling.
            QPointer<QTcpSocket> guard(socket);
            auto send = [this, guard, reply] {
                ++repliesDue_;
                if (!guard) return;
                if (reply.dropConnection) {
                    guard->abort();
                    return;
                }
                QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonFor(reply.status) + "\r\n";
                if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
                for (const auto& [k, v] : reply.extraHeaders) out += k + ": " + v + "\r\n";
                out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
                out += "Connection: close\r\n\r\n";
                out += reply.body;
                guard->write(out);
                // Closes only after the pending bytes are written, unlike abort() above, which
                // discards them.
                guard->disconnectFromHost();
            };
            if (reply.delayMs > 0)
                QTimer::singleShot(reply.delayMs, this, send);
            else
                send();
        });
    }
}

}  // namespace testsupport

#include "cloud/server/callable_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

namespace cloud {
namespace {

QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

}  // namespace

CallableHttpServer::CallableHttpServer(CallableDispatcher& dispatcher, QObject* parent)
    : QAbstractHttpServer(parent), dispatcher_(dispatcher) {}

quint16 CallableHttpServer::start(const QHostAddress& address, quint16 port) { return listen(address, port); }

bool CallableHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    HttpCall call;
    call.method = methodName(request.method());
    call.path = request.url().path();
    call.authorization = headerValue(request, "Authorization");
    call.contentType = headerValue(request, "Content-Type");
    call.body = request.body();

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<QTcpSocket> alive(socket);
    dispatcher_.dispatch(std::move(call)).onComplete([responder, alive](const async::Future<HttpReply>& f) {
        if (!alive) return;
        HttpReply reply;
        try {
            reply = f.value();
        } catch (...) {
            reply = {500, R"({"error":{"status":"INTERNAL","message":"Internal error."}})"};
        }
        responder->write(reply.body, {{"Content-Type", "application/json; charset=utf-8"}},
                         static_cast<QHttpServerResponder::StatusCode>(reply.status));
    });
    return true;
}

void CallableHttpServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

}  // namespace cloud

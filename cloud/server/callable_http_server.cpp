/*
 * Ties the HTTP server to the callable protocol through three hooks set in the constructor: the
 * form of its refusals, the test for a signed-in request, and the fallback for paths without a
 * route. The fallback repacks the request as an HttpCall, dispatches it and sends the reply as
 * JSON.
 */
#include "cloud/server/callable_http_server.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "cloud/server/call_status.h"

namespace cloud {
namespace {

const QByteArray kJson = "application/json; charset=utf-8";

// Codes without a case fall back by class: 502 becomes Internal and 413 becomes InvalidArgument.
Status statusOfHttpRefusal(int httpStatus) {
    switch (httpStatus) {
    case 404: return Status::NotFound;
    case 408: return Status::DeadlineExceeded;
    case 501:
    case 505: return Status::Unimplemented;
    case 503: return Status::Unavailable;
    default: return httpStatus >= 500 ? Status::Internal : Status::InvalidArgument;
    }
}

HttpResponse envelope(int httpStatus, const QString& message) {
    const QJsonObject error{{QStringLiteral("status"), statusName(statusOfHttpRefusal(httpStatus))},
                            {QStringLiteral("message"), message}};
    return {httpStatus, kJson,
            QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact)};
}

}  // namespace

CallableHttpServer::CallableHttpServer(CallableDispatcher& dispatcher, HttpServerSettings settings)
    : dispatcher_(dispatcher), http_(settings) {
    http_.setErrorResponse(&envelope);
    // The hooks capture this, so the object must stay at its address while http_ can call them.
    // Requests without the header skip token verification.
    http_.setSignedInCheck([this](const HttpRequest& request) {
        const QByteArray authorization = request.header("Authorization");
        return !authorization.isEmpty() && dispatcher_.verifiesSignIn(authorization);
    });
    http_.router().setFallback([this](HttpRequest request) -> async::Future<HttpResponse> {
        HttpCall call;
        call.method = request.method;
        call.path = request.path;
        call.authorization = request.header("Authorization");
        call.contentType = request.header("Content-Type");
        call.body = std::move(request.body);
        return dispatcher_.dispatch(std::move(call)).then([](const HttpReply& reply) {
            return HttpResponse{reply.status, kJson, reply.body};
        });
    });
}

}  // namespace cloud

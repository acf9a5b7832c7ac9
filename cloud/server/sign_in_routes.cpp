/*
 * Registers one route for each of the three sign-in calls, all served by one shared endpoint. A
 * request passes the method and size checks, goes to the endpoint, and its reply becomes the HTTP
 * response when the future completes, with a log line if a log was given.
 */
#include "cloud/server/sign_in_routes.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "platform/auth/sign_in_endpoint.h"

namespace cloud {
namespace {

const QByteArray kJson = "application/json; charset=utf-8";
// A sign-in request is a few hundred bytes; anything far larger is refused unread.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;

// Builds a body of the form {"error":{"code":"...","message":"..."}}.
HttpResponse refused(int status, const char* code, const QString& message) {
    const QJsonObject error{{QStringLiteral("code"), QLatin1String(code)}, {QStringLiteral("message"), message}};
    return {status, kJson, QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact)};
}

}  // namespace

void addSignInRoutes(HttpRouter& router, auth::SignInService& service, std::function<void(const QString&)> log) {
    // The route handlers share ownership, which keeps the endpoint alive after this function
    // returns.
    auto endpoint = std::make_shared<auth::SignInEndpoint>(service);
    const QString prefix = auth::kSignInPathPrefix;
    for (const char* call : {auth::kSignInCall, auth::kTokenCall, auth::kSignOutCall}) {
        const QString name = QString::fromLatin1(call);
        router.addRoute(prefix + name, [endpoint, name, log](HttpRequest request) -> async::Future<HttpResponse> {
            if (request.method != "POST")
                return async::makeReady(refused(405, "invalid-argument", QStringLiteral("Sign-in takes POST requests only.")));
            // A body of exactly 16384 bytes passes; 16385 gets a 413.
            if (request.body.size() > kMaxRequestBytes)
                return async::makeReady(refused(413, "invalid-argument", QStringLiteral("The request is too large.")));
            // Held by the continuation, since the reply may come after this handler has returned;
            // the time logged includes that wait.
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            return endpoint->handle(name, request.body, request.peerAddress).then([name, log, clock](const auth::EndpointReply& reply) {
                // log is empty by default, and calling an empty std::function throws. An empty
                // reply code is logged as ok.
                if (log)
                    log(QStringLiteral("auth/%1 %2 %3 ms")
                            .arg(name, reply.code.isEmpty() ? QStringLiteral("ok") : reply.code)
                            .arg(clock->elapsed()));
                return HttpResponse{reply.status, kJson, reply.body};
            });
        });
    }
}

}  // namespace cloud

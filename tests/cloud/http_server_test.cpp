// The HTTP server's routing, in process: exact routes before the fallback, HEAD without a
// body, and a handler that fails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include "platform/async/event_loop.h"

#include "cloud/server/http_server.h"
#include "tests/support/cloud_fixture.h"

namespace {

using cloud::HttpRequest;
using cloud::HttpResponse;

TEST(HttpServer, ExactRoutesComeBeforeTheFallback) {
    cloud::HttpServer server({});
    server.router().addRoute(QStringLiteral("/desktop/version.json"), [](HttpRequest request) {
        return async::makeReady(HttpResponse{200, "application/json", R"({"build":38})"});
    });
    server.router().setFallback([](HttpRequest request) {
        return async::makeReady(HttpResponse{404, "text/plain", "fallback " + request.path.toUtf8()});
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    const auto routed = testsupport::sendRaw(QUrl(base + "/desktop/version.json?x=1"), "GET", {}, {});
    EXPECT_EQ(routed.httpStatus, 200);
    EXPECT_EQ(routed.raw, R"({"build":38})");
    const auto fallback = testsupport::sendRaw(QUrl(base + "/desktop/version.json/more"), "GET", {}, {});
    EXPECT_EQ(fallback.httpStatus, 404);
    EXPECT_EQ(fallback.raw, "fallback /desktop/version.json/more");

    // HEAD: the length of the body it would get, and no body.
    QTcpSocket head;
    head.connectToHost(QHostAddress::LocalHost, port);
    head.write("HEAD /desktop/version.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (head.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < 5'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        async::drainPosted();
        received += head.readAll();
    }
    received += head.readAll();
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200 OK\r\n")) << received.toStdString();
    EXPECT_TRUE(received.contains("\r\nContent-Length: 12\r\n"));
    EXPECT_TRUE(received.endsWith("\r\n\r\n"));
}

TEST(HttpServer, AFailingHandlerIsAnInternalErrorAndTheServerGoesOn) {
    cloud::HttpServer server({});
    server.setErrorResponse([](int status, const QString& message) {
        return HttpResponse{status, "text/plain", "refused: " + message.toUtf8()};
    });
    server.router().addRoute(QStringLiteral("/throws"), [](HttpRequest) -> async::Future<HttpResponse> {
        throw std::runtime_error("boom");
    });
    server.router().addRoute(QStringLiteral("/fails"), [](HttpRequest) {
        return async::makeFailed<HttpResponse>(std::make_exception_ptr(std::runtime_error("later boom")));
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    for (const char* path : {"/throws", "/fails"}) {
        SCOPED_TRACE(path);
        const auto reply = testsupport::sendRaw(QUrl(base + path), "GET", {}, {});
        EXPECT_EQ(reply.httpStatus, 500);
        EXPECT_TRUE(reply.raw.startsWith("refused: ")) << reply.raw.toStdString();
    }
    const auto none = testsupport::sendRaw(QUrl(base + "/nothing"), "GET", {}, {});
    EXPECT_EQ(none.httpStatus, 404);  // no fallback set
}

}  // namespace

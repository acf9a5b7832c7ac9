// The HTTP server's routing, in process: exact routes before the fallback, HEAD without a
// body, a handler that fails, and the room kept for signed-in connections.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/event_loop.h"

#include "cloud/server/http_server.h"
#include "tests/support/cloud_fixture.h"

namespace {

using cloud::HttpRequest;
using cloud::HttpResponse;

TEST(HttpServer, ExactRoutesComeBeforeTheFallback) {
    cloud::HttpServer server({});
    // The handler's body has 12 bytes, which the HEAD check below expects as Content-Length.
    server.router().addRoute(QStringLiteral("/desktop/version.json"), [](HttpRequest request) {
        return async::makeReady(HttpResponse{200, "application/json", R"({"build":38})"});
    });
    // The fallback echoes the path, so its 404 can be told from one the server makes itself.
    server.router().setFallback([](HttpRequest request) {
        return async::makeReady(HttpResponse{404, "text/plain", "fallback " + request.path.toUtf8()});
    });
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // real port is the return value.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // The query takes no part in the match: "?x=1" still reaches the exact route.
    const auto routed = testsupport::sendRaw(QUrl(base + "/desktop/version.json?x=1"), "GET", {}, {});
    EXPECT_EQ(routed.httpStatus, 200);
    EXPECT_EQ(routed.raw, R"({"build":38})");
    // A route does not cover the paths below it, so one more segment goes to the fallback.
    const auto fallback = testsupport::sendRaw(QUrl(base + "/desktop/version.json/more"), "GET", {}, {});
    EXPECT_EQ(fallback.httpStatus, 404);
    EXPECT_EQ(fallback.raw, "fallback /desktop/version.json/more");

    // HEAD: the length of the body it would get, and no body.
    QTcpSocket head;
    head.connectToHost(QHostAddress::LocalHost, port);
    // The socket queues this until it is connected. Connection: close makes the server end the
    // connection, which is what the loop below waits for.
    head.write("HEAD /desktop/version.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // Client and server share this thread, so nothing moves unless the loop runs both Qt's events
    // and the posted async work. The five seconds keep a missing close from hanging the test.
    while (head.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < 5'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        async::drainPosted();
        received += head.readAll();
    }
    received += head.readAll();
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200 OK\r\n")) << received.toStdString();
    EXPECT_TRUE(received.contains("\r\nContent-Length: 12\r\n"));
    // Ending on the blank line shows that no body byte followed the head.
    EXPECT_TRUE(received.endsWith("\r\n\r\n"));
}

TEST(HttpServer, AFailingHandlerIsAnInternalErrorAndTheServerGoesOn) {
    cloud::HttpServer server({});
    server.setErrorResponse([](int status, const QString& message) {
        return HttpResponse{status, "text/plain", "refused: " + message.toUtf8()};
    });
    // This handler fails before it has returned a future, while the next one returns a future that
    // has already failed. Both must end as a 500. The return type is spelled out because a lambda
    // that only throws would otherwise return void.
    server.router().addRoute(QStringLiteral("/throws"), [](HttpRequest) -> async::Future<HttpResponse> {
        throw std::runtime_error("boom");
    });
    server.router().addRoute(QStringLiteral("/fails"), [](HttpRequest) {
        return async::makeFailed<HttpResponse>(std::make_exception_ptr(std::runtime_error("later boom")));
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // The second path also shows that the server still answers after the first failure.
    for (const char* path : {"/throws", "/fails"}) {
        SCOPED_TRACE(path);
        const auto reply = testsupport::sendRaw(QUrl(base + path), "GET", {}, {});
        EXPECT_EQ(reply.httpStatus, 500);
        // The prefix proves that the body was made by the function given to setErrorResponse.
        EXPECT_TRUE(reply.raw.startsWith("refused: ")) << reply.raw.toStdString();
    }
    const auto none = testsupport::sendRaw(QUrl(base + "/nothing"), "GET", {}, {});
    EXPECT_EQ(none.httpStatus, 404);  // no fallback set
}

// Runs Qt's events and the posted async work until done() holds, and returns false after the
// timeout. The condition is tested before the clock, so one that already holds succeeds without
// pumping. It is called once per turn and may have side effects, as in Client::answered.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5'000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        async::drainPosted();
    }
    return true;
}

// A raw client of the in-process server: what it received, and whether it is still open.
struct Client {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;

    // Returns before the connection is up. A send() straight afterwards is fine, because the
    // socket queues the bytes.
    explicit Client(quint16 port) { socket->connectToHost(QHostAddress::LocalHost, port); }
    void send(const QByteArray& bytes) { socket->write(bytes); }
    // Collects input until it begins with the given status line. The buffer is never cleared and
    // only its start is compared, so this tells about the first response on a connection, not
    // later ones.
    bool answered(const QByteArray& status) {
        return pumpUntil([&] {
            received += socket->readAll();
            return received.startsWith(status);
        });
    }
};

// Works with a cap of two unsigned connections: three signed-in ones must not use it up, two idle
// ones fill it, the next is turned away, and one that signs in frees a place.
TEST(HttpServer, ConnectionsNotSignedInHaveTheirOwnCapAndSignedInOnesLeaveIt) {
    cloud::HttpServerSettings settings;
    settings.maxUnsignedPerPeer = 2;
    cloud::HttpServer server(settings);
    server.setSignedInCheck([](const HttpRequest& r) { return r.header("Authorization") == "Bearer good"; });
    server.router().setFallback([](HttpRequest) { return async::makeReady(HttpResponse{200, "text/plain", "ok"}); });
    // An upgrade whose client signs in later, as a store WebSocket does.
    server.router().addUpgradeRoute(QStringLiteral("/ws"), [](const HttpRequest&, QTcpSocket*, const QByteArray&, QObject* owner) {
        // The connection is marked through its owner object, with no Authorization header
        // involved. Returning no response means the client gets no HTTP reply from here, so the
        // test waits on the connection count instead.
        cloud::markSignedIn(owner);
        return std::optional<HttpResponse>();
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QByteArray signedIn = "GET /x HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer good\r\n\r\n";

    // Keeps the clients alive to the end, since destroying one would close its socket and free its
    // place. Holding them by pointer keeps the addresses from open() valid while the vector grows.
    std::vector<std::unique_ptr<Client>> held;
    const auto open = [&] {
        held.push_back(std::make_unique<Client>(port));
        return held.back().get();
    };
    // Two tills sign in on their connections and keep them.
    for (int i = 0; i < 2; ++i) {
        Client* till = open();
        till->send(signedIn);
        ASSERT_TRUE(till->answered("HTTP/1.1 200"));
    }
    Client* ws = open();
    ws->send("GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n\r\n");
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 3; }));
    // They do not count against the two that may wait unsigned from this address.
    Client* idle1 = open();
    Client* idle2 = open();
    // Both idle connections must be counted before the third opens, or it might take one of their
    // places. Five is three signed in plus two waiting.
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 5; }));
    Client* third = open();
    // The third client sends nothing; connecting is enough to get the 503.
    EXPECT_TRUE(third->answered("HTTP/1.1 503")) << third->received.toStdString();
    // A waiting connection that signs in makes room for another.
    idle1->send(signedIn);
    // The reply shows that the sign-in has been handled. Opening the next connection earlier could
    // find both unsigned places still taken.
    ASSERT_TRUE(idle1->answered("HTTP/1.1 200"));
    Client* next = open();
    // This request has no Authorization header, so it needs the unsigned place that idle1 gave up.
    next->send("GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(next->answered("HTTP/1.1 200")) << next->received.toStdString();
    EXPECT_EQ(server.connectionCount(), 6);  // two tills, the WebSocket, idle1 signed in, idle2, next
    (void)idle2;
}

}  // namespace

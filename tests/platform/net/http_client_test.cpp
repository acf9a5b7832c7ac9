/*
 * Runs net::HttpClient against real sockets on the loopback interface and checks what its futures
 * yield. A test starts a request, lets await or failureOf bring it to an end, and then compares
 * the response or the NetException with what TestServer sent or recorded. The server lives in the
 * test's own thread, so it answers only while the event loop runs. Time limits are tested by
 * handing the client an async::ManualScheduler, so that 70 seconds pass without waiting.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <optional>

#include "tests/support/async_helpers.h"
#include "tests/support/failures.h"

namespace {

using namespace std::chrono_literals;
using net::HttpClient;
using net::HttpResponse;
using net::NetException;
using testsupport::failureOf;

// A local server whose "/slow" route holds its responder until the test releases it.
class TestServer {
public:
    // The route handlers capture this, so the object must stay where it was built. The file can be
    // filled after listen() because no request is handled before the event loop runs.
    TestServer() {
        // Records the request before answering, so a test that has the reply may read lastHeaders
        // and lastBody at once. A GET has no body and gets an empty reply with status 200.
        server.route("/echo", [this](const QHttpServerRequest& request) {
            lastHeaders = request.headers();
            lastBody = request.body();
            return QHttpServerResponse("application/json", request.body());
        });
        // The number in the path arrives as the int parameter, and the cast lets any code through
        // as the reply's status. The body repeats the number, so a test can tell one reply from
        // another.
        server.route("/status/<arg>", [](int status, const QHttpServerRequest&) {
            return QHttpServerResponse("text/html", QByteArray("<html>status ") + QByteArray::number(status) + "</html>",
                                       static_cast<QHttpServerResponder::StatusCode>(status));
        });
        server.route("/slow", [this](const QHttpServerRequest&, QHttpServerResponder&& responder) {
            // Moving the responder to the heap keeps the exchange open after the handler returns;
            // nothing is sent until releaseHeld() writes. A non-null held is also how tests know
            // that the request has arrived.
            held = std::make_unique<QHttpServerResponder>(std::move(responder));
            heldSocket = held->socket();
        });
        server.route("/file", [this](const QHttpServerRequest&) { return QHttpServerResponse("application/octet-stream", file); });
        port = server.listen(QHostAddress::LocalHost);
        // Makes 307200 bytes repeating 'a' to 'w' with a period of 23. That period shares no
        // factor with power-of-two buffer sizes, so blocks of such a size written in the wrong
        // order would change the content.
        for (int i = 0; i < 300 * 1024; ++i) file.append(char('a' + i % 23));
    }

    // The path is appended unchanged, so it must begin with a slash.
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)); }

    // Answers the held request, if its connection is still open.
    bool releaseHeld(const QByteArray& body) {
        // The tests run left to right: the request may not have arrived, the socket may have been
        // deleted, or it may still exist but be closing. In each case nothing is written and the
        // caller gets false.
        if (!held || !heldSocket || heldSocket->state() != QAbstractSocket::ConnectedState) return false;
        held->write(body, "application/json");
        return true;
    }

    QHttpServer server;
    quint16 port = 0;
    QList<QPair<QByteArray, QByteArray>> lastHeaders;
    QByteArray lastBody;
    QByteArray file;
    std::unique_ptr<QHttpServerResponder> held;
    // Becomes null by itself when the socket is deleted, which lets releaseHeld() look at it after
    // the client has gone away.
    QPointer<QTcpSocket> heldSocket;
};

// Header names are compared without regard to case, as HTTP requires. The first match wins, and an
// absent header gives the same empty result as a header with an empty value.
QByteArray headerOf(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

TEST(HttpClient, PostsJsonWithHeadersAndReturnsTheReply) {
    TestServer server;
    HttpClient client;
    const QJsonDocument body(QJsonObject{{"data", QJsonObject{{"x", 1}}}});
    const HttpResponse r = testsupport::await(
        client.postJson(server.url("/echo"), body, {{"Authorization", "Bearer abc"}}, 5s));
    EXPECT_EQ(r.status, 200);
    // Compares parsed documents, not text, so the spacing the client chooses when it writes the
    // JSON does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(r.body), body);
    // Asked in lower case here and as "Content-Type" in the next test: the lookup must ignore
    // case.
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(headerOf(server.lastHeaders, "Authorization"), "Bearer abc");
    // The test passes only Authorization, so the client has to add the content type itself.
    EXPECT_EQ(headerOf(server.lastHeaders, "Content-Type"), "application/json");
    EXPECT_EQ(client.activeRequests(), 0);
}

// An HTTP error status is a normal result, not a failure: await() returns a response for 404 or
// 500 just as for 201, and the caller has to look at the status.
TEST(HttpClient, PassesEveryStatusThroughWithItsBody) {
    TestServer server;
    HttpClient client;
    for (int status : {201, 400, 403, 404, 500, 503}) {
        SCOPED_TRACE(status);
        const HttpResponse r = testsupport::await(
            client.postJson(server.url(QStringLiteral("/status/%1").arg(status)), QByteArray("{}"), {}, 5s));
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.body, QByteArray("<html>status ") + QByteArray::number(status) + "</html>");
        EXPECT_EQ(r.header("Content-Type"), "text/html");
    }
}

TEST(HttpClient, TimesOutAndIgnoresTheLateReply) {
    TestServer server;
    async::ManualScheduler clock;
    HttpClient client(&clock);
    auto f = client.postJson(server.url("/slow"), QByteArray("{}"), {}, 70s);
    // Wait until the server holds the request, then let the time limit run out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.held != nullptr; }));
    // The limit is 70000 ms. At 69999 the request must still be pending, and the one millisecond
    // more must end it, which pins the limit exactly.
    clock.advance(69'999ms);
    EXPECT_FALSE(f.isReady());
    clock.advance(1ms);
    const NetException e = failureOf<NetException>(f);
    EXPECT_EQ(e.kind(), NetException::Kind::TimedOut);
    EXPECT_EQ(client.activeRequests(), 0);  // aborted at once, not left running
    // The server answering afterwards changes nothing: a round trip sent after the answer
    // comes back once the client has had it.
    server.releaseHeld(R"({"result":{}})");
    // This request puts a 5 s timer of its own on the same manual clock, so the final check for
    // zero timers covers both requests.
    const HttpResponse echoed = testsupport::await(client.postJson(server.url("/echo"), QByteArray(R"({"n":1})"), {}, 5s));
    EXPECT_EQ(echoed.body, QByteArray(R"({"n":1})"));
    // Reads the same future a second time: its outcome is settled once and must not turn into a
    // value.
    EXPECT_EQ(failureOf<NetException>(f).kind(), NetException::Kind::TimedOut);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(HttpClient, AReplyInTimeCancelsTheTimer) {
    TestServer server;
    async::ManualScheduler clock;
    HttpClient client(&clock);
    auto f = client.get(server.url("/echo"), {}, 15s);
    const HttpResponse r = testsupport::await(f);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(clock.activeTimers(), 0);
    // Goes past the 15 s limit. A timer that was still armed would fire now, and the value already
    // delivered must stay.
    clock.advance(20s);
    EXPECT_TRUE(f.hasValue());
}

TEST(HttpClient, RefusedConnectionIsATransportFailure) {
    // Borrows a free port from the system and closes it again, so that nothing listens there when
    // the client connects.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    HttpClient client;
    const NetException e = failureOf<NetException>(
        client.postJson(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), QByteArray("{}"), {}, 5s));
    EXPECT_EQ(e.kind(), NetException::Kind::Transport);
    EXPECT_TRUE(e.text().contains("refused", Qt::CaseInsensitive)) << e.text().toStdString();
}

TEST(HttpClient, ConnectionDroppedWithoutReplyIsATransportFailure) {
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    QObject::connect(&raw, &QTcpServer::newConnection, [&raw] {
        QTcpSocket* s = raw.nextPendingConnection();
        // Waits for the first bytes before aborting, so the connection was made and the request
        // was sent. This separates the case from a refused connection. The socket as context
        // object ends the connection to the lambda when it is deleted.
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->abort(); s->deleteLater(); });
    });
    HttpClient client;
    const NetException e = failureOf<NetException>(
        client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(raw.serverPort())), {}, 5s));
    EXPECT_EQ(e.kind(), NetException::Kind::Transport);
    EXPECT_FALSE(e.text().isEmpty());
}

TEST(HttpClient, DownloadStreamsToTheFileWithProgress) {
    TestServer server;
    QTemporaryDir dir;
    const QString path = dir.filePath("setup.exe.part");
    {
        // Leaving the block closes the file, so the old content is on disk before the download
        // starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older, longer file that must be replaced entirely by the download ...");
    }
    HttpClient client;
    std::vector<std::pair<qint64, qint64>> progress;
    const HttpResponse r = testsupport::await(client.download(
        server.url("/file"), path, [&](qint64 got, qint64 total) { progress.emplace_back(got, total); }));
    EXPECT_EQ(r.status, 200);
    // The bytes went to the file, so the response carries none of them.
    EXPECT_TRUE(r.body.isEmpty());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), server.file);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, server.file.size());
    // Equal neighbours are allowed; the count may only not go backwards.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
    // Nothing but the file itself is left in the folder (no temporary files).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"setup.exe.part"});
}

// With a 404 the body belongs in the response and not in the target, or an error page would pass
// for the downloaded file. The future still succeeds, so the caller must check the status before
// using the path.
TEST(HttpClient, DownloadOfARefusedFileLeavesTheTargetAlone) {
    TestServer server;
    QTemporaryDir dir;
    const QString path = dir.filePath("setup.exe");
    HttpClient client;
    const HttpResponse r = testsupport::await(client.download(server.url("/status/404"), path));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "<html>status 404</html>");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The client does not create missing parent folders. Kind::File lets a caller tell a local disk
// problem from a network one.
TEST(HttpClient, DownloadIntoAMissingFolderFailsAsAFileFailure) {
    TestServer server;
    QTemporaryDir dir;
    HttpClient client;
    const NetException e = failureOf<NetException>(client.download(server.url("/file"), dir.filePath("no/such/dir/f.bin")));
    EXPECT_EQ(e.kind(), NetException::Kind::File);
    EXPECT_EQ(client.activeRequests(), 0);
}

TEST(HttpClient, DestroyingTheClientFailsItsPendingRequests) {
    TestServer server;
    // Declared outside the block so that it outlives the client and can be read after the client's
    // destruction.
    async::Future<HttpResponse> f;
    {
        HttpClient client;
        f = client.get(server.url("/slow"), {}, 5s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.held != nullptr; }));
    }
    // Transport, not TimedOut, shows that the destructor settled the future and that the 5 s limit
    // did not.
    EXPECT_EQ(failureOf<NetException>(f).kind(), NetException::Kind::Transport);
}

}  // namespace

/*
 * Checks net::TcpClient over loopback connections, with a different kind of peer for each outcome:
 * one that reads everything, one that never accepts, one that never reads and one that resets. The
 * Qt peers act only while the event loop runs. The plain-socket peers are served by the system
 * alone, so they can complete a handshake without any test code reading a byte. A client connects
 * first, then writes, and then closes or waits for proof that the bytes arrived.
 */
#include "platform/net/tcp_client.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/async_helpers.h"
#include "tests/support/failures.h"

namespace {

using namespace std::chrono_literals;
using net::NetException;
using testsupport::failureOf;
using net::TcpClient;

// Collects everything each accepted connection sends until it closes.
class Sink {
public:
    Sink() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll(); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                // Takes what is still buffered before setting closed, so a test that sees closed
                // may compare received at once.
                received += s->readAll();
                closed = true;
                s->deleteLater();
            });
        });
    }
    QTcpServer server;
    // One buffer shared by all connections, so its content is meaningful only when a single client
    // writes at a time.
    QByteArray received;
    bool closed = false;
};

TEST(TcpClient, ConnectsWritesEveryByteAndCloses) {
    Sink sink;
    TcpClient client;
    testsupport::await(client.connectTo("127.0.0.1", sink.server.serverPort(), 4s));
    EXPECT_TRUE(client.isConnected());
    QByteArray bytes;
    // Two mebibytes with a period of 251, a prime, so that a lost, repeated or swapped block would
    // show in the comparison.
    for (int i = 0; i < 2 * 1024 * 1024; ++i) bytes.append(char(i % 251));
    testsupport::await(client.writeAll(bytes, 10s));
    // Closing must not discard bytes that were already accepted for writing; the comparison below
    // would come up short.
    testsupport::await(client.close());
    EXPECT_FALSE(client.isConnected());
    // The client's close can finish before the sink has read the rest, so the loop gives it up to
    // 200 rounds of 10 ms, about two seconds.
    for (int i = 0; i < 200 && !sink.closed; ++i) testsupport::pump(10ms);
    EXPECT_TRUE(sink.closed);
    EXPECT_EQ(sink.received, bytes);
}

TEST(TcpClient, RefusedConnectionCarriesTheSocketError) {
    // The port is known to be free because the probe has just held it; closing the probe makes the
    // system refuse connections there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    TcpClient client;
    const NetException e = failureOf<NetException>(client.connectTo("127.0.0.1", port, 4s));
    EXPECT_EQ(e.kind(), NetException::Kind::Transport);
    EXPECT_TRUE(e.text().contains("refused", Qt::CaseInsensitive)) << e.text().toStdString();
}

// A listener that never accepts, with its backlog filled: further connection attempts
// get no answer at all, like a printer that is switched off.
class SilentListener {
public:
    // The port in addr is left at zero, so the system picks one and getsockname() reads it back. A
    // backlog of 0 keeps the queue as short as the system permits.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Each filler waits at most 200 ms. Those that find the queue full simply stay
        // unconnected, which is the state wanted here, so the results are not checked. The
        // constructor can take about 600 ms.
        for (auto& s : fillers_) {
            s.connectToHost("127.0.0.1", port_);
            s.waitForConnected(200);
        }
    }
    // The body runs before the members are destroyed, so the listener closes first and the fillers
    // after it.
    ~SilentListener() { ::close(fd_); }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    QTcpSocket fillers_[3];
};

TEST(TcpClient, ConnectTimesOutOnTheScheduler) {
    SilentListener silent;
    async::ManualScheduler clock;
    TcpClient client(&clock);
    auto f = client.connectTo("127.0.0.1", silent.port(), 4s);
    // Real time passes here while the manual clock stands still. If the system accepted the
    // connection after all, the future would be ready and the assertion stops the test with an
    // explanation.
    testsupport::pump(100ms);
    ASSERT_FALSE(f.isReady()) << "the listener answered; the time-out cannot be shown";
    // 3999 ms is one short of the 4 s limit; the next millisecond reaches it.
    clock.advance(3999ms);
    EXPECT_FALSE(f.isReady());
    clock.advance(1ms);
    const NetException e = failureOf<NetException>(f);
    EXPECT_EQ(e.kind(), NetException::Kind::TimedOut);
    EXPECT_FALSE(client.isConnected());
}

TEST(TcpClient, WritingWithoutAConnectionFails) {
    TcpClient client;
    // Kind Transport shows that the missing connection itself was reported, not the 1 s limit
    // running out.
    EXPECT_EQ(failureOf<NetException>(client.writeAll("x", 1s)).kind(), NetException::Kind::Transport);
    testsupport::await(client.close());  // closing an unconnected client is fine
}

}  // namespace

namespace {

// A peer that takes a connection and never reads, with the smallest window the system
// allows: what it has not acknowledged stays with the sender.
class NonReadingPeer {
public:
    NonReadingPeer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The system raises this to its own minimum. It is set before listen() because accepted
        // connections take their buffer size from the listener and the window is agreed during the
        // handshake.
        int size = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    // No accept() is ever called: the system completes handshakes into the backlog of 4, so
    // connectTo() succeeds while the data is left unread.
    ~NonReadingPeer() { ::close(fd_); }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

TEST(TcpClient, DeliveryWaitsForThePeersAcknowledgement) {
    Sink sink;
    TcpClient reading;
    testsupport::await(reading.connectTo("127.0.0.1", sink.server.serverPort(), 4s));
    // A finished writeAll() means that the bytes were handed on, not that the peer has them. The
    // stuck client below passes the same step with the same 64 KiB and then fails in
    // waitUntilDelivered().
    testsupport::await(reading.writeAll(QByteArray(64 * 1024, 'x'), 10s));
    testsupport::await(reading.waitUntilDelivered(5s));

    NonReadingPeer peer;
    TcpClient stuck;
    testsupport::await(stuck.connectTo("127.0.0.1", peer.port(), 4s));
    testsupport::await(stuck.writeAll(QByteArray(64 * 1024, 'x'), 10s));
    const NetException e = failureOf<NetException>(stuck.waitUntilDelivered(300ms));
    EXPECT_TRUE(e.timedOut()) << e.text().toStdString();
    // A delivery that timed out also ends the connection, so the client must connect again before
    // further use.
    EXPECT_FALSE(stuck.isConnected());
}

// The peer's orderly close after reading everything confirms; a reset never does, even
// when the peer's system acknowledged every byte before it.
TEST(TcpClient, TheEndIsConfirmedOnlyByThePeersOrderlyClose) {
    Sink sink;
    TcpClient client;
    testsupport::await(client.connectTo("127.0.0.1", sink.server.serverPort(), 4s));
    testsupport::await(client.writeAll(QByteArray(300, 'x'), 10s));
    testsupport::await(client.endAndAwaitPeerClose(5s));
    EXPECT_FALSE(client.isConnected());
    // Needs no extra pumping: the sink closes its side only after reading, so the confirmed close
    // implies that all 300 bytes are in.
    EXPECT_EQ(sink.received.size(), 300);

    QTcpServer resetting;
    ASSERT_TRUE(resetting.listen(QHostAddress::LocalHost));
    bool wasReset = false;
    QObject::connect(&resetting, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = resetting.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &wasReset] {
            s->readAll();
            // Lingering switched on with zero seconds makes the close send a reset in place of an
            // orderly end. The data is read first, so the reset is the only thing that goes wrong.
            const linger hard{1, 0};
            ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            s->abort();
            // Set last, so the test goes on only once the reset has been issued.
            wasReset = true;
        });
    });
    TcpClient reset;
    testsupport::await(reset.connectTo("127.0.0.1", resetting.serverPort(), 4s));
    testsupport::await(reset.writeAll(QByteArray(300, 'x'), 10s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return wasReset; }));  // read, acknowledged and reset
    const NetException e = failureOf<NetException>(reset.endAndAwaitPeerClose(5s));
    // The reset must be reported as a failure of its own, not by letting the 5 s run out.
    EXPECT_FALSE(e.timedOut()) << e.text().toStdString();

    // The third outcome: this peer neither closes nor resets, so only the time limit can end the
    // wait.
    NonReadingPeer silent;
    TcpClient waiting;
    testsupport::await(waiting.connectTo("127.0.0.1", silent.port(), 4s));
    testsupport::await(waiting.writeAll(QByteArray(300, 'x'), 10s));
    EXPECT_TRUE(failureOf<NetException>(waiting.endAndAwaitPeerClose(300ms)).timedOut());
}

}  // namespace

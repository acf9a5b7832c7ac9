/*
 * Runs one socket operation at a time and turns Qt's signals, kernel queries and time limits into
 * a single future result. An operation that has to wait is opened by begin, which stores it in op
 * and starts its timer, and ended by finish, which detaches its signals and settles its promise.
 * Callbacks hold the operation weakly, so a late one finds it gone. The connection belongs to the
 * QTcpSocket until endAndAwaitPeerClose moves it to a duplicated descriptor; from then on the
 * socket counts as unconnected.
 */
#include "platform/net/tcp_client.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace net {

namespace {

// One operation in flight on the socket: its promise, its time limit and the signal
// connections that complete it.
struct Operation {
    async::Promise<void> promise;
    // Zero means no timer is running; finish cancels only a nonzero id.
    async::TimerId timer = 0;
    QList<QMetaObject::Connection> connections;
};

}  // namespace

struct TcpClient::Impl {
    async::Scheduler* scheduler;
    QTcpSocket socket;
    // Null while idle. It serves as the busy flag, and late callbacks compare against it to tell
    // whether their operation is still the current one.
    std::shared_ptr<Operation> op;
    // Bytes of the current writeAll not yet reported by bytesWritten; each write sets it anew.
    qint64 toWrite = 0;
    // The connection once taken from the socket to wait for the peer's close.
    int ownFd = -1;
    std::unique_ptr<QSocketNotifier> ownNotifier;

    explicit Impl(async::Scheduler* s) : scheduler(s ? s : &async::Scheduler::instance()) {}

    ~Impl() {
        // Failed before the abort, because finish removes the signal handlers; the disconnect
        // raised by abort could otherwise report a different cause.
        failCurrent(NetException(NetException::Kind::Transport, QStringLiteral("connection closed")));
        socket.abort();
        releaseOwn();
    }

    void releaseOwn() {
        // Possibly from within the notifier's own signal.
        if (ownNotifier) {
            // Disabled before the descriptor is closed below, so the notifier does not watch a
            // closed or reused number until its deferred deletion.
            ownNotifier->setEnabled(false);
            ownNotifier.release()->deleteLater();
        }
#ifdef Q_OS_UNIX
        if (ownFd >= 0) ::close(ownFd);
#endif
        ownFd = -1;
    }

    // Callers check op first, since the new operation replaces whatever op holds. A timeout of
    // zero or less starts no timer, so the operation then waits without limit.
    std::shared_ptr<Operation> begin(async::Duration timeout, const QString& timeoutText) {
        auto o = std::make_shared<Operation>();
        op = o;
        std::weak_ptr<Operation> weak = o;
        if (timeout.count() > 0) {
            o->timer = scheduler->start(timeout, [this, weak, timeoutText] {
                auto o = weak.lock();
                if (!o || op != o) return;
                // This timer has already fired, so finish must not cancel it.
                o->timer = 0;
                // Finishing before the abort makes TimedOut the result: abort raises disconnected,
                // which would otherwise complete a pending write as closed by the peer.
                finish(o, std::make_exception_ptr(NetException(NetException::Kind::TimedOut, timeoutText)));
                socket.abort();
                releaseOwn();
            });
        }
        return o;
    }

    void finish(const std::shared_ptr<Operation>& o, std::exception_ptr error) {
        if (o->timer) scheduler->cancel(o->timer);
        o->timer = 0;
        for (const auto& c : o->connections) QObject::disconnect(c);
        o->connections.clear();
        // Cleared before the promise is settled, so that code reacting to the result can start the
        // next operation without being refused as busy.
        if (op == o) op.reset();
        if (error)
            o->promise.setError(error);
        else
            o->promise.setValue();
    }

    void failCurrent(const NetException& e) {
        if (auto o = op) finish(o, std::make_exception_ptr(e));
    }

    void watchErrors(const std::shared_ptr<Operation>& o) {
        std::weak_ptr<Operation> weak = o;
        o->connections << QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket,
                                           [this, weak](QAbstractSocket::SocketError) {
                                               auto o = weak.lock();
                                               if (!o) return;
                                               finish(o, std::make_exception_ptr(NetException(
                                                             NetException::Kind::Transport, socket.errorString())));
                                           });
    }

    // Bytes the system still holds for the peer (unsent or unacknowledged); 0 where the
    // system does not tell.
    qint64 unacknowledged() {
#ifdef Q_OS_LINUX
        int queued = 0;
        if (::ioctl(int(socket.socketDescriptor()), SIOCOUTQ, &queued) == 0) return queued;
#endif
        return 0;
    }

    // An overlapping call fails at once instead of being queued. Only close does otherwise: it
    // fails the running operation and takes its place.
    async::Future<void> busy() {
        return async::makeFailed<void>(
            NetException(NetException::Kind::Transport, QStringLiteral("another operation is running")));
    }
};

TcpClient::TcpClient(async::Scheduler* scheduler) : impl_(std::make_unique<Impl>(scheduler)) {}
TcpClient::~TcpClient() = default;

bool TcpClient::isConnected() const { return impl_->socket.state() == QAbstractSocket::ConnectedState; }

async::Future<void> TcpClient::connectTo(const QString& host, quint16 port, async::Duration timeout) {
    Impl& d = *impl_;
    if (d.op) return d.busy();
    if (d.socket.state() != QAbstractSocket::UnconnectedState)
        return async::makeFailed<void>(NetException(NetException::Kind::Transport, QStringLiteral("already connected")));
    auto o = d.begin(timeout, QStringLiteral("Connection timed out"));
    std::weak_ptr<Operation> weak = o;
    o->connections << QObject::connect(&d.socket, &QAbstractSocket::connected, &d.socket, [&d, weak] {
        if (auto o = weak.lock()) d.finish(o, nullptr);
    });
    d.watchErrors(o);
    auto future = o->promise.future();
    // Started after the handlers are attached and the future is taken, so a result raised during
    // this call is caught.
    d.socket.connectToHost(host, port);
    return future;
}

async::Future<void> TcpClient::writeAll(const QByteArray& bytes, async::Duration timeout) {
    Impl& d = *impl_;
    if (d.op) return d.busy();
    if (d.socket.state() != QAbstractSocket::ConnectedState)
        return async::makeFailed<void>(NetException(NetException::Kind::Transport, QStringLiteral("not connected")));
    // With nothing to write, no bytesWritten signal would come to complete an operation.
    if (bytes.isEmpty()) return async::makeReady();
    auto o = d.begin(timeout, QStringLiteral("Write timed out"));
    std::weak_ptr<Operation> weak = o;
    d.toWrite = bytes.size();
    o->connections << QObject::connect(&d.socket, &QIODevice::bytesWritten, &d.socket, [&d, weak](qint64 n) {
        auto o = weak.lock();
        if (!o) return;
        // A write can be reported in pieces: for 1000 bytes, reports of 600 and 400 take toWrite
        // from 1000 to 400 to 0. The socket's own buffer must be empty too before the write counts
        // as done.
        d.toWrite -= n;
        if (d.toWrite <= 0 && d.socket.bytesToWrite() == 0) d.finish(o, nullptr);
    });
    o->connections << QObject::connect(&d.socket, &QAbstractSocket::disconnected, &d.socket, [&d, weak] {
        if (auto o = weak.lock())
            d.finish(o, std::make_exception_ptr(
                            NetException(NetException::Kind::Transport, QStringLiteral("connection closed by peer"))));
    });
    d.watchErrors(o);
    auto future = o->promise.future();
    if (d.socket.write(bytes) != bytes.size()) {
        d.finish(o, std::make_exception_ptr(NetException(NetException::Kind::Transport, d.socket.errorString())));
        return future;
    }
    // Hands over what the system accepts now instead of waiting for the event loop. This can
    // complete the operation before the function returns.
    d.socket.flush();
    return future;
}

async::Future<void> TcpClient::waitUntilDelivered(async::Duration timeout) {
    Impl& d = *impl_;
    if (d.op) return d.busy();
    if (d.socket.state() != QAbstractSocket::ConnectedState)
        return async::makeFailed<void>(NetException(NetException::Kind::Transport, QStringLiteral("not connected")));
    // Bytes can wait in two places, Qt's write buffer and the kernel's send queue; both must be
    // empty.
    if (d.socket.bytesToWrite() == 0 && d.unacknowledged() == 0) return async::makeReady();
    auto o = d.begin(timeout, QStringLiteral("Write timed out"));
    std::weak_ptr<Operation> weak = o;
    o->connections << QObject::connect(&d.socket, &QAbstractSocket::disconnected, &d.socket, [&d, weak] {
        if (auto o = weak.lock())
            d.finish(o, std::make_exception_ptr(
                            NetException(NetException::Kind::Transport, QStringLiteral("connection closed by peer"))));
    });
    d.watchErrors(o);
    auto future = o->promise.future();
    // The system signals nothing when the peer acknowledges: poll, briefly.
    auto poll = std::make_shared<std::function<void()>>();
    // The function refers to itself weakly, since a shared pointer stored inside it would keep it
    // alive for good. The scheduled callback holds the strong reference, so the function is freed
    // once no further round is scheduled.
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [&d, weak, self] {
        auto o = weak.lock();
        // The operation is tested before d is used: after a timeout, a disconnect or the client's
        // destruction it is gone, and this round ends without touching the client.
        if (!o || d.op != o) return;
        if (d.socket.bytesToWrite() == 0 && d.unacknowledged() == 0) {
            d.finish(o, nullptr);
            return;
        }
        if (auto again = self.lock()) d.scheduler->start(std::chrono::milliseconds(5), [again] { (*again)(); });
    };
    d.scheduler->start(std::chrono::milliseconds(1), [poll] { (*poll)(); });
    return future;
}

async::Future<void> TcpClient::endAndAwaitPeerClose(async::Duration timeout) {
    Impl& d = *impl_;
    if (d.op) return d.busy();
    const auto failed = [](const QString& text) {
        return async::makeFailed<void>(NetException(NetException::Kind::Transport, text));
    };
    if (d.socket.state() != QAbstractSocket::ConnectedState) return failed(QStringLiteral("connection closed by peer"));
    // The abort below discards Qt's write buffer, so a preceding writeAll must have completed.
    if (d.socket.bytesToWrite() > 0) return failed(QStringLiteral("bytes left unwritten"));
#ifdef Q_OS_UNIX
    // The socket layer reads a reset like an orderly close, so the connection is taken
    // from it: the descriptor stays open through a duplicate while the socket lets go.
    const int fd = ::dup(int(d.socket.socketDescriptor()));
    if (fd < 0) return failed(QString::fromLocal8Bit(std::strerror(errno)));
    d.socket.abort();
    d.ownFd = fd;
    // Tells the peer that no more data follows but leaves the read side open, which is needed to
    // see how the peer ends.
    if (::shutdown(fd, SHUT_WR) != 0) {
        const QString text = QString::fromLocal8Bit(std::strerror(errno));
        d.releaseOwn();
        return failed(text);
    }
    auto o = d.begin(timeout, QStringLiteral("Close timed out"));
    auto future = o->promise.future();
    std::weak_ptr<Operation> weak = o;
    // Received data is discarded. EAGAIN leaves the operation waiting for the notifier, a recv
    // result of 0 is the orderly close and completes it without error, and a failure such as
    // ECONNRESET becomes Transport.
    const auto readToEnd = [&d, weak] {
        auto o = weak.lock();
        if (!o || d.op != o) return;
        char buffer[512];
        for (;;) {
            const ssize_t n = ::recv(d.ownFd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) continue;  // what the printer says back is not needed
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n < 0 && errno == EINTR) continue;
            std::exception_ptr error;
            if (n < 0)
                error = std::make_exception_ptr(
                    NetException(NetException::Kind::Transport, QString::fromLocal8Bit(std::strerror(errno))));
            d.finish(o, error);
            d.releaseOwn();
            return;
        }
    };
    d.ownNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(d.ownNotifier.get(), &QSocketNotifier::activated, d.ownNotifier.get(), readToEnd);
    // The peer may have answered or closed already, so the first read does not wait for the
    // notifier.
    readToEnd();
    return future;
#else
    return close(timeout);
#endif
}

async::Future<void> TcpClient::close(async::Duration timeout) {
    Impl& d = *impl_;
    if (d.op) d.failCurrent(NetException(NetException::Kind::Transport, QStringLiteral("connection closed")));
    if (d.socket.state() == QAbstractSocket::UnconnectedState) return async::makeReady();
    auto o = d.begin(timeout, QStringLiteral("Close timed out"));
    std::weak_ptr<Operation> weak = o;
    // Errors are not watched here: a disconnect counts as closed, whatever caused it.
    o->connections << QObject::connect(&d.socket, &QAbstractSocket::disconnected, &d.socket, [&d, weak] {
        if (auto o = weak.lock()) d.finish(o, nullptr);
    });
    auto future = o->promise.future();
    d.socket.disconnectFromHost();
    // Covers a socket that is unconnected without the handler having completed the operation; the
    // op test keeps the promise from being settled twice.
    if (d.socket.state() == QAbstractSocket::UnconnectedState && d.op == o) d.finish(o, nullptr);
    return future;
}

}  // namespace net

#pragma once
// A raw TCP connection with time limits on async::Scheduler. Failures are NetException:
// TimedOut when a limit runs out (the connection is then aborted), Transport with the
// socket's error text otherwise.
#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/async/future.h"
#include "platform/net/net_exception.h"

namespace net {

class TcpClient {
public:
    explicit TcpClient(async::Scheduler* scheduler = nullptr);
    // Aborts the connection; pending operations fail with Transport.
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Looks the host up and connects. One connection per client.
    async::Future<void> connectTo(const QString& host, quint16 port, async::Duration timeout);
    // Completes once every byte has been handed to the operating system.
    async::Future<void> writeAll(const QByteArray& bytes, async::Duration timeout);
    // Completes once the peer has acknowledged every byte written so far, where the system
    // tells (Linux); elsewhere at once. Fails when the connection ends first or the limit
    // runs out: a peer that stops reading leaves its bytes unacknowledged.
    async::Future<void> waitUntilDelivered(async::Duration timeout);
    // Ends this side once every byte is written and completes when the peer then closes
    // its side in order, which it does only after reading everything. Fails with
    // Transport when the peer resets or closed before, TimedOut when the limit runs out.
    // The connection is closed either way.
    async::Future<void> endAndAwaitPeerClose(async::Duration timeout);
    // Closes after the pending bytes are written; aborts when that takes longer than timeout.
    async::Future<void> close(async::Duration timeout = std::chrono::seconds(2));

    bool isConnected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net

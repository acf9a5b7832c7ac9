#pragma once
// One raw TCP connection to a server in another process, for tests that need to say
// exactly what goes over the wire (malformed heads, trickling, many connections). Every
// wait has a deadline; nothing sleeps.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace cloudtest {

struct RawResponse {
    int status = 0;  // 0: none arrived (closed or timed out)
    QByteArray head;
    QByteArray body;

    QByteArray header(QByteArrayView name) const {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && QByteArrayView(line).first(colon).compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QString errorStatus() const {
        return QJsonDocument::fromJson(body).object().value("error").toObject().value("status").toString();
    }
};

class RawHttpConnection {
public:
    // Connects to 127.0.0.1:port, from the loopback address `from` (127.0.0.x), so that
    // one test can be several peers.
    bool open(quint16 port, const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.1"))) {
        if (!socket_.bind(from)) return false;
        socket_.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        return socket_.waitForConnected(5'000);
    }

    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }

    // Reads one whole response (head, then a body of its Content-Length).
    RawResponse readResponse(int timeoutMs = 5'000) {
        QDeadlineTimer deadline(timeoutMs);
        qsizetype headEnd = -1;
        while ((headEnd = buffer_.indexOf("\r\n\r\n")) < 0)
            if (!readMore(deadline)) return {};
        RawResponse out;
        out.head = buffer_.left(headEnd);
        const QList<QByteArray> statusLine = out.head.left(out.head.indexOf('\r')).split(' ');
        const qsizetype length = out.header("Content-Length").toLongLong();
        while (buffer_.size() < headEnd + 4 + length)
            if (!readMore(deadline)) return {};
        out.body = buffer_.mid(headEnd + 4, length);
        buffer_.remove(0, headEnd + 4 + length);
        out.status = statusLine.size() > 1 ? statusLine[1].toInt() : -1;
        return out;
    }

    // Waits until the server has closed the connection; false when it is still open at the deadline.
    bool waitClosed(int timeoutMs = 5'000) {
        QDeadlineTimer deadline(timeoutMs);
        while (readMore(deadline)) {
        }
        return !isOpen();
    }

    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return socket_; }
    // What arrived and was not read as a response.
    const QByteArray& unread() const { return buffer_; }

private:
    // False once the connection closed or the deadline passed.
    bool readMore(const QDeadlineTimer& deadline) {
        if (socket_.bytesAvailable() == 0) {
            if (!isOpen() || deadline.hasExpired()) return false;
            if (!socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) &&
                socket_.bytesAvailable() == 0)
                return false;
        }
        buffer_ += socket_.readAll();
        return true;
    }

    QTcpSocket socket_;
    QByteArray buffer_;
};

// A minimal request for the callable protocol.
inline QByteArray callRequest(const QByteArray& name, const QByteArray& extraHeaders = {},
                              const QByteArray& version = "HTTP/1.1") {
    const QByteArray body = R"({"data":null})";
    return "POST /" + name + ' ' + version + "\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The resident memory of a process, in kB (Linux); -1 when unknown.
inline qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The CPU time a process has used, user and system, in clock ticks (Linux); -1 when unknown.
inline qint64 cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

}  // namespace cloudtest

/*
 * Accepts connections and writes each received document to numbered files, or misbehaves as the
 * chosen mode demands. A new descriptor is reset, parked unread, or given to serve, which ties a
 * socket, a decoder and an idle timer together in one Connection. Incoming bytes pass through the
 * decoder to store; the connection then leaves through drop, which keeps what was received, or
 * discard, which throws the unfinished part away. Both remove it from connections_ first, so a
 * late signal finds no entry and does nothing.
 */
#include "tools/printer/printer_server.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace printer {

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

void log(const QString& line) { err() << line << Qt::endl; }

// Closes with a reset instead of an orderly end, as a printer that loses power does.
void closeWithReset(qintptr fd) {
#ifdef Q_OS_UNIX
    // Lingering switched on with a time of 0 makes close send a reset and throw away unsent data.
    linger l{1, 0};
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(int(fd));
#else
    QTcpSocket s;
    if (s.setSocketDescriptor(fd)) s.abort();
#endif
}

}  // namespace

struct PrinterServer::Connection {
    QTcpSocket* socket = nullptr;
    EscPosDecoder decoder;
    QTimer idle;
    qsizetype received = 0;
    explicit Connection(CodePage page) : decoder(page) {}
};

PrinterServer::PrinterServer(QDir out, CodePage page, Mode mode, ServerLimits limits)
    : out_(std::move(out)), page_(page), mode_(mode), limits_(limits) {
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\.(bin|txt)$"));
    for (const QString& name : out_.entryList(QDir::Files)) {
        const auto m = numbered.match(name);
        // Either file of a pair reserves its number: 0041.txt alone makes the next document 0042.
        // Gaps below the highest number are not filled.
        if (m.hasMatch()) next_ = std::max(next_, m.captured(1).toInt() + 1);
    }
    setMaxPendingConnections(limits_.maxConnections);
}

PrinterServer::~PrinterServer() {
    // Parked descriptors have no socket object to close them, so it is done here.
    for (qintptr fd : stalled_) closeWithReset(fd);
}

void PrinterServer::incomingConnection(qintptr fd) {
    if (mode_ == Mode::refuse) {
        log(QStringLiteral("refused a connection"));
        closeWithReset(fd);
        return;
    }
    if (mode_ == Mode::stall) {
        // Never read: the printer's window fills and the sender's bytes stay unsent.
        if (stalled_.size() >= limits_.maxConnections) closeWithReset(stalled_.takeFirst());
        // The bare descriptor is kept without a QTcpSocket, because a socket object would read
        // from it on its own.
        stalled_ << fd;
        log(QStringLiteral("stalled a connection"));
        return;
    }
    if (connections_.size() >= limits_.maxConnections) {
        log(QStringLiteral("too many connections: one refused"));
        closeWithReset(fd);
        return;
    }
    serve(fd);
}

void PrinterServer::serve(qintptr fd) {
    auto c = std::make_shared<Connection>(page_);
    c->socket = new QTcpSocket(this);
    if (!c->socket->setSocketDescriptor(fd)) {
        delete c->socket;
        closeWithReset(fd);
        return;
    }
    // The handlers capture this plain pointer and look it up, so they do not keep the Connection
    // alive themselves.
    Connection* key = c.get();
    connections_.insert(key, c);
    c->idle.setSingleShot(true);
    c->idle.setInterval(limits_.idle);
    QObject::connect(&c->idle, &QTimer::timeout, this, [this, key] {
        log(QStringLiteral("idle connection closed"));
        drop(key);
    });
    c->idle.start();
    QObject::connect(c->socket, &QTcpSocket::readyRead, this, [this, key] {
        auto it = connections_.find(key);
        if (it == connections_.end()) return;
        Connection& conn = **it;
        const QByteArray bytes = conn.socket->readAll();
        conn.received += bytes.size();
        // Each read restarts the countdown, so the limit applies to silence and not to the
        // connection's total length.
        conn.idle.start();
        // Checked before decoding, so a document completed by this very read is not stored.
        if (mode_ == Mode::reset && conn.received >= limits_.resetAfterBytes) {
            log(QStringLiteral("reset a connection after %1 bytes").arg(conn.received));
            conn.socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            const qintptr fd = conn.socket->socketDescriptor();
#ifdef Q_OS_UNIX
            linger l{1, 0};
            ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
#endif
            discard(key);
            return;
        }
        for (const DecodedDocument& doc : conn.decoder.feed(bytes)) store(doc);
        // Only bytes after the last completed cut count, so a long connection may carry many
        // documents under the limit.
        if (conn.decoder.pendingSize() > limits_.maxDocumentBytes) {
            log(QStringLiteral("document over %1 bytes: connection dropped").arg(limits_.maxDocumentBytes));
            discard(key);
        }
    });
    QObject::connect(c->socket, &QTcpSocket::disconnected, this, [this, key] { drop(key); });
}

void PrinterServer::drop(Connection* key) {
    auto it = connections_.find(key);
    if (it == connections_.end()) return;
    // This copy keeps the Connection alive once its map entry is erased.
    std::shared_ptr<Connection> c = *it;
    connections_.erase(it);
    c->idle.stop();
    // What arrived with the sender's end is part of the document.
    const QByteArray tail = c->socket->readAll();
    if (!tail.isEmpty())
        for (const DecodedDocument& doc : c->decoder.feed(tail)) store(doc);
    // A remainder without a cut is stored as a document of its own.
    if (auto rest = c->decoder.finish()) store(*rest);
    // abort may emit disconnected, so the handlers are detached first.
    c->socket->disconnect(this);
    c->socket->abort();
    c->socket->deleteLater();
}

void PrinterServer::discard(Connection* key) {
    auto it = connections_.find(key);
    if (it == connections_.end()) return;
    std::shared_ptr<Connection> c = *it;
    connections_.erase(it);
    c->idle.stop();
    c->socket->disconnect(this);
    c->socket->abort();
    // Deletion is deferred because this can run inside one of the socket's own signals.
    c->socket->deleteLater();
}

void PrinterServer::store(const DecodedDocument& doc) {
    // Padded to at least four digits: 7 gives 0007, 12345 stays as it is. The number is used up
    // even if writing fails.
    const QString stem = QStringLiteral("%1").arg(next_++, 4, 10, QLatin1Char('0'));
    QString text = doc.text;
    if (!doc.cut) text += QStringLiteral("!! no cut: the connection ended\n");
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QSaveFile f(out_.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            log(QStringLiteral("could not write %1").arg(f.fileName()));
    };
    // The raw bytes first: a reader that sees the text can rely on the bytes being there.
    write(stem + QStringLiteral(".bin"), doc.raw);
    write(stem + QStringLiteral(".txt"), text.toUtf8());
    log(QStringLiteral("document %1: %2 bytes%3%4")
            .arg(stem)
            .arg(doc.raw.size())
            .arg(doc.cut ? QStringLiteral(", cut") : QStringLiteral(", no cut"))
            .arg(doc.problems.isEmpty() ? QString() : QStringLiteral(", problems: ") + doc.problems.join(QStringLiteral("; "))));
}

}  // namespace printer

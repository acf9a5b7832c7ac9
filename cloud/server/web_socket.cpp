/*
 * Speaks the server side of WebSocket on a socket whose HTTP request has already been read. The
 * request is to be checked with webSocketRequestProblem first, since the constructor answers 101
 * without checking. Incoming bytes gather in buffer_, are taken out one frame at a time, and
 * fragments are joined in message_ until a whole text reaches onText. Outgoing frames pass through
 * sendFrame, which cuts off a peer that leaves too much unsent. One timer, silence_, drives the
 * ping and the idle close, and ended() reports the end once, whichever way it came.
 */
#include "cloud/server/web_socket.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QtEndian>

namespace cloud {
namespace {

// Values as on the wire. Those from 8 up are control frames, which may arrive between the
// fragments of a message and so must leave message_ alone.
enum Opcode { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

constexpr quint16 kProtocolError = 1002;
constexpr quint16 kUnsupported = 1003;
constexpr quint16 kTooBig = 1009;
constexpr quint16 kGoingAway = 1001;
// After our close frame, how long the peer has to answer before the socket is cut.
constexpr std::chrono::milliseconds kCloseWait{2'000};

// These headers can hold lists: "keep-alive, Upgrade" has the token "upgrade", which comparing the
// whole value would miss.
bool headerHasToken(const HttpRequest& request, QByteArrayView name, QByteArrayView token) {
    for (const QByteArray& part : request.header(name).split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

// Gives the first problem found, as text for the client, or nullopt when the upgrade may go ahead.
std::optional<QString> webSocketRequestProblem(const HttpRequest& request) {
    if (request.method != "GET") return QStringLiteral("A WebSocket opens with GET.");
    if (!headerHasToken(request, "Upgrade", "websocket")) return QStringLiteral("This path only speaks WebSocket.");
    if (!headerHasToken(request, "Connection", "upgrade")) return QStringLiteral("Connection: Upgrade is missing.");
    if (request.header("Sec-WebSocket-Version").trimmed() != "13") return QStringLiteral("Only WebSocket version 13.");
    const QByteArray key = request.header("Sec-WebSocket-Key").trimmed();
    if (QByteArray::fromBase64(key).size() != 16) return QStringLiteral("Sec-WebSocket-Key is not valid.");
    return std::nullopt;
}

QByteArray webSocketAccept(const QByteArray& key) {
    // The fixed text is the protocol's own and must match byte for byte. The key is trimmed
    // because stray space would change the hash and the client would refuse the answer.
    return QCryptographicHash::hash(key.trimmed() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

WebSocketConnection::WebSocketConnection(QTcpSocket* socket, const HttpRequest& request, const QByteArray& buffered,
                                         WebSocketLimits limits, QObject* parent)
    : QObject(parent), socket_(socket), limits_(limits), buffer_(buffered) {
    // Acks and changes are small frames: out at once, not held for the peer's delayed ACK.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Written before any frame can be sent, so it is first on the wire.
    socket_->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Accept: " +
                   webSocketAccept(request.header("Sec-WebSocket-Key")) + "\r\n\r\n");
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, [this] { quiet(); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { readable(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { ended(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (socket_ && socket_->bytesToWrite() == 0 && onDrained) onDrained();
    });
    silence_.start(limits_.pingAfter);
    // What came with the request is read once the owner has set the handlers.
    QTimer::singleShot(0, this, [this] { readable(); });
}

// A connection destroyed before it ended still calls onClosed, from inside this destructor.
WebSocketConnection::~WebSocketConnection() {
    onDrained = nullptr;
    ended();
}

qint64 WebSocketConnection::bytesToWrite() const { return socket_ ? socket_->bytesToWrite() : 0; }

void WebSocketConnection::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    if (paused) {
        silence_.stop();  // its silence is ours
        return;
    }
    silence_.start(limits_.pingAfter);
    // Resuming waits for the event loop, so a caller is not re-entered with onText from within
    // setPaused. The pause may be back by then, hence the second check. Bytes that came meanwhile
    // may bring no new readyRead, so they are fetched here.
    QTimer::singleShot(0, this, [this] {
        if (paused_) return;
        while (!paused_ && parseFrames()) {
        }
        readable();
    });
}

void WebSocketConnection::readable() {
    if (!socket_ || paused_) return;
    buffer_ += socket_->readAll();
    if (buffer_.isEmpty()) return;
    pinged_ = false;
    silence_.start(limits_.pingAfter);
    // onText may pause the connection, so the flag is looked at before each frame; the frames left
    // stay in buffer_.
    while (!paused_ && parseFrames()) {
    }
}

// One frame out of the buffer; false when more bytes are needed or the connection ends.
bool WebSocketConnection::parseFrames() {
    if (!open_ && closeSent_ && !socket_) return false;
    const auto* d = reinterpret_cast<const uchar*>(buffer_.constData());
    const qsizetype have = buffer_.size();
    if (have < 2) return false;
    const bool fin = d[0] & 0x80;
    const int opcode = d[0] & 0x0f;
    const bool masked = d[1] & 0x80;
    // Up to 125 this is the length itself; 126 and 127 say that 2 or 8 more bytes hold it. For 81
    // FE 01 00 in hex the length is 256 and at is 4, so the mask is bytes 4 to 7, the payload
    // starts at 8 and the frame takes 264 bytes.
    quint64 length = d[1] & 0x7f;
    qsizetype at = 2;
    if ((d[0] & 0x70) != 0) {
        close(kProtocolError, "reserved bits");
        return false;
    }
    if (length == 126) {
        if (have < 4) return false;
        length = qFromBigEndian<quint16>(d + 2);
        at = 4;
    } else if (length == 127) {
        if (have < 10) return false;
        length = qFromBigEndian<quint64>(d + 2);
        at = 10;
    }
    if (!masked) {
        close(kProtocolError, "client frames must be masked");
        return false;
    }
    // Checked from the header alone, before the payload is waited for. Earlier fragments count:
    // with a limit of 100, 60 bytes held and a frame of 50 are refused. Testing length by itself
    // first keeps the sum from wrapping.
    const quint64 limit = static_cast<quint64>(limits_.maxMessageBytes);
    if (length > limit || static_cast<quint64>(message_.size()) + length > limit) {
        close(kTooBig, "message too big");
        return false;
    }
    // Nothing has been taken from the buffer yet, so the header is simply parsed again when more
    // bytes arrive.
    if (static_cast<quint64>(have) < at + 4 + length) return false;
    const uchar* mask = d + at;
    at += 4;
    QByteArray payload(reinterpret_cast<const char*>(d + at), static_cast<qsizetype>(length));
    for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    // d and mask point into buffer_ and are not valid after this. The frame is removed before it
    // is handled, so a handler that pauses leaves the buffer at the start of the next frame.
    buffer_.remove(0, at + static_cast<qsizetype>(length));
    handleFrame(opcode, fin, std::move(payload));
    return socket_ && open_;
}

void WebSocketConnection::handleFrame(int opcode, bool fin, QByteArray payload) {
    switch (opcode) {
    case Ping:
        // The protocol allows a control frame no fragments and at most 125 bytes of payload.
        if (!fin || payload.size() > 125) return close(kProtocolError, "bad ping");
        sendFrame(Pong, payload);
        return;
    // Nothing to do: readable() has already cleared pinged_ and restarted the timer.
    case Pong: return;
    case Close:
        // Echoes just the two-byte code. If our close went out first, this frame is the peer's
        // answer and none is sent back. disconnectFromHost lets written data leave before the
        // socket closes.
        if (!closeSent_) sendFrame(Close, payload.left(2));
        open_ = false;
        if (socket_) socket_->disconnectFromHost();
        return;
    case Binary: return close(kUnsupported, "text messages only");
    case Text:
        if (inMessage_) return close(kProtocolError, "a new message inside a fragmented one");
        message_ = std::move(payload);
        inMessage_ = true;
        break;
    case Continuation:
        if (!inMessage_) return close(kProtocolError, "a continuation without a message");
        message_ += payload;
        break;
    default: return close(kProtocolError, "unknown opcode");
    }
    if (!fin) return;
    // Message state is reset before onText runs, so the next frame starts afresh whatever the
    // handler does. Text "ab" without fin and a continuation "c" with fin arrive as one "abc".
    inMessage_ = false;
    const QByteArray message = std::move(message_);
    message_.clear();
    if (onText) onText(message);
}

// False when nothing was sent: no socket, our close frame already gone, or the unsent limit
// reached. In the last case the socket is aborted, so onClosing and onClosed may run before this
// returns.
bool WebSocketConnection::sendFrame(int opcode, const QByteArray& payload) {
    if (!socket_ || closeSent_) return false;
    // 10 is the longest header written here: 2 bytes and an 8-byte length.
    if (socket_->bytesToWrite() + payload.size() + 10 > limits_.maxUnsentBytes) {
        // A peer that reads nothing would hold our memory, pongs to its pings included: it is cut off.
        closing(QStringLiteral("more than %1 bytes wait unsent").arg(limits_.maxUnsentBytes));
        socket_->abort();
        return false;
    }
    QByteArray frame;
    frame.reserve(payload.size() + 10);
    // Each message goes out as one final frame, with no mask bit since a server's frames are
    // unmasked.
    frame.append(static_cast<char>(0x80 | opcode));
    const qsizetype n = payload.size();
    // The shortest length form that fits: 125 takes one byte, 300 becomes 126 then 01 2C in hex,
    // and 70000 becomes 127 then eight bytes.
    if (n < 126) {
        frame.append(static_cast<char>(n));
    } else if (n <= 0xffff) {
        frame.append(static_cast<char>(126));
        uchar len[2];
        qToBigEndian<quint16>(static_cast<quint16>(n), len);
        frame.append(reinterpret_cast<const char*>(len), 2);
    } else {
        frame.append(static_cast<char>(127));
        uchar len[8];
        qToBigEndian<quint64>(static_cast<quint64>(n), len);
        frame.append(reinterpret_cast<const char*>(len), 8);
    }
    frame += payload;
    socket_->write(frame);
    if (opcode == Close) closeSent_ = true;
    return true;
}

void WebSocketConnection::sendText(const QByteArray& utf8) {
    if (!open_ || !socket_) return;
    sendFrame(Text, utf8);
}

void WebSocketConnection::abort() {
    if (socket_) socket_->abort();
    // Covers a socket that reports no disconnect; if it did report one, this second call does
    // nothing.
    ended();
}

// Tells the reason at most once, and not after the end has been reported, so the first cause is
// the one the owner hears.
void WebSocketConnection::closing(const QString& why) {
    if (closingSaid_ || ended_) return;
    closingSaid_ = true;
    if (onClosing) onClosing(why);
}

void WebSocketConnection::close(quint16 code, const QByteArray& reason) {
    if (!socket_) return;
    if (open_) closing(QStringLiteral("%1 %2").arg(code).arg(QString::fromUtf8(reason)));
    if (!closeSent_) {
        QByteArray payload(2, '\0');
        qToBigEndian<quint16>(code, reinterpret_cast<uchar*>(payload.data()));
        // With the code this makes at most 122 bytes, within the 125 a control frame may carry.
        payload += reason.left(120);
        sendFrame(Close, payload);
    }
    // From here sendText drops what it is given. The peer's own close frame normally ends the
    // socket; the timer cuts it if none comes, and its guarded pointer allows for a socket already
    // gone.
    open_ = false;
    QPointer<QTcpSocket> socket = socket_;
    QTimer::singleShot(kCloseWait, this, [socket] {
        if (socket) socket->abort();
    });
}

void WebSocketConnection::quiet() {
    if (!socket_) return;
    if (!open_) {
        socket_->abort();
        return;
    }
    if (!pinged_) {
        // Asked once; a peer alive answers with a pong (any frame counts).
        pinged_ = true;
        sendFrame(Ping, {});
        // The rest of the idle time: with pingAfter 20 s and idleTimeout 50 s the peer has 30 s to
        // answer. The floor of 1 ms covers an idleTimeout no longer than pingAfter.
        silence_.start(std::max(std::chrono::milliseconds(1), limits_.idleTimeout - limits_.pingAfter));
        return;
    }
    close(kGoingAway, "idle");
}

void WebSocketConnection::ended() {
    if (ended_) return;
    ended_ = true;
    open_ = false;
    silence_.stop();
    if (onClosed) {
        // Moved to a local so the handler stays alive while it runs, even if it deletes this
        // connection; nothing of the object may be touched after the call.
        auto fn = std::move(onClosed);
        onClosed = nullptr;
        fn();
    }
}

}  // namespace cloud

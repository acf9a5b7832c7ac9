#pragma once
// An incremental HTTP/1.x request parser with fixed limits. Bytes go in as they arrive;
// a request comes out once its head and whole body are in, or an error with the status
// to answer. A body over the limit is refused from its Content-Length, before any of it
// is read. Bytes after a complete request stay buffered for the next one (pipelining).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <utility>

namespace cloud {

struct HttpLimits {
    qsizetype maxBodyBytes = 1024 * 1024;
    qsizetype maxHeadBytes = 16 * 1024;  // request line and headers together
    int maxHeaderCount = 100;
};

struct HttpRequest {
    QByteArray method;  // "POST"
    QByteArray target;  // as sent: "/name?x"
    QString path;       // decoded, without the query: "/name"
    int minorVersion = 1;  // HTTP/1.minorVersion
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool keepAlive = true;  // what the client asked for, from its version and Connection header
    QString peerAddress;    // set by the server: the client's address (IPv4 as such, not mapped)

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(QByteArrayView name) const;
};

class HttpRequestParser {
public:
    enum class Result { NeedMore, Request, Error };

    explicit HttpRequestParser(HttpLimits limits = {}) : limits_(limits) {}

    void append(const QByteArray& bytes) { buffer_ += bytes; }
    // Parses what is buffered. On Request, takeRequest() hands it over and parsing may
    // go on with the next one; on Error the connection cannot be read on and
    // errorStatus()/errorMessage() say why.
    Result parse();
    HttpRequest takeRequest();

    // What was read past the last request (a connection handed to another protocol).
    QByteArray takeBuffered() { return std::exchange(buffer_, {}); }

    int errorStatus() const { return errorStatus_; }
    const QString& errorMessage() const { return errorMessage_; }
    // Whether the client waits for "100 Continue" before it sends the body in progress.
    bool awaitsContinue() const { return stage_ == Stage::Body && expectContinue_; }
    // Whether any byte of a request not yet complete has arrived.
    bool inRequest() const { return stage_ != Stage::Head || !buffer_.isEmpty(); }

private:
    enum class Stage { Head, Body, Done, Failed };
    Result fail(int status, const QString& message);
    Result parseHead(QByteArrayView head);

    HttpLimits limits_;
    QByteArray buffer_;
    Stage stage_ = Stage::Head;
    HttpRequest request_;
    qsizetype bodyLength_ = 0;
    bool expectContinue_ = false;
    int errorStatus_ = 0;
    QString errorMessage_;
};

}  // namespace cloud

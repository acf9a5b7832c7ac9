/*
 * Turns buffered bytes into HTTP/1.x requests, one at a time. parse() moves from Head to Body to
 * Done as bytes arrive and can be called again after NeedMore; parseHead checks the head and works
 * out the body's length. takeRequest hands the request over and returns to Head, leaving bytes
 * that already belong to the next request in the buffer. An error empties the buffer and parse()
 * keeps reporting it.
 */
#include "cloud/server/http_request_parser.h"

#include <QUrl>
#include <cctype>
#include <limits>
#include <optional>

namespace cloud {
namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

bool hasControlChar(QByteArrayView text) {
    for (char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) return true;
    }
    return false;
}

QByteArrayView trimmedOws(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
    return text;
}

// Removes at most one CR, so lines ending in a bare LF are accepted as well.
QByteArrayView withoutCr(QByteArrayView line) { return line.endsWith('\r') ? line.chopped(1) : line; }

// Looks for one entry of a comma-separated header value: "keep-alive, Close" contains "close".
bool hasListToken(QByteArrayView value, QByteArrayView token) {
    for (const QByteArray& part : value.toByteArray().split(','))
        if (trimmedOws(part).compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Cuts at the first '?' or '#' and only then decodes, so an encoded %3F stays in the path:
// "/a%20b?x=1" gives "/a b". With neither mark, end stays -1 and the whole target is used.
QString pathOf(const QByteArray& target) {
    if (target.startsWith('/')) {
        qsizetype end = target.indexOf('?');
        const qsizetype hash = target.indexOf('#');
        if (end < 0 || (hash >= 0 && hash < end)) end = hash;
        return QUrl::fromPercentEncoding(end < 0 ? target : target.left(end));
    }
    return QUrl(QString::fromLatin1(target)).path();
}

// Offset just past the blank line that ends the head, or -1 while it has not arrived.
qsizetype endOfHead(const QByteArray& buffer) {
    qsizetype pos = 0;
    while (true) {
        const qsizetype nl = buffer.indexOf('\n', pos);
        if (nl < 0) return -1;
        // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the third line starts at 25 and is empty without
        // its CR; its LF is at 26, so the result is 27, the length of the head.
        if (pos > 0 && withoutCr(QByteArrayView(buffer).sliced(pos, nl - pos)).isEmpty()) return nl + 1;
        pos = nl + 1;
    }
}

}  // namespace

// The first header of that name wins, in any letter case. A missing header and an empty one both
// give an empty value.
QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

HttpRequestParser::Result HttpRequestParser::fail(int status, const QString& message) {
    stage_ = Stage::Failed;
    errorStatus_ = status;
    errorMessage_ = message;
    buffer_.clear();
    return Result::Error;
}

HttpRequestParser::Result HttpRequestParser::parse() {
    switch (stage_) {
    case Stage::Failed: return Result::Error;
    case Stage::Done: return Result::Request;
    case Stage::Head: {
        // Blank lines before a request line are tolerated, as clients may send them after a body.
        qsizetype skip = 0;
        while (skip < buffer_.size() && (buffer_[skip] == '\r' || buffer_[skip] == '\n')) ++skip;
        if (skip > 0) buffer_.remove(0, skip);
        const qsizetype end = endOfHead(buffer_);
        // Once the head is complete only its own size counts, not body bytes already behind it. If
        // the limit were 100, 150 bytes without a line break would give 414, and a 40-byte request
        // line followed by 200 bytes of headers 431.
        if (end < 0 ? buffer_.size() > limits_.maxHeadBytes : end > limits_.maxHeadBytes) {
            const qsizetype firstLine = buffer_.indexOf('\n');
            if (firstLine < 0 || firstLine > limits_.maxHeadBytes)
                return fail(414, QStringLiteral("The request line is too long."));
            return fail(431, QStringLiteral("The request's headers are too large."));
        }
        if (end < 0) return Result::NeedMore;
        // A copy, because parseHead works on views of it while buffer_ is cut here and cleared by
        // fail().
        const QByteArray head = buffer_.left(end);
        buffer_.remove(0, end);
        // parseHead answers NeedMore for a good head, so only Error is looked at.
        if (parseHead(head) == Result::Error) return Result::Error;
        stage_ = Stage::Body;
        [[fallthrough]];
    }
    case Stage::Body:
        // The stage stays Body while bytes are missing, so the head is not parsed again. A length
        // of 0 passes at once with an empty body.
        if (buffer_.size() < bodyLength_) return Result::NeedMore;
        request_.body = buffer_.left(bodyLength_);
        buffer_.remove(0, bodyLength_);
        stage_ = Stage::Done;
        return Result::Request;
    }
    return Result::NeedMore;
}

HttpRequestParser::Result HttpRequestParser::parseHead(QByteArrayView head) {
    request_ = {};
    bodyLength_ = 0;
    expectContinue_ = false;
    QList<QByteArrayView> lines;
    for (qsizetype pos = 0; pos < head.size();) {
        const qsizetype nl = head.indexOf('\n', pos);
        // The head ends with a line feed, so nl is always found. parse() has removed leading blank
        // lines, so the first entry is the request line.
        lines.append(withoutCr(head.sliced(pos, nl - pos)));
        pos = nl + 1;
    }
    lines.removeLast();  // the blank line

    // Splits at every single space: two spaces in a row make an empty extra part, and the line is
    // refused.
    const QList<QByteArray> parts = lines.first().toByteArray().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || hasControlChar(parts[1]))
        return fail(400, QStringLiteral("The request line is malformed."));
    const QByteArray& version = parts[2];
    if (version == "HTTP/1.1") {
        request_.minorVersion = 1;
    } else if (version == "HTTP/1.0") {
        request_.minorVersion = 0;
    } else if (version.size() == 8 && version.startsWith("HTTP/") && std::isdigit(version[5]) && version[6] == '.' &&
               std::isdigit(version[7])) {
        // "HTTP/2.0" has the right form and gets 505; "HTTP/2" does not and gets 400.
        return fail(505, QStringLiteral("Only HTTP/1.0 and HTTP/1.1 are supported."));
    } else {
        return fail(400, QStringLiteral("The request line is malformed."));
    }
    const QByteArray& target = parts[1];
    if (!target.startsWith('/') && !target.startsWith("http://") && !target.startsWith("https://") && target != "*")
        return fail(400, QStringLiteral("The request target is malformed."));
    request_.method = parts[0];
    request_.target = target;
    request_.path = pathOf(target);

    if (lines.size() - 1 > limits_.maxHeaderCount) return fail(431, QStringLiteral("The request has too many headers."));
    std::optional<qint64> contentLength;
    bool close = false;
    bool keepAlive = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon, an empty name, and a space before the colon, since a
        // space is not a token character.
        if (colon <= 0 || !isToken(line.first(colon)))  // also refuses folded continuation lines
            return fail(400, QStringLiteral("A request header is malformed."));
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmedOws(line.sliced(colon + 1));
        if (hasControlChar(value)) return fail(400, QStringLiteral("A request header is malformed."));

        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool digits = !value.isEmpty();
            for (char c : value) digits = digits && c >= '0' && c <= '9';
            if (!digits) return fail(400, QStringLiteral("The Content-Length is not a number."));
            // Up to 15 digits fit a qint64 without overflow. Anything longer becomes the largest
            // value, so it ends in the size check below instead of wrapping round.
            const qint64 length = value.size() > 15 ? std::numeric_limits<qint64>::max() : value.toLongLong();
            // A repeated header is accepted when the numbers agree, such as "5" and "05".
            if (contentLength && *contentLength != length)
                return fail(400, QStringLiteral("The request has conflicting Content-Lengths."));
            contentLength = length;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Without chunked bodies there is no telling where this body ends, so the
            // connection cannot go on either.
            return fail(501, QStringLiteral("Transfer-Encoding is not supported: send a Content-Length."));
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            // Adds up over several Connection headers, so one "close" anywhere is enough.
            close = close || hasListToken(value, "close");
            keepAlive = keepAlive || hasListToken(value, "keep-alive");
        } else if (name.compare("Expect", Qt::CaseInsensitive) == 0) {
            expectContinue_ = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        }
        request_.headers.append({name.toByteArray(), value.toByteArray()});
    }
    if (contentLength && *contentLength > limits_.maxBodyBytes)
        return fail(413, QStringLiteral("The request body is larger than %1 bytes.").arg(limits_.maxBodyBytes));
    // Without a Content-Length the request has no body.
    bodyLength_ = contentLength.value_or(0);
    // With no body to wait for, there is nothing to ask the client to continue with.
    expectContinue_ = expectContinue_ && bodyLength_ > 0;
    // "close" wins over "keep-alive". Otherwise HTTP/1.1 stays open by default, and HTTP/1.0 only
    // when asked to.
    request_.keepAlive = !close && (request_.minorVersion == 1 || keepAlive);
    return Result::NeedMore;
}

// To be called once parse() has returned Request. The moved-from request_ is reset explicitly so
// that the next one starts empty; buffer_ is left alone.
HttpRequest HttpRequestParser::takeRequest() {
    HttpRequest out = std::move(request_);
    request_ = {};
    bodyLength_ = 0;
    expectContinue_ = false;
    stage_ = Stage::Head;
    return out;
}

}  // namespace cloud

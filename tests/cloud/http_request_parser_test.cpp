// The incremental request parser: requests split anywhere, pipelined requests, the
// limits at their edges, and the heads it must refuse.
#include <gtest/gtest.h>

#include "cloud/server/http_request_parser.h"

namespace {

using cloud::HttpLimits;
using cloud::HttpRequestParser;
using Result = HttpRequestParser::Result;

// These limits are small enough for short literals to reach, and the tests that use them count
// bytes against them. Changing one number moves the edges those tests sit on.
constexpr HttpLimits kSmall{.maxBodyBytes = 10, .maxHeadBytes = 64, .maxHeaderCount = 3};

// Calling parse() after each byte makes every possible split point a test. The input also carries
// details the parser must smooth out: a blank line before the request, a percent-escape and a
// query in the target, a lower-case header name, and spaces or a tab around values.
TEST(HttpRequestParser, AssemblesARequestFedOneByteAtATime) {
    const QByteArray wire = "\r\nPOST /say%20hi?x=1 HTTP/1.1\r\nHost: a\r\ncontent-length:  5 \r\nX-Y:\tz\r\n\r\nhello";
    HttpRequestParser parser;
    // The loop stops one byte short, because the final "o" is what completes the five bytes that
    // Content-Length promises. Until then no parse() may report a request.
    for (qsizetype i = 0; i + 1 < wire.size(); ++i) {
        parser.append(wire.mid(i, 1));
        ASSERT_EQ(parser.parse(), Result::NeedMore) << "after byte " << i;
    }
    EXPECT_TRUE(parser.inRequest());
    parser.append(wire.right(1));
    ASSERT_EQ(parser.parse(), Result::Request);
    const cloud::HttpRequest request = parser.takeRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/say hi"));
    EXPECT_EQ(request.header("Content-Length"), "5");
    EXPECT_EQ(request.header("x-y"), "z");
    EXPECT_EQ(request.body, "hello");
    EXPECT_TRUE(request.keepAlive);
    // Taking the request empties the parser here, since nothing followed the body. With leftover
    // bytes it would still be in a request, as the next test shows.
    EXPECT_FALSE(parser.inRequest());
}

TEST(HttpRequestParser, KeepsPipelinedRequestsApartAndInOrder) {
    HttpRequestParser parser;
    // One append holds two whole requests and the start of a third. The body "ab" runs straight
    // into "GET", so only Content-Length: 2 separates them. The second request ends its lines with
    // a bare line feed, and the third breaks off inside a header name.
    parser.append("POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nabGET /b HTTP/1.1\n\nPOST /c HTTP/1.1\r\nContent-Le");
    ASSERT_EQ(parser.parse(), Result::Request);
    EXPECT_EQ(parser.takeRequest().body, "ab");
    ASSERT_EQ(parser.parse(), Result::Request);
    EXPECT_EQ(parser.takeRequest().path, QStringLiteral("/b"));
    EXPECT_EQ(parser.parse(), Result::NeedMore);
    EXPECT_TRUE(parser.inRequest());
    parser.append("ngth: 1\r\n\r\nc");
    ASSERT_EQ(parser.parse(), Result::Request);
    EXPECT_EQ(parser.takeRequest().body, "c");
}

TEST(HttpRequestParser, TellsWhetherTheClientWantsTheConnectionKept) {
    struct Case {
        QByteArray version;
        QByteArray connection;
        bool keepAlive;
    };
    // HTTP/1.1 keeps the connection unless told to close, and HTTP/1.0 closes it unless told to
    // keep it. The option is matched without regard to case and also inside a comma-separated
    // list.
    const Case cases[] = {
        {"HTTP/1.1", "", true},
        {"HTTP/1.1", "Connection: close\r\n", false},
        {"HTTP/1.1", "Connection: Upgrade, CLOSE\r\n", false},
        {"HTTP/1.0", "", false},
        {"HTTP/1.0", "Connection: Keep-Alive\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.version + ' ' + c.connection).toStdString());
        HttpRequestParser parser;
        // A non-empty connection field brings its own line end, so the last "\r\n" is the blank
        // line that ends the head in every case.
        parser.append("GET / " + c.version + "\r\n" + c.connection + "\r\n");
        ASSERT_EQ(parser.parse(), Result::Request);
        EXPECT_EQ(parser.takeRequest().keepAlive, c.keepAlive);
    }
}

TEST(HttpRequestParser, RefusesABodyOverTheLimitFromItsHeadAlone) {
    HttpRequestParser atLimit(kSmall);
    // Exactly ten bytes pass, so the limit itself is allowed and eleven is the first length
    // refused.
    atLimit.append("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789");
    EXPECT_EQ(atLimit.parse(), Result::Request);

    HttpRequestParser over(kSmall);
    // No body byte is sent, so the 413 can come only from the announced length.
    over.append("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n");
    EXPECT_EQ(over.parse(), Result::Error);
    EXPECT_EQ(over.errorStatus(), 413);

    HttpRequestParser huge(kSmall);
    // This number does not fit in 64 bits. It must count as too large, not wrap round to a small
    // length or be refused as malformed with 400.
    huge.append("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n");
    EXPECT_EQ(huge.parse(), Result::Error);
    EXPECT_EQ(huge.errorStatus(), 413);

    HttpRequestParser waiting(kSmall);
    // Four bytes are within the limit, so the head is accepted and the parser reports that the
    // client is holding its body back for a 100 response.
    waiting.append("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(waiting.parse(), Result::NeedMore);
    EXPECT_TRUE(waiting.awaitsContinue());
}

TEST(HttpRequestParser, RefusesHeadsOverTheLimitBeforeTheyEnd) {
    const QByteArray line = "GET / HTTP/1.1\r\n";
    // The 2 is the closing blank line and the 5 is "X: " with its line end. The request line has
    // 16 bytes, so there are 41 letters, the filler has 46 bytes, and 16 + 46 + 2 = 64.
    const QByteArray filler = "X: " + QByteArray(64 - line.size() - 2 - 5, 'a') + "\r\n";  // head of exactly 64 bytes
    HttpRequestParser atLimit(kSmall);
    atLimit.append(line + filler + "\r\n");
    EXPECT_EQ(atLimit.parse(), Result::Request);

    struct Case {
        const char* what;
        QByteArray bytes;
        int status;
    };
    // The first case has 16 + 46 + 3 = 65 bytes and no blank line, so it must fail without waiting
    // for the end. The third has only 42 bytes and fails on its fourth header. The last never
    // finishes its request line, which gives 414 instead of 431.
    const Case cases[] = {
        {"over the limit, not yet ended", line + filler + "XYZ", 431},
        {"over the limit, ended", line + filler + "Y: b\r\n\r\n", 431},
        {"too many headers", line + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n", 431},
        {"a request line that never ends", "GET /" + QByteArray(100, 'a'), 414},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequestParser parser(kSmall);
        parser.append(c.bytes);
        EXPECT_EQ(parser.parse(), Result::Error);
        EXPECT_EQ(parser.errorStatus(), c.status);
        EXPECT_FALSE(parser.errorMessage().isEmpty());
    }
}

TEST(HttpRequestParser, RefusesMalformedHeads) {
    struct Case {
        const char* what;
        QByteArray head;
        int status;
    };
    // Most cases are plain syntax errors with 400. A well-formed version that is not supported
    // gives 505, and Transfer-Encoding gives 501 even beside a valid Content-Length. The literal
    // "a\x01" "b" is split because the escape would otherwise take the b as another hex digit.
    const Case cases[] = {
        {"two spaces in the request line", "GET  / HTTP/1.1", 400},
        {"a lower-case version", "GET / http/1.1", 400},
        {"HTTP/2 over plain text", "GET / HTTP/2.0", 505},
        {"a target that is no path", "GET index.html HTTP/1.1", 400},
        {"a method with a slash", "GE/T / HTTP/1.1", 400},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : a", 400},
        {"a folded header", "GET / HTTP/1.1\r\nX: a\r\n  b", 400},
        {"a control character in a value", "GET / HTTP/1.1\r\nX: a\x01" "b", 400},
        {"a signed Content-Length", "POST / HTTP/1.1\r\nContent-Length: +5", 400},
        {"a Content-Length list", "POST / HTTP/1.1\r\nContent-Length: 5, 5", 400},
        {"Transfer-Encoding beside Content-Length", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked", 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The default limits apply here, so a refusal comes from the syntax and not from the small
        // sizes used above.
        HttpRequestParser parser;
        parser.append(c.head + "\r\n\r\n");
        EXPECT_EQ(parser.parse(), Result::Error);
        EXPECT_EQ(parser.errorStatus(), c.status);
        EXPECT_EQ(parser.parse(), Result::Error);  // and stays refused
    }
}

}  // namespace

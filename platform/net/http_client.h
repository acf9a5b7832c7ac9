#pragma once
// HTTP over QNetworkAccessManager. Every call completes with the server's reply (any
// status, with its headers and body) or fails with NetException: TimedOut when the
// total time limit runs out (the request is aborted and a late reply is ignored),
// Transport when no reply could be had. Time limits run on async::Scheduler.
#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

#include "platform/async/future.h"
#include "platform/net/net_exception.h"

class QNetworkAccessManager;

namespace net {

using Header = std::pair<QByteArray, QByteArray>;
using Headers = QList<Header>;

// No time limit.
inline constexpr async::Duration kNoTimeout{0};

struct HttpResponse {
    int status = 0;
    Headers headers;  // as received, in order
    QByteArray body;  // empty for a successful download (the body went to the file)

    // The first header of that name, compared case-insensitively; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool isSuccess() const { return status >= 200 && status < 300; }
};

// bytes received so far, total bytes (-1 when the server did not say)
using ProgressFn = std::function<void(qint64 received, qint64 total)>;

class HttpClient {
public:
    // scheduler: where time limits run; nullptr uses Scheduler::instance() at each call.
    explicit HttpClient(async::Scheduler* scheduler = nullptr);
    // Outstanding requests are aborted and fail with Transport.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // POST with "Content-Type: application/json" unless headers name another.
    async::Future<HttpResponse> postJson(const QUrl& url, const QByteArray& body,
                                         const Headers& headers = {},
                                         async::Duration timeout = kNoTimeout);
    async::Future<HttpResponse> postJson(const QUrl& url, const QJsonDocument& body,
                                         const Headers& headers = {},
                                         async::Duration timeout = kNoTimeout);

    async::Future<HttpResponse> get(const QUrl& url, const Headers& headers = {},
                                    async::Duration timeout = kNoTimeout);

    // GET streamed into filePath. Only a 2xx reply is written, and the file appears
    // (replacing an older one) only once the whole body has arrived; any other status
    // comes back with its body and leaves filePath untouched.
    async::Future<HttpResponse> download(const QUrl& url, const QString& filePath,
                                         ProgressFn progress = {}, const Headers& headers = {},
                                         async::Duration timeout = kNoTimeout);

    // Requests sent and not yet completed (timed-out ones are aborted at once).
    int activeRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net

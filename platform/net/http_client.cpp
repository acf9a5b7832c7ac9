/*
 * Sends HTTP requests through one QNetworkAccessManager and answers each with a future. send()
 * records a request in the pending set and wires the reply's signals and a timer to it; data
 * collects in memory, or for a 2xx download in a QSaveFile. Whichever comes first, completion,
 * file error, timeout or destruction of the client, calls release(), which takes the record out of
 * the set, so later events find it gone and the promise is answered once. HTTP error statuses are
 * ordinary responses; exceptions stand for transport, file and timeout failures.
 */
#include "platform/net/http_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <set>

namespace net {

// The first match wins, and a missing header looks the same as one with an empty value.
QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

namespace {

// Network-layer and proxy errors mean the reply is unusable even when a status line
// came first (a connection reset mid-body); Qt also reports plain HTTP statuses as
// content, protocol or server errors, and those are ordinary replies here.
bool isTransportError(QNetworkReply::NetworkError e) {
    const int code = static_cast<int>(e);
    // Qt numbers network-layer errors from 1 and proxy errors from 101, so TimeoutError (4) counts
    // here while ContentNotFoundError (203), an ordinary 404, does not.
    return code >= 1 && code <= 199;
}

// One request in flight. The pending set holds the lasting reference; the reply and timer
// callbacks hold weak ones and lock them while they run.
struct Pending {
    QPointer<QNetworkReply> reply;
    async::Promise<HttpResponse> promise;
    async::Scheduler* scheduler = nullptr;
    async::TimerId timer = 0;
    std::unique_ptr<QSaveFile> file;  // downloads only, opened on the first 2xx data
    QString filePath;
    ProgressFn progress;
    QByteArray body;
    bool isDownload = false;
};

// 0 means that no status line arrived.
int statusOf(QNetworkReply* reply) {
    const QVariant v = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return v.isValid() ? v.toInt() : 0;
}

}  // namespace

struct HttpClient::Impl {
    // May be null; send() then uses the shared scheduler.
    async::Scheduler* scheduler;
    QNetworkAccessManager nam;
    std::set<std::shared_ptr<Pending>> pending;

    explicit Impl(async::Scheduler* s) : scheduler(s) {
        // Requests are time-limited by us, on the scheduler, not by Qt.
        nam.setTransferTimeout(0);
    }

    ~Impl() {
        // release() erases from pending, which would invalidate a loop running over that same set,
        // so the records are moved out first.
        auto all = std::move(pending);
        for (const auto& p : all) finishWith(p, NetException(NetException::Kind::Transport,
                                                             QStringLiteral("request cancelled")));
    }

    // Ends a request without answering it. The caller needs its own reference to p, because
    // erasing it from the set may drop the last other one.
    void release(const std::shared_ptr<Pending>& p) {
        if (p->timer) p->scheduler->cancel(p->timer);
        p->timer = 0;
        if (p->reply) {
            // Disconnected first, as abort() emits finished at once and would re-enter
            // onFinished().
            QObject::disconnect(p->reply, nullptr, nullptr, nullptr);
            if (p->reply->isRunning()) p->reply->abort();
            // release() can run inside one of the reply's own signals, so the reply is deleted
            // only when control is back in the event loop.
            p->reply->deleteLater();
        }
        // Dropping the unfinished temporary file leaves whatever stood at the target path
        // unchanged.
        if (p->file) p->file->cancelWriting();
        p->file.reset();
        pending.erase(p);
    }

    void finishWith(const std::shared_ptr<Pending>& p, const NetException& e) {
        release(p);
        // Answered last, so code that reacts to the exception already finds the request gone from
        // activeRequests().
        p->promise.setException(e);
    }

    void onReadyRead(const std::shared_ptr<Pending>& p) {
        QNetworkReply* reply = p->reply;
        if (!reply) return;
        const int status = statusOf(reply);
        // The body of a failed download, such as a 404 page, goes into memory for the caller and
        // not into the file.
        if (!p->isDownload || status < 200 || status >= 300) {
            p->body += reply->readAll();
            return;
        }
        if (!p->file) {
            p->file = std::make_unique<QSaveFile>(p->filePath);
            if (!p->file->open(QIODevice::WriteOnly)) {
                const QString why = p->file->errorString();
                finishWith(p, NetException(NetException::Kind::File,
                                           QStringLiteral("Could not write %1: %2").arg(p->filePath, why)));
                return;
            }
        }
        const QByteArray chunk = reply->readAll();
        if (p->file->write(chunk) != chunk.size()) {
            const QString why = p->file->errorString();
            finishWith(p, NetException(NetException::Kind::File,
                                       QStringLiteral("Could not write %1: %2").arg(p->filePath, why)));
        }
    }

    void onFinished(const std::shared_ptr<Pending>& p) {
        QNetworkReply* reply = p->reply;
        if (!reply || !pending.count(p)) return;
        // Collects data that no readyRead has delivered yet, before the body is used.
        onReadyRead(p);
        if (!pending.count(p)) return;  // a file failure finished it
        const auto error = reply->error();
        const int status = statusOf(reply);
        if (status == 0 || isTransportError(error)) {
            finishWith(p, NetException(NetException::Kind::Transport, reply->errorString()));
            return;
        }
        HttpResponse response;
        response.status = status;
        for (const auto& pair : reply->rawHeaderPairs()) response.headers.append({pair.first, pair.second});
        response.body = std::move(p->body);
        if (p->isDownload && response.isSuccess()) {
            if (!p->file) {  // an empty body still makes an (empty) file
                p->file = std::make_unique<QSaveFile>(p->filePath);
                if (!p->file->open(QIODevice::WriteOnly)) {
                    finishWith(p, NetException(NetException::Kind::File,
                                               QStringLiteral("Could not write %1: %2")
                                                   .arg(p->filePath, p->file->errorString())));
                    return;
                }
            }
            // Committing waits for the whole file to reach the disk (a second or more for a
            // large download), so it runs on a pool thread and the answer comes back here.
            std::shared_ptr<QSaveFile> file(p->file.release());
            // The file has been moved out, so release() cannot cancel it. From here the request no
            // longer counts as active, and destroying the client does not stop the commit.
            release(p);
            // The task captures neither the client nor the record, as both may be gone when the
            // commit ends.
            QThreadPool::globalInstance()->start([file, promise = p->promise, path = p->filePath,
                                                  response = std::move(response)]() mutable {
                const bool committed = file->commit();
                const QString why = committed ? QString() : file->errorString();
                // Everything goes back to the loop's thread, the file and the promise too.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [file = std::move(file), promise = std::move(promise), committed, why, path,
                     response = std::move(response)]() mutable {
                        if (committed)
                            promise.setValue(std::move(response));
                        else
                            promise.setException(NetException(NetException::Kind::File,
                                                              QStringLiteral("Could not write %1: %2").arg(path, why)));
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
        release(p);
        p->promise.setValue(std::move(response));
    }

    async::Future<HttpResponse> send(QNetworkReply* reply, async::Duration timeout, bool isDownload,
                                     QString filePath, ProgressFn progress) {
        auto p = std::make_shared<Pending>();
        p->reply = reply;
        p->scheduler = scheduler ? scheduler : &async::Scheduler::instance();
        p->isDownload = isDownload;
        p->filePath = std::move(filePath);
        p->progress = std::move(progress);
        pending.insert(p);
        auto future = p->promise.future();

        // The callbacks can capture this because release() disconnects the reply and cancels the
        // timer before Impl is destroyed.
        std::weak_ptr<Pending> weak = p;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, weak] {
            if (auto p = weak.lock()) onReadyRead(p);
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, weak] {
            if (auto p = weak.lock()) onFinished(p);
        });
        if (p->progress) {
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [weak](qint64 received, qint64 total) {
                                 auto p = weak.lock();
                                 if (!p || !p->progress) return;
                                 // Only the body that goes to the file counts as progress.
                                 const int status = p->reply ? statusOf(p->reply) : 0;
                                 if (status >= 200 && status < 300) p->progress(received, total);
                             });
        }
        // The limit covers the whole request and is not renewed by arriving data: with 30 seconds,
        // a download still running then is aborted. Zero or less means no limit.
        if (timeout.count() > 0) {
            p->timer = p->scheduler->start(timeout, [this, weak] {
                auto p = weak.lock();
                if (!p || !pending.count(p)) return;
                // The timer has fired, so release() must not cancel its id.
                p->timer = 0;
                finishWith(p, NetException(NetException::Kind::TimedOut, QStringLiteral("timed out")));
            });
        }
        return future;
    }
};

namespace {

QNetworkRequest makeRequest(const QUrl& url, const Headers& headers) {
    QNetworkRequest request(url);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    return request;
}

bool hasHeader(const Headers& headers, const QByteArray& name) {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

HttpClient::HttpClient(async::Scheduler* scheduler) : impl_(std::make_unique<Impl>(scheduler)) {}
// Defined here, where Impl is complete, as unique_ptr needs for deleting it; requests still
// pending fail with "request cancelled".
HttpClient::~HttpClient() = default;

async::Future<HttpResponse> HttpClient::postJson(const QUrl& url, const QByteArray& body,
                                                 const Headers& headers, async::Duration timeout) {
    QNetworkRequest request = makeRequest(url, headers);
    // A type given by the caller wins in any letter case, so content-type also suppresses the
    // default.
    if (!hasHeader(headers, "Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return impl_->send(impl_->nam.post(request, body), timeout, false, {}, {});
}

async::Future<HttpResponse> HttpClient::postJson(const QUrl& url, const QJsonDocument& body,
                                                 const Headers& headers, async::Duration timeout) {
    return postJson(url, body.toJson(QJsonDocument::Compact), headers, timeout);
}

async::Future<HttpResponse> HttpClient::get(const QUrl& url, const Headers& headers, async::Duration timeout) {
    return impl_->send(impl_->nam.get(makeRequest(url, headers)), timeout, false, {}, {});
}

// On success the body is in the file and response.body is empty; other statuses carry theirs in
// the response.
async::Future<HttpResponse> HttpClient::download(const QUrl& url, const QString& filePath, ProgressFn progress,
                                                 const Headers& headers, async::Duration timeout) {
    return impl_->send(impl_->nam.get(makeRequest(url, headers)), timeout, true, filePath, std::move(progress));
}

// A download whose file is still being committed is no longer counted.
int HttpClient::activeRequests() const { return static_cast<int>(impl_->pending.size()); }

}  // namespace net

#pragma once
// The client of the callable cloud functions: builds the request, attaches the signed-in
// operator's ID token, applies the time-out and turns every reply or failure into a
// result map or one CallableException. The rest of the system branches on the codes,
// so the mapping rules here are exact.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/async/future.h"

namespace net {
class HttpClient;
}

namespace tolv {

class CallableException : public std::runtime_error {
public:
    CallableException(QString code, QString message);

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    // "[firebase_functions/<code>] <message>"
    QString text() const;

private:
    QString code_;
    QString message_;
};

struct CallResult {
    QJsonObject data;  // the reply's "result" when it is an object, else empty
};

// Gives the signed-in user's ID token (not forcing a refresh), or none when nobody is
// signed in. Its failure reaches the caller as it is.
using IdTokenFn = std::function<async::Future<std::optional<QString>>()>;

class Callables;

class Callable {
public:
    QString name() const { return name_; }
    async::Duration timeout() const { return timeout_; }

    // data null sends JSON null.
    async::Future<CallResult> call(QJsonValue data = QJsonValue::Null) const;

private:
    friend class Callables;
    Callable(std::shared_ptr<const Callables> owner, QString name, async::Duration timeout)
        : owner_(std::move(owner)), name_(std::move(name)), timeout_(timeout) {}
    std::shared_ptr<const Callables> owner_;
    QString name_;
    async::Duration timeout_;
};

inline constexpr async::Duration kDefaultCallTimeout = std::chrono::seconds(70);

class Callables : public std::enable_shared_from_this<Callables> {
public:
    struct Options {
        QString region;   // "europe-west8"
        QString baseUrl;  // the endpoint of the region's functions, e.g. https://<region>-<project>.<domain>
        std::shared_ptr<net::HttpClient> http;
        IdTokenFn idToken;  // may be empty: calls go without "Authorization"
    };

    static std::shared_ptr<Callables> create(Options options);

    const QString& region() const { return options_.region; }
    const QString& baseUrl() const { return options_.baseUrl; }

    Callable httpsCallable(const QString& name, async::Duration timeout = kDefaultCallTimeout) const;

private:
    explicit Callables(Options options) : options_(std::move(options)) {}
    friend class Callable;
    Options options_;
};

namespace callable_detail {
// Decodes a reply body by its Content-Type; none when empty or not decodable.
std::optional<QString> decodeBody(const QByteArray& contentType, const QByteArray& body);
// Maps a finished HTTP exchange to a result or a CallableException (thrown).
CallResult mapReply(int status, const QByteArray& contentType, const QByteArray& body);
}  // namespace callable_detail

}  // namespace tolv

/*
 * Calls named server functions over HTTP: a call wraps its argument in a JSON envelope, adds the
 * sign-in token if there is one, posts it and maps the reply to a result or an exception.
 * Transport failures and error replies both end as a CallableException with a code, so callers
 * handle one type; a failure to get the token passes through unchanged. Callables come from a
 * shared client and keep it alive while they exist, but a call that is waiting does not.
 */
#include "core/functions/callables.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrl>

#include "platform/net/http_client.h"
#include "platform/net/net_exception.h"

namespace tolv {

// The base class is built first, so it reads code and message before they are moved into the
// members.
CallableException::CallableException(QString code, QString message)
    : std::runtime_error(QStringLiteral("[firebase_functions/%1] %2").arg(code, message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)) {}

QString CallableException::text() const {
    return QStringLiteral("[firebase_functions/%1] %2").arg(code_, message_);
}

// httpsCallable() uses shared_from_this(), which works only on an object that a shared_ptr already
// owns.
std::shared_ptr<Callables> Callables::create(Options options) {
    return std::shared_ptr<Callables>(new Callables(std::move(options)));
}

Callable Callables::httpsCallable(const QString& name, async::Duration timeout) const {
    return Callable(shared_from_this(), name, timeout);
}

namespace callable_detail {

// Gives no text when the body is empty or its bytes do not fit the charset; mapReply() then goes
// by the HTTP status alone.
std::optional<QString> decodeBody(const QByteArray& contentType, const QByteArray& body) {
    if (body.isEmpty()) return std::nullopt;
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        if (p.toLower().startsWith("charset=")) {
            // Skips the 8 characters of "charset=" and strips quotes, so charset="UTF-8" ends as
            // utf-8. If the parameter is repeated, the last one counts.
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            charset = charset.toLower();
        }
    }
    // Latin-1 is also what a charset not listed below ends up with. Without any charset,
    // application/json is read as UTF-8.
    enum class Cs { Utf8, Latin1, Ascii } cs = Cs::Latin1;
    if (charset.isEmpty()) {
        cs = mime == "application/json" ? Cs::Utf8 : Cs::Latin1;
    } else if (charset == "utf-8" || charset == "utf8") {
        cs = Cs::Utf8;
    } else if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1") {
        cs = Cs::Latin1;
    } else if (charset == "us-ascii" || charset == "ascii") {
        cs = Cs::Ascii;
    }
    switch (cs) {
        case Cs::Latin1:
            return QString::fromLatin1(body);
        case Cs::Ascii:
            for (char c : body)
                if (static_cast<unsigned char>(c) > 0x7f) return std::nullopt;
            return QString::fromLatin1(body);
        case Cs::Utf8: {
            // Stateless makes a sequence cut off at the end of the body an error instead of a rest
            // kept for a next call. The decoding runs when its result is turned into the QString,
            // so hasError() has to be asked after that.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder.decode(body);
            if (decoder.hasError()) return std::nullopt;
            return text;
        }
    }
    return std::nullopt;
}

// An error object in the body is looked at before the status, so even a reply with status 200
// throws when it carries one.
CallResult mapReply(int status, const QByteArray& contentType, const QByteArray& body) {
    std::optional<QJsonDocument> json;
    if (auto text = decodeBody(contentType, body); text && !text->isEmpty()) {
        QJsonParseError err;
        auto doc = QJsonDocument::fromJson(text->toUtf8(), &err);
        // A body that is not JSON is no failure of its own: json stays empty and the status
        // decides below.
        if (err.error == QJsonParseError::NoError) json = doc;
    }
    if (json && json->isObject()) {
        const QJsonValue error = json->object().value(QStringLiteral("error"));
        if (error.isObject()) {
            const QJsonObject e = error.toObject();
            const QJsonValue status = e.value(QStringLiteral("status"));
            const QJsonValue message = e.value(QStringLiteral("message"));
            // A server answer with the wrong kinds is still an answer, never a lost
            // connection: it must not make a fiscal call look offline.
            if ((!status.isUndefined() && !status.isString()) || (!message.isUndefined() && !message.isString()))
                throw CallableException(QStringLiteral("internal"),
                                        QStringLiteral("Malformed error reply: \"status\" and \"message\" must be texts"));
            // PERMISSION_DENIED becomes permission-denied. Without a message the status text is
            // quoted instead, and with neither the exception has the code internal and the message
            // INTERNAL.
            const QString statusText = status.isString() ? status.toString() : QStringLiteral("INTERNAL");
            const QString code = statusText.toLower().replace('_', '-');
            const QString msg = message.isString() ? message.toString() : statusText;
            throw CallableException(code.isEmpty() ? QStringLiteral("internal") : code, msg);
        }
    }
    // Success needs status 200 and a JSON object. A result that is missing or is not an object,
    // such as a plain number, comes back as an empty object.
    if (status == 200 && json && json->isObject()) {
        const QJsonValue result = json->object().value(QStringLiteral("result"));
        return CallResult{result.isObject() ? result.toObject() : QJsonObject()};
    }
    // Reached by replies without a usable error object, such as a 404 with an HTML page, which
    // gives the code internal and the text HTTP 404.
    const QString httpText = QStringLiteral("HTTP %1").arg(status);
    if (status > 500) throw CallableException(QStringLiteral("unavailable"), httpText);
    throw CallableException(QStringLiteral("internal"), httpText);
}

}  // namespace callable_detail

async::Future<CallResult> Callable::call(QJsonValue data) const {
    // Copies: the coroutine may outlive this Callable. Its owner is not held across a
    // wait: the owner's auth and HTTP clients hold what this frame waits for, and would
    // keep each other alive with it when the till closes during a call.
    std::weak_ptr<const Callables> weakOwner = owner_;
    const QString name = name_;
    const auto timeout = timeout_;

    net::Headers headers{{"Content-Type", "application/json"}};
    // owner_ is read only up to the first wait; after it this Callable may be gone, and only the
    // local copies may be used.
    if (owner_->options_.idToken) {
        // Outside the time-out; a failure here is the auth client's own.
        async::Future<std::optional<QString>> pendingToken = owner_->options_.idToken();
        std::optional<QString> token = co_await pendingToken;
        // Without a token the call still goes out, just with no Authorization header.
        if (token && !token->isEmpty()) headers.append({"Authorization", "Bearer " + token->toUtf8()});
    }
    // The client may have been destroyed during the wait for the token, so it is locked again
    // before its options are used.
    auto owner = weakOwner.lock();
    if (!owner) throw CallableException(QStringLiteral("cancelled"), QStringLiteral("The functions client was closed"));
    QJsonObject envelope;
    envelope.insert(QStringLiteral("data"), data);
    const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    QString base = owner->options_.baseUrl;
    while (base.endsWith('/')) base.chop(1);
    const QUrl url(base + '/' + name);

    // Declared outside the try so that mapReply() can run after it. Inside, its CallableException
    // would be caught as a std::exception and its code replaced by unavailable.
    net::HttpResponse response;
    try {
        async::Future<net::HttpResponse> posted = owner->options_.http->postJson(url, body, headers, timeout);
        // The request is under way by now, so the strong reference is dropped before the wait.
        owner.reset();
        response = co_await posted;
    } catch (const net::NetException& e) {
        // A time-out keeps a code of its own, so callers can tell it from a server that could not
        // be reached.
        if (e.timedOut()) throw CallableException(QStringLiteral("deadline-exceeded"), QStringLiteral("deadline-exceeded"));
        throw CallableException(QStringLiteral("unavailable"), e.text());
    } catch (const std::exception& e) {
        throw CallableException(QStringLiteral("unavailable"), QString::fromUtf8(e.what()));
    }
    co_return callable_detail::mapReply(response.status, response.header("Content-Type"), response.body);
}

}  // namespace tolv

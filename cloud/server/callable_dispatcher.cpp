/*
 * Turns one HTTP request into a function call and the outcome into a JSON reply. dispatch checks
 * the function name, method, content type, body and sign-in in that order before it runs the
 * function. Exceptions derived from std::exception become an error envelope, so the caller gets a
 * reply instead of a failed future. verifiesSignIn applies the same Bearer check on its own,
 * without a call.
 */
#include "cloud/server/callable_dispatcher.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "cloud/server/call_status.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/function_registry.h"
#include "platform/auth/auth_exception.h"
#include "platform/store/store_exception.h"

namespace cloud {
namespace {

// The HTTP code and the status text come from the same Status, so they cannot disagree: NotFound
// gives 404 and "NOT_FOUND".
HttpReply errorReply(Status status, const QString& message) {
    const QJsonObject error{{QStringLiteral("status"), statusName(status)},
                            {QStringLiteral("message"), message}};
    return {httpStatus(status),
            QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact)};
}

// Translates the document store's text codes. An unlisted code becomes Internal, yet the store's
// message still goes to the caller, unlike the text of an unexpected exception.
Status statusOfStoreCode(const QString& code) {
    if (code == QLatin1String("not-found")) return Status::NotFound;
    if (code == QLatin1String("permission-denied")) return Status::PermissionDenied;
    if (code == QLatin1String("aborted")) return Status::Aborted;
    if (code == QLatin1String("unavailable")) return Status::Unavailable;
    if (code == QLatin1String("failed-precondition")) return Status::FailedPrecondition;
    if (code == QLatin1String("invalid-argument")) return Status::InvalidArgument;
    return Status::Internal;
}

// A name from outside, safe to print on one log line.
QString printableName(const QString& path) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    // Drops the leading slash and keeps at most 64 characters, so a long path cannot flood the
    // log. "/a b" becomes "a?b", and "/" alone becomes "(none)".
    QString name = path.mid(1).left(64);
    name.replace(unsafe, QStringLiteral("?"));
    return name.isEmpty() ? QStringLiteral("(none)") : name;
}

bool isJsonContentType(const QByteArray& contentType) {
    // Parameters and letter case are ignored, so "Application/JSON; charset=utf-8" passes. An
    // empty header still splits into one empty piece, so first() is valid and the comparison
    // simply fails.
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json";
}

}  // namespace

CallableDispatcher::CallableDispatcher(const FunctionRegistry& registry, CloudServices& services)
    : registry_(registry), services_(services) {}

// The request is taken by value because this is a coroutine: its frame must own the data across
// the co_await.
async::Future<HttpReply> CallableDispatcher::dispatch(HttpCall request) {
    QElapsedTimer clock;
    clock.start();
    const QString name = request.path.startsWith(QLatin1Char('/')) ? request.path.mid(1) : request.path;

    HttpReply reply;
    Status status = Status::Ok;
    // Text of an unexpected exception, kept for the log line only; the caller just reads "Internal
    // error."
    QString internalWhy;
    try {
        const CloudFunction* function = registry_.find(name);
        if (!function)
            throw CallError(Status::NotFound, QStringLiteral("Function \"%1\" does not exist.").arg(printableName(request.path)));
        if (request.method != "POST")
            throw CallError(Status::InvalidArgument, QStringLiteral("Callable functions take POST requests only."));
        if (!isJsonContentType(request.contentType))
            throw CallError(Status::InvalidArgument, QStringLiteral("The request's Content-Type must be application/json."));

        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw CallError(Status::InvalidArgument,
                            QStringLiteral("The request body is not valid JSON: %1.").arg(parseError.errorString()));
        // The member has to be present but may be null, which CallArgs treats as an empty object.
        if (!doc.isObject() || !doc.object().contains(QStringLiteral("data")))
            throw CallError(Status::InvalidArgument,
                            QStringLiteral("The request body must be a JSON object with a \"data\" member."));

        Call call{&services_, CallArgs(doc.object().value(QStringLiteral("data"))), std::nullopt};
        // A public function needs no token, but one that is sent must verify: a bad header is
        // refused even there.
        if (!request.authorization.isEmpty()) {
            const QByteArray header = request.authorization.trimmed();
            if (!header.toLower().startsWith("bearer "))
                throw CallError(Status::Unauthenticated, QStringLiteral("The Authorization header must be a Bearer token."));
            try {
                // The scheme is compared in lower case, but the token is cut from the original
                // header because its case matters; 7 is the length of "bearer ".
                call.user = services_.tokens().verify(QString::fromLatin1(header.mid(7).trimmed()));
            } catch (const auth::AuthException& e) {
                throw CallError(Status::Unauthenticated,
                                QStringLiteral("The ID token was refused (%1).").arg(e.code()));
            }
        }
        if (function->access == Access::SignedInUser && !call.user)
            throw CallError(Status::Unauthenticated, QStringLiteral("This function needs a signed-in user."));

        // The function may suspend; the handlers below also cover what it throws after resuming.
        const QJsonObject result = co_await function->run(std::move(call));
        reply = {200, QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson(QJsonDocument::Compact)};
    } catch (const CallError& e) {
        status = e.status();
        reply = errorReply(status, e.message());
    } catch (const store::StoreException& e) {
        status = statusOfStoreCode(e.code());
        reply = errorReply(status, e.message());
    } catch (const std::exception& e) {
        status = Status::Internal;
        internalWhy = QString::fromUtf8(e.what());
        reply = errorReply(status, QStringLiteral("Internal error."));
    }

    if (log_) {
        // A registered name is logged as it stands. Any other text comes from outside and is
        // cleaned first, so it cannot break the log line.
        QString line = QStringLiteral("%1 %2 %3 ms")
                           .arg(registry_.find(name) ? name : printableName(request.path), statusName(status))
                           .arg(clock.elapsed());
        if (!internalWhy.isEmpty()) line += QStringLiteral(" (%1)").arg(internalWhy);
        log_(line);
    }
    co_return reply;
}

// A header that is missing, has another scheme or holds a refused token gives false. Exceptions
// other than AuthException pass on to the caller.
bool CallableDispatcher::verifiesSignIn(const QByteArray& authorization) const {
    const QByteArray header = authorization.trimmed();
    if (!header.toLower().startsWith("bearer ")) return false;
    try {
        services_.tokens().verify(QString::fromLatin1(header.mid(7).trimmed()));
        return true;
    } catch (const auth::AuthException&) {
        return false;
    }
}

}  // namespace cloud

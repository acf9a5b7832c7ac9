/*
 * Turns JSON requests into SignInService calls, and their results or failures back into JSON
 * replies. handle parses the body, picks a branch by the call name and leaves it by exception when
 * the request is malformed or the service refuses; its handlers turn that into a refusal whose
 * HTTP status follows from the error code. The functions that read a session or user from JSON
 * give nullopt on unusable input instead of throwing.
 */
#include "platform/auth/sign_in_endpoint.h"

#include <QJsonDocument>

#include "platform/auth/internal/accounts.h"

namespace auth {

namespace {

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

EndpointReply refusal(const QString& code, const QString& message) {
    const QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    return {httpStatusOfCode(code), compact(QJsonObject{{QStringLiteral("error"), error}}), code};
}

QJsonObject tokenJson(const IssuedToken& t) {
    return {{QStringLiteral("user"), userJson(t.user)},
            {QStringLiteral("idToken"), t.token},
            {QStringLiteral("issuedAt"), static_cast<double>(t.issuedAt)},
            {QStringLiteral("expiresAt"), static_cast<double>(t.expiresAt)}};
}

// Thrown for a malformed request and answered by handle as invalid-argument, status 400. It does
// not derive from std::exception, so it needs a handler of its own there.
struct BadRequest {
    QString message;
};

Session requiredSession(const QJsonObject& request) {
    auto session = sessionFromJson(request.value(QStringLiteral("session")));
    if (!session) throw BadRequest{QStringLiteral("The request names no session.")};
    return *session;
}

}  // namespace

QJsonObject sessionJson(const Session& s) {
    return {{QStringLiteral("sid"), s.sid},
            {QStringLiteral("secret"), QString::fromLatin1(internal::base64Url(s.secret))}};
}

// A value that is not an object reads as an empty one, so it fails the sid check just like a
// missing field. The sid is limited to 256 characters and the secret to 256 decoded bytes.
std::optional<Session> sessionFromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QJsonValue sid = o.value(QStringLiteral("sid")), secret = o.value(QStringLiteral("secret"));
    if (!sid.isString() || sid.toString().isEmpty() || sid.toString().size() > 256 || !secret.isString())
        return std::nullopt;
    const auto bytes = internal::fromBase64Url(secret.toString().toLatin1());
    if (!bytes || bytes->isEmpty() || bytes->size() > 256) return std::nullopt;
    return Session{sid.toString(), *bytes};
}

QJsonObject userJson(const User& u) {
    return {{QStringLiteral("uid"), u.uid},
            {QStringLiteral("email"), u.email},
            {QStringLiteral("displayName"), u.displayName}};
}

// uid must be non-empty, but email only has to be a text, and a missing displayName reads as an
// empty string.
std::optional<User> userFromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QJsonValue uid = o.value(QStringLiteral("uid")), email = o.value(QStringLiteral("email"));
    if (!uid.isString() || uid.toString().isEmpty() || !email.isString()) return std::nullopt;
    return User{uid.toString(), email.toString(), o.value(QStringLiteral("displayName")).toString()};
}

// Codes not listed fall through to 400; invalid-argument and invalid-email get their status that
// way. A new code that is not the client's mistake needs a line here.
int httpStatusOfCode(const QString& code) {
    if (code == QLatin1String("user-not-found") || code == QLatin1String("not-found")) return 404;
    if (code == QLatin1String("user-disabled")) return 403;
    if (code == QLatin1String("too-many-requests")) return 429;
    if (code == QLatin1String("wrong-password") || code == QLatin1String("invalid-credential") ||
        code == QLatin1String("user-token-expired"))
        return 401;
    if (code == QLatin1String("network-request-failed")) return 503;
    if (code == QLatin1String("internal-error")) return 500;
    return 400;
}

// A coroutine whose call, body and address are references: the code after the co_await reads none
// of them, and must stay that way unless they are copied first.
async::Future<EndpointReply> SignInEndpoint::handle(const QString& call, const QByteArray& body,
                                                    const QString& address) {
    try {
        // The body is parsed before the call name is looked at, so an unknown call with a broken
        // body gives 400, not 404.
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            throw BadRequest{QStringLiteral("The request body must be a JSON object.")};
        const QJsonObject request = doc.object();

        if (call == QLatin1String(kSignInCall)) {
            const QJsonValue email = request.value(QStringLiteral("email"));
            const QJsonValue password = request.value(QStringLiteral("password"));
            if (!email.isString() || !password.isString())
                throw BadRequest{QStringLiteral("The request needs \"email\" and \"password\" texts.")};
            Session replaces;
            // An absent session leaves replaces empty, which means nothing to replace. One that is
            // present but unusable, even null, refuses the whole sign-in.
            if (request.contains(QStringLiteral("session"))) replaces = requiredSession(request);
            const SignedIn signedIn =
                co_await service_.signIn(email.toString(), password.toString(), std::move(replaces), address);
            QJsonObject reply = tokenJson(service_.issueToken(signedIn.session));
            reply.insert(QStringLiteral("session"), sessionJson(signedIn.session));
            co_return EndpointReply{200, compact(reply), {}};
        }
        if (call == QLatin1String(kTokenCall)) {
            const Session session = requiredSession(request);
            co_return EndpointReply{200, compact(tokenJson(service_.issueToken(session))), {}};
        }
        if (call == QLatin1String(kSignOutCall)) {
            const Session session = requiredSession(request);
            service_.endSession(session);
            co_return EndpointReply{200, compact(QJsonObject{}), {}};
        }
        co_return refusal(QStringLiteral("not-found"), QStringLiteral("There is no such sign-in call."));
    } catch (const BadRequest& e) {
        co_return refusal(QStringLiteral("invalid-argument"), e.message);
    } catch (const AuthException& e) {
        co_return refusal(e.code(), e.message());
    } catch (const std::exception&) {
        // The exception's own text stays out of the reply; the client sees only the code and this
        // fixed message.
        co_return refusal(QStringLiteral("internal-error"), QStringLiteral("Internal error."));
    }
}

}  // namespace auth

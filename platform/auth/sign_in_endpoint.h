#pragma once
// The sign-in service as JSON requests, for a server to put on HTTP and for Auth to
// speak to it. POST <base>/auth/v1/<call> with a JSON object:
//   signIn  {"email", "password", "session"?}  -> {"user", "session", "idToken", "issuedAt", "expiresAt"}
//   token   {"session"}                        -> {"user", "idToken", "issuedAt", "expiresAt"}
//   signOut {"session"}                        -> {}
// "session" is {"sid", "secret" (base64url)}, "user" {"uid", "email", "displayName"},
// times are seconds since the epoch. A refusal is {"error": {"code", "message"}} with
// the codes Auth documents and an HTTP status to match.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "platform/async/future.h"
#include "platform/auth/sign_in_service.h"

namespace auth {

inline const QString kSignInPathPrefix = QStringLiteral("/auth/v1/");
inline constexpr const char* kSignInCall = "signIn";
inline constexpr const char* kTokenCall = "token";
inline constexpr const char* kSignOutCall = "signOut";

struct EndpointReply {
    int status = 200;
    QByteArray body;  // JSON
    QString code;     // the refusal's code, for the log; empty on success
};

// The JSON forms both ends use.
QJsonObject sessionJson(const Session& session);
std::optional<Session> sessionFromJson(const QJsonValue& value);
QJsonObject userJson(const User& user);
std::optional<User> userFromJson(const QJsonValue& value);
int httpStatusOfCode(const QString& code);

class SignInEndpoint {
public:
    // The service must outlive the endpoint and every call it has started.
    explicit SignInEndpoint(SignInService& service) : service_(service) {}

    // call: the path's last part ("signIn"); body: the request's JSON text; address: the
    // peer's, for the sign-in lock-out. Never fails: every failure is a reply.
    async::Future<EndpointReply> handle(const QString& call, const QByteArray& body, const QString& address = {});

private:
    SignInService& service_;
};

}  // namespace auth

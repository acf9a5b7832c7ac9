#pragma once
#include <QString>
#include <stdexcept>

namespace auth {

// A failure of the sign-in service, with the service's code ("wrong-password",
// "user-not-found", "too-many-requests", ...). Its text form is "[auth/<code>] <message>".
class AuthException : public std::runtime_error {
public:
    AuthException(QString code, QString message)
        : std::runtime_error(QStringLiteral("[auth/%1] %2").arg(code, message).toStdString()),
          code_(std::move(code)),
          message_(std::move(message)) {}

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

private:
    QString code_;
    QString message_;
};

}  // namespace auth

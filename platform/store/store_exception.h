#pragma once
// The database's failures, with its codes: "not-found", "permission-denied", "aborted",
// "unavailable", "failed-precondition", "invalid-argument", "internal".
#include <QString>
#include <stdexcept>

namespace store {

class StoreException : public std::runtime_error {
public:
    StoreException(QString code, QString message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
          code_(std::move(code)),
          message_(std::move(message)) {}

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

private:
    QString code_;
    QString message_;
};

}  // namespace store

#pragma once
// One operator as the business unit lists them for sign-in, and the account password
// that belongs to a PIN. Plain record, no I/O.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <stdexcept>

namespace tolv {

// A listed operator or a cached one with a member of the wrong kind.
class OperatorFormatError : public std::runtime_error {
public:
    explicit OperatorFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The till has no PIN suffix in its deployment settings, so no PIN can become a password.
class PinSuffixMissingError : public std::runtime_error {
public:
    PinSuffixMissingError()
        : std::runtime_error("PIN sign-in is not set up on this till: the deployment has no PIN suffix") {}
};

struct PosOperator {
    QString uid;
    QString displayName;  // empty when the source has none
    QString email;

    // "uid" and "email" must be texts; "displayName" may be missing or null, else a text.
    // Throws OperatorFormatError otherwise.
    static PosOperator fromMap(const QJsonObject& m);
    // The three members as texts, as the operator cache keeps them.
    QJsonObject toJson() const;

    bool operator==(const PosOperator&) const = default;
};

// The account password of a PIN: the PIN followed by the deployment's suffix. Throws
// PinSuffixMissingError when the suffix is empty.
QString pinPassword(const QString& pin, const QString& suffix);

}  // namespace tolv

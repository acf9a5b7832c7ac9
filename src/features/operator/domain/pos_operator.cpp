/*
 * Converts an operator between JSON and PosOperator and builds the account password from a PIN.
 * What toJson() writes, fromMap() reads back as an equal record, an empty display name included.
 */
#include "features/operator/domain/pos_operator.h"

#include <QJsonValue>

namespace tolv {
namespace {

// A missing key yields an undefined QJsonValue, which is not a string, so absence fails like a
// wrong kind; an empty text passes.
QString requireText(const QJsonObject& m, const QString& key) {
    const QJsonValue v = m.value(key);
    if (!v.isString()) throw OperatorFormatError(QStringLiteral("operator \"%1\" must be a text").arg(key));
    return v.toString();
}

}  // namespace

PosOperator PosOperator::fromMap(const QJsonObject& m) {
    PosOperator op;
    op.uid = requireText(m, QStringLiteral("uid"));
    const QJsonValue name = m.value(QStringLiteral("displayName"));
    if (!name.isUndefined() && !name.isNull()) {
        if (!name.isString()) throw OperatorFormatError(QStringLiteral("operator \"displayName\" must be a text"));
        op.displayName = name.toString();
    }
    op.email = requireText(m, QStringLiteral("email"));
    return op;
}

QJsonObject PosOperator::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("uid"), uid);
    o.insert(QStringLiteral("displayName"), displayName);
    o.insert(QStringLiteral("email"), email);
    return o;
}

QString pinPassword(const QString& pin, const QString& suffix) {
    // Without this check the bare PIN would be returned as the password.
    if (suffix.isEmpty()) throw PinSuffixMissingError();
    return pin + suffix;
}

}  // namespace tolv

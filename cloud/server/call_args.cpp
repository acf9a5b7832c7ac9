/*
 * Reads arguments out of a call's JSON data and turns wrong shapes into InvalidArgument errors.
 * requireString builds on object(), so data that is a list or a number is refused before a key is
 * looked up, and null data makes a required argument count as missing.
 */
#include "cloud/server/call_args.h"

#include "cloud/server/call_status.h"

namespace cloud {

QJsonObject CallArgs::object() const {
    if (data_.isNull() || data_.isUndefined()) return {};
    if (!data_.isObject())
        throw CallError(Status::InvalidArgument, QStringLiteral("The call's data must be an object."));
    return data_.toObject();
}

QString CallArgs::requireString(const QString& key, bool allowEmpty) const {
    const QJsonObject args = object();
    const auto it = args.constFind(key);
    // A key sent as null is treated like one left out.
    if (it == args.constEnd() || it->isNull() || it->isUndefined())
        throw CallError(Status::InvalidArgument, QStringLiteral("Missing argument \"%1\".").arg(key));
    if (!it->isString())
        throw CallError(Status::InvalidArgument, QStringLiteral("Argument \"%1\" must be a text.").arg(key));
    QString value = it->toString();
    if (!allowEmpty && value.isEmpty())
        throw CallError(Status::InvalidArgument, QStringLiteral("Argument \"%1\" must not be empty.").arg(key));
    return value;
}

}  // namespace cloud

#pragma once
// JSON text for document values, keeping the order of object members both ways (Qt's
// own JSON objects sort their keys). Only the JSON kinds take part: null, bool, numbers,
// text, lists and maps; timestamps, bytes and write sentinels have no JSON form.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

#include "platform/store/value.h"

namespace tolv {

// A value that has no JSON form (a timestamp, bytes, a sentinel), or a non-finite number.
class JsonKindError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Compact JSON text. Integers are written as integers, doubles always with a fraction or
// an exponent, so that each reads back as the kind it was. Throws JsonKindError.
QString encodeJsonText(const store::Value& value);

// Parses JSON text (RFC 8259). Integers that fit 64 bits read as Int, every other number
// as Double; a later duplicate key replaces the earlier value in its place. None, with a
// short reason in *error, when the text is not JSON.
std::optional<store::Value> decodeJsonText(const QString& text, QString* error = nullptr);

// To and from Qt's JSON values (the callable client's argument and result types).
// Throws JsonKindError.
QJsonValue toQJsonValue(const store::Value& value);
QJsonObject toQJsonObject(const store::Map& map);
store::Value fromQJsonValue(const QJsonValue& value);
store::Map fromQJsonObject(const QJsonObject& object);

}  // namespace tolv

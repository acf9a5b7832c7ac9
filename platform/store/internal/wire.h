#pragma once
// The store protocol's JSON forms, shared by the till's engine and the server: values
// with their kinds kept, writes, queries and documents. Decoding checks every shape and
// throws StoreException "invalid-argument" for anything malformed, since the other end
// is another program.
//
// Values: null, true/false and text as themselves; an integer as a JSON number; a double
// {"d": number | "NaN" | "Infinity" | "-Infinity"}; bytes {"b": base64}; a timestamp
// {"t": [seconds, nanos]}; a list as an array; a map {"m": [[key, value], ...]} (its order
// kept); a sentinel {"s": "serverTimestamp" | "delete" | "increment" | "arrayUnion" |
// "arrayRemove", "v": operand}.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <vector>

#include "platform/store/internal/engine.h"

namespace store::detail::wire {

QJsonValue encodeValue(const Value& v);
Value decodeValue(const QJsonValue& j);
QJsonArray encodeMap(const Map& m);
Map decodeMap(const QJsonValue& j);

// {"kind": "set"|"merge"|"update"|"delete", "path", "data"?, "fields"?: [[[segments], value]]}
QJsonObject encodeWrite(const Write& w);
Write decodeWrite(const QJsonValue& j);  // also checks the path and the write itself
QJsonArray encodeWrites(const std::vector<Write>& writes);
std::vector<Write> decodeWrites(const QJsonValue& j);

// [{"path", "version"}]
QJsonArray encodeReads(const std::vector<ReadVersion>& reads);
std::vector<ReadVersion> decodeReads(const QJsonValue& j);

QJsonObject encodeQuery(const QueryShape& q);
QueryShape decodeQuery(const QJsonValue& j);  // also validated for running

// {"path", "version", "data": map | null}
QJsonObject encodeDocument(const QString& parent, const QString& id, std::int64_t version, const Map* data);
struct WireDocument {
    QString parent;
    QString id;
    std::int64_t version = 0;
    std::optional<Map> data;  // none: the document does not exist
};
WireDocument decodeDocument(const QJsonValue& j);

// A document path split into its collection and id; throws "invalid-argument".
std::pair<QString, QString> splitDocumentPath(const QString& path);

// Small helpers for reading a message's members with their kinds checked.
QString requireString(const QJsonObject& o, const char* key);
std::int64_t requireInt(const QJsonObject& o, const char* key);

}  // namespace store::detail::wire

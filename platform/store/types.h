#pragma once
// Small value types shared by the store's references, queries and snapshots.
#include <QString>
#include <functional>
#include <optional>

#include "platform/store/value.h"

namespace store {

// Where a read is answered from. Default: the server while the network is enabled,
// else the local cache. Server: fails "unavailable" while offline. Cache: never the
// network; a missing document fails "unavailable", a query gives what the cache holds.
enum class Source { Default, Server, Cache };

struct SetOptions {
    bool merge = false;  // merge: only the given fields change, nested maps merged deeply
};

struct SnapshotMetadata {
    bool fromCache = false;         // read while the network was disabled
    bool hasPendingWrites = false;  // holds a local write that the server has not acknowledged
    bool operator==(const SnapshotMetadata&) const = default;
};

// Query filter operators.
enum class Op {
    Equal,           // ==
    NotEqual,        // !=  (documents without the field never match)
    Less,            // <
    LessOrEqual,     // <=
    Greater,         // >
    GreaterOrEqual,  // >=
    In,              // in: a list of at most 30 values
    NotIn,           // not-in: a list of at most 10 values
    ArrayContains,   // array-contains
    ArrayContainsAny,
};

// "==", "!=", "<", "<=", ">", ">=", "in", "not-in", "array-contains",
// "array-contains-any"; throws StoreException "invalid-argument" for anything else.
Op parseOp(const QString& text);

// One client read or write, as the rules hook sees it.
struct RuleRequest {
    enum class Operation { Get, List, Create, Update, Delete };
    Operation operation = Operation::Get;
    QString path;             // the document's path; a query's collection path for List
    QString authUid;          // empty when nobody is signed in
    std::optional<Map> before;  // the stored document (Get, Update, Delete)
    std::optional<Map> after;   // the document as the whole commit leaves it (Create, Update)
    // Reads another document as stored (a write's own batch not applied): none when it
    // does not exist. For rules that depend on, say, the user's own document.
    std::function<std::optional<Map>(const QString& path)> read;
    // Another document as the whole commit leaves it; for reads, as stored.
    std::function<std::optional<Map>(const QString& path)> readAfter;
    // The stored documents of a collection (path) whose field equals value, by id.
    std::function<std::vector<std::pair<QString, Map>>(const QString& collection, const QString& field,
                                                       const Value& value)>
        query;
    // The paths of the other documents the same commit writes (deleted ones included).
    std::vector<QString> batchPaths;
};

}  // namespace store

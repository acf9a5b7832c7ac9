#pragma once
// What the engine's files share and nothing else includes.
#include <set>

#include "platform/store/internal/engine.h"
#include "platform/store/store_exception.h"

namespace store::detail {

[[noreturn]] inline void fail(const char* code, const QString& message) {
    throw StoreException(QString::fromLatin1(code), message);
}

// What a wait on a closed database ends with.
inline StoreException closedError() {
    return StoreException(QStringLiteral("cancelled"), QStringLiteral("The database was closed"));
}

inline bool idLess(const DocPtr& a, const QString& id) { return compareText(a->id, id) < 0; }

struct Engine::Listener {
    int id = 0;
    bool isDocument = false;
    bool includeMetadata = false;
    // document listener
    QString parent;
    QString docId;
    DocPtr lastDoc;
    // query listener
    std::shared_ptr<const QueryShape> shape;
    std::vector<Entry> results;
    std::set<QString> changedIds;
    bool full = true;  // re-run the whole query next time

    bool started = false;
    bool dirty = true;
    SnapshotMetadata lastMeta;
    async::Handlers<DocumentSnapshot> onDocument;
    async::Handlers<QuerySnapshot> onQuery;
};

}  // namespace store::detail

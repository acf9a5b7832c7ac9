#pragma once
// Reading the company's synchronised master data cheaply: start from the offline cache
// and ask the server only for the documents of the last change window, with a count
// check that catches deletions. Any doubt ends in a full read.
//
// A full read goes through the whole collection in pages of 5000 documents (ordered by
// document id), so a collection above that size is read whole, never cut short.
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/future.h"
#include "platform/store/reference.h"
#include "platform/store/types.h"
#include "platform/store/value.h"

namespace tolv {

namespace master_data {
inline const QString kItems = QStringLiteral("ITEM");
inline const QString kGroups = QStringLiteral("ITEM_GROUP");
inline const QString kCategories = QStringLiteral("ITEM_CATEGORY");
inline const QString kCustomers = QStringLiteral("CUSTOMER");
inline const QString kLocations = QStringLiteral("LOCATION");
inline const QString kSyncMeta = QStringLiteral("SYNC_META");
inline const QString kSyncedAt = QStringLiteral("syncedAt");

// In the order they are read and listened to.
inline const std::array<QString, 5> kCollections{kItems, kGroups, kCategories, kCustomers, kLocations};

inline constexpr std::int64_t kPageSize = 5000;
// How far before the newest cached time stamp the server is asked again.
inline constexpr std::chrono::seconds kDeltaWindow{600};
}  // namespace master_data

enum class MasterDataSource { cacheOnly, serverOnly, serverWithCacheFallback };

store::Source storeSourceOf(MasterDataSource source);

// One document's data, shared rather than copied on its way from the read to the
// catalogue (a collection is read whole, 20,000 documents and more).
using MasterDocData = std::shared_ptr<const store::Map>;

struct MasterDataDoc {
    MasterDocData data;
    QString id;

    MasterDataDoc(store::Map map, QString docId)
        : data(std::make_shared<const store::Map>(std::move(map))), id(std::move(docId)) {}
    MasterDataDoc(MasterDocData shared, QString docId) : data(std::move(shared)), id(std::move(docId)) {}

    bool operator==(const MasterDataDoc& o) const { return id == o.id && *data == *o.data; }
};
using MasterDataDocs = std::vector<MasterDataDoc>;

// What the delta read needs of one collection, so that its decisions can be tested alone.
class MasterDataReader {
public:
    virtual ~MasterDataReader() = default;
    // Every document, in pages, in document-id order.
    virtual async::Future<MasterDataDocs> readAll(MasterDataSource source) = 0;
    // From the server only, without a limit: the documents whose "syncedAt" is after t.
    virtual async::Future<MasterDataDocs> readServerChangedAfter(store::Timestamp t) = 0;
    // The server's count of the whole collection; none when it gives none.
    virtual async::Future<std::optional<std::int64_t>> serverCount() = 0;
};

// The reader on one collection of the store.
std::shared_ptr<MasterDataReader> storeMasterDataReader(store::CollectionReference collection);

// The collection's documents by the delta rules (cache, window, count check).
async::Future<MasterDataDocs> readMasterData(std::shared_ptr<MasterDataReader> reader, MasterDataSource source);

// The greatest "syncedAt" time stamp among docs; none when a document has none (or one
// of another kind), or when there are no documents.
std::optional<store::Timestamp> newestSyncedAtOfAll(const MasterDataDocs& docs);

// t less the window, cut to whole microseconds.
store::Timestamp deltaWindowStart(store::Timestamp newest);

}  // namespace tolv

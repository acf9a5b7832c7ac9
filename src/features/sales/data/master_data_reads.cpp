/*
 * Reads a master data collection while fetching few documents from the server where it can.
 * readMasterData takes the cached documents, asks the server for those changed since a window
 * before the newest time stamp held, merges the two and checks the total against the server's
 * count. When a step fails or the totals differ, it falls back to a paged read of the whole
 * collection. The store sits behind MasterDataReader, so this logic needs only three operations.
 */
#include "features/sales/data/master_data_reads.h"

#include <QHash>

#include "platform/store/field_path.h"
#include "platform/store/snapshot.h"

namespace tolv {

namespace {

// The documents' data is shared with the store, not copied: it never changes.
void appendDocs(MasterDataDocs& out, const store::QuerySnapshot& snap) {
    for (const auto& d : snap.docs)
        if (d.exists()) out.emplace_back(d.sharedData(), d.id());
}

async::Future<MasterDataDocs> readPaged(store::CollectionReference collection, store::Source source) {
    MasterDataDocs out;
    const store::Query ordered = collection.orderBy(store::FieldPath::documentId());
    store::Query page = ordered.limit(master_data::kPageSize);
    for (;;) {
        // Awaited through a continuation so that the page's snapshot is read where it is
        // kept, not copied out whole (thousands of documents, twice over).
        const async::Future<store::QuerySnapshot> read = page.get(source);
        co_await read.then([](const store::QuerySnapshot&) {});
        const store::QuerySnapshot& snap = read.value();
        appendDocs(out, snap);
        // A short page is the last one. When the size is an exact multiple of the page size, one
        // more read returns an empty page and ends the loop.
        if (snap.size() < master_data::kPageSize) break;
        // The last id is the cursor, which works only because the query is ordered by document id;
        // docs is not empty here, as a short page has left the loop.
        page = ordered.startAfter({store::Value(snap.docs.back().id())}).limit(master_data::kPageSize);
    }
    co_return out;
}

async::Future<MasterDataDocs> readChangedAfter(store::CollectionReference collection, store::Timestamp t) {
    const store::QuerySnapshot snap =
        co_await collection.where(master_data::kSyncedAt, store::Op::Greater, store::Value(t)).get(store::Source::Server);
    MasterDataDocs out;
    appendDocs(out, snap);
    co_return out;
}

async::Future<std::optional<std::int64_t>> countOf(store::CollectionReference collection) {
    co_return std::optional<std::int64_t>(co_await collection.count());
}

class StoreReader final : public MasterDataReader {
public:
    explicit StoreReader(store::CollectionReference c) : collection_(std::move(c)) {}
    async::Future<MasterDataDocs> readAll(MasterDataSource source) override {
        return readPaged(collection_, storeSourceOf(source));
    }
    async::Future<MasterDataDocs> readServerChangedAfter(store::Timestamp t) override {
        return readChangedAfter(collection_, t);
    }
    async::Future<std::optional<std::int64_t>> serverCount() override { return countOf(collection_); }

private:
    store::CollectionReference collection_;
};

// Keeps the cached order: a fresh document replaces the cached one with its id in place, and an
// unknown one goes to the end and into the index, so a repeated id overwrites instead of being
// counted twice.
MasterDataDocs mergeById(MasterDataDocs cached, const MasterDataDocs& fresh) {
    QHash<QString, std::size_t> at;
    at.reserve(static_cast<qsizetype>(cached.size()));
    for (std::size_t i = 0; i < cached.size(); ++i) at.insert(cached[i].id, i);
    for (const auto& doc : fresh) {
        const auto it = at.constFind(doc.id);
        if (it != at.constEnd()) {
            cached[*it] = doc;
        } else {
            at.insert(doc.id, cached.size());
            cached.push_back(doc);
        }
    }
    return cached;
}

}  // namespace

store::Source storeSourceOf(MasterDataSource s) {
    switch (s) {
        case MasterDataSource::cacheOnly: return store::Source::Cache;
        case MasterDataSource::serverOnly: return store::Source::Server;
        case MasterDataSource::serverWithCacheFallback: return store::Source::Default;
    }
    return store::Source::Default;
}

std::shared_ptr<MasterDataReader> storeMasterDataReader(store::CollectionReference collection) {
    return std::make_shared<StoreReader>(std::move(collection));
}

std::optional<store::Timestamp> newestSyncedAtOfAll(const MasterDataDocs& docs) {
    std::optional<store::Timestamp> newest;
    for (const auto& doc : docs) {
        const store::Value* v = doc.data->find(master_data::kSyncedAt);
        // One document without a time stamp makes the whole answer empty, since its age is unknown
        // and a query by time could miss its changes; the caller then reads everything.
        if (!v || !v->isTimestamp()) return std::nullopt;
        if (!newest || v->toTimestamp() > *newest) newest = v->toTimestamp();
    }
    return newest;
}

store::Timestamp deltaWindowStart(store::Timestamp newest) {
    store::Timestamp start{newest.seconds - master_data::kDeltaWindow.count(), newest.nanos};
    // Cuts down to whole microseconds, so 123456789 ns becomes 123456000; rounding down can only
    // move the start earlier.
    start.nanos = start.nanos / 1000 * 1000;
    return start;
}

async::Future<MasterDataDocs> readMasterData(std::shared_ptr<MasterDataReader> reader, MasterDataSource source) {
    if (source == MasterDataSource::cacheOnly) co_return co_await reader->readAll(source);

    MasterDataDocs cached;
    try {
        cached = co_await reader->readAll(MasterDataSource::cacheOnly);
    } catch (const std::exception&) {
        // An unreadable cache counts as an empty one.
    }
    if (cached.empty()) co_return co_await reader->readAll(source);

    const std::optional<store::Timestamp> newest = newestSyncedAtOfAll(cached);
    if (!newest) co_return co_await reader->readAll(source);

    // Both server reads run at once; either failing (offline, say) means a full read.
    async::Future<MasterDataDocs> changed = reader->readServerChangedAfter(deltaWindowStart(*newest));
    async::Future<std::optional<std::int64_t>> count = reader->serverCount();
    MasterDataDocs fresh;
    std::optional<std::int64_t> serverCount;
    bool failed = false;
    // Each await has its own try, so both reads are over before the decision, even when the first
    // fails.
    try {
        fresh = co_await changed;
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        serverCount = co_await count;
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) co_return co_await reader->readAll(source);

    // With 100 cached documents and 3 fresh, 2 of them known, 101 are merged. A server count of
    // 100 then shows a deletion, and the collection is read again from the server alone, as the
    // cache may still hold the deleted document.
    MasterDataDocs merged = mergeById(std::move(cached), fresh);
    // Documents deleted on the server, or missed by the cache, show up as a count that differs.
    if (!serverCount || *serverCount != static_cast<std::int64_t>(merged.size()))
        co_return co_await reader->readAll(MasterDataSource::serverOnly);
    co_return merged;
}

}  // namespace tolv

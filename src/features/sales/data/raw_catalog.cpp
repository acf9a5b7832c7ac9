/*
 * Keeps master-data documents by id and turns them into SalesCatalog snapshots. A load fills the
 * collections and then the business unit's data; after that, single documents are set or removed,
 * and for items the change is also noted in items_. build uses those notes to choose between
 * sharing the last item list, swapping in single items and a rebuild that reuses unchanged items,
 * and then clears them. The smaller collections are converted anew at each build. The item cache
 * and the id indexes are filled inside const methods without a lock, so calls on one object, const
 * ones included, must come one at a time.
 */
#include "features/sales/data/raw_catalog.h"

#include <QDebug>
#include <algorithm>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "features/sales/data/sales_repository.h"
#include "core/records/record_format_error.h"

namespace tolv {

// --- MasterDocs

void MasterDocs::set(const QString& id, MasterDocData data) {
    // Looked up through index() so that index_ is complete before the insert below; adding one
    // pair then keeps it matched to entries_.
    const auto& at = index();
    const auto it = at.constFind(id);
    if (it != at.constEnd()) {
        entries_[static_cast<std::size_t>(*it)].data = std::move(data);
        return;
    }
    // The size before the push is the new entry's position: with three entries the fourth gets 3.
    // Pushing first would make it one too high.
    index_.insert(id, static_cast<int>(entries_.size()));
    entries_.push_back({id, std::move(data)});
}

bool MasterDocs::remove(const QString& id) {
    // Called only to bring index_ up to date; the iterator has to come from index_ itself because
    // it is erased through it.
    index();
    const auto it = index_.constFind(id);
    if (it == index_.constEnd()) return false;
    // Copied out before the erase, which invalidates the iterator.
    const int at = *it;
    index_.erase(it);
    entries_.erase(entries_.begin() + at);
    // Entries behind the gap have moved down by one. Removing position 1 of four rewrites
    // positions 1 and 2, so a removal near the front costs the most.
    for (int i = at; i < static_cast<int>(entries_.size()); ++i) index_[entries_[static_cast<std::size_t>(i)].id] = i;
    return true;
}

void MasterDocs::clear() {
    entries_.clear();
    index_.clear();
    indexed_ = true;
}

void MasterDocs::assign(const MasterDataDocs& docs) {
    entries_.clear();
    entries_.reserve(docs.size());
    // Copies the shared pointer, not the document's map.
    for (const auto& d : docs) entries_.push_back({d.id, d.data});
    // index() only inserts, so ids of the previous list would survive in it if they were not
    // dropped here.
    index_.clear();
    indexed_ = entries_.empty();
}

const QHash<QString, int>& MasterDocs::index() const {
    if (!indexed_) {
        index_.reserve(static_cast<qsizetype>(entries_.size()));
        for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
            index_.insert(entries_[static_cast<std::size_t>(i)].id, i);
        indexed_ = true;
    }
    return index_;
}

// The entry owns the map: the pointer must not be kept past a set, remove, clear or assign that
// could drop it.
const store::Map* MasterDocs::find(const QString& id) const {
    const auto& at = index();
    const auto it = at.constFind(id);
    return it == at.constEnd() ? nullptr : entries_[static_cast<std::size_t>(*it)].data.get();
}

// --- RawCatalog

namespace {

void logSkipped(const QString& collection, const QString& id, const std::exception& e) {
    // The three-argument arg fills the places in one pass, so an id that itself contains "%3" is
    // printed as it stands.
    qWarning().noquote() << QStringLiteral("Sales catalogue: %1/%2 left out: %3")
                                .arg(collection, id, QString::fromUtf8(e.what()));
}

// Records of one small collection; a document that cannot be read is left out.
template <class R, class Make>
std::vector<R> convertAll(const QString& collection, const MasterDocs& docs, Make make) {
    std::vector<R> out;
    out.reserve(docs.entries().size());
    for (const auto& e : docs.entries()) {
        try {
            out.push_back(make(e.id, *e.data));
        } catch (const RecordFormatError& error) {
            logSkipped(collection, e.id, error);
        }
    }
    return out;
}

// The returned pointer keeps the repository alive, so callers use it within one statement and
// never hold it across a co_await.
std::shared_ptr<const SalesRepository> stillOpen(const std::weak_ptr<const SalesRepository>& repo) {
    if (auto open = repo.lock()) return open;
    throw std::runtime_error("the sales repository was closed");
}

// The repository is held only weakly across the waits: it owns the database that holds
// them, and a load still waiting would keep it for ever.
async::Future<RawCatalog> loadRaw(std::weak_ptr<const SalesRepository> repo, QString companyId,
                                  QString businessUnitId, MasterDataSource source) {
    // All reads are started before the first wait, which is what makes them run in parallel.
    std::vector<async::Future<MasterDataDocs>> reads;
    for (const QString& name : master_data::kCollections)
        reads.push_back(stillOpen(repo)->fetchMasterData(companyId, name, source));
    // Waited for through continuations, so that each read is taken from where it is kept
    // rather than copied out (20,000 documents and more).
    std::vector<async::Future<void>> done;
    for (const auto& read : reads) done.push_back(read.then([](const MasterDataDocs&) {}));
    co_await async::whenAll(std::move(done));
    RawCatalog raw;
    // reads was filled in the order of kCollections, so index i names the same collection in both.
    // Taking value() is possible here because the wait above has ended.
    for (std::size_t i = 0; i < reads.size(); ++i) raw.replaceCollection(master_data::kCollections[i], reads[i].value());
    // Fetched in a statement of its own: the temporary strong pointer ends at the semicolon.
    // Written as one expression with the co_await, it would live in the frame during the wait.
    auto unit = stillOpen(repo)->fetchBusinessUnitDoc({companyId, businessUnitId}, source);
    raw.setBusinessUnitDoc(co_await unit);
    co_return raw;
}

}  // namespace

RawCatalog::RawCatalog() {
    for (const QString& name : master_data::kCollections) collections_.emplace_back(name, MasterDocs{});
}

async::Future<RawCatalog> RawCatalog::load(std::shared_ptr<const SalesRepository> repo, QString companyId,
                                           QString businessUnitId, MasterDataSource source) {
    // The strong pointer becomes a weak one here, so the caller must keep the repository open
    // until the load has finished.
    return loadRaw(repo, std::move(companyId), std::move(businessUnitId), source);
}

const MasterDocs& RawCatalog::collection(const QString& name) const {
    for (const auto& [n, docs] : collections_)
        if (n == name) return docs;
    // An unknown name gives one shared empty collection, so callers need no null check;
    // mutableCollection adds the name instead.
    static const MasterDocs none;
    return none;
}

MasterDocs& RawCatalog::mutableCollection(const QString& name) {
    for (auto& [n, docs] : collections_)
        if (n == name) return docs;
    // Can reallocate collections_, so a MasterDocs reference taken earlier must not be used after
    // this.
    collections_.emplace_back(name, MasterDocs{});
    return collections_.back().second;
}

void RawCatalog::itemChanged(const QString& id) {
    // A removed id is noted too: if the document comes back before the next build, it is converted
    // again and not taken from the old list.
    items_.changed.insert(id);
    items_.reordered = true;
}

void RawCatalog::setDocument(const QString& collection, const QString& id, store::Map data) {
    setDocument(collection, id, std::make_shared<const store::Map>(std::move(data)));
}

void RawCatalog::setDocument(const QString& collection, const QString& id, MasterDocData data) {
    MasterDocs& docs = mutableCollection(collection);
    // Asked before the set, after which every id would be found.
    const bool inPlace = docs.find(id) != nullptr;
    docs.set(id, std::move(data));
    if (collection != master_data::kItems) return;
    // A live change of a listed item keeps its place: only that item is converted again.
    items_.changed.insert(id);
    // A document that was left out as unreadable is present but has no built position. It counts
    // as reordered, because once readable it must be inserted between its neighbours, which a swap
    // cannot do.
    if (inPlace && items_.built && builtPositionOf(id) >= 0)
        items_.changedInPlace.append(id);
    else
        items_.reordered = true;
}

void RawCatalog::removeDocument(const QString& collection, const QString& id) {
    // The removal stands first in the condition so that it runs for every collection; removing an
    // unknown id leaves the item cache untouched.
    if (mutableCollection(collection).remove(id) && collection == master_data::kItems) itemChanged(id);
}

void RawCatalog::replaceCollection(const QString& collection, const MasterDataDocs& docs) {
    mutableCollection(collection).assign(docs);
    // Drops the built list, the change notes and the unreadable ids together, so the next build
    // converts every item. Snapshots handed out earlier keep their list through their own shared
    // pointer.
    if (collection == master_data::kItems) items_ = ItemCache{};
}

std::optional<store::Timestamp> RawCatalog::newestSyncedAt(const QString& collection) const {
    std::optional<store::Timestamp> newest;
    // this-> is needed because the parameter hides the method of the same name.
    for (const auto& e : this->collection(collection).entries()) {
        const store::Value* v = e.data->find(master_data::kSyncedAt);
        if (!v || !v->isTimestamp()) continue;
        if (!newest || v->toTimestamp() > *newest) newest = v->toTimestamp();
    }
    return newest;
}

bool RawCatalog::patchBuiltItems() const {
    // Changes are gathered first and applied at the end, so returning false halfway leaves the
    // built list as it was for the rebuild.
    std::vector<std::pair<int, PosItem>> changes;
    const MasterDocs& docs = collection(master_data::kItems);
    for (const QString& id : items_.changedInPlace) {
        const store::Map* data = docs.find(id);
        if (!data) return false;
        std::optional<PosItem> item;
        try {
            item = PosItem::fromDoc(*data);
        } catch (const RecordFormatError&) {
            return false;  // the rebuild leaves it out and logs it
        }
        const int at = builtPositionOf(id);
        if (at < 0 || (*items_.built)[static_cast<std::size_t>(at)].code != item->code) return false;
        changes.emplace_back(at, std::move(*item));
    }
    // Makes a new list and leaves the one that earlier snapshots share alone. No item moves, so
    // builtIds and positionOf stay right.
    items_.built = items_.built->withReplaced(changes);
    return true;
}

int RawCatalog::builtPositionOf(const QString& id) const {
    if (!items_.built) return -1;
    if (!items_.positionOf) {
        items_.positionOf.emplace();
        items_.positionOf->reserve(static_cast<qsizetype>(items_.builtIds.size()));
        // Positions count built items, not documents: with A, an unreadable B, and C, the id C has
        // position 1 here but 2 in the collection.
        for (int i = 0; i < static_cast<int>(items_.builtIds.size()); ++i)
            items_.positionOf->insert(items_.builtIds[static_cast<std::size_t>(i)], i);
    }
    return items_.positionOf->value(id, -1);
}

namespace {

// One document's conversion: the item, or why it was left out.
struct Converted {
    std::optional<PosItem> item;
    std::string error;
};

// Below this many documents to convert, threads cost more than they save.
constexpr std::size_t kParallelFrom = 4096;
constexpr unsigned kMaxThreads = 8;

// The documents at the given entries converted, in that order. A large set is shared
// out among a few threads that are joined before this returns: the conversion reads the
// documents only, and the caller has the whole result at once.
std::vector<Converted> convertItems(const std::vector<MasterDocs::Entry>& entries, const std::vector<int>& at) {
    // Sized in advance so that each thread writes only its own elements and no lock is needed.
    // Declared before the futures, it also outlives them if an exception ends the function.
    std::vector<Converted> out(at.size());
    const auto convertRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            try {
                out[i].item = PosItem::fromDoc(*entries[static_cast<std::size_t>(at[i])].data);
            } catch (const RecordFormatError& error) {
                out[i].error = error.what();
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown; clamp raises that to 1 and
    // holds larger machines at 8.
    const unsigned threads =
        at.size() < kParallelFrom ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    if (threads == 1) {
        convertRange(0, at.size());
        return out;
    }
    // Rounded up so that the chunks cover everything: 5001 documents on 4 threads give 1251 each,
    // and the last range, cut by min, runs from 3753 to 5001.
    const std::size_t chunk = (at.size() + threads - 1) / threads;
    std::vector<std::future<void>> others;  // each joins when destroyed, failure or not
    for (unsigned t = 1; t < threads; ++t) {
        try {
            others.push_back(std::async(std::launch::async, convertRange, std::min(at.size(), t * chunk),
                                        std::min(at.size(), (t + 1) * chunk)));
        } catch (const std::system_error&) {
            break;  // no thread to be had: what none took is converted here
        }
    }
    convertRange(0, std::min(at.size(), chunk));
    // Empty when every thread started. If only one of three did, this takes over from 2 * 1251 =
    // 2502 to the end.
    convertRange(std::min(at.size(), (others.size() + 1) * chunk), at.size());
    for (auto& f : others) f.get();  // rethrows what is not a format error (out of memory)
    return out;
}

}  // namespace

void RawCatalog::rebuildItems() const {
    const MasterDocs& docs = collection(master_data::kItems);
    const auto& entries = docs.entries();
    // Each entry: an item kept from the built list (its position), one to convert (-1),
    // or one left out (-2, unreadable and unchanged).
    std::vector<int> kept(entries.size(), -1);
    std::vector<int> toConvert;
    toConvert.reserve(items_.built ? items_.changed.size() : entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString& id = entries[i].id;
        const bool changed = items_.changed.contains(id);
        // A changed id is never looked up, so its old conversion cannot be reused.
        const int before = items_.built && !changed ? builtPositionOf(id) : -1;
        if (before >= 0)
            kept[i] = before;
        else if (!changed && items_.unreadable.contains(id))
            kept[i] = -2;
        else
            toConvert.push_back(static_cast<int>(i));
    }
    std::vector<Converted> converted = convertItems(entries, toConvert);

    std::vector<PosItem> items;
    items.reserve(entries.size());
    std::vector<QString> ids;
    ids.reserve(entries.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString& id = entries[i].id;
        if (kept[i] >= 0) {
            // Copied, not moved: earlier snapshots may still share this list.
            items.push_back((*items_.built)[static_cast<std::size_t>(kept[i])]);
            ids.push_back(id);
            continue;
        }
        if (kept[i] == -2) continue;
        // converted holds one result for each -1 entry in the same order, so next advances only
        // here.
        Converted& c = converted[next++];
        if (c.item) {
            items.push_back(std::move(*c.item));
            ids.push_back(id);
            items_.unreadable.remove(id);
        } else {
            logSkipped(master_data::kItems, id, std::runtime_error(c.error));  // once, until the document changes
            items_.unreadable.insert(id);
        }
    }
    // Replaced only after the loop, because kept holds positions in the old list.
    items_.built = std::make_shared<const CatalogItems>(std::move(items));
    items_.builtIds = std::move(ids);
    items_.positionOf.reset();
}

SalesCatalog RawCatalog::build() const {
    // Parsed before the item cache is touched: if it throws, the change notes remain for the next
    // build.
    const BusinessUnitDefaults defaults = parseBusinessUnitDefaults(businessUnitDoc_);
    SalesCatalog c;
    c.defaultCustomerCode = defaults.defaultCustomerCode;
    c.defaultLocationCode = defaults.defaultLocationCode;
    c.visibleItemGroupCodes = defaults.visibleItemGroupCodes;
    c.salesMode = defaults.salesMode;
    c.zones = defaults.zones;

    // Without a reordering, every id in changed is also in changedInPlace, so a successful patch
    // covers all changes. With no changes at all, neither path runs and the old list is shared.
    const bool patched = items_.built && !items_.reordered && !items_.changedInPlace.isEmpty() && patchBuiltItems();
    if (!items_.built || (!items_.changed.isEmpty() && !patched)) rebuildItems();
    // Cleared only once the list is up to date; an exception from the rebuild leaves the notes in
    // place.
    items_.changed.clear();
    items_.changedInPlace.clear();
    items_.reordered = false;
    c.items = items_.built;
    c.groups = convertAll<ItemGroup>(master_data::kGroups, collection(master_data::kGroups), ItemGroup::fromDoc);
    c.categories =
        convertAll<ItemCategory>(master_data::kCategories, collection(master_data::kCategories), ItemCategory::fromDoc);
    c.customers =
        convertAll<PosCustomer>(master_data::kCustomers, collection(master_data::kCustomers), PosCustomer::fromDoc);
    c.locations =
        convertAll<PosLocation>(master_data::kLocations, collection(master_data::kLocations), PosLocation::fromDoc);
    return c;
}

}  // namespace tolv

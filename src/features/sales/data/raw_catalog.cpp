#include "features/sales/data/raw_catalog.h"

#include <QDebug>

#include "features/sales/data/sales_repository.h"
#include "core/records/record_format_error.h"

namespace tolv {

// --- MasterDocs

void MasterDocs::set(const QString& id, MasterDocData data) {
    const auto it = index_.constFind(id);
    if (it != index_.constEnd()) {
        entries_[static_cast<std::size_t>(*it)].data = std::move(data);
        return;
    }
    index_.insert(id, static_cast<int>(entries_.size()));
    entries_.push_back({id, std::move(data)});
}

bool MasterDocs::remove(const QString& id) {
    const auto it = index_.constFind(id);
    if (it == index_.constEnd()) return false;
    const int at = *it;
    index_.erase(it);
    entries_.erase(entries_.begin() + at);
    for (int i = at; i < static_cast<int>(entries_.size()); ++i) index_[entries_[static_cast<std::size_t>(i)].id] = i;
    return true;
}

void MasterDocs::clear() {
    entries_.clear();
    index_.clear();
}

const store::Map* MasterDocs::find(const QString& id) const {
    const auto it = index_.constFind(id);
    return it == index_.constEnd() ? nullptr : entries_[static_cast<std::size_t>(*it)].data.get();
}

// --- RawCatalog

namespace {

void logSkipped(const QString& collection, const QString& id, const std::exception& e) {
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

std::shared_ptr<const SalesRepository> stillOpen(const std::weak_ptr<const SalesRepository>& repo) {
    if (auto open = repo.lock()) return open;
    throw std::runtime_error("the sales repository was closed");
}

// The repository is held only weakly across the waits: it owns the database that holds
// them, and a load still waiting would keep it for ever.
async::Future<RawCatalog> loadRaw(std::weak_ptr<const SalesRepository> repo, QString companyId,
                                  QString businessUnitId, MasterDataSource source) {
    std::vector<async::Future<MasterDataDocs>> reads;
    for (const QString& name : master_data::kCollections)
        reads.push_back(stillOpen(repo)->fetchMasterData(companyId, name, source));
    const std::vector<MasterDataDocs> docs = co_await async::whenAll(std::move(reads));
    RawCatalog raw;
    for (std::size_t i = 0; i < docs.size(); ++i) raw.replaceCollection(master_data::kCollections[i], docs[i]);
    auto unit = stillOpen(repo)->fetchBusinessUnitDoc(companyId, businessUnitId, source);
    raw.setBusinessUnitDoc(co_await unit);
    co_return raw;
}

}  // namespace

RawCatalog::RawCatalog() {
    for (const QString& name : master_data::kCollections) collections_.emplace_back(name, MasterDocs{});
}

async::Future<RawCatalog> RawCatalog::load(std::shared_ptr<const SalesRepository> repo, QString companyId,
                                           QString businessUnitId, MasterDataSource source) {
    return loadRaw(repo, std::move(companyId), std::move(businessUnitId), source);
}

const MasterDocs& RawCatalog::collection(const QString& name) const {
    for (const auto& [n, docs] : collections_)
        if (n == name) return docs;
    static const MasterDocs none;
    return none;
}

MasterDocs& RawCatalog::mutableCollection(const QString& name) {
    for (auto& [n, docs] : collections_)
        if (n == name) return docs;
    collections_.emplace_back(name, MasterDocs{});
    return collections_.back().second;
}

void RawCatalog::itemChanged(const QString& id) {
    items_.changed.insert(id);
    items_.reordered = true;
}

void RawCatalog::setDocument(const QString& collection, const QString& id, store::Map data) {
    setDocument(collection, id, std::make_shared<const store::Map>(std::move(data)));
}

void RawCatalog::setDocument(const QString& collection, const QString& id, MasterDocData data) {
    MasterDocs& docs = mutableCollection(collection);
    const bool inPlace = docs.find(id) != nullptr;
    docs.set(id, std::move(data));
    if (collection != master_data::kItems) return;
    // A live change of a listed item keeps its place: only that item is converted again.
    items_.changed.insert(id);
    if (inPlace && items_.built && items_.positionOf.contains(id))
        items_.changedInPlace.append(id);
    else
        items_.reordered = true;
}

void RawCatalog::removeDocument(const QString& collection, const QString& id) {
    if (mutableCollection(collection).remove(id) && collection == master_data::kItems) itemChanged(id);
}

void RawCatalog::replaceCollection(const QString& collection, const MasterDataDocs& docs) {
    MasterDocs& target = mutableCollection(collection);
    target.clear();
    for (const auto& d : docs) target.set(d.id, d.data);
    if (collection == master_data::kItems) items_ = ItemCache{};
}

std::optional<store::Timestamp> RawCatalog::newestSyncedAt(const QString& collection) const {
    std::optional<store::Timestamp> newest;
    for (const auto& e : this->collection(collection).entries()) {
        const store::Value* v = e.data->find(master_data::kSyncedAt);
        if (!v || !v->isTimestamp()) continue;
        if (!newest || v->toTimestamp() > *newest) newest = v->toTimestamp();
    }
    return newest;
}

bool RawCatalog::patchBuiltItems() const {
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
        const int at = items_.positionOf.value(id, -1);
        if (at < 0 || (*items_.built)[static_cast<std::size_t>(at)].code != item->code) return false;
        changes.emplace_back(at, std::move(*item));
    }
    items_.built = items_.built->withReplaced(changes);
    return true;
}

void RawCatalog::rebuildItems() const {
    const MasterDocs& docs = collection(master_data::kItems);
    std::vector<PosItem> items;
    items.reserve(docs.entries().size());
    QHash<QString, int> positions;
    positions.reserve(static_cast<qsizetype>(docs.entries().size()));
    for (const auto& e : docs.entries()) {
        const bool changed = items_.changed.contains(e.id);
        const int before = items_.built && !changed ? items_.positionOf.value(e.id, -1) : -1;
        if (before >= 0) {
            positions.insert(e.id, static_cast<int>(items.size()));
            items.push_back((*items_.built)[static_cast<std::size_t>(before)]);
            continue;
        }
        if (!changed && items_.unreadable.contains(e.id)) continue;
        try {
            items.push_back(PosItem::fromDoc(*e.data));
            positions.insert(e.id, static_cast<int>(items.size()) - 1);
            items_.unreadable.remove(e.id);
        } catch (const RecordFormatError& error) {
            logSkipped(master_data::kItems, e.id, error);  // once, until the document changes
            items_.unreadable.insert(e.id);
        }
    }
    items_.built = std::make_shared<const CatalogItems>(std::move(items));
    items_.positionOf = std::move(positions);
}

SalesCatalog RawCatalog::build() const {
    const BusinessUnitDefaults defaults = parseBusinessUnitDefaults(businessUnitDoc_);
    SalesCatalog c;
    c.defaultCustomerCode = defaults.defaultCustomerCode;
    c.defaultLocationCode = defaults.defaultLocationCode;
    c.visibleItemGroupCodes = defaults.visibleItemGroupCodes;
    c.salesMode = defaults.salesMode;
    c.zones = defaults.zones;

    const bool patched = items_.built && !items_.reordered && !items_.changedInPlace.isEmpty() && patchBuiltItems();
    if (!items_.built || (!items_.changed.isEmpty() && !patched)) rebuildItems();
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

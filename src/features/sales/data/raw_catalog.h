#pragma once
// The catalogue before conversion: the five master-data collections as documents by id
// (in the order they were read) and the business unit's data. The live stage changes it
// in place; every SalesCatalog is a new snapshot built from it.
//
// A master-data document of the wrong shape leaves its item (group, customer, ...) out of
// the catalogue and is written to the debug log once; the rest still loads.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "features/sales/data/master_data_reads.h"
#include "features/sales/domain/sales_catalog.h"
#include "platform/async/future.h"
#include "platform/store/value.h"

namespace tolv {

class SalesRepository;

// Documents by id, insertion-ordered, with an index for the live changes. The index is
// made on the first lookup: a catalogue that is only built never needs it.
class MasterDocs {
public:
    struct Entry {
        QString id;
        MasterDocData data;  // never null
    };

    void set(const QString& id, MasterDocData data);  // in place when present, else appended
    bool remove(const QString& id);
    void clear();
    // The documents of one read, in its order; each id once, as every read gives them.
    void assign(const MasterDataDocs& docs);
    int size() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    const store::Map* find(const QString& id) const;

private:
    const QHash<QString, int>& index() const;

    std::vector<Entry> entries_;
    mutable QHash<QString, int> index_;
    mutable bool indexed_ = true;  // index_ matches entries_
};

class RawCatalog {
public:
    RawCatalog();

    // The five collections read in parallel with fetchMasterData, then the business unit's
    // document with the same source. Any failure fails the load.
    static async::Future<RawCatalog> load(std::shared_ptr<const SalesRepository> repo, QString companyId,
                                          QString businessUnitId, MasterDataSource source);

    const MasterDocs& collection(const QString& name) const;
    void setDocument(const QString& collection, const QString& id, store::Map data);
    void setDocument(const QString& collection, const QString& id, MasterDocData data);
    void removeDocument(const QString& collection, const QString& id);
    void replaceCollection(const QString& collection, const MasterDataDocs& docs);

    const std::optional<store::Map>& businessUnitDoc() const { return businessUnitDoc_; }
    void setBusinessUnitDoc(std::optional<store::Map> data) { businessUnitDoc_ = std::move(data); }

    // The greatest "syncedAt" of the collection, skipping documents without one.
    std::optional<store::Timestamp> newestSyncedAt(const QString& collection) const;

    // A new snapshot. Items converted before are reused, and while the items did not
    // change the snapshot shares the previous one's item list. Throws RecordFormatError
    // when the business unit's data has a value of the wrong kind.
    SalesCatalog build() const;

private:
    MasterDocs& mutableCollection(const QString& name);
    void itemChanged(const QString& id);

    std::vector<std::pair<QString, MasterDocs>> collections_;
    std::optional<store::Map> businessUnitDoc_;

    // The item list as last built, with each document's place in it: a rebuild converts
    // only the documents that changed since (the others are taken from this list), and
    // a change in place only swaps that item in.
    struct ItemCache {
        std::shared_ptr<const CatalogItems> built;  // null: convert every document
        std::vector<QString> builtIds;              // index in built -> document id
        std::optional<QHash<QString, int>> positionOf;  // builtIds' index, made when first asked
        QSet<QString> changed;                      // documents set since built
        QStringList changedInPlace;                 // of those, the ones that kept their place
        bool reordered = false;                     // added or removed since built
        QSet<QString> unreadable;                   // left out (and logged) until they change
    };
    // The built list with the documents changed in place swapped in; false when that
    // cannot be done (a document now unreadable, or its code changed).
    bool patchBuiltItems() const;
    void rebuildItems() const;
    // The document's index in the built list, or -1; the index by id is made on the first
    // call after a build (a live change), not by the build.
    int builtPositionOf(const QString& id) const;
    mutable ItemCache items_;
};

}  // namespace tolv

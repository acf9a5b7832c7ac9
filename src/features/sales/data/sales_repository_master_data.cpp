// The master-data reads of the sales repository: catalogue collections, the business
// unit's document and the synchronisation signal.
#include "features/sales/data/sales_repository.h"

namespace tolv {

namespace {

// ref is taken by value so that it lives in the coroutine's frame across the suspension. A missing
// document is a normal result, nullopt, whereas a failed read leaves through the future as an
// exception.
async::Future<std::optional<store::Map>> readDoc(store::DocumentReference ref, store::Source source) {
    const store::DocumentSnapshot snap = co_await ref.get(source);
    if (!snap.exists()) co_return std::nullopt;
    co_return snap.data();
}

}  // namespace

async::Stream<store::DocumentSnapshot> SalesRepository::watchBusinessUnit(const SalesScope& scope) const {
    return _businessUnitRef(scope).snapshots();
}

async::Stream<store::QuerySnapshot> SalesRepository::watchSyncMeta(const QString& companyId) const {
    return _companyCollection(companyId, master_data::kSyncMeta).snapshots();
}

// The comparison is strict: with t at 10:00:00, a document stamped exactly 10:00:00 is left out
// and one stamped 10:00:01 is delivered.
async::Stream<store::QuerySnapshot> SalesRepository::watchMasterDataChangedAfter(const QString& companyId,
                                                                                 const QString& collection,
                                                                                 store::Timestamp t) const {
    return _companyCollection(companyId, collection)
        .where(master_data::kSyncedAt, store::Op::Greater, store::Value(t))
        .snapshots();
}

// The try covers only what throws while the reference and the reader are set up, turning it into a
// failed future. A later failure already arrives through the returned future, so callers handle
// one kind of error.
async::Future<MasterDataDocs> SalesRepository::fetchMasterData(const QString& companyId, const QString& collection,
                                                               MasterDataSource source) const {
    try {
        return readMasterData(storeMasterDataReader(_companyCollection(companyId, collection)), source);
    } catch (...) {
        return async::makeFailed<MasterDataDocs>(std::current_exception());
    }
}

// A successful count is always wrapped in a filled optional, so 0 means an empty collection and
// not an unknown number. A failure is a failed future, never nullopt.
async::Future<std::optional<std::int64_t>> SalesRepository::countMasterData(const QString& companyId,
                                                                            const QString& collection) const {
    try {
        return _companyCollection(companyId, collection).count().then([](std::int64_t n) {
            return std::optional<std::int64_t>(n);
        });
    } catch (...) {
        return async::makeFailed<std::optional<std::int64_t>>(std::current_exception());
    }
}

// nullopt means that the chosen source answered and the document does not exist.
async::Future<std::optional<store::Map>> SalesRepository::fetchBusinessUnitDoc(const SalesScope& scope,
                                                                               MasterDataSource source) const {
    try {
        return readDoc(_businessUnitRef(scope), storeSourceOf(source));
    } catch (...) {
        return async::makeFailed<std::optional<store::Map>>(std::current_exception());
    }
}

}  // namespace tolv

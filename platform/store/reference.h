#pragma once
// References to collections and documents, and queries on a collection. All are cheap
// values that share their database; building one never touches the file. Malformed
// paths throw StoreException "invalid-argument" at once.
//
//   auto items = db.collection("companies").doc(companyId).collection("ITEM");
//   auto snap  = co_await items.where("syncedAt", ">", ts).get(store::Source::Server);
//   auto ref   = items.doc();  // a fresh automatic id, nothing written
//   co_await ref.set({{"code", "A1"}, {"createdAt", store::Value::serverTimestamp()}});
#include <QString>
#include <memory>
#include <optional>

#include "platform/async/future.h"
#include "platform/async/stream.h"
#include "platform/store/field_path.h"
#include "platform/store/snapshot.h"
#include "platform/store/types.h"
#include "platform/store/value.h"

namespace store {

namespace detail {
class Engine;
struct QueryShape;
struct Access;
}  // namespace detail

class CollectionReference;

class DocumentReference {
public:
    DocumentReference() = default;  // invalid; only for holding a place

    bool isValid() const { return engine_ != nullptr; }
    QString path() const;
    const QString& id() const { return id_; }
    CollectionReference parent() const;
    // A subcollection; path may hold several segments ("a/b/c", odd count).
    CollectionReference collection(const QString& path) const;

    async::Future<DocumentSnapshot> get(Source source = Source::Default) const;
    // Whole set replaces the document; merge changes only the fields given.
    async::Future<void> set(const Map& data, SetOptions options = {}) const;
    // Keys are dotted field paths; fails "not-found" when the document does not exist.
    async::Future<void> update(const Map& fields) const;
    async::Future<void> remove() const;  // deleting a missing document succeeds

    // Live snapshots: the first on a later loop turn, then one per change of the
    // document; metadata-only changes (pending writes acknowledged, network flips)
    // only when includeMetadataChanges.
    async::Stream<DocumentSnapshot> snapshots(bool includeMetadataChanges = false) const;

    bool operator==(const DocumentReference& o) const {
        return engine_ == o.engine_ && parent_ == o.parent_ && id_ == o.id_;
    }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::Engine> engine_;
    QString parent_;
    QString id_;
};

class Query {
public:
    Query() = default;

    Query where(const FieldPath& field, Op op, const Value& value) const;
    Query where(const FieldPath& field, const char* op, const Value& value) const;  // "==", ">", ...
    Query orderBy(const FieldPath& field, bool descending = false) const;
    Query limit(std::int64_t n) const;
    Query limitToLast(std::int64_t n) const;  // needs an orderBy
    // Cursors by values of the query's orders, in order (the document id for
    // FieldPath::documentId()).
    Query startAt(List values) const;
    Query startAfter(List values) const;
    Query endAt(List values) const;
    Query endBefore(List values) const;

    async::Future<QuerySnapshot> get(Source source = Source::Default) const;
    // The number of matching documents, from the server: fails "unavailable" offline.
    async::Future<std::int64_t> count() const;
    async::Stream<QuerySnapshot> snapshots(bool includeMetadataChanges = false) const;

    const QString& collectionPath() const;

protected:
    friend struct detail::Access;
    Query(std::shared_ptr<detail::Engine> engine, std::shared_ptr<const detail::QueryShape> shape)
        : engine_(std::move(engine)), shape_(std::move(shape)) {}
    template <class F>
    Query modified(F change) const;

    std::shared_ptr<detail::Engine> engine_;
    std::shared_ptr<const detail::QueryShape> shape_;
};

class CollectionReference : public Query {
public:
    CollectionReference() = default;

    const QString& path() const { return collectionPath(); }
    QString id() const;
    // The document that holds this collection; none for a root collection.
    std::optional<DocumentReference> parent() const;
    DocumentReference doc() const;  // a fresh automatic id; nothing is written
    DocumentReference doc(const QString& path) const;  // an id, or a relative path ("x/sub/y")
    // Writes a new document with an automatic id; completes when the write is acknowledged.
    async::Future<DocumentReference> add(const Map& data) const;

private:
    friend struct detail::Access;
    using Query::Query;
};

// 20 characters of [A-Za-z0-9] from the system's secure random source.
QString autoId();

}  // namespace store

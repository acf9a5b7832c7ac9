/*
 * Implements the handles callers hold: snapshots, document references, queries and collection
 * references, each little more than a shared engine with a path or a query shape. Writes become a
 * one-entry batch for the engine's commit, and queries grow by copying their shape. Reads go to
 * the server or to the local store, depending on the requested source and on whether the engine is
 * networked. Operations that return a future report a missing engine through that future, whereas
 * building a reference, query or stream throws at once.
 */
#include "platform/store/reference.h"


#include "platform/crypto/random_id.h"
#include "platform/store/internal/engine.h"
#include "platform/store/store_exception.h"

namespace store {

using detail::Access;
using detail::DocPtr;
using detail::Engine;
using detail::QueryShape;
using detail::Write;

namespace {

[[noreturn]] void invalid(const QString& message) {
    throw StoreException(QStringLiteral("invalid-argument"), message);
}

// Returned rather than thrown, so that the throw stands at the caller, inside the try block that
// turns it into a failed future.
StoreException offline() {
    return StoreException(QStringLiteral("unavailable"),
                          QStringLiteral("The client is offline: the server cannot be reached"));
}

// A handle may have no engine, and this has to run before engine_ is used.
void requireEngine(const std::shared_ptr<Engine>& e) {
    if (!e) invalid(QStringLiteral("This reference belongs to no database"));
}

// A sentinel stands for a change to make when writing, so it has no place in a query's order to
// start or end at.
void checkCursorValues(const List& values) {
    for (const auto& v : values)
        if (v.isSentinel()) invalid(QStringLiteral("A write sentinel cannot be a cursor value"));
}

// A read that may use the server waits, on a networked till, for the cache to hold the
// server's documents for the signed-in user before it reads the cache.
template <class F>
auto afterCatchUp(const std::shared_ptr<detail::Engine>& engine, Source source, F read) -> decltype(read()) {
    // Only a Default read on a networked engine with a stale cache waits. A Cache read takes what
    // is there, so it also works when the server cannot be reached.
    if (source != Source::Default || !engine->networked() || engine->cacheCurrent()) return read();
    return engine->whenCacheCurrent().then(std::move(read));
}

}  // namespace

QString autoId() { return crypto::randomId(20); }

// --- DocumentSnapshot

QString DocumentSnapshot::path() const { return parent_ + QLatin1Char('/') + id_; }

DocumentReference DocumentSnapshot::reference() const { return Access::docRef(engine_, parent_, id_); }

// A missing document and one without fields look the same here. The shared empty map lets a
// reference be returned in both cases.
const Map& DocumentSnapshot::data() const {
    static const Map empty;
    return data_ ? *data_ : empty;
}

// The document id is not stored among the fields, so asking for it gives nullptr, as for a
// document that does not exist.
const Value* DocumentSnapshot::get(const FieldPath& field) const {
    if (!data_ || field.isDocumentId()) return nullptr;
    return detail::lookupField(*data_, field);
}

// --- DocumentReference

QString DocumentReference::path() const { return parent_ + QLatin1Char('/') + id_; }

CollectionReference DocumentReference::parent() const {
    requireEngine(engine_);
    return Access::collectionRef(engine_, parent_);
}

// The path may go down several levels: "orders/42/lines" on the document "shops/7" gives
// "shops/7/orders/42/lines". It is checked on its own before being joined.
CollectionReference DocumentReference::collection(const QString& path) const {
    requireEngine(engine_);
    detail::splitPath(path, false);
    return Access::collectionRef(engine_, this->path() + QLatin1Char('/') + path);
}

async::Future<DocumentSnapshot> DocumentReference::get(Source source) const {
    try {
        requireEngine(engine_);
        if (source == Source::Server && !engine_->online()) throw offline();
        // The local rule check below is not made on this way. With an engine that is online but
        // not networked, a Server read goes on to the local store instead.
        if (source == Source::Server && engine_->networked()) return engine_->serverGet(parent_, id_);
    } catch (...) {
        return async::makeFailed<DocumentSnapshot>(std::current_exception());
    }
    const DocumentReference self = *this;
    // The read may run after this reference is gone, so the lambda keeps a copy, which also keeps
    // the engine alive.
    return afterCatchUp(engine_, source, [self, source]() -> async::Future<DocumentSnapshot> {
        try {
            const auto& engine = self.engine_;
            DocPtr doc = engine->getDocument(self.parent_, self.id_);
            // The rule is given the document's data, so the load has to come first. It still runs
            // before the check for a missing document, so a refused caller gets the refusal and
            // does not learn whether the document is there.
            engine->checkRule(RuleRequest::Operation::Get, self.path(), doc ? doc->data.get() : nullptr, nullptr);
            // Only an explicit Cache read fails on a missing document, because the cache cannot
            // tell whether the server has it. Other reads return a snapshot without data.
            if (source == Source::Cache && !doc)
                throw StoreException(QStringLiteral("unavailable"),
                                     QStringLiteral("Failed to get document from cache: %1").arg(self.path()));
            SnapshotMetadata meta = engine->metadataFor(self.parent_, self.id_);
            // The caller asked for the cache, so the snapshot says so even if the engine regards
            // its copy as current.
            if (source == Source::Cache) meta.fromCache = true;
            return async::makeReady(Access::snapshot(engine, self.parent_, self.id_, doc ? doc->data : nullptr, meta));
        } catch (...) {
            return async::makeFailed<DocumentSnapshot>(std::current_exception());
        }
    });
}

async::Future<void> DocumentReference::set(const Map& data, SetOptions options) const {
    if (!engine_) return async::makeFailed<void>(StoreException(QStringLiteral("invalid-argument"), QStringLiteral("No database")));
    Write w;
    w.kind = options.merge ? Write::Kind::Merge : Write::Kind::Set;
    w.parent = parent_;
    w.id = id_;
    w.data = data;
    std::vector<Write> writes;
    writes.push_back(std::move(w));
    return engine_->commit(std::move(writes));
}

async::Future<void> DocumentReference::update(const Map& fields) const {
    try {
        requireEngine(engine_);
        Write w;
        w.kind = Write::Kind::Update;
        w.parent = parent_;
        w.id = id_;
        // Turns the map's keys into field paths and may throw on a bad one, hence the try block
        // around the whole method.
        w.fields = detail::parseUpdateFields(fields);
        std::vector<Write> writes;
        writes.push_back(std::move(w));
        return engine_->commit(std::move(writes));
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }
}

async::Future<void> DocumentReference::remove() const {
    if (!engine_) return async::makeFailed<void>(StoreException(QStringLiteral("invalid-argument"), QStringLiteral("No database")));
    Write w;
    w.kind = Write::Kind::Delete;
    w.parent = parent_;
    w.id = id_;
    std::vector<Write> writes;
    writes.push_back(std::move(w));
    return engine_->commit(std::move(writes));
}

async::Stream<DocumentSnapshot> DocumentReference::snapshots(bool includeMetadataChanges) const {
    requireEngine(engine_);
    auto engine = engine_;
    QString parent = parent_, id = id_;
    // Nothing is registered until the stream runs this function, and each run gets its own
    // listener id.
    return async::Stream<DocumentSnapshot>(
        [engine, parent, id, includeMetadataChanges](async::Handlers<DocumentSnapshot> h) {
            const int lid = engine->listenDocument(parent, id, includeMetadataChanges, std::move(h));
            // The subscription holds the engine weakly: one that is kept for long does not keep
            // the database open, and cancelling it after the engine has gone does nothing.
            std::weak_ptr<Engine> weak = engine;
            return async::Subscription([weak, lid] {
                if (auto e = weak.lock()) e->unlisten(lid);
            });
        });
}

// --- Query

template <class F>
Query Query::modified(F change) const {
    // The change is made on a fresh copy, so the query it came from, and any read or listener
    // sharing the old shape, are unaffected. If the change throws, the copy is dropped.
    requireEngine(engine_);
    auto shape = std::make_shared<QueryShape>(*shape_);
    change(*shape);
    return Query(engine_, std::move(shape));
}

const QString& Query::collectionPath() const {
    static const QString none;
    return shape_ ? shape_->collection : none;
}

Query Query::where(const FieldPath& field, Op op, const Value& value) const {
    return modified([&](QueryShape& s) { s.addFilter(detail::Filter{field, op, value}); });
}

Query Query::where(const FieldPath& field, const char* op, const Value& value) const {
    return where(field, parseOp(QString::fromLatin1(op)), value);
}

Query Query::orderBy(const FieldPath& field, bool descending) const {
    return modified([&](QueryShape& s) { s.addOrder(detail::OrderBy{field, descending}); });
}

// limit and limitToLast share one number and a flag, so the later call wins:
// limit(5).limitToLast(3) asks for the last 3 rows.
Query Query::limit(std::int64_t n) const {
    if (n <= 0) invalid(QStringLiteral("limit must be positive"));
    return modified([&](QueryShape& s) {
        s.limit = n;
        s.limitToLast = false;
    });
}

Query Query::limitToLast(std::int64_t n) const {
    if (n <= 0) invalid(QStringLiteral("limitToLast must be positive"));
    return modified([&](QueryShape& s) {
        s.limit = n;
        s.limitToLast = true;
    });
}

Query Query::startAt(List values) const {
    checkCursorValues(values);
    return modified([&](QueryShape& s) {
        // The flag is the bound's inclusive member: true keeps rows equal to the cursor, false in
        // startAfter leaves them out. Both set the same start, so the later call replaces the
        // earlier.
        s.start = detail::Bound{std::move(values), true};
        // Checked at once against the filters and orderings added so far, so a cursor that does
        // not fit them throws here and not at the read.
        s.validateForRun();
    });
}

Query Query::startAfter(List values) const {
    checkCursorValues(values);
    return modified([&](QueryShape& s) {
        s.start = detail::Bound{std::move(values), false};
        s.validateForRun();
    });
}

Query Query::endAt(List values) const {
    checkCursorValues(values);
    return modified([&](QueryShape& s) {
        // The end bound is separate from the start, so a query can have both; endAt and endBefore
        // replace each other.
        s.end = detail::Bound{std::move(values), true};
        s.validateForRun();
    });
}

Query Query::endBefore(List values) const {
    checkCursorValues(values);
    return modified([&](QueryShape& s) {
        s.end = detail::Bound{std::move(values), false};
        s.validateForRun();
    });
}

async::Future<QuerySnapshot> Query::get(Source source) const {
    try {
        requireEngine(engine_);
        if (source == Source::Server && !engine_->online()) throw offline();
        const QueryShape& q = *shape_;
        if (source == Source::Server && engine_->networked()) {
            // Validated before sending, so a query that cannot run fails without a round trip.
            q.validateForRun();
            return engine_->serverQuery(q);
        }
    } catch (...) {
        return async::makeFailed<QuerySnapshot>(std::current_exception());
    }
    return afterCatchUp(engine_, source, [engine = engine_, shape = shape_, source]() -> async::Future<QuerySnapshot> {
        try {
            const QueryShape& q = *shape;
            // A list rule gets no document data, so it is decided before any row is read, unlike
            // the single-document read.
            engine->checkRule(RuleRequest::Operation::List, q.collection, nullptr, nullptr);
            const auto docs = engine->runQuery(q);
            // A Default read made while offline is also marked as from the cache, since the server
            // could not confirm it.
            const bool fromCache = source == Source::Cache || !engine->online();
            QuerySnapshot snap;
            snap.docs.reserve(docs.size());
            snap.docChanges.reserve(docs.size());
            for (const auto& d : docs) {
                const bool pending = engine->isPending(q.collection, d->id);
                // One pending document is enough to mark the whole result as pending.
                snap.metadata.hasPendingWrites |= pending;
                snap.docs.push_back(Access::snapshot(engine, q.collection, d->id, d->data, SnapshotMetadata{fromCache, pending}));
            }
            snap.metadata.fromCache = fromCache;
            // A one-time read has no earlier result to compare with, so each document counts as
            // added, with old index -1 and its position as the new one: three documents get 0, 1
            // and 2.
            for (int i = 0; i < static_cast<int>(snap.docs.size()); ++i)
                snap.docChanges.push_back(DocumentChange{DocumentChange::Type::Added, snap.docs[static_cast<size_t>(i)], -1, i});
            return async::makeReady(std::move(snap));
        } catch (...) {
            return async::makeFailed<QuerySnapshot>(std::current_exception());
        }
    });
}

// Takes no source and fails when offline rather than count a cache that may be incomplete.
async::Future<std::int64_t> Query::count() const {
    try {
        requireEngine(engine_);
        if (!engine_->online()) throw offline();
        if (engine_->networked()) {
            shape_->validateForRun();
            return engine_->serverCount(*shape_);
        }
        engine_->checkRule(RuleRequest::Operation::List, shape_->collection, nullptr, nullptr);
        return async::makeReady(engine_->countQuery(*shape_));
    } catch (...) {
        return async::makeFailed<std::int64_t>(std::current_exception());
    }
}

async::Stream<QuerySnapshot> Query::snapshots(bool includeMetadataChanges) const {
    requireEngine(engine_);
    auto engine = engine_;
    auto shape = shape_;
    return async::Stream<QuerySnapshot>([engine, shape, includeMetadataChanges](async::Handlers<QuerySnapshot> h) {
        try {
            shape->validateForRun();
        } catch (...) {
            // Posted instead of called directly, so the handler does not run before the caller has
            // received its subscription. That subscription is empty, as no listener was
            // registered.
            if (h.onError) async::post([onError = h.onError, e = std::current_exception()] { onError(e); });
            return async::Subscription();
        }
        const int lid = engine->listenQuery(shape, includeMetadataChanges, std::move(h));
        std::weak_ptr<Engine> weak = engine;
        return async::Subscription([weak, lid] {
            if (auto e = weak.lock()) e->unlisten(lid);
        });
    });
}

// --- CollectionReference

QString CollectionReference::id() const {
    // For a top-level collection lastIndexOf gives -1, so mid starts at 0 and returns the whole
    // path.
    const QString& p = path();
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<DocumentReference> CollectionReference::parent() const {
    requireEngine(engine_);
    const QString& p = path();
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // No slash means a top-level collection, which lies under no document. Otherwise
    // "shops/7/orders" is cut at 7 to "shops/7", then at 5 to the collection "shops" and the id
    // "7".
    if (slash < 0) return std::nullopt;
    const QString docPath = p.left(slash);
    const qsizetype docSlash = docPath.lastIndexOf(QLatin1Char('/'));
    return Access::docRef(engine_, docPath.left(docSlash), docPath.mid(docSlash + 1));
}

// Only makes up an id; nothing is stored until the reference is written to, and two calls give two
// different references.
DocumentReference CollectionReference::doc() const {
    requireEngine(engine_);
    return Access::docRef(engine_, path(), autoId());
}

DocumentReference CollectionReference::doc(const QString& relative) const {
    requireEngine(engine_);
    if (!relative.contains(QLatin1Char('/'))) {
        detail::checkDocumentId(relative);
        return Access::docRef(engine_, path(), relative);
    }
    // A path with slashes is joined first and checked whole: "7/orders/42" on "shops" gives id
    // "42" in "shops/7/orders", while "7/orders" would end at a collection and is refused.
    const QString full = path() + QLatin1Char('/') + relative;
    detail::splitPath(full, true);
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    return Access::docRef(engine_, full.left(slash), full.mid(slash + 1));
}

async::Future<DocumentReference> CollectionReference::add(const Map& data) const {
    try {
        const DocumentReference ref = doc();
        // The reference is handed over only after the write's future completes, so the caller does
        // not get it for a document still being committed.
        return ref.set(data).then([ref]() { return ref; });
    } catch (...) {
        return async::makeFailed<DocumentReference>(std::current_exception());
    }
}

}  // namespace store

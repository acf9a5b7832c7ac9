/*
 * Opens a database on SQLite or PostgreSQL, serves its reads through a cache of decoded documents,
 * and checks paths and access rules. Single-document reads first catch up with the change log,
 * because the cache is trusted without a version check; queries take their rows from storage and
 * match cached records by version. lastSeq_ marks how far the log has been applied, and
 * lastDataVersion_ tells when it needs reading again. Rule checks get callbacks that read through
 * the same cache. Closing empties the engine's state before any waiting caller is told.
 */
#include "platform/store/internal/engine.h"

#include <QFileSystemWatcher>
#include <algorithm>
#include <chrono>

#include "platform/store/internal/engine_parts.h"
#include "platform/store/internal/net_state.h"
#include "platform/store/internal/postgres_storage.h"
#include "platform/store/internal/sqlite_storage.h"

namespace store::detail {

// --- paths

std::vector<QString> splitPath(const QString& path, bool document) {
    if (path.isEmpty()) fail("invalid-argument", QStringLiteral("An empty path"));
    // split keeps empty parts, so "/a", "a/" and "a//b" each yield an empty segment and are
    // refused below.
    const QStringList parts = path.split(QLatin1Char('/'));
    std::vector<QString> out;
    out.reserve(static_cast<size_t>(parts.size()));
    for (const QString& p : parts) {
        if (p.isEmpty()) fail("invalid-argument", QStringLiteral("Path \"%1\" has an empty segment").arg(path));
        // Both back-ends must hold every path alike, and PostgreSQL's text has no NUL.
        if (p.contains(QChar(0))) fail("invalid-argument", QStringLiteral("A path segment holds a NUL character"));
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            fail("invalid-argument", QStringLiteral("Path \"%1\" has a segment \"%2\"").arg(path, p));
        out.push_back(p);
    }
    // Collections and documents alternate along a path: "shops/a" has 2 segments and names a
    // document, "shops/a/items" has 3 and names a collection.
    const bool even = out.size() % 2 == 0;
    if (document && !even)
        fail("invalid-argument", QStringLiteral("\"%1\" is not a document path (even number of segments)").arg(path));
    if (!document && even)
        fail("invalid-argument", QStringLiteral("\"%1\" is not a collection path (odd number of segments)").arg(path));
    return out;
}

// Holds an id to the rules splitPath sets for one segment, and also refuses a slash, so that
// parent + "/" + id splits back into the same parts.
void checkDocumentId(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QChar(0)) || id == QLatin1String(".") ||
        id == QLatin1String(".."))
        fail("invalid-argument", QStringLiteral("Invalid document id \"%1\"").arg(id));
}

// Engines are compared by pointer, so a reference from another Engine is refused even if both
// opened the same file. Only kind, parent and id are set; the payload is left to the caller.
Write writeFor(const std::shared_ptr<Engine>& engine, const DocumentReference& ref, Write::Kind kind) {
    if (!ref.isValid() || Access::engine(ref) != engine)
        throw StoreException(QStringLiteral("invalid-argument"),
                             QStringLiteral("The document belongs to another database"));
    Write w;
    w.kind = kind;
    w.parent = Access::parent(ref);
    w.id = ref.id();
    return w;
}

// --- open

namespace {

// A non-empty postgres setting wins, and file then plays no part in choosing the storage.
std::unique_ptr<Storage> openStorage(const QString& file, const Database::Settings& settings) {
    if (!settings.postgres.isEmpty()) return std::make_unique<PostgresStorage>(settings.postgres, settings.connectLater);
    return std::make_unique<SqliteStorage>(file);
}

}  // namespace

// The initializers depend on the members' declaration order: settings_ is read by openStorage, and
// storage_ is a reference into ownedStorage_, which must exist first and live as long as the
// engine.
Engine::Engine(const QString& file, Settings settings)
    : file_(file),
      settings_(settings),
      ownedStorage_(openStorage(file, settings_)),
      storage_(*ownedStorage_) {
    // The cache starts empty, so changes up to this number need no catch-up; only later ones can
    // make a cached record stale.
    lastSeq_ = storage_.openedAtSeq();
    try {
        lastDataVersion_ = storage_.dataVersion();
    } catch (const StoreException& e) {
        // Not reached yet (connectLater): the first catch-up reads the log from the start.
        if (e.code() != QLatin1String("unavailable")) throw;
    }
}

// The watcher and both timers go while all other members still exist.
Engine::~Engine() {
    watcher_.reset();
    recheckTimer_.reset();
    pollTimer_.reset();
}

void Engine::close() {
    if (closed_) return;
    // Set before anything else, so a commit attempted from here on fails at once and a second
    // close() does nothing.
    closed_ = true;
    const std::exception_ptr error = std::make_exception_ptr(closedError());
    // Every wait is taken out before any fails, so none meets a half-emptied engine.
    std::vector<async::Promise<void>> writes;
    for (auto& pw : pending_) writes.push_back(std::move(pw.promise));
    pending_.clear();
    listeners_.clear();
    updatePollTimer();
    if (net_) netClose(error);
    // Failed last and from a local list: code resumed by an error finds no pending writes or
    // listeners left behind.
    for (auto& p : writes) p.setError(error);
}

// --- catching up with other connections

void Engine::syncFromOthers() {
    // An unchanged data version means there is nothing to catch up with, so the log is not read.
    const std::int64_t v = storage_.dataVersion();
    if (v == lastDataVersion_) return;
    lastDataVersion_ = v;
    catchUp();
}

// Reads the log after lastSeq_ and drops each changed document from the cache. If entries are
// missing, it can't know which documents changed, so it drops the whole cache and has every
// listener refresh in full.
void Engine::catchUp() {
    std::vector<Key> keys;
    bool gap = false;
    bool first = true;
    storage_.changesSince(lastSeq_, [&](std::int64_t seq, QString parent, QString id) {
        // With lastSeq_ at 40, a first entry of 41 continues the log, while 57 means that 41 to 56
        // are gone. Only the first entry is tested; lastSeq_ still advances to the end either way.
        if (first && seq != lastSeq_ + 1) gap = true;  // the log was trimmed past us
        first = false;
        lastSeq_ = seq;
        if (!gap) keys.emplace_back(std::move(parent), std::move(id));
    });
    if (gap) {
        invalidateAll();
        notifyObservers();
        return;
    }
    if (keys.empty()) return;
    // A document changed three times is logged three times; it needs dropping and marking once.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const auto& [parent, id] : keys) storeInCache(parent, id, nullptr);  // read again when asked for
    markChanged(keys);
    notifyObservers();
}

// --- reads

// Each read starts by evicting what the budget no longer allows: documents held only
// for the moment of an earlier read or commit are free by now.

DocPtr Engine::getDocument(const QString& parent, const QString& id) {
    // The order matters: lookup returns a cached record as it is, so the catch-up must have
    // dropped stale ones before.
    evictIfNeeded();
    syncFromOthers();
    return lookup(parent, id);
}

std::vector<DocPtr> Engine::runQuery(const QueryShape& q) {
    q.validateForRun();
    evictIfNeeded();
    // No catch-up needed: the rows come from the file, and a cached record is only
    // used when it is of the row's version.
    std::vector<DocPtr> out;
    // Records collected in out count as held, so the eviction done per row passes over them. A
    // large result can therefore keep the cache above its budget until the caller lets go of it.
    storage_.query(q, [&](const QString& id, std::int64_t version, const char* body, int size) {
        out.push_back(recordFor(q.collection, id, version, body, size));
    });
    return out;
}

std::int64_t Engine::countQuery(const QueryShape& q) {
    q.validateForRun();
    // Counted by the storage, so no record is decoded and the cache stays untouched.
    return storage_.count(q);
}

bool Engine::isPending(const QString& parent, const QString& id) const {
    // Uses find rather than operator[], so asking about a document never adds an entry to the
    // counts.
    auto it = pendingCount_.find(parent);
    if (it == pendingCount_.end()) return false;
    auto jt = it->second.find(id);
    return jt != it->second.end() && jt->second > 0;
}

SnapshotMetadata Engine::metadataFor(const QString& parent, const QString& id) const {
    return SnapshotMetadata{!online_, isPending(parent, id)};
}

void Engine::checkRule(RuleRequest::Operation op, const QString& path, const Map* before, const Map* after,
                       const BatchView* batch) const {
    // An admin engine, or one with no rules set, allows everything.
    if (settings_.admin || !rules_) return;
    checkRuleFor(rules_, authUid_, op, path, before, after, batch);
}

bool Engine::listenerMayRead(RuleRequest::Operation op, const QString& path, const Map* stored) const {
    // Until a networked till's cache is synced for the signed-in user, the user's own
    // documents the rules read may not be in it yet: a refusal then waits for the sync
    // (which refreshes every listener) instead of failing the listener for good.
    if (net_ && net_->syncedUid != authUid_) {
        try {
            checkRule(op, path, stored, nullptr);
        } catch (const StoreException& e) {
            // Only a refusal turns into waiting; other errors still reach the caller.
            if (e.code() == QLatin1String("permission-denied")) return false;
            throw;
        }
        return true;
    }
    // From here a refusal leaves as an exception, so false is never returned once the cache is
    // synced or when there is no network state.
    checkRule(op, path, stored, nullptr);
    return true;
}

// Builds the request the rules function judges, with callbacks for the other documents it may want
// to see. The function returns a refusal text, thrown as "permission-denied", or nothing to allow
// the operation.
void Engine::checkRuleFor(const RulesFn& rules, const QString& uid, RuleRequest::Operation op, const QString& path,
                          const Map* before, const Map* after, const BatchView* batch) const {
    if (!rules) return;
    RuleRequest req;
    req.operation = op;
    req.path = path;
    req.authUid = uid;
    if (before) req.before = *before;
    if (after) req.after = *after;
    Engine* self = const_cast<Engine*>(this);  // lookups only fill the read cache
    req.read = [self](const QString& docPath) -> std::optional<Map> {
        splitPath(docPath, true);  // throws on a malformed path
        // "shops/a/items/b" becomes parent "shops/a/items" and id "b". This uses lookup, not
        // getDocument, so a check doesn't start a catch-up of its own.
        const qsizetype slash = docPath.lastIndexOf(QLatin1Char('/'));
        DocPtr doc = self->lookup(docPath.left(slash), docPath.mid(slash + 1));
        if (!doc || !doc->data) return std::nullopt;
        return *doc->data;
    };
    // Without a batch, the state after is the same as the stored one.
    req.readAfter = req.read;
    if (batch && batch->applied && batch->index) {
        // Documents the commit touches are answered from its results, with nullptr read as
        // deleted; others fall back to the stored state. The batch is captured as a bare pointer,
        // so the request must not outlive the check.
        req.readAfter = [batch, read = req.read](const QString& docPath) -> std::optional<Map> {
            const auto it = batch->index->constFind(docPath);
            if (it == batch->index->constEnd()) return read(docPath);
            const auto& data = (*batch->applied)[static_cast<std::size_t>(*it)].second;
            if (!data) return std::nullopt;
            return *data;
        };
        for (auto it = batch->index->constBegin(); it != batch->index->constEnd(); ++it)
            if (it.key() != path) req.batchPaths.push_back(it.key());
    }
    // Answers from storage alone: unlike readAfter, it doesn't look at the batch.
    req.query = [self](const QString& collection, const QString& field,
                       const Value& value) -> std::vector<std::pair<QString, Map>> {
        splitPath(collection, false);
        QueryShape shape;
        shape.collection = collection;
        shape.addFilter(Filter{FieldPath(field), Op::Equal, value});
        std::vector<std::pair<QString, Map>> out;
        for (const DocPtr& doc : self->runQuery(shape))
            if (doc && doc->data) out.emplace_back(doc->id, *doc->data);
        return out;
    };
    if (auto refusal = rules(req)) fail("permission-denied", *refusal);
}


// --- Access

DocumentSnapshot Access::snapshot(const std::shared_ptr<Engine>& engine, const QString& parent, const QString& id,
                                  std::shared_ptr<const Map> data, SnapshotMetadata meta) {
    // The data pointer is moved in, so the snapshot shares the immutable map instead of copying
    // it.
    DocumentSnapshot s;
    s.engine_ = engine;
    s.parent_ = parent;
    s.id_ = id;
    s.data_ = std::move(data);
    s.metadata_ = meta;
    return s;
}

DocumentReference Access::docRef(std::shared_ptr<Engine> engine, QString parent, QString id) {
    // Checks nothing; parent and id must already be valid.
    DocumentReference r;
    r.engine_ = std::move(engine);
    r.parent_ = std::move(parent);
    r.id_ = std::move(id);
    return r;
}

CollectionReference Access::collectionRef(std::shared_ptr<Engine> engine, QString path) {
    CollectionReference c;
    // A collection handle is a query shape with just its path set, and the path isn't checked
    // here.
    auto shape = std::make_shared<QueryShape>();
    shape->collection = std::move(path);
    c.engine_ = std::move(engine);
    c.shape_ = std::move(shape);
    return c;
}

}  // namespace store::detail

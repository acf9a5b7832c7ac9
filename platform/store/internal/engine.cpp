#include "platform/store/internal/engine.h"

#include <sqlite3.h>

#include <QHash>
#include <algorithm>
#include <chrono>
#include <set>

#include "platform/async/event_loop.h"
#include "platform/store/internal/codec.h"
#include "platform/store/store_exception.h"

namespace store::detail {

namespace {

constexpr int kSchemaVersion = 1;
constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;
constexpr std::int64_t kChangeLogKeep = 20000;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

[[noreturn]] void fail(const char* code, const QString& message) {
    throw StoreException(QString::fromLatin1(code), message);
}

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

}  // namespace

// A prepared statement, reset after each use.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            fail("internal", QStringLiteral("SQL prepare failed: ") + sqliteMessage(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }

    Statement& bind(int i, const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        check(sqlite3_bind_text(stmt_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    // The blob must live until reset().
    Statement& bindBlob(int i, const QByteArray& b) {
        check(sqlite3_bind_blob(stmt_, i, b.constData(), static_cast<int>(b.size()), SQLITE_STATIC));
        return *this;
    }
    // True while a row is ready; throws on failure ("unavailable" when the file is busy).
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        const QString msg = sqliteMessage(db_);
        sqlite3_reset(stmt_);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) fail("unavailable", QStringLiteral("Database busy: ") + msg);
        fail("internal", QStringLiteral("SQL step failed: ") + msg);
    }
    void run() {
        step();
        reset();
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t int64(int c) const { return sqlite3_column_int64(stmt_, c); }
    QString text(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, c));
    }
    const char* blob(int c) const { return static_cast<const char*>(sqlite3_column_blob(stmt_, c)); }
    int bytes(int c) const { return sqlite3_column_bytes(stmt_, c); }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail("internal", QStringLiteral("SQL bind failed: ") + sqliteMessage(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

namespace {

struct Reset {
    Statement& s;
    ~Reset() { s.reset(); }
};

bool idLess(const DocPtr& a, const QString& id) { return compareText(a->id, id) < 0; }

}  // namespace

// --- paths

std::vector<QString> splitPath(const QString& path, bool document) {
    if (path.isEmpty()) fail("invalid-argument", QStringLiteral("An empty path"));
    const QStringList parts = path.split(QLatin1Char('/'));
    std::vector<QString> out;
    out.reserve(static_cast<size_t>(parts.size()));
    for (const QString& p : parts) {
        if (p.isEmpty()) fail("invalid-argument", QStringLiteral("Path \"%1\" has an empty segment").arg(path));
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            fail("invalid-argument", QStringLiteral("Path \"%1\" has a segment \"%2\"").arg(path, p));
        out.push_back(p);
    }
    const bool even = out.size() % 2 == 0;
    if (document && !even)
        fail("invalid-argument", QStringLiteral("\"%1\" is not a document path (even number of segments)").arg(path));
    if (!document && even)
        fail("invalid-argument", QStringLiteral("\"%1\" is not a collection path (odd number of segments)").arg(path));
    return out;
}

void checkDocumentId(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id == QLatin1String(".") || id == QLatin1String(".."))
        fail("invalid-argument", QStringLiteral("Invalid document id \"%1\"").arg(id));
}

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

// --- listeners

struct Engine::Listener {
    int id = 0;
    bool isDocument = false;
    bool includeMetadata = false;
    // document listener
    QString parent;
    QString docId;
    DocPtr lastDoc;
    // query listener
    std::shared_ptr<const QuerySpec> shape;
    std::vector<Entry> results;
    std::set<QString> changedIds;
    bool full = true;  // re-run the whole query next time

    bool started = false;
    bool dirty = true;
    SnapshotMetadata lastMeta;
    async::Handlers<DocumentSnapshot> onDocument;
    async::Handlers<QuerySnapshot> onQuery;
};

// --- open

Engine::Engine(const QString& file, Settings settings) : file_(file), settings_(settings) { openFile(); }

Engine::~Engine() {
    pollTimer_.reset();
    selectDoc_.reset();
    selectCollection_.reset();
    upsertDoc_.reset();
    deleteDoc_.reset();
    insertChange_.reset();
    changesSince_.reset();
    dataVersion_.reset();
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    prune_.reset();
    if (db_) sqlite3_close_v2(db_);
}

void Engine::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "unknown");
        sqlite3_free(err);
        fail("unavailable", QStringLiteral("Database %1: %2").arg(file_, msg));
    }
}

void Engine::openFile() {
    const int rc = sqlite3_open_v2(file_.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db_ ? sqliteMessage(db_) : QString::fromUtf8(sqlite3_errstr(rc));
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        fail("unavailable", QStringLiteral("Cannot open %1: %2").arg(file_, msg));
    }
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode=WAL");
    // A write's future completes only once the commit is on disk.
    exec("PRAGMA synchronous=FULL");
    exec("BEGIN IMMEDIATE");
    try {
        exec("CREATE TABLE IF NOT EXISTS _store_schema(version INTEGER NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS _store_documents("
             "parent TEXT NOT NULL, id TEXT NOT NULL, body BLOB NOT NULL, version INTEGER NOT NULL,"
             "PRIMARY KEY(parent, id)) WITHOUT ROWID");
        exec("CREATE TABLE IF NOT EXISTS _store_changes("
             "seq INTEGER PRIMARY KEY AUTOINCREMENT, parent TEXT NOT NULL, id TEXT NOT NULL)");
        Statement version(db_, "SELECT version FROM _store_schema");
        if (version.step()) {
            const auto v = version.int64(0);
            version.reset();
            if (v > kSchemaVersion)
                fail("failed-precondition",
                     QStringLiteral("%1 was written by a newer version (schema %2)").arg(file_).arg(v));
        } else {
            version.reset();
            Statement insert(db_, "INSERT INTO _store_schema(version) VALUES(?)");
            insert.bind(1, std::int64_t{kSchemaVersion}).run();
        }
        Statement seq(db_, "SELECT seq FROM sqlite_sequence WHERE name = '_store_changes'");
        lastSeq_ = seq.step() ? seq.int64(0) : 0;
        seq.reset();
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
    selectDoc_ = std::make_unique<Statement>(db_, "SELECT body, version FROM _store_documents WHERE parent = ? AND id = ?");
    selectCollection_ =
        std::make_unique<Statement>(db_, "SELECT id, body, version FROM _store_documents WHERE parent = ? ORDER BY id");
    upsertDoc_ = std::make_unique<Statement>(
        db_, "INSERT OR REPLACE INTO _store_documents(parent, id, body, version) VALUES(?, ?, ?, ?)");
    deleteDoc_ = std::make_unique<Statement>(db_, "DELETE FROM _store_documents WHERE parent = ? AND id = ?");
    insertChange_ = std::make_unique<Statement>(db_, "INSERT INTO _store_changes(parent, id) VALUES(?, ?)");
    changesSince_ = std::make_unique<Statement>(db_, "SELECT seq, parent, id FROM _store_changes WHERE seq > ? ORDER BY seq");
    dataVersion_ = std::make_unique<Statement>(db_, "PRAGMA data_version");
    begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE");
    commit_ = std::make_unique<Statement>(db_, "COMMIT");
    rollback_ = std::make_unique<Statement>(db_, "ROLLBACK");
    prune_ = std::make_unique<Statement>(db_, "DELETE FROM _store_changes WHERE seq <= ?");
    dataVersion_->step();
    lastDataVersion_ = dataVersion_->int64(0);
    dataVersion_->reset();
}

// --- catching up with other connections

void Engine::syncFromOthers() {
    std::int64_t v;
    {
        Reset r{*dataVersion_};
        if (!dataVersion_->step()) return;
        v = dataVersion_->int64(0);
    }
    if (v == lastDataVersion_) return;
    lastDataVersion_ = v;
    catchUp();
}

void Engine::catchUp() {
    std::vector<Key> keys;
    bool gap = false;
    {
        Reset r{*changesSince_};
        changesSince_->bind(1, lastSeq_);
        bool first = true;
        while (changesSince_->step()) {
            const std::int64_t seq = changesSince_->int64(0);
            if (first && seq != lastSeq_ + 1) gap = true;  // the log was trimmed past us
            first = false;
            lastSeq_ = seq;
            if (!gap) keys.emplace_back(changesSince_->text(1), changesSince_->text(2));
        }
    }
    if (gap) {
        invalidateAll();
        return;
    }
    if (keys.empty()) return;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const auto& [parent, id] : keys)
        if (cachedCollection(parent)) storeInCache(parent, id, loadDocument(parent, id));
    markChanged(keys);
}

void Engine::invalidateAll() {
    collections_.clear();
    cachedBytes_ = 0;
    for (auto& [id, l] : listeners_) {
        l->full = true;
        l->dirty = true;
    }
    scheduleFlush();
}

// --- cache

DocPtr Engine::loadDocument(const QString& parent, const QString& id) {
    Reset r{*selectDoc_};
    selectDoc_->bind(1, parent).bind(2, id);
    if (!selectDoc_->step()) return nullptr;
    auto rec = std::make_shared<DocRecord>();
    rec->id = id;
    rec->bytes = selectDoc_->bytes(0);
    rec->data = std::make_shared<const Map>(decodeDocument(selectDoc_->blob(0), rec->bytes));
    rec->version = selectDoc_->int64(1);
    return rec;
}

Engine::Collection* Engine::cachedCollection(const QString& parent) {
    auto it = collections_.find(parent);
    return it == collections_.end() ? nullptr : &it->second;
}

Engine::Collection& Engine::ensureCollection(const QString& parent) {
    if (Collection* c = cachedCollection(parent)) {
        c->lastUse = ++useClock_;
        return *c;
    }
    Collection c;
    {
        Reset r{*selectCollection_};
        selectCollection_->bind(1, parent);
        while (selectCollection_->step()) {
            auto rec = std::make_shared<DocRecord>();
            rec->id = selectCollection_->text(0);
            rec->bytes = selectCollection_->bytes(1);
            rec->data = std::make_shared<const Map>(decodeDocument(selectCollection_->blob(1), rec->bytes));
            rec->version = selectCollection_->int64(2);
            c.bytes += rec->bytes;
            c.docs.push_back(std::move(rec));
        }
    }
    // SQLite orders text by its UTF-8 bytes, which is code-point order already.
    if (!std::is_sorted(c.docs.begin(), c.docs.end(),
                        [](const DocPtr& a, const DocPtr& b) { return compareText(a->id, b->id) < 0; }))
        std::sort(c.docs.begin(), c.docs.end(),
                  [](const DocPtr& a, const DocPtr& b) { return compareText(a->id, b->id) < 0; });
    c.lastUse = ++useClock_;
    cachedBytes_ += c.bytes;
    auto& slot = collections_[parent];
    slot = std::move(c);
    evictIfNeeded(parent);
    return collections_[parent];
}

void Engine::evictIfNeeded(const QString& keep) {
    if (cachedBytes_ <= settings_.memoryCacheBytes) return;
    std::set<QString> pinned{keep};
    for (const auto& [id, l] : listeners_)
        if (!l->isDocument) pinned.insert(l->shape->collection);
    std::vector<std::pair<quint64, QString>> byAge;
    for (const auto& [name, c] : collections_)
        if (!pinned.count(name)) byAge.emplace_back(c.lastUse, name);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [use, name] : byAge) {
        if (cachedBytes_ <= settings_.memoryCacheBytes) break;
        auto it = collections_.find(name);
        cachedBytes_ -= it->second.bytes;
        collections_.erase(it);
    }
}

void Engine::storeInCache(const QString& parent, const QString& id, DocPtr doc) {
    Collection* c = cachedCollection(parent);
    if (!c) return;
    auto it = std::lower_bound(c->docs.begin(), c->docs.end(), id, idLess);
    const bool found = it != c->docs.end() && (*it)->id == id;
    if (found) {
        c->bytes -= (*it)->bytes;
        cachedBytes_ -= (*it)->bytes;
    }
    if (doc) {
        c->bytes += doc->bytes;
        cachedBytes_ += doc->bytes;
        if (found)
            *it = std::move(doc);
        else
            c->docs.insert(it, std::move(doc));
    } else if (found) {
        c->docs.erase(it);
    }
}

DocPtr Engine::lookup(const QString& parent, const QString& id) {
    if (Collection* c = cachedCollection(parent)) {
        auto it = std::lower_bound(c->docs.begin(), c->docs.end(), id, idLess);
        return it != c->docs.end() && (*it)->id == id ? *it : nullptr;
    }
    return loadDocument(parent, id);
}

DocPtr Engine::getDocument(const QString& parent, const QString& id) {
    syncFromOthers();
    return lookup(parent, id);
}

std::vector<DocPtr> Engine::runQuery(const QuerySpec& q) {
    q.validateForRun();
    syncFromOthers();
    return detail::runQuery(q, ensureCollection(q.collection).docs);
}

bool Engine::isPending(const QString& parent, const QString& id) const {
    auto it = pendingCount_.find(parent);
    if (it == pendingCount_.end()) return false;
    auto jt = it->second.find(id);
    return jt != it->second.end() && jt->second > 0;
}

SnapshotMetadata Engine::metadataFor(const QString& parent, const QString& id) const {
    return SnapshotMetadata{!online_, isPending(parent, id)};
}

void Engine::checkRule(RuleRequest::Operation op, const QString& path, const Map* before, const Map* after) const {
    if (settings_.admin || !rules_) return;
    RuleRequest req;
    req.operation = op;
    req.path = path;
    req.authUid = authUid_;
    if (before) req.before = *before;
    if (after) req.after = *after;
    Engine* self = const_cast<Engine*>(this);  // lookups only fill the read cache
    req.read = [self](const QString& docPath) -> std::optional<Map> {
        splitPath(docPath, true);  // throws on a malformed path
        const qsizetype slash = docPath.lastIndexOf(QLatin1Char('/'));
        DocPtr doc = self->lookup(docPath.left(slash), docPath.mid(slash + 1));
        if (!doc || !doc->data) return std::nullopt;
        return *doc->data;
    };
    if (auto refusal = rules_(req)) fail("permission-denied", *refusal);
}

Timestamp Engine::commitTime() const {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(async::Scheduler::instance().now().time_since_epoch()).count();
    std::int64_t s = us / 1'000'000;
    std::int64_t rem = us % 1'000'000;
    if (rem < 0) {
        rem += 1'000'000;
        --s;
    }
    return Timestamp{s, static_cast<std::int32_t>(rem * 1000)};
}

// --- writes

async::Future<void> Engine::commit(std::vector<Write> writes, const std::vector<ReadVersion>* reads) {
    struct Touched {
        QString parent;
        QString id;
        DocPtr before;                     // as stored before this commit
        std::shared_ptr<const Map> after;  // nullptr: deleted
    };
    std::vector<Touched> touched;
    std::vector<Key> keys;
    try {
        for (const auto& w : writes) validateWrite(w);
        if (writes.empty() && !reads) return async::makeReady();
        const Timestamp now = commitTime();
        begin_->run();
        try {
            catchUp();
            if (reads) {
                for (const auto& r : *reads) {
                    const DocPtr current = lookup(r.parent, r.id);
                    if ((current ? current->version : 0) != r.version)
                        fail("aborted", QStringLiteral("%1/%2 changed during the transaction").arg(r.parent, r.id));
                }
            }
            QHash<QString, int> index;
            for (const auto& w : writes) {
                const QString path = w.path();
                auto it = index.find(path);
                Touched* t;
                if (it == index.end()) {
                    DocPtr stored = lookup(w.parent, w.id);
                    touched.push_back(Touched{w.parent, w.id, stored, stored ? stored->data : nullptr});
                    index.insert(path, static_cast<int>(touched.size()) - 1);
                    t = &touched.back();
                } else {
                    t = &touched[*it];
                }
                const Map* before = t->after.get();
                std::optional<Map> after = applyWrite(w, before, now);
                if (!settings_.admin && rules_) {
                    RuleRequest::Operation op = RuleRequest::Operation::Delete;
                    if (after) op = before ? RuleRequest::Operation::Update : RuleRequest::Operation::Create;
                    checkRule(op, path, before, after ? &*after : nullptr);
                }
                t->after = after ? std::make_shared<const Map>(std::move(*after)) : nullptr;
            }
            std::int64_t seq = lastSeq_;
            for (auto& t : touched) {
                insertChange_->bind(1, t.parent).bind(2, t.id).run();
                seq = sqlite3_last_insert_rowid(db_);
                if (t.after) {
                    const QByteArray body = encodeDocument(*t.after);
                    if (body.size() > kMaxDocumentBytes)
                        fail("invalid-argument",
                             QStringLiteral("%1/%2 exceeds the maximum document size").arg(t.parent, t.id));
                    Reset r{*upsertDoc_};
                    upsertDoc_->bind(1, t.parent).bind(2, t.id).bindBlob(3, body).bind(4, seq);
                    upsertDoc_->step();
                    auto rec = std::make_shared<DocRecord>();
                    rec->id = t.id;
                    rec->data = t.after;
                    rec->version = seq;
                    rec->bytes = body.size();
                    t.before = rec;  // from here on: the record to cache
                } else {
                    deleteDoc_->bind(1, t.parent).bind(2, t.id).run();
                    t.before = nullptr;
                }
            }
            if (++commitCount_ % 256 == 0) prune_->bind(1, seq - kChangeLogKeep).run();
            commit_->run();
            lastSeq_ = seq;
        } catch (...) {
            try {
                rollback_->run();
            } catch (...) {
            }
            throw;
        }
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }

    PendingWrite pw;
    for (auto& t : touched) {
        storeInCache(t.parent, t.id, t.before);
        ++pendingCount_[t.parent][t.id];
        keys.emplace_back(t.parent, t.id);
    }
    pw.keys = keys;
    async::Future<void> done = pw.promise.future();
    pending_.push_back(std::move(pw));
    markChanged(keys);
    if (online_) scheduleAck();
    return done;
}

void Engine::scheduleAck() {
    if (ackPosted_) return;
    ackPosted_ = true;
    std::weak_ptr<Engine> weak = weak_from_this();
    async::post([weak] {
        if (auto e = weak.lock()) e->acknowledgeAll();
    });
}

void Engine::acknowledgeAll() {
    ackPosted_ = false;
    if (!online_ || pending_.empty()) return;
    auto acked = std::move(pending_);
    pending_.clear();
    std::vector<Key> keys;
    for (auto& pw : acked) {
        for (const auto& k : pw.keys) {
            auto it = pendingCount_.find(k.first);
            if (it != pendingCount_.end()) {
                auto jt = it->second.find(k.second);
                if (jt != it->second.end() && --jt->second <= 0) it->second.erase(jt);
                if (it->second.empty()) pendingCount_.erase(it);
            }
            keys.push_back(k);
        }
    }
    markChanged(keys);
    for (auto& pw : acked) pw.promise.setValue();
}

void Engine::setNetworkEnabled(bool enabled) {
    if (online_ == enabled) return;
    online_ = enabled;
    markAllMetadata();
    if (online_) scheduleAck();
}

// --- listeners

int Engine::listenDocument(const QString& parent, const QString& id, bool includeMetadata,
                           async::Handlers<DocumentSnapshot> handlers) {
    auto l = std::make_shared<Listener>();
    l->id = nextListenerId_++;
    l->isDocument = true;
    l->includeMetadata = includeMetadata;
    l->parent = parent;
    l->docId = id;
    l->onDocument = std::move(handlers);
    listeners_.emplace(l->id, l);
    scheduleFlush();
    updatePollTimer();
    return l->id;
}

int Engine::listenQuery(std::shared_ptr<const QuerySpec> shape, bool includeMetadata,
                        async::Handlers<QuerySnapshot> handlers) {
    auto l = std::make_shared<Listener>();
    l->id = nextListenerId_++;
    l->includeMetadata = includeMetadata;
    l->shape = std::move(shape);
    l->onQuery = std::move(handlers);
    listeners_.emplace(l->id, l);
    scheduleFlush();
    updatePollTimer();
    return l->id;
}

void Engine::unlisten(int listenerId) {
    listeners_.erase(listenerId);
    updatePollTimer();
}

void Engine::updatePollTimer() {
    if (listeners_.empty()) {
        pollTimer_.reset();
        return;
    }
    if (pollTimer_) return;
    pollTimer_ = std::make_unique<async::Timer>(async::Scheduler::instance());
    std::weak_ptr<Engine> weak = weak_from_this();
    pollTimer_->startPeriodic(kPollInterval, [weak] {
        if (auto e = weak.lock()) {
            try {
                e->syncFromOthers();
            } catch (const std::exception&) {
                // A busy or failing file is tried again at the next tick.
            }
        }
    });
}

void Engine::markChanged(const std::vector<Key>& keys) {
    if (keys.empty() || listeners_.empty()) return;
    for (auto& [id, l] : listeners_) {
        if (l->isDocument) {
            for (const auto& k : keys)
                if (k.second == l->docId && k.first == l->parent) {
                    l->dirty = true;
                    break;
                }
        } else {
            for (const auto& k : keys)
                if (k.first == l->shape->collection) {
                    l->changedIds.insert(k.second);
                    l->dirty = true;
                }
        }
    }
    scheduleFlush();
}

void Engine::markAllMetadata() {
    for (auto& [id, l] : listeners_) l->dirty = true;
    scheduleFlush();
}

void Engine::scheduleFlush() {
    if (flushPosted_ || listeners_.empty()) return;
    flushPosted_ = true;
    std::weak_ptr<Engine> weak = weak_from_this();
    async::post([weak] {
        if (auto e = weak.lock()) e->flush();
    });
}

void Engine::flush() {
    flushPosted_ = false;
    try {
        syncFromOthers();
    } catch (const std::exception&) {
    }
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    for (const auto& [id, l] : listeners_)
        if (l->dirty) ids.push_back(id);
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;  // cancelled by an earlier handler
        std::shared_ptr<Listener> l = it->second;
        l->dirty = false;
        try {
            if (l->isDocument)
                refreshDocument(*l);
            else
                refreshQuery(*l);
        } catch (...) {
            failListener(*l, std::current_exception());
        }
    }
}

void Engine::failListener(Listener& l, std::exception_ptr e) {
    const int id = l.id;
    auto onError = l.isDocument ? l.onDocument.onError : l.onQuery.onError;
    listeners_.erase(id);
    updatePollTimer();
    if (onError) onError(e);
}

void Engine::refreshDocument(Listener& l) {
    DocPtr doc = lookup(l.parent, l.docId);
    const QString path = l.parent + QLatin1Char('/') + l.docId;
    checkRule(RuleRequest::Operation::Get, path, doc ? doc->data.get() : nullptr, nullptr);
    const SnapshotMetadata meta = metadataFor(l.parent, l.docId);
    bool changed = !l.started;
    if (!changed) {
        const bool had = l.lastDoc != nullptr, has = doc != nullptr;
        if (had != has)
            changed = true;
        else if (has && l.lastDoc->version != doc->version && !(*l.lastDoc->data == *doc->data))
            changed = true;
    }
    const bool metaChanged = meta != l.lastMeta;
    l.lastDoc = doc;
    if (!changed && !(metaChanged && l.includeMetadata)) {
        l.lastMeta = meta;
        return;
    }
    l.started = true;
    l.lastMeta = meta;
    if (l.onDocument.onData)
        l.onDocument.onData(Access::snapshot(shared_from_this(), l.parent, l.docId, doc ? doc->data : nullptr, meta));
}

void Engine::refreshQuery(Listener& l) {
    const QuerySpec& q = *l.shape;
    checkRule(RuleRequest::Operation::List, q.collection, nullptr, nullptr);
    struct Change {
        DocumentChange::Type type;
        DocPtr oldDoc;
        Entry next;
    };
    std::vector<Change> changes;
    std::vector<Entry> silent;  // same content, new record or pending flag: no change reported
    auto classify = [&](const Entry* old, const Entry* now) {
        if (old && !now) {
            changes.push_back(Change{DocumentChange::Type::Removed, old->doc, Entry{}});
        } else if (!old && now) {
            changes.push_back(Change{DocumentChange::Type::Added, nullptr, *now});
        } else if (old && now) {
            const bool contentChanged = old->doc->version != now->doc->version && !(*old->doc->data == *now->doc->data);
            if (contentChanged || (old->pending != now->pending && l.includeMetadata))
                changes.push_back(Change{DocumentChange::Type::Modified, old->doc, *now});
            else if (old->doc != now->doc || old->pending != now->pending)
                silent.push_back(*now);
        }
    };

    std::optional<std::vector<Entry>> fresh;
    if (l.full || !l.started || q.limit) {
        q.validateForRun();
        const auto docs = detail::runQuery(q, ensureCollection(q.collection).docs);
        fresh.emplace();
        fresh->reserve(docs.size());
        for (const auto& d : docs) fresh->push_back(Entry{d, isPending(q.collection, d->id)});
        QHash<QString, int> oldIndex, newIndex;
        for (int i = 0; i < static_cast<int>(l.results.size()); ++i) oldIndex.insert(l.results[i].doc->id, i);
        for (int i = 0; i < static_cast<int>(fresh->size()); ++i) newIndex.insert((*fresh)[i].doc->id, i);
        for (const auto& e : l.results)
            if (!newIndex.contains(e.doc->id)) classify(&e, nullptr);
        for (const auto& e : *fresh) {
            auto it = oldIndex.find(e.doc->id);
            classify(it == oldIndex.end() ? nullptr : &l.results[*it], &e);
        }
    } else {
        Collection& c = ensureCollection(q.collection);
        for (const QString& id : l.changedIds) {
            const Entry* old = nullptr;
            for (const auto& e : l.results)
                if (e.doc->id == id) {
                    old = &e;
                    break;
                }
            DocPtr doc;
            auto it = std::lower_bound(c.docs.begin(), c.docs.end(), id, idLess);
            if (it != c.docs.end() && (*it)->id == id && matches(q, **it)) doc = *it;
            Entry now{doc, doc ? isPending(q.collection, id) : false};
            classify(old, doc ? &now : nullptr);
        }
    }
    l.changedIds.clear();
    l.full = false;

    // Removals first, then additions, then modifications, each in query order; the
    // indexes follow the list as each change is applied in turn.
    auto less = [&q](const DocPtr& a, const DocPtr& b) { return compareInQuery(q, *a, *b) < 0; };
    std::stable_sort(changes.begin(), changes.end(), [&](const Change& a, const Change& b) {
        auto rank = [](DocumentChange::Type t) { return t == DocumentChange::Type::Removed ? 0 : (t == DocumentChange::Type::Added ? 1 : 2); };
        if (rank(a.type) != rank(b.type)) return rank(a.type) < rank(b.type);
        const DocPtr& da = a.type == DocumentChange::Type::Removed ? a.oldDoc : a.next.doc;
        const DocPtr& db = b.type == DocumentChange::Type::Removed ? b.oldDoc : b.next.doc;
        return less(da, db);
    });
    for (const auto& s : silent)
        for (auto& e : l.results)
            if (e.doc->id == s.doc->id) {
                e = s;
                break;
            }
    std::vector<DocumentChange> out;
    out.reserve(changes.size());
    auto self = shared_from_this();
    for (auto& c : changes) {
        int oldIdx = -1, newIdx = -1;
        if (c.type != DocumentChange::Type::Added) {
            for (size_t i = 0; i < l.results.size(); ++i)
                if (l.results[i].doc->id == c.oldDoc->id) {
                    oldIdx = static_cast<int>(i);
                    break;
                }
            if (oldIdx >= 0) l.results.erase(l.results.begin() + oldIdx);
        }
        if (c.type != DocumentChange::Type::Removed) {
            auto pos = std::lower_bound(l.results.begin(), l.results.end(), c.next.doc,
                                        [&](const Entry& e, const DocPtr& d) { return less(e.doc, d); });
            newIdx = static_cast<int>(pos - l.results.begin());
            l.results.insert(pos, c.next);
        }
        const Entry& shown = c.type == DocumentChange::Type::Removed ? Entry{c.oldDoc, false} : c.next;
        DocumentChange dc;
        dc.type = c.type;
        dc.doc = Access::snapshot(self, q.collection, shown.doc->id, shown.doc->data,
                                  SnapshotMetadata{!online_, c.type == DocumentChange::Type::Removed ? false : shown.pending});
        dc.oldIndex = oldIdx;
        dc.newIndex = newIdx;
        out.push_back(std::move(dc));
    }
    if (fresh) l.results = std::move(*fresh);

    SnapshotMetadata meta{!online_, false};
    for (const auto& e : l.results)
        if (e.pending) {
            meta.hasPendingWrites = true;
            break;
        }
    const bool metaChanged = meta != l.lastMeta;
    if (l.started && out.empty() && !(metaChanged && l.includeMetadata)) {
        l.lastMeta = meta;
        return;
    }
    l.started = true;
    l.lastMeta = meta;
    QuerySnapshot snap;
    snap.metadata = meta;
    snap.docChanges = std::move(out);
    snap.docs.reserve(l.results.size());
    for (const auto& e : l.results)
        snap.docs.push_back(Access::snapshot(self, q.collection, e.doc->id, e.doc->data, SnapshotMetadata{!online_, e.pending}));
    if (l.onQuery.onData) l.onQuery.onData(snap);
}

// --- Access

DocumentSnapshot Access::snapshot(const std::shared_ptr<Engine>& engine, const QString& parent, const QString& id,
                                  std::shared_ptr<const Map> data, SnapshotMetadata meta) {
    DocumentSnapshot s;
    s.engine_ = engine;
    s.parent_ = parent;
    s.id_ = id;
    s.data_ = std::move(data);
    s.metadata_ = meta;
    return s;
}

DocumentReference Access::docRef(std::shared_ptr<Engine> engine, QString parent, QString id) {
    DocumentReference r;
    r.engine_ = std::move(engine);
    r.parent_ = std::move(parent);
    r.id_ = std::move(id);
    return r;
}

CollectionReference Access::collectionRef(std::shared_ptr<Engine> engine, QString path) {
    CollectionReference c;
    auto shape = std::make_shared<QuerySpec>();
    shape->collection = std::move(path);
    c.engine_ = std::move(engine);
    c.spec_ = std::move(shape);
    return c;
}

}  // namespace store::detail

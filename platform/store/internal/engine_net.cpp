// The networked form: the file is the till's cache of the server's database. Beside
// the store's tables it keeps
//   _net_writes(ord, write_id, body, ack_seq)  the writes the server has not yet shown back,
//                                              in order (ack_seq 0: not acknowledged)
//   _net_base(parent, id, present, version, body)  the server's state of each document such
//                                              a write touches; the cache holds that state
//                                              with the writes applied over it
//   _net_meta(key, value)                      the server's epoch, the last seq streamed in,
//                                              and the user the cache was synced for
// A document without retained writes is stored as the server sent it, with the server's
// version; one with them gets a negative version of its own each time it changes, so a
// local estimate never passes for a server state.
#include <QDir>
#include <QJsonDocument>

#include "platform/crypto/random_id.h"
#include "platform/store/internal/codec.h"
#include "platform/store/internal/engine_parts.h"
#include "platform/store/internal/net_state.h"
#include "platform/store/internal/sqlite_storage.h"

namespace store::detail {
namespace {

// 1,048,576 - 4,096 = 1,044,480 bytes, compared in netCommit with the compact JSON of the stored
// body. A larger batch is refused there before anything is written.
constexpr qsizetype kMaxMessageBytes = 1024 * 1024 - 4096;
// How long a read waits for the cache to catch up before it takes the cache as it is.
constexpr std::chrono::seconds kReadWaitLimit{10};

// An exception_ptr can only be looked into by throwing it again; the code decides, and an
// exception of another type counts as not closed. netSync uses this to tell a closed engine from a
// lost connection.
bool isClosedError(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const StoreException& x) {
        return x.code() == closedError().code();
    } catch (...) {
        return false;
    }
}

// Shared by the paths that need the server, so a caller sees the same code whether its request was
// never sent or was cut off by a disconnect.
StoreException unavailable() {
    return StoreException(QStringLiteral("unavailable"), QStringLiteral("The client is offline: the server cannot be reached"));
}

}  // namespace

// --- opening

void Engine::startNetwork() {
    if (!settings_.server.isValid() || settings_.server.isEmpty() || net_) return;
    auto* file = dynamic_cast<SqliteStorage*>(&storage_);
    if (!file) fail("invalid-argument", QStringLiteral("A networked database keeps its cache in a file"));
    {
        // A file of a one-machine till holds documents no server has: syncing would drop
        // them, so it is never taken as a cache.
        sqlite::Connection& db = file->connection();
        // Only a file with documents but without _net_meta is refused. An empty file may become a
        // cache, and a file that has the table already is one.
        auto isCache = db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '_net_meta'");
        auto anyDocument = db.prepare("SELECT EXISTS(SELECT 1 FROM _store_documents)");
        if (isCache.step() && isCache.int64(0) == 0 && anyDocument.step() && anyDocument.int64(0) != 0)
            fail("failed-precondition",
                 QStringLiteral("%1 holds the documents of a till that worked on its own; a till on a server "
                                "keeps its cache in a file of its own")
                     .arg(QDir::toNativeSeparators(db.path())));
    }
    // From here on the engine counts as networked, and it stays offline until the stream is live.
    // The link is made last, once the state its callbacks work on has been loaded.
    net_ = std::make_unique<NetState>();
    net_->cache = &file->connection();
    net_->server = settings_.server;
    online_ = false;
    sqlite::Connection& db = *net_->cache;
    db.immediate([&] {
        db.exec("CREATE TABLE IF NOT EXISTS _net_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        db.exec("CREATE TABLE IF NOT EXISTS _net_writes(ord INTEGER PRIMARY KEY AUTOINCREMENT, write_id TEXT NOT NULL,"
                " body TEXT NOT NULL, ack_seq INTEGER NOT NULL DEFAULT 0)");
        db.exec("CREATE TABLE IF NOT EXISTS _net_base(parent TEXT NOT NULL, id TEXT NOT NULL, present INTEGER NOT NULL,"
                " version INTEGER NOT NULL, body BLOB NOT NULL, PRIMARY KEY(parent, id)) WITHOUT ROWID");
        // A resync's pages until its last: on disk, for a set larger than memory. What a cut
        // resync left is no use to the next one.
        db.exec("CREATE TABLE IF NOT EXISTS _net_resync(parent TEXT NOT NULL, id TEXT NOT NULL, version INTEGER NOT NULL,"
                " body BLOB NOT NULL, PRIMARY KEY(parent, id)) WITHOUT ROWID");
        db.exec("DELETE FROM _net_resync");
    });
    auto meta = db.prepare("SELECT key, value FROM _net_meta");
    while (meta.step()) {
        const QString key = meta.text(0);
        if (key == QLatin1String("epoch")) net_->epoch = meta.text(1);
        if (key == QLatin1String("seq")) net_->seq = meta.text(1).toLongLong();
        if (key == QLatin1String("uid")) net_->syncedUid = meta.text(1);
    }
    auto base = db.prepare("SELECT parent, id FROM _net_base");
    while (base.step()) net_->baseKeys.emplace(base.text(0), base.text(1));
    auto lowest = db.prepare("SELECT coalesce(min(version), 0) FROM _store_documents");
    // Local versions go on below the lowest one stored, so an estimate made after a restart cannot
    // share a version with one made before it. A lowest version of -5 gives -6; no documents, or
    // only positive versions, give -1.
    if (lowest.step()) net_->nextView = std::min<std::int64_t>(lowest.int64(0), 0) - 1;
    // Writes not yet acknowledged before a restart go out again under their ids.
    auto rows = db.prepare("SELECT ord, write_id, body, ack_seq FROM _net_writes ORDER BY ord");
    // Rebuilds the retained writes in their order. They have no promise, as the callers that
    // waited for them belonged to the earlier run.
    while (rows.step()) {
        NetWrite w;
        w.ord = rows.int64(0);
        w.writeId = rows.text(1);
        const QJsonObject body = QJsonDocument::fromJson(rows.text(2).toUtf8()).object();
        w.writes = wire::decodeWrites(body.value(QLatin1String("writes")));
        if (body.contains(QLatin1String("reads"))) w.reads = wire::decodeReads(body.value(QLatin1String("reads")));
        const Value t = wire::decodeValue(body.value(QLatin1String("time")));
        w.localTime = t.toTimestamp();
        w.ackSeq = rows.int64(3);
        for (const auto& x : w.writes) {
            Key k{x.parent, x.id};
            // Each key is listed once per write, however many operations touch the document. The
            // pending count goes up and down once per listed key, so a duplicate would upset it.
            if (!w.touches(k)) w.keys.push_back(std::move(k));
        }
        // An acknowledged write is still laid over the base but no longer counts as pending, just
        // as after netAck.
        if (w.optimistic() && w.ackSeq == 0)
            for (const auto& k : w.keys) ++pendingCount_[k.first][k.second];
        net_->writes.push_back(std::move(w));
    }
    net_->link = std::make_unique<NetLink>(net_->server, weak_from_this());
}

// Takes effect only on a networked engine, so it has to be called after startNetwork.
void Engine::setIdTokenSource(IdTokenSource source) {
    if (net_) net_->link->setTokenSource(std::move(source));
}

// Setting the same uid again does not disturb the connection; only another uid makes the link sign
// in anew.
void Engine::setAuthUid(const QString& uid) {
    const bool changed = uid != authUid_;
    authUid_ = uid;
    if (net_ && changed) net_->link->reauthenticate(false);
}

void Engine::netSetEnabled(bool enabled) {
    net_->link->setEnabled(enabled);
    netUpdateOnline();
}

void Engine::netUpdateOnline() {
    // Online takes all three: a link switched on, a connection signed in, and a stream that has
    // reported itself live. An open connection alone does not say that the cache has caught up.
    const bool online = net_->link->enabled() && net_->link->authed() && net_->live;
    if (online != online_) {
        online_ = online;
        // Snapshot metadata carries !online_, so a switch concerns the listeners even when no
        // document changed.
        markAllMetadata();
    }
    if (cacheCurrent()) netReleaseReaders();
    if ((online_ || !net_->link->enabled()) && !net_->syncWaiters.empty()) {
        // The list is moved out before the loop, so a waiter added while it runs is not lost or
        // visited halfway. With the link switched off, netSync completes them at once.
        auto waiters = std::move(net_->syncWaiters);
        net_->syncWaiters.clear();
        for (auto& w : waiters) netSync(std::move(w));
    }
}

// Resolves once the stream has brought in what the server had when asked. While the link is on but
// not yet online the promise is parked for netUpdateOnline; with the link off there is nothing to
// wait for, and it completes without error.
async::Future<void> Engine::whenSynced() {
    if (closed_) return async::makeFailed<void>(closedError());
    if (!net_) return async::makeReady();
    async::Promise<void> promise;
    auto done = promise.future();
    if (online_ || !net_->link->enabled())
        netSync(std::move(promise));
    else
        net_->syncWaiters.push_back(std::move(promise));
    return done;
}

// Also true when nothing better can be expected: the link is off or the server could not be
// reached. While a sign-in is under way it is false even when online, because the documents may be
// those of the user before.
bool Engine::cacheCurrent() const {
    if (!net_) return true;
    return !net_->link->enabled() || net_->unreachable || (online_ && !net_->link->authPending());
}

// A till that has just started or signed in has not yet got the user's documents: a read
// of the cache then would answer with nothing (or the rules would refuse it for want of
// the user's own documents), and a screen loading once would keep that answer.
async::Future<void> Engine::whenCacheCurrent() {
    if (cacheCurrent()) return async::makeReady();
    async::Promise<void> promise;
    auto done = promise.future();
    net_->readWaiters.push_back(std::move(promise));
    // One timer serves all waiters and is started by the first. A read that joins 7 seconds later
    // therefore waits at most 3 more. When time runs out the waiters succeed and read the cache as
    // it stands.
    if (!net_->readWait.isActive()) {
        std::weak_ptr<Engine> weak = weak_from_this();
        net_->readWait.start(kReadWaitLimit, [weak] {
            if (auto self = weak.lock()) self->netReleaseReaders();
        });
    }
    return done;
}

// Ends what still waits with the given error. The promises are taken out before the link is
// switched off, because netSetEnabled runs netUpdateOnline, which would complete readers and sync
// waiters as successes.
void Engine::netClose(const std::exception_ptr& error) {
    auto requests = std::move(net_->requests);
    net_->requests.clear();
    std::vector<async::Promise<void>> waits = std::move(net_->syncWaiters);
    net_->syncWaiters.clear();
    for (auto& w : net_->readWaiters) waits.push_back(std::move(w));
    net_->readWaiters.clear();
    net_->readWait.cancel();
    std::vector<std::shared_ptr<async::Promise<void>>> writes;
    // Only the promises are taken; the writes stay in the list and in _net_writes, so startNetwork
    // loads them again the next time the file is opened.
    for (auto& w : net_->writes)
        if (w.promise) writes.push_back(std::exchange(w.promise, nullptr));
    for (auto& [seq, after] : net_->afterSeq) writes.push_back(std::move(after.promise));
    net_->afterSeq.clear();
    netSetEnabled(false);
    for (auto& [id, p] : requests) p.setError(error);
    for (auto& p : waits) p.setError(error);
    for (auto& p : writes) p->setError(error);
}

// Completes the waiting reads with success, whether the cache caught up or the wait was given up;
// the reader is not told which.
void Engine::netReleaseReaders() {
    net_->readWait.cancel();
    auto waiters = std::move(net_->readWaiters);
    net_->readWaiters.clear();
    for (auto& w : waiters) w.setValue();
}

// The server's newest seq, asked after every write sent so far (answered in order), then
// the stream's arrival there.
void Engine::netSync(async::Promise<void> promise) {
    // Offline means no wait and no error: the caller goes on with what the cache has.
    if (!online_) {
        promise.setValue();
        return;
    }
    auto shared = std::make_shared<async::Promise<void>>(std::move(promise));
    std::weak_ptr<Engine> weak = weak_from_this();
    netRequest(QJsonObject{{QStringLiteral("type"), QStringLiteral("head")}})
        .onComplete([weak, shared](const async::Future<QJsonObject>& head) {
            auto self = weak.lock();
            // Closing the engine is the one failure passed on; a lost connection ends the wait as
            // a success.
            if (head.isFailed() && isClosedError(head.error())) {
                shared->setError(head.error());
                return;
            }
            if (!self || head.isFailed()) {
                shared->setValue();  // offline again: nothing more to wait for
                return;
            }
            self->netAfterSeq(head.value().value(QLatin1String("seq")).toInteger(), shared);
        });
}

// The version to name to the server for a document that was read. Under retained writes the cached
// record has a negative version of its own, so the server's version is taken from the base. 0
// stands for a document that does not exist.
std::int64_t Engine::readVersion(const QString& parent, const QString& id, const DocPtr& doc) {
    if (!net_ || !net_->baseKeys.contains(Key{parent, id})) return doc ? doc->version : 0;
    auto st = (*net_->cache).prepare("SELECT present, version FROM _net_base WHERE parent = ? AND id = ?");
    st.bind(1, parent).bind(2, id);
    return st.step() && st.int64(0) ? st.int64(1) : 0;
}

// --- the cache's documents

void Engine::netPutServer(const Key& k, std::int64_t version, const std::optional<Map>& data) {
    auto shared = data ? std::make_shared<const Map>(*data) : nullptr;
    storeInCache(k.first, k.second, putDocument(k, shared, version));
}

// Stores a local estimate. Each call uses up one version: with nextView at -1 the first estimate
// gets -1 and the next -2, so two estimates of a document never compare as the same version.
void Engine::netPutView(const Key& k, const std::optional<Map>& data) {
    auto shared = data ? std::make_shared<const Map>(*data) : nullptr;
    storeInCache(k.first, k.second, putDocument(k, shared, net_->nextView--));
}

// Records the server's state beneath the retained writes. present 0 says that the server has no
// such document, which is not the same as having no row: without a row, the cache itself holds the
// server's state.
void Engine::netSetBase(const Key& k, std::int64_t version, const std::optional<Map>& data) {
    (*net_->cache)
        .prepare("INSERT OR REPLACE INTO _net_base(parent, id, present, version, body) VALUES(?, ?, ?, ?, ?)")
        .bind(1, k.first)
        .bind(2, k.second)
        .bind(3, qint64{data ? 1 : 0})
        .bind(4, qint64{version})
        .bindBlob(5, data ? encodeDocument(*data) : QByteArray())
        .run();
    // baseKeys lets the other methods test for a base without a query.
    net_->baseKeys.insert(k);
}

// The document as the server has it with every retained write over it, in order.
void Engine::netRecompute(const Key& k) {
    if (!net_->baseKeys.contains(k)) return;
    std::int64_t version = 0;
    std::optional<Map> data;
    {
        // The statement ends with this block, before the row it reads is deleted further down.
        auto st = (*net_->cache).prepare("SELECT present, version, body FROM _net_base WHERE parent = ? AND id = ?");
        st.bind(1, k.first).bind(2, k.second);
        if (st.step()) {
            // The version is taken even when the document is absent, since a deletion has one too.
            version = st.int64(1);
            if (st.int64(0)) data = decodeDocument(st.blobData(2), st.bytes(2));
        }
    }
    bool pending = false;
    // Acknowledged writes that the stream has not yet shown back are applied as well, so pending
    // here means covered by a retained write and not the flag that snapshots carry. Each write
    // keeps its own localTime, so a recomputation does not move its times.
    for (const auto& w : net_->writes) {
        if (!w.optimistic() || !w.touches(k)) continue;
        pending = true;
        for (const auto& x : w.writes) {
            if (x.parent != k.first || x.id != k.second) continue;
            try {
                data = applyWrite(x, data ? &*data : nullptr, w.localTime);
            } catch (const StoreException&) {
                // An update of a document the server has since deleted: the server refuses it.
            }
        }
    }
    // While a write remains, the base stays and the result is an estimate. With none left, the
    // server's state goes into the cache and the base row is dropped; from then on the stream
    // updates the document directly.
    if (pending) {
        netPutView(k, data);
        return;
    }
    netPutServer(k, version, data);
    (*net_->cache).prepare("DELETE FROM _net_base WHERE parent = ? AND id = ?").bind(1, k.first).bind(2, k.second).run();
    net_->baseKeys.erase(k);
}

// Called inside the transaction that stores the documents, so the saved seq and the documents it
// stands for reach the disk together. A seq saved ahead of them would make the next listen skip
// changes.
void Engine::netSaveMeta() {
    auto put = [&](const char* key, const QString& value) {
        (*net_->cache)
            .prepare("INSERT OR REPLACE INTO _net_meta(key, value) VALUES(?, ?)")
            .bind(1, QString::fromLatin1(key))
            .bind(2, value)
            .run();
    };
    put("epoch", net_->epoch);
    put("seq", QString::number(net_->seq));
    put("uid", net_->syncedUid);
}

// --- writes

async::Future<void> Engine::netCommit(std::vector<Write> writes, const std::vector<ReadVersion>* reads) {
    NetWrite w;
    try {
        for (const auto& x : writes) validateWrite(x);
        // An empty batch is done at once, while a transaction without writes still goes out with
        // its reads.
        if (writes.empty() && !reads) return async::makeReady();
        if (reads && !online_) throw unavailable();
        // The id is made once and stored with the write. Resends carry the same one, and netAck
        // and netRefused find the write by it.
        w.writeId = crypto::randomId(20);
        w.localTime = commitTime();
        if (reads) w.reads = *reads;
        for (const auto& x : writes) {
            Key k{x.parent, x.id};
            if (!w.touches(k)) w.keys.push_back(std::move(k));
        }
        // The same form that startNetwork decodes, so a change here has to be made there too, and
        // bodies already stored must stay readable.
        QJsonObject body{{QStringLiteral("writes"), wire::encodeWrites(writes)},
                         {QStringLiteral("time"), wire::encodeValue(Value(w.localTime))}};
        if (reads) body.insert(QStringLiteral("reads"), wire::encodeReads(*reads));
        const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
        if (text.size() > kMaxMessageBytes)
            fail("invalid-argument", QStringLiteral("The batch is too large to send (%1 bytes)").arg(text.size()));
        w.writes = std::move(writes);
        // Left empty for an admin engine or one without rules; applyAll then gets no check to run.
        WriteCheck check;
        if (!settings_.admin && rules_)
            check = [this](RuleRequest::Operation op, const QString& path, const Map* before, const Map* after,
                           const BatchView* batch) { checkRule(op, path, before, after, batch); };
        // A transaction is applied by the server alone; the till's rules still refuse early.
        if (!w.optimistic() && check) applyAll(w.writes, w.localTime, check);
        storage_.begin();
        try {
            if (w.optimistic()) {
                const Applied applied = applyAll(w.writes, w.localTime, check);
                for (const auto& [key, after] : applied) {
                    // The base is saved only on the first retained write, and before the estimate
                    // overwrites the record. With a base already there, the cached record is
                    // itself an estimate and must not pass for the server's state. A document at
                    // version 40 gets a base with 40 and then a negative version in the cache.
                    if (!net_->baseKeys.contains(key)) {
                        const DocPtr current = lookup(key.first, key.second);
                        netSetBase(key, current ? current->version : 0,
                                   current ? std::optional<Map>(*current->data) : std::nullopt);
                    }
                    netPutView(key, after ? std::optional<Map>(*after) : std::nullopt);
                }
            }
            (*net_->cache)
                .prepare("INSERT INTO _net_writes(write_id, body) VALUES(?, ?)")
                .bind(1, w.writeId)
                .bind(2, QString::fromUtf8(text))
                .run();
            // The row goes in within the same transaction as the estimates, so a restart finds
            // both or neither.
            w.ord = (*net_->cache).lastInsertRowid();
            storage_.commit();
        } catch (...) {
            storage_.rollback();
            invalidateAll();
            throw;
        }
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }
    // The promise, the pending counts and the list entry come after the commit, so a write that
    // failed above leaves none of them behind.
    w.promise = std::make_shared<async::Promise<void>>();
    async::Future<void> done = w.promise->future();
    if (w.optimistic()) {
        for (const auto& k : w.keys) ++pendingCount_[k.first][k.second];
        markChanged(w.keys);
    }
    net_->writes.push_back(std::move(w));
    // If not signed in, the write just waits in the list; netAuthed sends what has no
    // acknowledgement, in order.
    if (net_->link->authed()) netSend(net_->writes.back());
    return done;
}

// The local time is not sent: it serves only the estimate in the cache.
void Engine::netSend(const NetWrite& w) {
    QJsonObject m{{QStringLiteral("type"), QStringLiteral("commit")},
                  {QStringLiteral("writeId"), w.writeId},
                  {QStringLiteral("writes"), wire::encodeWrites(w.writes)}};
    if (w.reads) m.insert(QStringLiteral("reads"), wire::encodeReads(*w.reads));
    net_->link->send(m);
}

namespace {

// Takes one write off the count of each document. With two writes on a document the count is 2:
// after the first release it is 1 and the document stays pending, after the second the entry goes.
// Empty inner maps are removed too, so finished collections leave nothing behind.
void releasePending(std::unordered_map<QString, std::unordered_map<QString, int, QStringHash>, QStringHash>& counts,
                    const std::vector<std::pair<QString, QString>>& keys) {
    for (const auto& k : keys) {
        auto it = counts.find(k.first);
        if (it == counts.end()) continue;
        auto jt = it->second.find(k.second);
        if (jt != it->second.end() && --jt->second <= 0) it->second.erase(jt);
        if (it->second.empty()) counts.erase(it);
    }
}

}  // namespace

// A batch is finished for its caller here but stays over the base until the stream reaches seq.
// With an acknowledgement for 12 while the cache stands at 10, dropping it now would show the old
// document until 12 arrives.
void Engine::netAck(const QJsonObject& m) {
    const QString writeId = m.value(QLatin1String("writeId")).toString();
    const std::int64_t seq = m.value(QLatin1String("seq")).toInteger();
    auto it = std::find_if(net_->writes.begin(), net_->writes.end(), [&](const NetWrite& w) { return w.writeId == writeId; });
    if (it == net_->writes.end() || it->ackSeq != 0) return;  // an answer to a resend
    it->ackSeq = seq;
    // Taken out first, because netFinish below may erase the write that the iterator points to.
    auto promise = it->promise;
    it->promise.reset();
    if (it->optimistic()) {
        (*net_->cache)
            .prepare("UPDATE _net_writes SET ack_seq = ? WHERE write_id = ?")
            .bind(1, qint64{seq})
            .bind(2, writeId)
            .run();
        releasePending(pendingCount_, it->keys);
        markChanged(it->keys);
        // The stream can be ahead of the acknowledgement. No later change need come for this seq,
        // so the write is dropped right away.
        if (seq <= net_->seq) netFinish({});
        if (promise) promise->setValue();
        return;
    }
    // A transaction: done once the stream has brought its result into the cache.
    (*net_->cache).prepare("DELETE FROM _net_writes WHERE write_id = ?").bind(1, writeId).run();
    // The key and the text are not needed any more; only the promise lives on, parked until the
    // cache holds the result. A transaction loaded after a restart has no promise.
    net_->writes.erase(it);
    if (promise) netAfterSeq(seq, promise);
}

// Takes the refused write back: it leaves the list and the table, and its documents are computed
// again from the base and the writes that remain.
void Engine::netRefused(const QJsonObject& m) {
    const QString writeId = m.value(QLatin1String("writeId")).toString();
    const QString code = m.value(QLatin1String("code")).toString();
    const QString message = m.value(QLatin1String("message")).toString();
    if (code == QLatin1String("unauthenticated")) {
        // Kept: sent again once the connection has a token the server takes.
        net_->link->reauthenticate(true);
        return;
    }
    auto it = std::find_if(net_->writes.begin(), net_->writes.end(), [&](const NetWrite& w) { return w.writeId == writeId; });
    if (it == net_->writes.end() || it->ackSeq != 0) return;
    // Moved out of the list before netRecompute runs, which would otherwise lay the refused write
    // over the base again.
    NetWrite w = std::move(*it);
    net_->writes.erase(it);
    storage_.begin();
    try {
        (*net_->cache).prepare("DELETE FROM _net_writes WHERE write_id = ?").bind(1, writeId).run();
        if (w.optimistic())
            for (const auto& k : w.keys) netRecompute(k);
        storage_.commit();
    } catch (...) {
        storage_.rollback();
        invalidateAll();
    }
    if (w.optimistic()) {
        releasePending(pendingCount_, w.keys);
        markChanged(w.keys);
    }
    // A write from before a restart has no caller left to tell.
    if (!w.promise) return;
    auto promise = w.promise;
    const StoreException refusal(code.isEmpty() ? QStringLiteral("internal") : code, message);
    if (!w.optimistic() && code == QLatin1String("aborted")) {
        // Run again only once the cache holds what made it conflict.
        netAfterSeq(m.value(QLatin1String("seq")).toInteger(), promise, std::make_exception_ptr(refusal));
        // The refusal is handed over with the promise, so the caller still gets the error, only
        // later. Reading the old versions again at once would bring the same conflict.
        return;
    }
    promise->setException(refusal);
}

// Completes the promise when the cache has reached seq, at once if it has already. The outcome
// travels with it, and netMessage runs the parked entries from the lowest seq up.
void Engine::netAfterSeq(std::int64_t seq, std::shared_ptr<async::Promise<void>> promise, std::exception_ptr outcome) {
    NetState::AfterSeq after{std::move(promise), std::move(outcome)};
    if (seq <= net_->seq) {
        after.complete();
        return;
    }
    net_->afterSeq.emplace(seq, std::move(after));
}

// --- the stream

void Engine::netApplyDocs(const QJsonArray& docs, std::set<Key>& touched) {
    for (const QJsonValue& j : docs) {
        const wire::WireDocument d = wire::decodeDocument(j);
        Key k{d.parent, d.id};
        // A document under retained writes gets only its base replaced. Its view follows when
        // netFinish recomputes the touched keys, so a change from the server does not wipe out
        // local writes.
        if (net_->baseKeys.contains(k)) {
            netSetBase(k, d.version, d.data);
            touched.insert(k);
        } else {
            netPutServer(k, d.version, d.data);
            touched.insert(std::move(k));
        }
    }
}

// Drops the writes that the stream has shown back and adds their documents to touched, to be
// recomputed without them. At seq 12, writes acknowledged at 11 and 12 go; one at 15 and one not
// acknowledged (0) stay.
void Engine::netDropAcked(std::set<Key>& touched) {
    std::vector<QString> dropped;
    for (auto it = net_->writes.begin(); it != net_->writes.end();) {
        if (it->ackSeq != 0 && it->ackSeq <= net_->seq) {
            for (const auto& k : it->keys) touched.insert(k);
            dropped.push_back(it->writeId);
            it = net_->writes.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& id : dropped)
        (*net_->cache).prepare("DELETE FROM _net_writes WHERE write_id = ?").bind(1, id).run();
}

// Recomputes what the writes cover and tells the listeners; inside the caller's transaction.
void Engine::netFinish(std::set<Key> touched) {
    // Opens a transaction only if there is none: netMessage calls this inside its own, netAck may
    // not have one.
    const bool own = !(*net_->cache).inTransaction();
    if (own) storage_.begin();
    try {
        // Dropping comes before recomputing; the other way round, the finished writes would be
        // applied once more and their documents would stay estimates.
        netDropAcked(touched);
        for (const auto& k : touched) netRecompute(k);
        netSaveMeta();
        if (own) storage_.commit();
    } catch (...) {
        if (own) storage_.rollback();
        throw;
    }
    markChanged(std::vector<Key>(touched.begin(), touched.end()));
}

// The seq does not go back here, so a message with an older upTo changes nothing. Only netResync
// sets it outright, as the server's count may have begun anew.
void Engine::netAdvance(std::int64_t seq) {
    if (seq > net_->seq) net_->seq = seq;
}

// Replaces the cache with the server's whole set, which arrives in pages. Each page is staged in
// its own transaction; readers see the old documents until the last page, when one transaction
// swaps the sets.
void Engine::netResync(const QJsonObject& m) {
    sqlite::Connection& db = *net_->cache;
    db.immediate([&] {
        // The first page clears what a broken-off resync staged; netAuthed and netDisconnected
        // reset the flag for that reason.
        if (!net_->resyncStaging) db.exec("DELETE FROM _net_resync");
        auto stage = db.prepare("INSERT OR REPLACE INTO _net_resync(parent, id, version, body) VALUES(?, ?, ?, ?)");
        for (const QJsonValue& j : m.value(QLatin1String("docs")).toArray()) {
            const wire::WireDocument d = wire::decodeDocument(j);
            // A document without data needs no row: being missing from the staged set already says
            // that the server does not have it.
            if (!d.data) continue;
            stage.bind(1, d.parent).bind(2, d.id).bind(3, qint64{d.version}).bindBlob(4, encodeDocument(*d.data)).run();
        }
    });
    net_->resyncStaging = true;
    if (!m.value(QLatin1String("last")).toBool()) return;
    net_->resyncStaging = false;
    storage_.begin();
    try {
        // Everything not under a retained write goes; the server's set replaces it.
        std::vector<Key> stale;
        // The keys are gathered first and removed afterwards, so the table does not change while
        // it is walked.
        storage_.forEachDocument([&](const QString& parent, const QString& id, std::int64_t, const char*, int) {
            Key k{parent, id};
            if (!net_->baseKeys.contains(k)) stale.push_back(std::move(k));
        });
        for (const auto& k : stale) storage_.remove(k.first, k.second);
        std::set<Key> touched(net_->baseKeys.begin(), net_->baseKeys.end());
        // Each base starts as absent and is filled in again from the staged rows. One that the set
        // does not mention thus ends up as a document the server does not have, with the local
        // writes still applied over it.
        for (const auto& k : touched) netSetBase(k, 0, std::nullopt);
        auto staged = db.prepare("SELECT parent, id, version, body FROM _net_resync");
        while (staged.step()) {
            Key k{staged.text(0), staged.text(1)};
            const std::int64_t version = staged.int64(2);
            const QByteArray body = staged.blob(3);
            const Map data = decodeDocument(body);
            // A document with local writes takes the new state as its base; the others go to
            // storage as they came, under the server's version.
            if (net_->baseKeys.contains(k))
                netSetBase(k, version, data);
            else
                storage_.put(k.first, k.second, body, version, data);
        }
        db.exec("DELETE FROM _net_resync");
        net_->seq = m.value(QLatin1String("seq")).toInteger();
        net_->epoch = m.value(QLatin1String("epoch")).toString();
        net_->syncedUid = m.value(QLatin1String("uid")).toString();
        // touched holds all base keys, so the recomputation renews the remaining estimates and
        // turns documents without writes back into plain server documents.
        netDropAcked(touched);
        for (const auto& k : touched) netRecompute(k);
        netSaveMeta();
        storage_.commit();
    } catch (...) {
        storage_.rollback();
        invalidateAll();
        throw;
    }
    // The removes and puts above went straight to storage, past storeInCache, so what is held in
    // memory has to go as well.
    invalidateAll();
}

void Engine::netMessage(const QJsonObject& m) {
    const QString type = m.value(QLatin1String("type")).toString();
    try {
        if (type == QLatin1String("changes")) {
            std::set<Key> touched;
            // The documents and the seq they lead up to are stored in one transaction, which
            // netFinish finds open and joins.
            storage_.begin();
            try {
                netApplyDocs(m.value(QLatin1String("docs")).toArray(), touched);
                netAdvance(m.value(QLatin1String("upTo")).toInteger());
                netFinish(std::move(touched));
                storage_.commit();
            } catch (...) {
                storage_.rollback();
                invalidateAll();
                throw;
            }
            // Set only after the commit, so the engine does not count as online before the
            // documents are in the cache.
            if (m.value(QLatin1String("live")).toBool()) net_->live = true;
        } else if (type == QLatin1String("resync")) {
            netResync(m);
        } else if (type == QLatin1String("ack")) {
            netAck(m);
        } else if (type == QLatin1String("refused")) {
            netRefused(m);
        } else if (type == QLatin1String("result") || type == QLatin1String("error")) {
            auto it = net_->requests.find(m.value(QLatin1String("id")).toInteger());
            // An answer to a request that is no longer known is ignored, for instance one that a
            // disconnect has already failed.
            if (it == net_->requests.end()) return;
            auto promise = std::move(it->second);
            net_->requests.erase(it);
            if (type == QLatin1String("result"))
                promise.setValue(m);
            else
                promise.setException(StoreException(m.value(QLatin1String("code")).toString(),
                                                    m.value(QLatin1String("message")).toString()));
            return;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "Database" << file_ << "could not apply the server's message:" << e.what();
    }
    // What waited for the stream to reach a seq runs now that it has.
    while (!net_->afterSeq.empty() && net_->afterSeq.begin()->first <= net_->seq) {
        // Taken out of the map before it is completed, so the loop holds no iterator if completing
        // it adds another entry.
        auto after = std::move(net_->afterSeq.begin()->second);
        net_->afterSeq.erase(net_->afterSeq.begin());
        after.complete();
    }
    netUpdateOnline();
}

// Runs when the server has accepted a token. For the user already listening, only the writes
// without acknowledgement are sent again; otherwise the stream starts afresh, and the engine is
// offline until it is live.
void Engine::netAuthed(const QString& uid) {
    if (net_->listening && uid == net_->connectionUid) {
        // A renewed token of the same user: the stream goes on as it is.
        for (const auto& w : net_->writes)
            if (w.ackSeq == 0) netSend(w);
        netUpdateOnline();
        return;
    }
    // With this cleared, a read waits again for the stream in place of taking the cache as it is.
    net_->unreachable = false;
    net_->connectionUid = uid;
    net_->listening = true;
    net_->live = false;
    net_->resyncStaging = false;
    // The cache was synced for one user; another (or nobody) reads another set.
    const bool sameUser = uid == net_->syncedUid;
    // The same user goes on from the stored seq under the stored epoch. Another user asks from 0
    // with an empty epoch, because the stored seq counts what was brought in for someone else.
    net_->link->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("listen")},
                                 {QStringLiteral("since"), static_cast<qint64>(sameUser ? net_->seq : 0)},
                                 {QStringLiteral("epoch"), sameUser ? net_->epoch : QString()}});
    for (const auto& w : net_->writes)
        if (w.ackSeq == 0) netSend(w);
    netUpdateOnline();
}

void Engine::netAuthFailed() {
    // The server has stopped the stream; the next sign-in starts it again.
    net_->listening = false;
    // The unacknowledged writes stay where they are and go out after the next accepted sign-in.
    net_->live = false;
    netUpdateOnline();
    netReleaseReaders();  // nothing more is coming for this user
}

void Engine::netDisconnected() {
    // Set first, since it makes cacheCurrent true: netUpdateOnline below then lets the waiting
    // reads have the cache at once.
    net_->unreachable = true;
    if (!net_->link) return;  // the first attempt failed while opening
    net_->listening = false;
    net_->live = false;
    net_->resyncStaging = false;
    // Requests are not repeated on a new connection, so their callers are told now. Writes are
    // kept and sent again by netAuthed.
    auto requests = std::move(net_->requests);
    net_->requests.clear();
    for (auto& [id, promise] : requests) promise.setException(unavailable());
    netUpdateOnline();
}

// --- reads from the server

async::Future<QJsonObject> Engine::netRequest(QJsonObject request) {
    if (closed_) return async::makeFailed<QJsonObject>(closedError());
    if (!online_) return async::makeFailed<QJsonObject>(unavailable());
    const qint64 id = net_->nextRequest++;
    request.insert(QStringLiteral("id"), id);
    async::Promise<QJsonObject> promise;
    auto done = promise.future();
    net_->requests.emplace(id, std::move(promise));
    net_->link->send(request);
    return done;
}

// Reads one document from the server, past the cache and without storing the reply there. The data
// therefore lacks local writes still on their way; the pending flag tells the caller that there
// are some.
async::Future<DocumentSnapshot> Engine::serverGet(const QString& parent, const QString& id) {
    std::weak_ptr<Engine> weak = weak_from_this();
    return netRequest(QJsonObject{{QStringLiteral("type"), QStringLiteral("get")},
                                  {QStringLiteral("path"), parent + QLatin1Char('/') + id}})
        .then([weak, parent, id](const QJsonObject& reply) {
            auto self = weak.lock();
            if (!self) throw unavailable();
            const wire::WireDocument d = wire::decodeDocument(reply.value(QLatin1String("doc")));
            auto data = d.data ? std::make_shared<const Map>(*d.data) : nullptr;
            return Access::snapshot(self, parent, id, data, SnapshotMetadata{false, self->isPending(parent, id)});
        });
}

// Runs the query on the server and builds a snapshot from the reply, in the order in which the
// documents came. It counts as having pending writes as soon as one of its documents has.
async::Future<QuerySnapshot> Engine::serverQuery(const QueryShape& q) {
    std::weak_ptr<Engine> weak = weak_from_this();
    const QString collection = q.collection;
    return netRequest(QJsonObject{{QStringLiteral("type"), QStringLiteral("query")},
                                  {QStringLiteral("query"), wire::encodeQuery(q)}})
        .then([weak, collection](const QJsonObject& reply) {
            auto self = weak.lock();
            if (!self) throw unavailable();
            QuerySnapshot snap;
            for (const QJsonValue& j : reply.value(QLatin1String("docs")).toArray()) {
                const wire::WireDocument d = wire::decodeDocument(j);
                const bool pending = self->isPending(d.parent, d.id);
                snap.metadata.hasPendingWrites |= pending;
                snap.docs.push_back(Access::snapshot(self, d.parent, d.id,
                                                     d.data ? std::make_shared<const Map>(*d.data) : nullptr,
                                                     SnapshotMetadata{false, pending}));
            }
            // There is no earlier result to compare with, so each document is reported as added:
            // the third one gets old index -1 and new index 2.
            for (int i = 0; i < snap.size(); ++i)
                snap.docChanges.push_back(DocumentChange{DocumentChange::Type::Added, snap.docs[static_cast<size_t>(i)], -1, i});
            return snap;
        });
}

// Sends the same request as serverQuery with count set, and reads a number in place of documents.
// Local writes not yet on the server are not counted in.
async::Future<std::int64_t> Engine::serverCount(const QueryShape& q) {
    return netRequest(QJsonObject{{QStringLiteral("type"), QStringLiteral("query")},
                                  {QStringLiteral("query"), wire::encodeQuery(q)},
                                  {QStringLiteral("count"), true}})
        .then([](const QJsonObject& reply) -> std::int64_t { return reply.value(QLatin1String("count")).toInteger(); });
}

}  // namespace store::detail

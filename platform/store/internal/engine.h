#pragma once
// The store's engine behind every handle of one Database: its tables (Storage), the
// in-memory cache of decoded documents, pending writes, listeners, and the watch on the
// file (with a poll behind it) that notices other connections' commits. Its parts live in files by concern:
//   engine.cpp           opening, reads, catching up with other connections
//   engine_cache.cpp     the memory cache and its eviction
//   engine_commit.cpp    commits and their acknowledgement
//   engine_listeners.cpp listeners, the watch and poll, and their notification
//   engine_diff.cpp      what changed for each listener (the query diffing)
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QFileSystemWatcher;
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/async/stream.h"
#include "platform/store/database.h"
#include "platform/store/internal/mutation.h"
#include "platform/store/internal/query_shape.h"
#include "platform/store/internal/storage.h"
#include "platform/store/snapshot.h"

namespace store::detail {

class NetLink;

struct QStringHash {
    size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

// Not noexcept on purpose: the standard library's table then keeps each key's hash, so
// growing the memory cache to tens of thousands of documents does not hash them all again.
struct KeyHash {
    size_t operator()(const std::pair<QString, QString>& k) const {
        return qHash(k.first) * 1000003u ^ qHash(k.second);
    }
};

struct ReadVersion {
    QString parent;
    QString id;
    std::int64_t version = 0;  // 0: the document did not exist
};

struct TransactionState {
    std::shared_ptr<Engine> engine;
    std::vector<ReadVersion> reads;
    std::vector<Write> writes;
};

// Builds the public value types from the engine's parts.
struct Access {
    static DocumentSnapshot snapshot(const std::shared_ptr<Engine>& engine, const QString& parent, const QString& id,
                                     std::shared_ptr<const Map> data, SnapshotMetadata meta);
    static DocumentReference docRef(std::shared_ptr<Engine> engine, QString parent, QString id);
    static CollectionReference collectionRef(std::shared_ptr<Engine> engine, QString path);
    static const std::shared_ptr<Engine>& engine(const DocumentReference& r) { return r.engine_; }
    static const QString& parent(const DocumentReference& r) { return r.parent_; }
    static const std::shared_ptr<Engine>& engine(const Query& q) { return q.engine_; }
    static const QueryShape& shape(const Query& q) { return *q.shape_; }
};

// Splits a slash path into segments; throws "invalid-argument" on an empty segment or
// a count of the wrong parity (odd for a collection, even for a document).
std::vector<QString> splitPath(const QString& path, bool document);
void checkDocumentId(const QString& id);
// A write of kind to ref, which must be a document of this engine ("invalid-argument" else).
Write writeFor(const std::shared_ptr<Engine>& engine, const DocumentReference& ref, Write::Kind kind);

class Engine : public std::enable_shared_from_this<Engine> {
public:
    using Settings = Database::Settings;

    Engine(const QString& file, Settings settings);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const QString& file() const { return file_; }
    const Settings& settings() const { return settings_; }
    // The database's epoch (storage.h).
    QString epoch() const { return storage_.epoch(); }
    QString location() const { return storage_.location(); }

    // --- reads (catch up with other connections first)
    DocPtr getDocument(const QString& parent, const QString& id);
    std::vector<DocPtr> runQuery(const QueryShape& q);
    std::int64_t countQuery(const QueryShape& q);
    bool isPending(const QString& parent, const QString& id) const;
    SnapshotMetadata metadataFor(const QString& parent, const QString& id) const;
    bool online() const { return online_; }
    // The documents one commit leaves, for the rules of each of them.
    struct BatchView {
        // (parent, id) and the data, nullptr when deleted; index: path -> position.
        const std::vector<std::pair<std::pair<QString, QString>, std::shared_ptr<const Map>>>* applied = nullptr;
        const QHash<QString, int>* index = nullptr;
    };
    // Throws "permission-denied" when the rules refuse.
    void checkRule(RuleRequest::Operation op, const QString& path, const Map* before, const Map* after,
                   const BatchView* batch = nullptr) const;
    // A listener's check; false: refused while a networked cache is not yet synced for
    // the signed-in user, so the listener waits.
    bool listenerMayRead(RuleRequest::Operation op, const QString& path, const Map* stored) const;
    // The same for another user's request (the server's check of a client).
    void checkRuleFor(const RulesFn& rules, const QString& uid, RuleRequest::Operation op, const QString& path,
                      const Map* before, const Map* after, const BatchView* batch = nullptr) const;

    // --- writes: atomic; the future completes when acknowledged (online), carries
    // "aborted" when a read version no longer holds.
    async::Future<void> commit(std::vector<Write> writes, const std::vector<ReadVersion>* reads = nullptr);

    // --- listeners
    int listenDocument(const QString& parent, const QString& id, bool includeMetadata,
                       async::Handlers<DocumentSnapshot> handlers);
    int listenQuery(std::shared_ptr<const QueryShape> shape, bool includeMetadata,
                    async::Handlers<QuerySnapshot> handlers);
    void unlisten(int listenerId);

    // --- connectivity, rules
    void setNetworkEnabled(bool enabled);
    void setRules(RulesFn rules) { rules_ = std::move(rules); }
    void setAuthUid(const QString& uid);
    const QString& authUid() const { return authUid_; }

    // The owner's end (the till closing): every wait on this database fails "cancelled"
    // and every listener stops, so no frame left waiting keeps the engine that keeps its
    // wait. Writes the server has not acknowledged stay in the file and go out at the next
    // open. Afterwards writes and waits fail "cancelled" at once; the file can still be read.
    void close();

    // Notices other connections' commits now (the poll does this every 100 ms).
    void syncFromOthers();

    // The decoded size of the documents the cache holds.
    qint64 cachedBytes() const { return cachedBytes_; }

    // --- the networked form (engine_net.cpp): the file is the cache of a server's database
    bool networked() const { return net_ != nullptr; }
    void startNetwork();  // once the engine is shared
    void setIdTokenSource(IdTokenSource source);
    async::Future<void> whenSynced();
    // Whether the cache is what the server holds for the signed-in user, or the server
    // is out of reach (off, unreachable, refusing the sign-in) so the cache is all there is.
    bool cacheCurrent() const;
    // Completes once cacheCurrent() holds, or after a bounded wait.
    async::Future<void> whenCacheCurrent();
    // The version a transaction read: the server's, also while a local write is pending.
    std::int64_t readVersion(const QString& parent, const QString& id, const DocPtr& doc);
    // Reads answered by the server ("unavailable" while not connected).
    async::Future<DocumentSnapshot> serverGet(const QString& parent, const QString& id);
    async::Future<QuerySnapshot> serverQuery(const QueryShape& q);
    async::Future<std::int64_t> serverCount(const QueryShape& q);
    // From the connection.
    void netAuthed(const QString& uid);
    void netMessage(const QJsonObject& m);
    void netAuthFailed();
    void netDisconnected();

    // --- serving clients (the server's database; engine_served.cpp)
    struct ServedCommit {
        std::int64_t seq = 0;
        Timestamp time;
        bool repeated = false;  // the write id was applied before: its first answer
    };
    struct ClientCommit {
        QString writeId;
        std::vector<Write> writes;
        std::optional<std::vector<ReadVersion>> reads;
        QString uid;
    };
    struct ClientOutcome {
        ServedCommit done;
        std::exception_ptr error;  // refused or failed: nothing of it was applied
    };
    // Clients' numbered commits one after another, each applied atomically with the record
    // of its id and every write checked by rules for its uid (one refused leaves nothing
    // of itself; one whose id was applied before gets its first answer), all in one
    // transaction of the store: durable together when it returns, at the cost of one
    // flush. A failure of the transaction itself (the database lost, the disk full)
    // fails every one of them.
    std::vector<ClientOutcome> commitFromClients(std::vector<ClientCommit> commits, const RulesFn& rules);
    // Documents changed after seq, each once in the order of its latest change, at most
    // maxDocs: fn(parent, id, current record or nullptr). Returns the last seq covered.
    std::int64_t changesAfter(std::int64_t seq, int maxDocs,
                              const std::function<void(const QString&, const QString&, const DocPtr&)>& fn);
    std::int64_t headSeq();
    std::int64_t trimmedUpTo();
    void forEachDocument(const std::function<void(const QString&, const QString&, const DocPtr&)>& fn);
    // At most limit stored documents after (parent, id) in key order; returns how many.
    int documentsAfter(const QString& parent, const QString& id, int limit,
                       const std::function<void(const QString&, const QString&, const DocPtr&)>& fn);
    // Called on a later loop turn after this engine commits or notices another
    // connection's commit.
    void addChangeObserver(std::function<void()> fn) { changeObservers_.push_back(std::move(fn)); }

private:
    using Key = std::pair<QString, QString>;  // parent, id
    struct Cached {
        DocPtr doc;
        std::list<Key>::iterator use;  // its place in useOrder_
    };
    struct Listener;
    struct Entry {
        DocPtr doc;
        bool pending = false;
    };
    struct PendingWrite {
        async::Promise<void> promise;
        std::vector<std::pair<QString, QString>> keys;
    };

    void catchUp();  // applies the change log after lastSeq_
    // One commit inside a transaction of the file: the read versions checked, each write
    // checked by check(op, path, before, after, batch) on what the whole commit leaves of
    // it, the results stored and logged; extra runs last, with the commit's seq. Returns
    // the keys written and the seq.
    using WriteCheck =
        std::function<void(RuleRequest::Operation, const QString&, const Map*, const Map*, const BatchView*)>;
    struct Stored {
        std::vector<std::pair<Key, DocPtr>> docs;  // the new records, nullptr for deleted
        std::int64_t seq = 0;
    };
    Stored storeCommit(const std::vector<Write>& writes, const std::vector<ReadVersion>* reads, Timestamp now,
                       const WriteCheck& check, const std::function<void(std::int64_t)>& extra);
    // storeCommit's part inside the transaction, after the change numbered lastSeq.
    Stored applyInTransaction(const std::vector<Write>& writes, const std::vector<ReadVersion>* reads, Timestamp now,
                              const WriteCheck& check, const std::function<void(std::int64_t)>& extra,
                              std::int64_t lastSeq);
    // Now and then, inside the transaction of a commit that ended at seq: the old log goes.
    void trimLogAfterCommit(std::int64_t seq);
    void notifyObservers();
    using Applied = std::vector<std::pair<Key, std::shared_ptr<const Map>>>;  // nullptr: deleted
    // The documents after writes in order over what lookup gives; then each document the
    // commit changes is checked by check, once, from its stored state to its last.
    Applied applyAll(const std::vector<Write>& writes, Timestamp now, const WriteCheck& check);
    // Stores (or, for nullptr, removes) a document of that version; returns its record.
    DocPtr putDocument(const Key& key, const std::shared_ptr<const Map>& data, std::int64_t version);

    struct NetWrite;
    struct NetState;
    async::Future<void> netCommit(std::vector<Write> writes, const std::vector<ReadVersion>* reads);
    void netSend(const NetWrite& w);
    void netPutServer(const Key& k, std::int64_t version, const std::optional<Map>& data);
    void netPutView(const Key& k, const std::optional<Map>& data);
    void netSetBase(const Key& k, std::int64_t version, const std::optional<Map>& data);
    void netRecompute(const Key& k);
    void netApplyDocs(const QJsonArray& docs, std::set<Key>& touched);
    void netDropAcked(std::set<Key>& touched);
    void netAdvance(std::int64_t seq);
    void netSaveMeta();
    void netFinish(std::set<Key> touched);
    void netAck(const QJsonObject& m);
    void netRefused(const QJsonObject& m);
    void netResync(const QJsonObject& m);
    // Completes promise with outcome (nullptr: success) once the stream has reached seq.
    void netAfterSeq(std::int64_t seq, std::shared_ptr<async::Promise<void>> promise,
                     std::exception_ptr outcome = nullptr);
    void netUpdateOnline();
    void netSetEnabled(bool enabled);
    void netSync(async::Promise<void> promise);
    void netReleaseReaders();
    void netClose(const std::exception_ptr& error);
    async::Future<QJsonObject> netRequest(QJsonObject request);
    void invalidateAll();
    // A query's row as a record: the cached one when it is of that version, else decoded.
    DocPtr recordFor(const QString& parent, const QString& id, std::int64_t version, const char* body, int size);
    // nullptr removes the document from the cache.
    void storeInCache(const QString& parent, const QString& id, DocPtr doc);
    void evictIfNeeded();
    DocPtr lookup(const QString& parent, const QString& id);  // no catch-up
    Timestamp commitTime() const;

    void markChanged(const std::vector<Key>& keys);
    void markAllMetadata();
    void scheduleFlush();
    void flush();
    void refreshDocument(Listener& l);
    void refreshQuery(Listener& l);
    void failListener(Listener& l, std::exception_ptr e);
    // A failed catch-up: logged, and every listener ends with the error.
    void failAllListeners(std::exception_ptr e);
    void scheduleAck();
    void acknowledgeAll();
    void updatePollTimer();
    void watchFile();
    void fileChanged();

    QString file_;
    Settings settings_;
    std::unique_ptr<Storage> ownedStorage_;
    Storage& storage_;

    std::int64_t lastSeq_ = 0;
    std::int64_t lastDataVersion_ = -1;
    int commitCount_ = 0;

    std::unordered_map<Key, Cached, KeyHash> cache_;
    std::list<Key> useOrder_;  // least recently used first
    qint64 cachedBytes_ = 0;

    bool online_ = true;
    bool closed_ = false;
    RulesFn rules_;
    QString authUid_;

    std::deque<PendingWrite> pending_;
    std::unordered_map<QString, std::unordered_map<QString, int, QStringHash>, QStringHash> pendingCount_;
    bool ackPosted_ = false;

    std::unique_ptr<NetState> net_;
    int servedCommits_ = 0;
    std::vector<std::function<void()>> changeObservers_;
    bool observersPosted_ = false;

    std::map<int, std::shared_ptr<Listener>> listeners_;
    int nextListenerId_ = 1;
    bool flushPosted_ = false;
    std::unique_ptr<async::Timer> pollTimer_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::unique_ptr<async::Timer> recheckTimer_;
    int rechecksLeft_ = 0;
    bool unreachable_ = false;  // PostgreSQL: the last catch-up could not reach the server
};

}  // namespace store::detail

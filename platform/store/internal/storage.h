#pragma once
// The store's tables on one SQLite connection, and nothing else: no cache, no
// listeners. Failures are StoreException: "unavailable" when the file is busy or
// cannot be used, "failed-precondition" for a file of a newer schema, "internal" else.
//
// _store_documents(parent, id, body, version) is keyed by (parent, id), so that a
// collection is one range of the primary key; _store_changes(seq, parent, id) logs
// every document write with a sequence number, which is each document's version and
// tells the other connections what changed; _store_schema holds the schema version.
//
// _store_index(parent, field, key, id) holds, for each indexed field of a collection
// group, every document's key of that field (sql_query.h); _store_index_defs lists the
// indexed fields per group. _store_write_ids(write_id, seq, seconds, nanos) remembers
// every commit a client numbered, so that a commit sent again is answered, not applied
// again; _store_meta holds the database's epoch, a random id fixed at its creation. An index is built the first time a query needs it and kept
// up to date by every write of every connection from then on. A table rather than
// SQLite expression indexes: bodies are our own binary form, so an expression index
// would need a function of ours registered on every connection that ever writes the
// file, and array-contains needs one row per element, which an expression cannot give.
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sqlite/connection.h"
#include "platform/store/internal/query_spec.h"
#include "platform/store/internal/sql_query.h"

namespace store::detail {

class Storage {
public:
    explicit Storage(const QString& file);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // The newest change when the file was opened.
    std::int64_t openedAtSeq() const { return openedAtSeq_; }

    DocPtr load(const QString& parent, const QString& id);

    // The query's rows in its order, undecoded: fn(id, version, body, size), the body
    // valid during the call. Builds the indexes it needs first.
    using RowFn = std::function<void(const QString& id, std::int64_t version, const char* body, int size)>;
    void query(const QuerySpec& q, const RowFn& fn);
    std::int64_t count(const QuerySpec& q);

    // Changes after seq in order: fn(seq, parent, id).
    void changesSince(std::int64_t seq, const std::function<void(std::int64_t, QString, QString)>& fn);
    // SQLite's count of commits by other connections; changes when one commits.
    std::int64_t dataVersion();

    void begin();  // BEGIN IMMEDIATE
    void commit();
    void rollback() noexcept;
    // Logs a write and returns its sequence number (the document's new version).
    std::int64_t logChange(const QString& parent, const QString& id);
    // Both keep the document's index rows in step (inside a transaction, after begin()).
    void put(const QString& parent, const QString& id, const QByteArray& body, std::int64_t version,
             const Map& data);
    void remove(const QString& parent, const QString& id);
    // Forgets the change log up to seq; connections behind it reload everything.
    void trimChangesUpTo(std::int64_t seq);

    // The newest change now, and the newest one the trimmed log no longer holds (0 when
    // it holds everything).
    std::int64_t headSeq();
    std::int64_t trimmedUpTo();
    // Every stored document, undecoded: fn(parent, id, version, body, size).
    void forEachDocument(const std::function<void(const QString&, const QString&, std::int64_t, const char*, int)>& fn);

    // A client's numbered commit: recorded inside its transaction, found when sent again.
    struct WriteIdRecord {
        std::int64_t seq = 0;
        Timestamp time;
    };
    void recordWriteId(const QString& writeId, std::int64_t seq, Timestamp time);
    std::optional<WriteIdRecord> findWriteId(const QString& writeId);
    // Forgets write ids recorded before time (clients resend within days, not months).
    void trimWriteIdsBefore(Timestamp time);
    const QString& epoch() const { return epoch_; }

    // The connection, for the tables a till's networked engine keeps beside these.
    sqlite::Connection& connection() { return db_; }

private:
    void createSchema();
    void ensureIndexes(const QuerySpec& q);
    // Re-reads the index list when another connection added to it.
    void refreshIndexDefs();
    void buildIndex(const QString& group, const IndexedField& field);
    void indexDocument(const QString& parent, const QString& id, const Map& data, const IndexedField& field);
    const std::vector<IndexedField>* indexedFields(const QString& group) const;
    sqlite::Statement& prepared(const SqlQuery& sql);

    sqlite::Connection db_;
    std::int64_t openedAtSeq_ = 0;
    QString epoch_;
    std::unique_ptr<sqlite::Statement> selectDoc_, upsertDoc_, deleteDoc_, insertChange_, changesSince_,
        dataVersion_, begin_, commit_, rollback_, prune_, insertIndex_, deleteIndex_, countDefs_;
    std::map<QString, std::vector<IndexedField>> indexes_;  // by collection group
    std::int64_t indexDefCount_ = -1;
    std::map<std::string, std::unique_ptr<sqlite::Statement>> queries_;  // by SQL text
};

// A stored body as a record (decoded now).
DocPtr decodeRecord(const QString& id, const char* body, int bytes, std::int64_t version);

}  // namespace store::detail

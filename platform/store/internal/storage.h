#pragma once
// The store's tables on one connection to its back-end, and nothing else: no cache,
// no listeners. Two back-ends hold the same tables with the same meaning: a SQLite file
// (sqlite_storage.h, the default) and a PostgreSQL database (postgres_storage.h, a
// server's authoritative copy). Failures are StoreException: "unavailable" when the
// database is busy or cannot be reached, "failed-precondition" for a database of a
// newer schema, "internal" else.
//
// _store_documents(parent, id, body, version) is keyed by (parent, id), so that a
// collection is one range of the primary key; _store_changes(seq, parent, id) logs
// every document write with a sequence number, which is each document's version and
// tells the other connections what changed; _store_schema holds the schema version.
// Sequence numbers are never reused, and commits take them in commit order.
//
// _store_index(parent, field, key, id) holds, for each indexed field of a collection
// group, every document's key of that field (sql_query.h), keys compared bytewise;
// _store_index_defs lists the indexed fields per group. An index is built the first
// time a query needs it and kept up to date by every write of every connection from
// then on. A table rather than expression indexes: bodies are our own binary form, so
// an expression index would need a function of ours registered on every connection
// that ever writes, and array-contains needs one row per element, which an expression
// cannot give.
//
// _store_writes(write_id, seq, time) remembers the commits a client named, so that a
// commit sent again is recognised; _store_meta holds the database's epoch.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/store/internal/query_shape.h"
#include "platform/store/value.h"

namespace store::detail {

// A named commit as recorded: the sequence number it ended at and its commit time.
struct WriteIdRecord {
    std::int64_t seq = 0;
    Timestamp time;
    bool operator==(const WriteIdRecord&) const = default;
};

class Storage {
public:
    virtual ~Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // The newest change when the database was opened.
    virtual std::int64_t openedAtSeq() const = 0;
    // A random id made when the database was created; never changes after.
    virtual QString epoch() const = 0;
    // Where the data lives, for logs: never a password.
    virtual QString location() const = 0;

    virtual DocPtr load(const QString& parent, const QString& id) = 0;

    // The query's rows in its order, undecoded: fn(id, version, body, size), the body
    // valid during the call. Builds the indexes it needs first.
    using RowFn = std::function<void(const QString& id, std::int64_t version, const char* body, int size)>;
    virtual void query(const QueryShape& q, const RowFn& fn) = 0;
    virtual std::int64_t count(const QueryShape& q) = 0;

    // Changes after seq in order: fn(seq, parent, id).
    virtual void changesSince(std::int64_t seq, const std::function<void(std::int64_t, QString, QString)>& fn) = 0;
    // Changes when another connection commits (it may also change on this one's).
    virtual std::int64_t dataVersion() = 0;

    // The write lock: one writer at a time, held until commit() or rollback().
    virtual void begin() = 0;
    // Returns once the commit is durable.
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // Inside a transaction: a point to go back to, forgotten by release (its writes kept)
    // or by rollbackToSavepoint (its writes undone, the transaction still open).
    virtual void savepoint() = 0;
    virtual void releaseSavepoint() = 0;
    virtual void rollbackToSavepoint() = 0;
    // Logs a write and returns its sequence number (the document's new version).
    virtual std::int64_t logChange(const QString& parent, const QString& id) = 0;
    // Both keep the document's index rows in step (inside a transaction, after begin()).
    virtual void put(const QString& parent, const QString& id, const QByteArray& body, std::int64_t version,
                     const Map& data) = 0;
    virtual void remove(const QString& parent, const QString& id) = 0;
    // Forgets the change log up to seq; connections behind it reload everything.
    virtual void trimChangesUpTo(std::int64_t seq) = 0;

    // Inside a transaction: remembers writeId as committed at seq and time, in the same
    // commit. "already-exists" when writeId was recorded before.
    virtual void recordWriteId(const QString& writeId, std::int64_t seq, const Timestamp& time) = 0;
    virtual std::optional<WriteIdRecord> findWriteId(const QString& writeId) = 0;

    // Forgets the write ids recorded before that time (seconds since the epoch).
    virtual void trimWriteIdsBefore(std::int64_t seconds) = 0;

    // The newest change now, and the newest one the trimmed log no longer holds (0 when
    // it holds everything): a client synced to a seq before that must start over.
    virtual std::int64_t headSeq() = 0;
    virtual std::int64_t trimmedUpTo() = 0;
    // Every stored document, undecoded: fn(parent, id, version, body, size).
    using DocumentFn = std::function<void(const QString& parent, const QString& id, std::int64_t version,
                                          const char* body, int size)>;
    virtual void forEachDocument(const DocumentFn& fn) = 0;
    // At most limit documents after (parent, id) in key order (bytewise), undecoded;
    // returns how many there were.
    virtual int documentsAfter(const QString& parent, const QString& id, int limit, const DocumentFn& fn) = 0;

protected:
    Storage() = default;
};

// A stored body as a record (decoded now).
DocPtr decodeRecord(const QString& id, const char* body, int bytes, std::int64_t version);
// A fresh epoch for a database being created.
QString newEpoch();

}  // namespace store::detail

#pragma once
// The store's tables on one SQLite connection, and nothing else: no cache, no
// listeners. Failures are StoreException: "unavailable" when the file is busy or
// cannot be used, "failed-precondition" for a file of a newer schema, "internal" else.
//
// _store_documents(parent, id, body, version) is keyed by (parent, id), so that a
// collection is one range of the primary key; _store_changes(seq, parent, id) logs
// every document write with a sequence number, which is each document's version and
// tells the other connections what changed; _store_schema holds the schema version.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sqlite/connection.h"
#include "platform/store/internal/query_spec.h"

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
    // The collection's documents in id order; bytes gets their stored size.
    std::vector<DocPtr> loadCollection(const QString& parent, qint64& bytes);

    // Changes after seq in order: fn(seq, parent, id).
    void changesSince(std::int64_t seq, const std::function<void(std::int64_t, QString, QString)>& fn);
    // SQLite's count of commits by other connections; changes when one commits.
    std::int64_t dataVersion();

    void begin();  // BEGIN IMMEDIATE
    void commit();
    void rollback() noexcept;
    // Logs a write and returns its sequence number (the document's new version).
    std::int64_t logChange(const QString& parent, const QString& id);
    void put(const QString& parent, const QString& id, const QByteArray& body, std::int64_t version);
    void remove(const QString& parent, const QString& id);
    // Forgets the change log up to seq; connections behind it reload everything.
    void trimChangesUpTo(std::int64_t seq);

private:
    void createSchema();

    sqlite::Connection db_;
    std::int64_t openedAtSeq_ = 0;
    std::unique_ptr<sqlite::Statement> selectDoc_, selectCollection_, upsertDoc_, deleteDoc_, insertChange_,
        changesSince_, dataVersion_, begin_, commit_, rollback_, prune_;
};

}  // namespace store::detail

#pragma once
// The store's tables (storage.h) in one SQLite file, on one connection: WAL, and a
// commit that returned is on disk (synchronous=FULL).
#include <map>
#include <memory>
#include <vector>

#include "platform/sqlite/connection.h"
#include "platform/store/internal/sql_query.h"
#include "platform/store/internal/storage.h"

namespace store::detail {

class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(const QString& file);
    ~SqliteStorage() override;

    std::int64_t openedAtSeq() const override { return openedAtSeq_; }
    QString epoch() const override { return epoch_; }
    QString location() const override { return db_.path(); }
    DocPtr load(const QString& parent, const QString& id) override;
    void query(const QueryShape& q, const RowFn& fn) override;
    std::int64_t count(const QueryShape& q) override;
    void changesSince(std::int64_t seq, const std::function<void(std::int64_t, QString, QString)>& fn) override;
    // SQLite's count of commits by other connections.
    std::int64_t dataVersion() override;
    void begin() override;  // BEGIN IMMEDIATE
    void commit() override;
    void rollback() noexcept override;
    void savepoint() override;
    void releaseSavepoint() override;
    void rollbackToSavepoint() override;
    std::int64_t logChange(const QString& parent, const QString& id) override;
    void put(const QString& parent, const QString& id, const QByteArray& body, std::int64_t version,
             const Map& data) override;
    void remove(const QString& parent, const QString& id) override;
    void trimChangesUpTo(std::int64_t seq) override;
    void recordWriteId(const QString& writeId, std::int64_t seq, const Timestamp& time) override;
    std::optional<WriteIdRecord> findWriteId(const QString& writeId) override;
    void trimWriteIdsBefore(std::int64_t seconds) override;
    std::int64_t headSeq() override;
    std::int64_t trimmedUpTo() override;
    void forEachDocument(const DocumentFn& fn) override;
    int documentsAfter(const QString& parent, const QString& id, int limit, const DocumentFn& fn) override;
    // The connection, for the tables a till's networked engine keeps beside these.
    sqlite::Connection& connection() { return db_; }

private:
    void createSchema();
    bool readCurrentSchema();  // true: nothing to create, epoch and seq read
    void ensureIndexes(const QueryShape& q);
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
        dataVersion_, begin_, commit_, rollback_, prune_, insertIndex_, deleteIndex_, countDefs_, insertWrite_,
        selectWrite_;
    std::map<QString, std::vector<IndexedField>> indexes_;  // by collection group
    std::int64_t indexDefCount_ = -1;
    std::map<std::string, std::unique_ptr<sqlite::Statement>> queries_;  // by SQL text
};

}  // namespace store::detail

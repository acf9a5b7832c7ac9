#pragma once
// The store's tables (storage.h) in a PostgreSQL database, on one libpq connection:
// a server's authoritative copy. Commits are durable before commit() returns
// (synchronous_commit on); writers take one row lock in begin(), so sequence numbers
// follow commit order and a reader that has seen seq has seen every commit before it.
// Text columns compare bytewise (COLLATE "C"), as SQLite's do, so both back-ends
// order ids and index keys alike. A dropped connection is opened again on a later call
// outside a transaction (not more often than a back-off allows); the call that found it
// dropped fails "unavailable".
// One limit SQLite does not have: PostgreSQL's index holds a value of at most about
// 2.7 KB (after compression), so a longer value in a field that queries index fails its
// write "invalid-argument".
#include <QByteArray>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/internal/sql_query.h"
#include "platform/store/internal/storage.h"

struct pg_conn;
struct pg_result;

namespace store::detail {

class PostgresStorage final : public Storage {
public:
    // conninfo: libpq's connection string ("host=... dbname=..."); it may hold a
    // password, so it appears in no message. connectLater: a server that cannot be
    // reached does not fail the open; the first call that finds it reachable connects
    // (and makes the tables), calls before fail "unavailable".
    explicit PostgresStorage(const QString& conninfo, bool connectLater = false);
    ~PostgresStorage() override;

    std::int64_t openedAtSeq() const override { return openedAtSeq_; }
    QString epoch() const override { return epoch_; }
    // "PostgreSQL database NAME on HOST".
    QString location() const override { return label_; }
    DocPtr load(const QString& parent, const QString& id) override;
    void query(const QueryShape& q, const RowFn& fn) override;
    std::int64_t count(const QueryShape& q) override;
    void changesSince(std::int64_t seq, const std::function<void(std::int64_t, QString, QString)>& fn) override;
    // The newest sequence number committed by anyone.
    std::int64_t dataVersion() override;
    void begin() override;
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

    // One result, freed on scope exit; every value is in binary form.
    class Result {
    public:
        explicit Result(pg_result* r) : r_(r) {}
        ~Result();
        Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
        Result(const Result&) = delete;
        Result& operator=(const Result&) = delete;
        int rows() const;
        bool isNull(int row, int col) const;
        const char* data(int row, int col) const;
        int size(int row, int col) const;
        QString text(int row, int col) const;
        std::int64_t int64(int row, int col) const;

    private:
        pg_result* r_;
    };

private:
    struct CloseConnection {
        void operator()(pg_conn* c) const;
    };
    void open();
    void connect();
    void ensureConnected();
    void configureSession();
    void createSchema();
    struct Statement {
        std::string sql;  // placeholders $1...
        std::vector<SqlArg> args;
    };
    // Runs sql with args, prepared once per connection, after the deferred writes.
    Result run(const std::string& sql, const std::vector<SqlArg>& args = {});
    std::vector<Result> runAll(std::vector<Statement> statements);
    // A write whose answer nobody reads: sent with the next statement that is run.
    void defer(std::string sql, std::vector<SqlArg> args);
    // Deferred inside a transaction, run at once outside one.
    void write(std::string sql, std::vector<SqlArg> args);
    void flushDeferred();
    void checkConnection();
    [[noreturn]] void raise(pg_result* failed, const char* what);
    void ensureIndexes(const QueryShape& q);
    void refreshIndexDefs();
    void buildIndex(const QString& group, const IndexedField& field);
    void indexDocument(const QString& parent, const QString& id, const Map& data, const IndexedField& field);
    const std::vector<IndexedField>* indexedFields(const QString& group) const;

    std::string conninfo_;
    QString label_;
    std::unique_ptr<pg_conn, CloseConnection> conn_;
    bool schemaReady_ = false;
    bool txOpen_ = false;  // between begin() and commit() or rollback()
    std::int64_t lastSeq_ = 0;  // inside a transaction: the last sequence number given out
    std::int64_t savepointSeq_ = 0;  // lastSeq_ at the savepoint
    size_t savepointAt_ = 0;         // its place among the deferred statements while unsent
    std::vector<Statement> deferred_;
    std::chrono::steady_clock::time_point retryAt_;  // no reconnecting before this
    std::chrono::milliseconds retryDelay_{0};
    QString lastFailure_;  // why the last attempt to connect failed
    std::int64_t openedAtSeq_ = 0;
    QString epoch_;
    std::map<std::string, std::string> prepared_;  // SQL text -> statement name, this connection's
    int nextStatement_ = 0;
    std::map<QString, std::vector<IndexedField>> indexes_;  // by collection group
    std::int64_t indexDefCount_ = -1;
};

// The SQL of sql_query.h with SQLite's "?" placeholders numbered for PostgreSQL.
std::string numberedPlaceholders(const std::string& sql);

}  // namespace store::detail

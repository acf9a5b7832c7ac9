#include "platform/store/internal/postgres_storage.h"

#include <libpq-fe.h>

#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <set>

#include "platform/store/internal/codec.h"
#include "platform/store/internal/index_key.h"
#include "platform/store/store_exception.h"

namespace store::detail {
namespace {

constexpr int kSchemaVersion = 3;
// Prepared statements kept per connection; past this many the set starts again.
constexpr size_t kStatementsKept = 160;
// Writes held back for one round trip at most this many at a time: the server's
// answers to them must fit its socket's buffer while we are still sending.
constexpr size_t kDeferredKept = 500;
// Serialises creating the tables when several connections open a fresh database at once.
constexpr qint64 kSchemaLockKey = 0x746f6c7673746f72;  // "tolvstor"

constexpr auto kRetryDelayMin = std::chrono::milliseconds(250);
constexpr auto kRetryDelayMax = std::chrono::milliseconds(5000);

constexpr Oid kTextOid = 25;
constexpr Oid kInt8Oid = 20;
constexpr Oid kByteaOid = 17;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS _store_schema(version integer NOT NULL)",
    // The last sequence number given out; its row is the writers' lock.
    "CREATE TABLE IF NOT EXISTS _store_counter(last_seq bigint NOT NULL)",
    "CREATE TABLE IF NOT EXISTS _store_documents("
    "parent text COLLATE \"C\" NOT NULL, id text COLLATE \"C\" NOT NULL, body bytea NOT NULL,"
    " version bigint NOT NULL, PRIMARY KEY(parent, id))",
    "CREATE TABLE IF NOT EXISTS _store_changes("
    "seq bigint PRIMARY KEY, parent text COLLATE \"C\" NOT NULL, id text COLLATE \"C\" NOT NULL)",
    "CREATE TABLE IF NOT EXISTS _store_index("
    "parent text COLLATE \"C\" NOT NULL, field text COLLATE \"C\" NOT NULL, key bytea NOT NULL,"
    " id text COLLATE \"C\" NOT NULL, PRIMARY KEY(parent, field, key, id))",
    // A document's rows, for replacing them on a write and for joining a second field.
    "CREATE INDEX IF NOT EXISTS _store_index_doc ON _store_index(parent, id, field)",
    "CREATE TABLE IF NOT EXISTS _store_index_defs("
    "grp text COLLATE \"C\" NOT NULL, field text COLLATE \"C\" NOT NULL, PRIMARY KEY(grp, field))",
    "CREATE TABLE IF NOT EXISTS _store_writes("
    "write_id text COLLATE \"C\" PRIMARY KEY, seq bigint NOT NULL, seconds bigint NOT NULL, nanos integer NOT NULL)",
    "CREATE TABLE IF NOT EXISTS _store_meta(name text PRIMARY KEY, value text NOT NULL)",
};

QString sqlState(const PGresult* r) {
    const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? QString::fromLatin1(s) : QString();
}

// The server's primary message only: no detail that could echo values.
QString primaryMessage(const PGresult* r, PGconn* conn) {
    const char* m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (m) return QString::fromUtf8(m);
    return QString::fromUtf8(PQerrorMessage(conn)).simplified();
}

QString codeFor(const QString& state, bool connectionLost) {
    if (connectionLost) return QStringLiteral("unavailable");
    // Connection, resources, operator intervention, lock time-out, serialisation.
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("53")) ||
        state.startsWith(QLatin1String("57")) || state.startsWith(QLatin1String("40")) ||
        state == QLatin1String("55P03"))
        return QStringLiteral("unavailable");
    // Bad data, or past one of the server's limits (an indexed value too long for its index).
    if (state.startsWith(QLatin1String("22")) || state.startsWith(QLatin1String("54")))
        return QStringLiteral("invalid-argument");
    return QStringLiteral("internal");
}

QByteArray int8Bytes(qint64 v) {
    QByteArray b(8, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

}  // namespace

std::string numberedPlaceholders(const std::string& sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (char c : sql) {
        if (c == '?')
            out += '$' + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

// --- results

PostgresStorage::Result::~Result() {
    if (r_) PQclear(r_);
}
int PostgresStorage::Result::rows() const { return PQntuples(r_); }
bool PostgresStorage::Result::isNull(int row, int col) const { return PQgetisnull(r_, row, col); }
const char* PostgresStorage::Result::data(int row, int col) const { return PQgetvalue(r_, row, col); }
int PostgresStorage::Result::size(int row, int col) const { return PQgetlength(r_, row, col); }
QString PostgresStorage::Result::text(int row, int col) const {
    return QString::fromUtf8(data(row, col), size(row, col));
}
std::int64_t PostgresStorage::Result::int64(int row, int col) const {
    const int n = size(row, col);
    if (n == 8) return qFromBigEndian<qint64>(data(row, col));
    if (n == 4) return qFromBigEndian<qint32>(data(row, col));
    return 0;
}

// --- connection

void PostgresStorage::CloseConnection::operator()(pg_conn* c) const { PQfinish(c); }

PostgresStorage::PostgresStorage(const QString& conninfo, bool connectLater) : conninfo_(conninfo.toStdString()) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo_.c_str(), &parseError);
    if (!options) {
        // The parser's message quotes the string, which may hold a password.
        if (parseError) PQfreemem(parseError);
        throw StoreException(QStringLiteral("invalid-argument"),
                             QStringLiteral("The PostgreSQL connection string is malformed"));
    }
    // Named from the string (and libpq's environment) until connected: the open may wait.
    QString dbname, host;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        if (qstrcmp(o->keyword, "dbname") == 0) dbname = QString::fromUtf8(o->val);
        if (qstrcmp(o->keyword, "host") == 0) host = QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    if (dbname.isEmpty()) dbname = qEnvironmentVariable("PGDATABASE", QStringLiteral("(default)"));
    if (host.isEmpty()) host = qEnvironmentVariable("PGHOST", QStringLiteral("(default)"));
    label_ = QStringLiteral("PostgreSQL database %1 on %2").arg(dbname, host);
    if (!connectLater) {
        open();
        return;
    }
    try {
        open();
    } catch (const StoreException& e) {
        if (e.code() != QLatin1String("unavailable")) throw;
        conn_.reset();
        lastFailure_ = e.message();
        retryDelay_ = kRetryDelayMin;
        retryAt_ = std::chrono::steady_clock::now() + retryDelay_;
    }
}

PostgresStorage::~PostgresStorage() = default;

// Connects, and on the first connection makes the tables and reads the epoch.
void PostgresStorage::open() {
    connect();
    label_ = QStringLiteral("PostgreSQL database %1 on %2")
                 .arg(QString::fromUtf8(PQdb(conn_.get())), QString::fromUtf8(PQhost(conn_.get())));
    if (!schemaReady_) {
        createSchema();
        schemaReady_ = true;
    }
    indexDefCount_ = -1;
    refreshIndexDefs();
}

void PostgresStorage::connect() {
    conn_.reset();
    prepared_.clear();
    deferred_.clear();
    // A server that does not answer fails the open within seconds, unless the string
    // sets its own time-out (what it sets overrides this default).
    const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {"5", conninfo_.c_str(), nullptr};
    conn_.reset(PQconnectdbParams(keywords, values, 1));
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        // libpq's text runs over several lines (a hint on each): one line for the log.
        QString why = QString::fromUtf8(PQerrorMessage(conn_.get())).simplified();
        conn_.reset();
        throw StoreException(QStringLiteral("unavailable"), QStringLiteral("PostgreSQL: ") + why);
    }
    configureSession();
}

// Reconnecting blocks the caller while the server does not answer: after a failure
// the next attempt waits a while (doubling), and calls in between fail at once.
void PostgresStorage::ensureConnected() {
    if (conn_ && PQstatus(conn_.get()) == CONNECTION_OK) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < retryAt_)
        throw StoreException(QStringLiteral("unavailable"),
                             QStringLiteral("%1 cannot be reached (%2); trying again shortly").arg(label_, lastFailure_));
    try {
        // What other connections committed meanwhile reaches this one through the change log.
        open();
    } catch (const std::exception& e) {
        // A connection that failed on its way (say, in making the tables) goes too.
        conn_.reset();
        const auto* known = dynamic_cast<const StoreException*>(&e);
        lastFailure_ = known ? known->message() : QString::fromUtf8(e.what());
        retryDelay_ = std::min(kRetryDelayMax, retryDelay_ == std::chrono::milliseconds(0) ? kRetryDelayMin : retryDelay_ * 2);
        retryAt_ = std::chrono::steady_clock::now() + retryDelay_;
        throw;
    }
    retryDelay_ = std::chrono::milliseconds(0);
}

void PostgresStorage::configureSession() {
    // Durable before acknowledged, whatever the server's default; text as UTF-8; a writer
    // waits as long for the lock as a SQLite connection does for a busy file; each
    // statement sees what committed before it (the writers' lock relies on that).
    // A statement never holds the event loop past half a minute.
    for (const char* sql : {"SET synchronous_commit = on", "SET client_encoding = 'UTF8'", "SET lock_timeout = '5s'",
                            "SET statement_timeout = '30s'", "SET client_min_messages = warning",
                            "SET default_transaction_isolation = 'read committed'"}) {
        PGresult* r = PQexec(conn_.get(), sql);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) raise(r, "setting up the session");
        PQclear(r);
    }
}

void PostgresStorage::raise(PGresult* failed, const char* what) {
    const QString state = sqlState(failed);
    const bool lost = !conn_ || PQstatus(conn_.get()) != CONNECTION_OK;
    const QString message = primaryMessage(failed, conn_.get());
    if (failed) PQclear(failed);
    throw StoreException(codeFor(state, lost),
                         QStringLiteral("%1 (%2): %3").arg(label_, QString::fromLatin1(what), message));
}

void PostgresStorage::checkConnection() {
    if (conn_ && PQstatus(conn_.get()) == CONNECTION_OK) return;
    // A transaction on a dropped connection is gone with it: only a call outside one reconnects.
    if (txOpen_) raise(nullptr, "the connection was lost");
    ensureConnected();
}

PostgresStorage::Result PostgresStorage::run(const std::string& sql, const std::vector<SqlArg>& args) {
    std::vector<Statement> one;
    one.push_back(Statement{sql, args});
    return std::move(runAll(one).front());
}

void PostgresStorage::defer(std::string sql, std::vector<SqlArg> args) {
    deferred_.push_back(Statement{std::move(sql), std::move(args)});
    if (deferred_.size() >= kDeferredKept) flushDeferred();
}

void PostgresStorage::flushDeferred() {
    if (deferred_.empty()) return;
    std::vector<Statement> batch = std::move(deferred_);
    deferred_.clear();
    runAll(batch);
}

// Every statement goes out at once in one pipeline (one round trip), the deferred
// writes first; the first failure fails the call after every result is read.
std::vector<PostgresStorage::Result> PostgresStorage::runAll(std::vector<Statement> statements) {
    if (!deferred_.empty()) {
        std::vector<Statement> all = std::move(deferred_);
        deferred_.clear();
        all.insert(all.end(), std::make_move_iterator(statements.begin()), std::make_move_iterator(statements.end()));
        std::vector<Result> results = runAll(std::move(all));
        const size_t skip = results.size() - statements.size();
        return std::vector<Result>(std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(skip)),
                                   std::make_move_iterator(results.end()));
    }
    checkConnection();
    size_t fresh = 0;
    for (const auto& st : statements) fresh += prepared_.count(st.sql) ? 0 : 1;
    if (prepared_.size() + fresh > kStatementsKept) {
        PQclear(PQexec(conn_.get(), "DEALLOCATE ALL"));
        prepared_.clear();
    }
    if (!PQenterPipelineMode(conn_.get())) raise(nullptr, "starting a pipeline");

    struct Sent {
        const std::string* prepares = nullptr;  // a statement's preparation, not its run
    };
    std::vector<Sent> sent;
    std::map<std::string, std::string> preparing;  // this pipeline's new statements
    bool sendFailed = false;
    for (const auto& st : statements) {
        std::vector<QByteArray> values;
        std::vector<Oid> types;
        values.reserve(st.args.size());
        types.reserve(st.args.size());
        for (const auto& a : st.args) {
            if (const auto* text = std::get_if<QString>(&a)) {
                values.push_back(text->toUtf8());
                types.push_back(kTextOid);
            } else if (const auto* n = std::get_if<qint64>(&a)) {
                values.push_back(int8Bytes(*n));
                types.push_back(kInt8Oid);
            } else {
                values.push_back(std::get<QByteArray>(a));
                types.push_back(kByteaOid);
            }
        }
        std::string name;
        if (auto it = prepared_.find(st.sql); it != prepared_.end()) {
            name = it->second;
        } else if (auto jt = preparing.find(st.sql); jt != preparing.end()) {
            name = jt->second;
        } else {
            name = "s" + std::to_string(nextStatement_++);
            preparing.emplace(st.sql, name);
            if (!PQsendPrepare(conn_.get(), name.c_str(), st.sql.c_str(), static_cast<int>(types.size()), types.data())) {
                sendFailed = true;
                break;
            }
            sent.push_back(Sent{&st.sql});
        }
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        const std::vector<int> formats(values.size(), 1);
        for (const auto& v : values) {
            pointers.push_back(v.constData());
            lengths.push_back(static_cast<int>(v.size()));
        }
        if (!PQsendQueryPrepared(conn_.get(), name.c_str(), static_cast<int>(values.size()), pointers.data(),
                                 lengths.data(), formats.data(), 1)) {
            sendFailed = true;
            break;
        }
        sent.push_back(Sent{});
    }
    if (sendFailed || !PQpipelineSync(conn_.get())) {
        PQexitPipelineMode(conn_.get());
        raise(nullptr, "sending statements");
    }

    std::vector<Result> out;
    out.reserve(statements.size());
    PGresult* failure = nullptr;  // the first real error (later ones only say "aborted")
    bool lost = false;
    for (const auto& s : sent) {
        PGresult* r = PQgetResult(conn_.get());
        if (!r) {
            lost = true;
            break;
        }
        const auto status = PQresultStatus(r);
        const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
        if (!ok && !failure && status != PGRES_PIPELINE_ABORTED) {
            failure = r;
        } else if (ok && !s.prepares) {
            out.emplace_back(r);
        } else {
            if (ok) prepared_.emplace(*s.prepares, preparing.at(*s.prepares));
            PQclear(r);
        }
        while (PGresult* rest = PQgetResult(conn_.get())) PQclear(rest);  // each statement's results end with none
    }
    // Up to the pipeline's end: its sync.
    while (!lost) {
        PGresult* r = PQgetResult(conn_.get());
        if (!r) {
            if (PQstatus(conn_.get()) != CONNECTION_OK) lost = true;
            break;
        }
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
    }
    PQexitPipelineMode(conn_.get());
    if (failure || lost || out.size() != statements.size()) raise(failure, "running a statement");
    return out;
}

void PostgresStorage::createSchema() {
    run("BEGIN");
    txOpen_ = true;
    try {
        run("SELECT pg_advisory_xact_lock($1)", {qint64{kSchemaLockKey}});
        for (const char* sql : kSchema) run(sql);
        Result version = run("SELECT version FROM _store_schema");
        if (version.rows() > 0) {
            const auto v = version.int64(0, 0);
            if (v > kSchemaVersion)
                throw StoreException(QStringLiteral("failed-precondition"),
                                     QStringLiteral("%1 was written by a newer version (schema %2)").arg(label_).arg(v));
        } else {
            run("INSERT INTO _store_schema(version) SELECT $1::bigint::integer", {qint64{kSchemaVersion}});
        }
        if (run("SELECT last_seq FROM _store_counter").rows() == 0) run("INSERT INTO _store_counter(last_seq) VALUES(0)");
        run("INSERT INTO _store_meta(name, value) VALUES('epoch', $1) ON CONFLICT (name) DO NOTHING", {newEpoch()});
        Result epoch = run("SELECT value FROM _store_meta WHERE name = 'epoch'");
        if (epoch.rows() > 0) epoch_ = epoch.text(0, 0);
        Result seq = run("SELECT last_seq FROM _store_counter");
        openedAtSeq_ = seq.rows() > 0 ? seq.int64(0, 0) : 0;
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

// --- reads

DocPtr PostgresStorage::load(const QString& parent, const QString& id) {
    Result r = run("SELECT body, version FROM _store_documents WHERE parent = $1 AND id = $2", {parent, id});
    if (r.rows() == 0) return nullptr;
    return decodeRecord(id, r.data(0, 0), r.size(0, 0), r.int64(0, 1));
}

void PostgresStorage::query(const QueryShape& q, const RowFn& fn) {
    ensureIndexes(q);
    const SqlQuery sql = buildQuerySql(q, false);
    Result r = run(numberedPlaceholders(sql.text), sql.args);
    const int n = r.rows();
    for (int i = 0; i < n; ++i) {
        const int row = sql.reversed ? n - 1 - i : i;
        fn(r.text(row, 0), r.int64(row, 1), r.data(row, 2), r.size(row, 2));
    }
}

std::int64_t PostgresStorage::count(const QueryShape& q) {
    ensureIndexes(q);
    const SqlQuery sql = buildQuerySql(q, true);
    Result r = run(numberedPlaceholders(sql.text), sql.args);
    return r.rows() > 0 ? r.int64(0, 0) : 0;
}

void PostgresStorage::changesSince(std::int64_t seq, const std::function<void(std::int64_t, QString, QString)>& fn) {
    Result r = run("SELECT seq, parent, id FROM _store_changes WHERE seq > $1 ORDER BY seq", {qint64{seq}});
    for (int i = 0; i < r.rows(); ++i) fn(r.int64(i, 0), r.text(i, 1), r.text(i, 2));
}

std::int64_t PostgresStorage::dataVersion() {
    Result r = run("SELECT last_seq FROM _store_counter");
    return r.rows() > 0 ? r.int64(0, 0) : 0;
}

// --- indexes

const std::vector<IndexedField>* PostgresStorage::indexedFields(const QString& group) const {
    auto it = indexes_.find(group);
    return it == indexes_.end() ? nullptr : &it->second;
}

void PostgresStorage::refreshIndexDefs() {
    std::int64_t n = 0;
    {
        Result r = run("SELECT count(*) FROM _store_index_defs");
        if (r.rows() > 0) n = r.int64(0, 0);
    }
    if (n == indexDefCount_) return;  // definitions are only ever added
    indexes_.clear();
    Result all = run("SELECT grp, field FROM _store_index_defs");
    for (int i = 0; i < all.rows(); ++i)
        if (auto f = parseIndexColumn(all.text(i, 1))) indexes_[all.text(i, 0)].push_back(std::move(*f));
    indexDefCount_ = n;
}

void PostgresStorage::ensureIndexes(const QueryShape& q) {
    const QString group = collectionGroup(q.collection);
    auto missing = [&] { return missingIndexes(q, indexedFields(group)); };
    if (missing().empty()) return;
    refreshIndexDefs();  // another connection may have built it
    if (missing().empty()) return;
    if (txOpen_) {
        for (const auto& f : missing()) buildIndex(group, f);
        refreshIndexDefs();
        return;
    }
    begin();  // the writers' lock: no write can miss the index being built
    try {
        for (const auto& f : missing()) buildIndex(group, f);
        commit();
    } catch (...) {
        rollback();
        indexDefCount_ = -1;
        throw;
    }
    refreshIndexDefs();
}

void PostgresStorage::buildIndex(const QString& group, const IndexedField& field) {
    // The group's collections: the top-level one and every nested one of that name.
    Result all = run("SELECT parent, id, body FROM _store_documents WHERE parent = $1 OR right(parent, $2::integer) = $3",
                     {group, qint64{group.size() + 1}, QString(QLatin1Char('/') + group)});
    for (int i = 0; i < all.rows(); ++i) {
        const QString parent = all.text(i, 0);
        if (collectionGroup(parent) != group) continue;
        const Map data = decodeDocument(all.data(i, 2), all.size(i, 2));
        indexDocument(parent, all.text(i, 1), data, field);
    }
    write("INSERT INTO _store_index_defs(grp, field) VALUES($1, $2) ON CONFLICT DO NOTHING", {group, field.column});
}

void PostgresStorage::indexDocument(const QString& parent, const QString& id, const Map& data,
                                    const IndexedField& field) {
    for (const auto& key : indexKeysOf(data, field))
        write("INSERT INTO _store_index(parent, field, key, id) VALUES($1, $2, $3, $4) ON CONFLICT DO NOTHING",
              {parent, field.column, key, id});
}

// --- writes

// A transaction's writes wait for its next read or its commit, so that a commit of
// many documents is a few round trips rather than several per document.
void PostgresStorage::write(std::string sql, std::vector<SqlArg> args) {
    if (txOpen_)
        defer(std::move(sql), std::move(args));
    else
        run(sql, args);
}

void PostgresStorage::begin() {
    checkConnection();
    txOpen_ = true;
    try {
        // The counter's row lock keeps writers one at a time until the commit, as
        // SQLite's write lock does, and with it the index list as it is.
        std::vector<Statement> start;
        start.push_back(Statement{"BEGIN", {}});
        start.push_back(Statement{"SELECT last_seq FROM _store_counter FOR UPDATE", {}});
        start.push_back(Statement{"SELECT count(*) FROM _store_index_defs", {}});
        std::vector<Result> r = runAll(std::move(start));
        if (r[1].rows() == 0) raise(nullptr, "the sequence counter is missing");
        lastSeq_ = r[1].int64(0, 0);
        if (r[2].rows() > 0 && r[2].int64(0, 0) != indexDefCount_) refreshIndexDefs();
    } catch (...) {
        rollback();
        throw;
    }
}

void PostgresStorage::commit() {
    // Over either way (a failed COMMIT rolls back); a connection lost during it fails
    // "unavailable" rather than reconnecting, as the outcome is unknown.
    try {
        run("COMMIT");
    } catch (...) {
        txOpen_ = false;
        deferred_.clear();
        throw;
    }
    txOpen_ = false;
}

void PostgresStorage::rollback() noexcept {
    txOpen_ = false;
    deferred_.clear();
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK || PQtransactionStatus(conn_.get()) == PQTRANS_IDLE) return;
    PQclear(PQexec(conn_.get(), "ROLLBACK"));
}

namespace {
const std::string kSavepoint = "SAVEPOINT client_commit";
}  // namespace

void PostgresStorage::savepoint() {
    if (!txOpen_) raise(nullptr, "a savepoint outside a transaction");
    savepointSeq_ = lastSeq_;
    savepointAt_ = deferred_.size();
    defer(kSavepoint, {});
}

// The writes since the savepoint go now, so that one that fails fails here.
void PostgresStorage::releaseSavepoint() { run("RELEASE SAVEPOINT client_commit"); }

void PostgresStorage::rollbackToSavepoint() {
    lastSeq_ = savepointSeq_;
    // Not sent yet (nothing was written since): the writes after it are dropped unsent.
    if (savepointAt_ < deferred_.size() && deferred_[savepointAt_].sql == kSavepoint) {
        deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(savepointAt_), deferred_.end());
        return;
    }
    deferred_.clear();
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) raise(nullptr, "rolling back to a savepoint");
    PGresult* r = PQexec(conn_.get(), "ROLLBACK TO SAVEPOINT client_commit; RELEASE SAVEPOINT client_commit");
    if (PQresultStatus(r) != PGRES_COMMAND_OK) raise(r, "rolling back to a savepoint");
    PQclear(r);
}

// The lock taken in begin() makes this connection the only one numbering changes.
std::int64_t PostgresStorage::logChange(const QString& parent, const QString& id) {
    if (!txOpen_) raise(nullptr, "a change logged outside a transaction");
    const std::int64_t seq = ++lastSeq_;
    // The counter moves with each change, so that a read later in the transaction sees it.
    write("WITH counter AS (UPDATE _store_counter SET last_seq = $1) "
          "INSERT INTO _store_changes(seq, parent, id) VALUES($1, $2, $3)",
          {qint64{seq}, parent, id});
    return seq;
}

void PostgresStorage::put(const QString& parent, const QString& id, const QByteArray& body, std::int64_t version,
                          const Map& data) {
    write("INSERT INTO _store_documents(parent, id, body, version) VALUES($1, $2, $3, $4) "
          "ON CONFLICT (parent, id) DO UPDATE SET body = EXCLUDED.body, version = EXCLUDED.version",
          {parent, id, body, qint64{version}});
    if (const auto* fields = indexedFields(collectionGroup(parent))) {
        write("DELETE FROM _store_index WHERE parent = $1 AND id = $2", {parent, id});
        for (const auto& f : *fields) indexDocument(parent, id, data, f);
    }
}

void PostgresStorage::remove(const QString& parent, const QString& id) {
    write("DELETE FROM _store_documents WHERE parent = $1 AND id = $2", {parent, id});
    write("DELETE FROM _store_index WHERE parent = $1 AND id = $2", {parent, id});
}

void PostgresStorage::trimChangesUpTo(std::int64_t seq) {
    write("DELETE FROM _store_changes WHERE seq <= $1", {qint64{seq}});
}

void PostgresStorage::recordWriteId(const QString& writeId, std::int64_t seq, const Timestamp& time) {
    Result r = run(
        "INSERT INTO _store_writes(write_id, seq, seconds, nanos) VALUES($1, $2, $3, $4::bigint::integer) "
        "ON CONFLICT (write_id) DO NOTHING RETURNING seq",
        {writeId, qint64{seq}, qint64{time.seconds}, qint64{time.nanos}});
    if (r.rows() == 0)
        throw StoreException(QStringLiteral("already-exists"), QStringLiteral("Write %1 was already committed").arg(writeId));
}

std::optional<WriteIdRecord> PostgresStorage::findWriteId(const QString& writeId) {
    Result r = run("SELECT seq, seconds, nanos FROM _store_writes WHERE write_id = $1", {writeId});
    if (r.rows() == 0) return std::nullopt;
    return WriteIdRecord{r.int64(0, 0), Timestamp{r.int64(0, 1), static_cast<std::int32_t>(r.int64(0, 2))}};
}

void PostgresStorage::trimWriteIdsBefore(std::int64_t seconds) {
    run("DELETE FROM _store_writes WHERE seconds < $1", {qint64{seconds}});
}

std::int64_t PostgresStorage::headSeq() {
    Result r = run("SELECT last_seq FROM _store_counter");
    return r.rows() > 0 ? r.int64(0, 0) : 0;
}

std::int64_t PostgresStorage::trimmedUpTo() {
    Result r = run("SELECT min(seq) FROM _store_changes");
    if (r.rows() > 0 && !r.isNull(0, 0)) return r.int64(0, 0) - 1;
    return headSeq();
}

void PostgresStorage::forEachDocument(const DocumentFn& fn) {
    Result r = run("SELECT parent, id, version, body FROM _store_documents");
    for (int i = 0; i < r.rows(); ++i) fn(r.text(i, 0), r.text(i, 1), r.int64(i, 2), r.data(i, 3), r.size(i, 3));
}

int PostgresStorage::documentsAfter(const QString& parent, const QString& id, int limit, const DocumentFn& fn) {
    Result r = run("SELECT parent, id, version, body FROM _store_documents WHERE (parent, id) > ($1, $2) "
                   "ORDER BY parent, id LIMIT $3",
                   {parent, id, qint64{limit}});
    for (int i = 0; i < r.rows(); ++i) fn(r.text(i, 0), r.text(i, 1), r.int64(i, 2), r.data(i, 3), r.size(i, 3));
    return r.rows();
}

}  // namespace store::detail

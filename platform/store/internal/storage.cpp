// The SQLite back-end (sqlite_storage.h) and what both back-ends share.
#include "platform/store/internal/sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "platform/crypto/random_id.h"
#include "platform/store/internal/codec.h"
#include "platform/store/internal/index_key.h"
#include "platform/store/store_exception.h"

namespace store::detail {
namespace {

// 2: the index tables; 3: the write ids and the epoch.
constexpr int kSchemaVersion = 3;
// Prepared queries kept; past this many shapes the oldest set is dropped.
constexpr size_t kQueryStatementsKept = 128;

// Called by db_ with SQLite's result code. The mask drops the extended part: SQLITE_BUSY_SNAPSHOT
// is 517, and 517 & 0xff is 5, SQLITE_BUSY. Trouble with the file or its locks becomes
// "unavailable"; the rest, such as a violated constraint, "internal".
[[noreturn]] void raise(int code, const std::string& message) {
    const QString text = QString::fromStdString(message);
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw StoreException(QStringLiteral("unavailable"), QStringLiteral("Database busy: ") + text);
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_PERM:
            throw StoreException(QStringLiteral("unavailable"), text);
        default:
            throw StoreException(QStringLiteral("internal"), text);
    }
}

// On the heap so that the members can stay empty until createSchema() has made the tables their
// statements name.
std::unique_ptr<sqlite::Statement> persistent(sqlite::Connection& db, const char* sql) {
    return std::make_unique<sqlite::Statement>(db.prepare(sql, true));
}

// SQLite numbers parameters from 1, and args are in the order of the marks in the text. Keys must
// go in as blobs: to SQLite a text never equals a blob, even with the same bytes.
void bindAll(sqlite::Statement& st, const std::vector<SqlArg>& args) {
    int i = 1;
    for (const auto& a : args) {
        if (const auto* s = std::get_if<QString>(&a))
            st.bind(i, *s);
        else if (const auto* n = std::get_if<qint64>(&a))
            st.bind(i, *n);
        else
            st.bindBlob(i, std::get<QByteArray>(a));
        ++i;
    }
}

}  // namespace

DocPtr decodeRecord(const QString& id, const char* body, int bytes, std::int64_t version) {
    auto rec = std::make_shared<DocRecord>();
    rec->id = id;
    rec->data = std::make_shared<const Map>(decodeDocument(body, bytes));
    rec->bytes = decodedSize(*rec->data);
    rec->version = version;
    return rec;
}

QString newEpoch() { return crypto::randomId(20); }

SqliteStorage::SqliteStorage(const QString& file) : db_(file, "database " + file.toStdString(), &raise) {
    // Pages of the index and the documents stay in memory between queries instead of
    // being read from the file again (SQLite's default is 2 MB).
    db_.exec("PRAGMA cache_size = -8192");
    // The tables have to exist before the statements below are prepared, since SQLite refuses to
    // compile a statement that names an unknown table.
    createSchema();
    selectDoc_ = persistent(db_, "SELECT body, version FROM _store_documents WHERE parent = ? AND id = ?");
    upsertDoc_ = persistent(db_, "INSERT OR REPLACE INTO _store_documents(parent, id, body, version) VALUES(?, ?, ?, ?)");
    deleteDoc_ = persistent(db_, "DELETE FROM _store_documents WHERE parent = ? AND id = ?");
    insertChange_ = persistent(db_, "INSERT INTO _store_changes(parent, id) VALUES(?, ?)");
    changesSince_ = persistent(db_, "SELECT seq, parent, id FROM _store_changes WHERE seq > ? ORDER BY seq");
    dataVersion_ = persistent(db_, "PRAGMA data_version");
    begin_ = persistent(db_, "BEGIN IMMEDIATE");
    commit_ = persistent(db_, "COMMIT");
    rollback_ = persistent(db_, "ROLLBACK");
    prune_ = persistent(db_, "DELETE FROM _store_changes WHERE seq <= ?");
    insertIndex_ = persistent(db_, "INSERT OR IGNORE INTO _store_index(parent, field, key, id) VALUES(?, ?, ?, ?)");
    deleteIndex_ = persistent(db_, "DELETE FROM _store_index WHERE parent = ? AND id = ?");
    countDefs_ = persistent(db_, "SELECT count(*) FROM _store_index_defs");
    insertWrite_ = persistent(db_, "INSERT INTO _store_writes(write_id, seq, seconds, nanos) VALUES(?, ?, ?, ?)");
    selectWrite_ = persistent(db_, "SELECT seq, seconds, nanos FROM _store_writes WHERE write_id = ?");
    refreshIndexDefs();
}

// The statements go before the connection closes.
SqliteStorage::~SqliteStorage() = default;

// A file already at this schema is only read: a connection opened while another one
// commits (a server's reader beside its writer) does not wait for that commit.
bool SqliteStorage::readCurrentSchema() {
    bool current = false;
    // A plain BEGIN takes no write lock, and the reads below share one snapshot, so the epoch and
    // the sequence belong to the schema that was checked.
    db_.exec("BEGIN");
    try {
        auto tables = db_.prepare(
            "SELECT count(*) FROM sqlite_master WHERE name IN ('_store_schema', '_store_documents', '_store_changes',"
            " '_store_index', '_store_index_doc', '_store_index_defs', '_store_writes', '_store_meta')");
        // 8 is the number of names in the list above, seven tables and one index. A file that
        // lacks one of them goes through the creation steps, so a name added there must raise this
        // number too.
        if (tables.step() && tables.int64(0) == 8) {
            auto version = db_.prepare("SELECT version FROM _store_schema");
            auto epoch = db_.prepare("SELECT value FROM _store_meta WHERE name = 'epoch'");
            // An older or a newer version also gives false: createSchema() then upgrades the one
            // and refuses the other.
            if (version.step() && version.int64(0) == kSchemaVersion && epoch.step()) {
                epoch_ = epoch.text(0);
                auto seq = db_.prepare("SELECT seq FROM sqlite_sequence WHERE name = '_store_changes'");
                openedAtSeq_ = seq.step() ? seq.int64(0) : 0;
                current = true;
            }
        }
        db_.exec("COMMIT");
    } catch (...) {
        db_.rollback();
        throw;
    }
    return current;
}

void SqliteStorage::createSchema() {
    if (readCurrentSchema()) return;
    // Another connection may have created the tables since the check above. IF NOT EXISTS, and
    // reading the version again under the write lock, let the steps run over an existing schema.
    db_.immediate([&] {
        db_.exec("CREATE TABLE IF NOT EXISTS _store_schema(version INTEGER NOT NULL)");
        db_.exec("CREATE TABLE IF NOT EXISTS _store_documents("
                 "parent TEXT NOT NULL, id TEXT NOT NULL, body BLOB NOT NULL, version INTEGER NOT NULL,"
                 "PRIMARY KEY(parent, id)) WITHOUT ROWID");
        // AUTOINCREMENT keeps a number from being given out twice, even after trimming has emptied
        // the table; without it SQLite would then start again at 1.
        db_.exec("CREATE TABLE IF NOT EXISTS _store_changes("
                 "seq INTEGER PRIMARY KEY AUTOINCREMENT, parent TEXT NOT NULL, id TEXT NOT NULL)");
        db_.exec("CREATE TABLE IF NOT EXISTS _store_index("
                 "parent TEXT NOT NULL, field TEXT NOT NULL, key BLOB NOT NULL, id TEXT NOT NULL,"
                 "PRIMARY KEY(parent, field, key, id)) WITHOUT ROWID");
        // A document's rows, for replacing them on a write and for joining a second field.
        db_.exec("CREATE INDEX IF NOT EXISTS _store_index_doc ON _store_index(parent, id, field)");
        // A row here says that the whole group has been indexed for the field. The index rows
        // alone cannot tell that, since perhaps no document has the field.
        db_.exec("CREATE TABLE IF NOT EXISTS _store_index_defs("
                 "grp TEXT NOT NULL, field TEXT NOT NULL, PRIMARY KEY(grp, field)) WITHOUT ROWID");
        db_.exec("CREATE TABLE IF NOT EXISTS _store_writes("
                 "write_id TEXT NOT NULL PRIMARY KEY, seq INTEGER NOT NULL, seconds INTEGER NOT NULL,"
                 "nanos INTEGER NOT NULL) WITHOUT ROWID");
        db_.exec("CREATE TABLE IF NOT EXISTS _store_meta("
                 "name TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID");
        auto version = db_.prepare("SELECT version FROM _store_schema");
        if (version.step()) {
            const auto v = version.int64(0);
            if (v > kSchemaVersion)
                throw StoreException(QStringLiteral("failed-precondition"),
                                     QStringLiteral("%1 was written by a newer version (schema %2)")
                                         .arg(db_.path())
                                         .arg(v));
            // An older file gains the (empty) index tables above; each index is then
            // built from the stored documents when a query first needs it.
            if (v < kSchemaVersion)
                db_.prepare("UPDATE _store_schema SET version = ?").bind(1, qint64{kSchemaVersion}).run();
        } else {
            db_.prepare("INSERT INTO _store_schema(version) VALUES(?)").bind(1, qint64{kSchemaVersion}).run();
        }
        // Older files gain theirs here too.
        db_.prepare("INSERT OR IGNORE INTO _store_meta(name, value) VALUES('epoch', ?)").bind(1, newEpoch()).run();
        // Read back instead of taken from newEpoch(): OR IGNORE leaves an epoch the file already
        // has, and the new one is then dropped.
        auto epoch = db_.prepare("SELECT value FROM _store_meta WHERE name = 'epoch'");
        if (epoch.step()) epoch_ = epoch.text(0);
        // sqlite_sequence has no row for a table until its first insert, which counts as sequence
        // 0 here.
        auto seq = db_.prepare("SELECT seq FROM sqlite_sequence WHERE name = '_store_changes'");
        openedAtSeq_ = seq.step() ? seq.int64(0) : 0;
    });
}

DocPtr SqliteStorage::load(const QString& parent, const QString& id) {
    sqlite::ResetOnExit r{*selectDoc_};
    selectDoc_->bind(1, parent).bind(2, id);
    if (!selectDoc_->step()) return nullptr;
    return decodeRecord(id, selectDoc_->blobData(0), selectDoc_->bytes(0), selectDoc_->int64(1));
}

// --- queries

sqlite::Statement& SqliteStorage::prepared(const SqlQuery& sql) {
    auto it = queries_.find(sql.text);
    if (it == queries_.end()) {
        // This destroys the statements, so a reference returned by an earlier call must no longer
        // be in use.
        if (queries_.size() >= kQueryStatementsKept) queries_.clear();
        it = queries_.emplace(sql.text, persistent(db_, sql.text.c_str())).first;
    }
    bindAll(*it->second, sql.args);
    return *it->second;
}

// fn gets a pointer into the current row, good until it returns. It must not run a query on this
// storage: the same text would get the same statement, which is still stepping, and a full cache
// would destroy it.
void SqliteStorage::query(const QueryShape& q, const RowFn& fn) {
    ensureIndexes(q);
    const SqlQuery sql = buildQuerySql(q, false);
    sqlite::Statement& st = prepared(sql);
    sqlite::ResetOnExit r{st};
    if (!sql.reversed) {
        while (st.step()) fn(st.text(0), st.int64(1), st.blobData(2), st.bytes(2));
        return;
    }
    // Rows are collected before fn sees the first one, because the last to arrive goes out first.
    // A pointer from blobData() would not outlive the next step(), hence the QByteArray.
    struct Row {
        QString id;
        std::int64_t version;
        QByteArray body;
    };
    std::vector<Row> rows;
    while (st.step()) rows.push_back(Row{st.text(0), st.int64(1), st.blob(2)});
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        fn(it->id, it->version, it->body.constData(), static_cast<int>(it->body.size()));
}

std::int64_t SqliteStorage::count(const QueryShape& q) {
    ensureIndexes(q);
    sqlite::Statement& st = prepared(buildQuerySql(q, true));
    sqlite::ResetOnExit r{st};
    return st.step() ? st.int64(0) : 0;
}

// --- indexes

const std::vector<IndexedField>* SqliteStorage::indexedFields(const QString& group) const {
    // nullptr means that no field of the group is indexed. The pointer leads into indexes_ and is
    // void once refreshIndexDefs() has cleared it.
    auto it = indexes_.find(group);
    return it == indexes_.end() ? nullptr : &it->second;
}

void SqliteStorage::refreshIndexDefs() {
    std::int64_t n = 0;
    {
        sqlite::ResetOnExit r{*countDefs_};
        if (countDefs_->step()) n = countDefs_->int64(0);
    }
    if (n == indexDefCount_) return;  // definitions are only ever added
    indexes_.clear();
    auto all = db_.prepare("SELECT grp, field FROM _store_index_defs");
    while (all.step())
        if (auto f = parseIndexColumn(all.text(1))) indexes_[all.text(0)].push_back(std::move(*f));
    indexDefCount_ = n;
}

void SqliteStorage::ensureIndexes(const QueryShape& q) {
    const QString group = collectionGroup(q.collection);
    auto missing = [&] { return missingIndexes(q, indexedFields(group)); };
    if (missing().empty()) return;
    refreshIndexDefs();  // another connection may have built it
    if (missing().empty()) return;
    // Looks again under the write lock, as another connection may have built the same index while
    // this one waited. The last refresh loads the new definitions, from which put() learns to keep
    // the index up to date.
    auto build = [&] {
        refreshIndexDefs();
        for (const auto& f : missing()) buildIndex(group, f);
        refreshIndexDefs();
    };
    // SQLite does not nest transactions, so inside one the build joins it and is kept or undone
    // with it.
    if (db_.inTransaction())
        build();
    else
        db_.immediate(build);
}

// Reads the whole document table, since the group is the end of the path and cannot be looked up
// by key: shops/1/items and shops/2/items both belong to items.
void SqliteStorage::buildIndex(const QString& group, const IndexedField& field) {
    auto all = db_.prepare("SELECT parent, id, body FROM _store_documents");
    while (all.step()) {
        const QString parent = all.text(0);
        if (collectionGroup(parent) != group) continue;
        const Map data = decodeDocument(all.blobData(2), all.bytes(2));
        indexDocument(parent, all.text(1), data, field);
    }
    // Written even when no document had the field, or the next query would scan again. It shares a
    // transaction with the index rows, so neither is committed without the other.
    db_.prepare("INSERT OR IGNORE INTO _store_index_defs(grp, field) VALUES(?, ?)").bind(1, group).bind(2, field.column).run();
}

void SqliteStorage::indexDocument(const QString& parent, const QString& id, const Map& data, const IndexedField& field) {
    for (const auto& key : indexKeysOf(data, field))
        insertIndex_->bind(1, parent).bind(2, field.column).bindBlob(3, key).bind(4, id).run();
}

void SqliteStorage::changesSince(std::int64_t seq, const std::function<void(std::int64_t, QString, QString)>& fn) {
    sqlite::ResetOnExit r{*changesSince_};
    changesSince_->bind(1, seq);
    while (changesSince_->step()) fn(changesSince_->int64(0), changesSince_->text(1), changesSince_->text(2));
}

std::int64_t SqliteStorage::dataVersion() {
    sqlite::ResetOnExit r{*dataVersion_};
    return dataVersion_->step() ? dataVersion_->int64(0) : 0;
}

// The write lock keeps the index list as it is until the commit.
void SqliteStorage::begin() {
    begin_->run();
    refreshIndexDefs();
}
void SqliteStorage::commit() { commit_->run(); }

void SqliteStorage::rollback() noexcept {
    try {
        // SQLite may already have rolled back by itself, as it can on a full disk or an I/O error,
        // and a ROLLBACK without a transaction fails.
        if (db_.inTransaction()) rollback_->run();
    } catch (...) {
        db_.rollback();
    }
}

void SqliteStorage::savepoint() { db_.exec("SAVEPOINT client_commit"); }
void SqliteStorage::releaseSavepoint() { db_.exec("RELEASE client_commit"); }
// ROLLBACK TO undoes the changes but leaves the savepoint open, hence the RELEASE after it.
void SqliteStorage::rollbackToSavepoint() { db_.exec("ROLLBACK TO client_commit; RELEASE client_commit"); }

std::int64_t SqliteStorage::logChange(const QString& parent, const QString& id) {
    insertChange_->bind(1, parent).bind(2, id).run();
    // seq is an INTEGER PRIMARY KEY and so the rowid itself. It has to be read before another
    // insert replaces it.
    return db_.lastInsertRowid();
}

void SqliteStorage::put(const QString& parent, const QString& id, const QByteArray& body, std::int64_t version,
                  const Map& data) {
    upsertDoc_->bind(1, parent).bind(2, id).bindBlob(3, body).bind(4, version).run();
    if (const auto* fields = indexedFields(collectionGroup(parent))) {
        // The old rows go first: if a price of 5 became 7, the row for 5 would still match a
        // filter on 5, and an order by price would list the document twice.
        deleteIndex_->bind(1, parent).bind(2, id).run();
        for (const auto& f : *fields) indexDocument(parent, id, data, f);
    }
}

void SqliteStorage::remove(const QString& parent, const QString& id) {
    deleteDoc_->bind(1, parent).bind(2, id).run();
    deleteIndex_->bind(1, parent).bind(2, id).run();
}

void SqliteStorage::trimChangesUpTo(std::int64_t seq) { prune_->bind(1, seq).run(); }

void SqliteStorage::recordWriteId(const QString& writeId, std::int64_t seq, const Timestamp& time) {
    // The primary key would refuse a second insert as well, but raise() would report that as
    // "internal", which callers could not tell from other failures.
    if (findWriteId(writeId))
        throw StoreException(QStringLiteral("already-exists"), QStringLiteral("Write %1 was already committed").arg(writeId));
    insertWrite_->bind(1, writeId).bind(2, seq).bind(3, qint64{time.seconds}).bind(4, qint64{time.nanos}).run();
}

std::optional<WriteIdRecord> SqliteStorage::findWriteId(const QString& writeId) {
    sqlite::ResetOnExit r{*selectWrite_};
    selectWrite_->bind(1, writeId);
    if (!selectWrite_->step()) return std::nullopt;
    return WriteIdRecord{selectWrite_->int64(0),
                         Timestamp{selectWrite_->int64(1), static_cast<std::int32_t>(selectWrite_->int64(2))}};
}

// A write recorded at exactly this second stays.
void SqliteStorage::trimWriteIdsBefore(std::int64_t seconds) {
    db_.prepare("DELETE FROM _store_writes WHERE seconds < ?").bind(1, qint64{seconds}).run();
}

// Not max(seq): trimming may have emptied _store_changes, while sqlite_sequence keeps the highest
// number given out.
std::int64_t SqliteStorage::headSeq() {
    auto seq = db_.prepare("SELECT seq FROM sqlite_sequence WHERE name = '_store_changes'");
    return seq.step() ? seq.int64(0) : 0;
}

std::int64_t SqliteStorage::trimmedUpTo() {
    // With changes 8 to 10 left the answer is 7. With none left min() is null and coalesce() makes
    // it -1, which no logged change has; the answer is then the head, 10 if all ten were trimmed.
    auto oldest = db_.prepare("SELECT coalesce(min(seq), -1) FROM _store_changes");
    if (oldest.step() && oldest.int64(0) >= 0) return oldest.int64(0) - 1;
    return headSeq();
}

// Promises no order. The body pointer is good only until fn returns.
void SqliteStorage::forEachDocument(const DocumentFn& fn) {
    auto all = db_.prepare("SELECT parent, id, version, body FROM _store_documents");
    while (all.step()) fn(all.text(0), all.text(1), all.int64(2), all.blobData(3), all.bytes(3));
}

// Reads one page in key order; the parent and id of the last document received fetch the next. The
// two are compared as a pair, so after (a, 9) comes the rest of a and then b. A result below limit
// means the end.
int SqliteStorage::documentsAfter(const QString& parent, const QString& id, int limit, const DocumentFn& fn) {
    auto page = db_.prepare("SELECT parent, id, version, body FROM _store_documents WHERE (parent, id) > (?, ?) "
                            "ORDER BY parent, id LIMIT ?");
    page.bind(1, parent).bind(2, id).bind(3, qint64{limit});
    int n = 0;
    while (page.step()) {
        ++n;
        fn(page.text(0), page.text(1), page.int64(2), page.blobData(3), page.bytes(3));
    }
    return n;
}

}  // namespace store::detail

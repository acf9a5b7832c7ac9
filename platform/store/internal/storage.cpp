#include "platform/store/internal/storage.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/store/internal/codec.h"
#include "platform/store/store_exception.h"

namespace store::detail {
namespace {

constexpr int kSchemaVersion = 1;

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

std::unique_ptr<sqlite::Statement> persistent(sqlite::Connection& db, const char* sql) {
    return std::make_unique<sqlite::Statement>(db.prepare(sql, true));
}

DocPtr record(const QString& id, const char* body, int bytes, std::int64_t version) {
    auto rec = std::make_shared<DocRecord>();
    rec->id = id;
    rec->bytes = bytes;
    rec->data = std::make_shared<const Map>(decodeDocument(body, bytes));
    rec->version = version;
    return rec;
}

}  // namespace

Storage::Storage(const QString& file) : db_(file, "database " + file.toStdString(), &raise) {
    createSchema();
    selectDoc_ = persistent(db_, "SELECT body, version FROM _store_documents WHERE parent = ? AND id = ?");
    selectCollection_ = persistent(db_, "SELECT id, body, version FROM _store_documents WHERE parent = ? ORDER BY id");
    upsertDoc_ = persistent(db_, "INSERT OR REPLACE INTO _store_documents(parent, id, body, version) VALUES(?, ?, ?, ?)");
    deleteDoc_ = persistent(db_, "DELETE FROM _store_documents WHERE parent = ? AND id = ?");
    insertChange_ = persistent(db_, "INSERT INTO _store_changes(parent, id) VALUES(?, ?)");
    changesSince_ = persistent(db_, "SELECT seq, parent, id FROM _store_changes WHERE seq > ? ORDER BY seq");
    dataVersion_ = persistent(db_, "PRAGMA data_version");
    begin_ = persistent(db_, "BEGIN IMMEDIATE");
    commit_ = persistent(db_, "COMMIT");
    rollback_ = persistent(db_, "ROLLBACK");
    prune_ = persistent(db_, "DELETE FROM _store_changes WHERE seq <= ?");
}

// The statements go before the connection closes.
Storage::~Storage() = default;

void Storage::createSchema() {
    db_.immediate([&] {
        db_.exec("CREATE TABLE IF NOT EXISTS _store_schema(version INTEGER NOT NULL)");
        db_.exec("CREATE TABLE IF NOT EXISTS _store_documents("
                 "parent TEXT NOT NULL, id TEXT NOT NULL, body BLOB NOT NULL, version INTEGER NOT NULL,"
                 "PRIMARY KEY(parent, id)) WITHOUT ROWID");
        db_.exec("CREATE TABLE IF NOT EXISTS _store_changes("
                 "seq INTEGER PRIMARY KEY AUTOINCREMENT, parent TEXT NOT NULL, id TEXT NOT NULL)");
        auto version = db_.prepare("SELECT version FROM _store_schema");
        if (version.step()) {
            const auto v = version.int64(0);
            if (v > kSchemaVersion)
                throw StoreException(QStringLiteral("failed-precondition"),
                                     QStringLiteral("%1 was written by a newer version (schema %2)")
                                         .arg(db_.path())
                                         .arg(v));
        } else {
            db_.prepare("INSERT INTO _store_schema(version) VALUES(?)").bind(1, qint64{kSchemaVersion}).run();
        }
        auto seq = db_.prepare("SELECT seq FROM sqlite_sequence WHERE name = '_store_changes'");
        openedAtSeq_ = seq.step() ? seq.int64(0) : 0;
    });
}

DocPtr Storage::load(const QString& parent, const QString& id) {
    sqlite::ResetOnExit r{*selectDoc_};
    selectDoc_->bind(1, parent).bind(2, id);
    if (!selectDoc_->step()) return nullptr;
    return record(id, selectDoc_->blobData(0), selectDoc_->bytes(0), selectDoc_->int64(1));
}

std::vector<DocPtr> Storage::loadCollection(const QString& parent, qint64& bytes) {
    std::vector<DocPtr> docs;
    bytes = 0;
    {
        sqlite::ResetOnExit r{*selectCollection_};
        selectCollection_->bind(1, parent);
        while (selectCollection_->step()) {
            docs.push_back(record(selectCollection_->text(0), selectCollection_->blobData(1),
                                  selectCollection_->bytes(1), selectCollection_->int64(2)));
            bytes += docs.back()->bytes;
        }
    }
    // SQLite orders text by its UTF-8 bytes, which is code-point order already.
    auto byId = [](const DocPtr& a, const DocPtr& b) { return compareText(a->id, b->id) < 0; };
    if (!std::is_sorted(docs.begin(), docs.end(), byId)) std::sort(docs.begin(), docs.end(), byId);
    return docs;
}

void Storage::changesSince(std::int64_t seq, const std::function<void(std::int64_t, QString, QString)>& fn) {
    sqlite::ResetOnExit r{*changesSince_};
    changesSince_->bind(1, seq);
    while (changesSince_->step()) fn(changesSince_->int64(0), changesSince_->text(1), changesSince_->text(2));
}

std::int64_t Storage::dataVersion() {
    sqlite::ResetOnExit r{*dataVersion_};
    return dataVersion_->step() ? dataVersion_->int64(0) : 0;
}

void Storage::begin() { begin_->run(); }
void Storage::commit() { commit_->run(); }

void Storage::rollback() noexcept {
    try {
        if (db_.inTransaction()) rollback_->run();
    } catch (...) {
        db_.rollback();
    }
}

std::int64_t Storage::logChange(const QString& parent, const QString& id) {
    insertChange_->bind(1, parent).bind(2, id).run();
    return db_.lastInsertRowid();
}

void Storage::put(const QString& parent, const QString& id, const QByteArray& body, std::int64_t version) {
    upsertDoc_->bind(1, parent).bind(2, id).bindBlob(3, body).bind(4, version).run();
}

void Storage::remove(const QString& parent, const QString& id) { deleteDoc_->bind(1, parent).bind(2, id).run(); }

void Storage::trimChangesUpTo(std::int64_t seq) { prune_->bind(1, seq).run(); }

}  // namespace store::detail

#pragma once
// The document database on one SQLite file (WAL mode), or in PostgreSQL for a server.
// A Database is a handle: copies share one connection; each Database constructed on a
// path is a connection of its own, and other connections' commits (other processes or
// other handles) reach this one's reads at once and its listeners within milliseconds
// (a watch on the WAL file; a poll every 100 ms behind it, the only watch on PostgreSQL).
//
// Everything runs on the application's event loop; no method may be called from
// another thread.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "platform/async/future.h"
#include "platform/store/reference.h"
#include "platform/store/transaction.h"
#include "platform/store/write_batch.h"

namespace store {

using RulesFn = std::function<std::optional<QString>(const RuleRequest&)>;
// The signed-in user's ID token (forceRefresh: a new one, not the cached one); empty
// when nobody is signed in.
using IdTokenSource = std::function<async::Future<QString>(bool forceRefresh)>;

class Database {
public:
    // The file is the offline store: always persistent, never trimmed.
    struct Settings {
        // Bypasses the rules hook (the local cloud, as a server does).
        bool admin = false;
        // Budget for decoded documents kept in memory (their decoded size); what
        // live listeners hold as their results stays regardless.
        qint64 memoryCacheBytes = 64ll * 1024 * 1024;
        // The server that holds the database (tolv_cloud's base URL); empty: the file
        // is the database. Given, the file is this till's offline cache and its log of
        // writes not yet acknowledged: writes apply to it at once and are sent in order,
        // changes stream in while connected, and the rules are checked by the server too.
        QUrl server;
        // A PostgreSQL connection string (libpq's form): the database lives there
        // instead of in the file, for a server's authoritative copy. Empty: the file.
        QString postgres;
        // PostgreSQL only: a server that cannot be reached yet does not fail the open;
        // the connection and the tables are made on first use (with back-off), and calls
        // fail "unavailable" until then. For a server that may start before its database.
        bool connectLater = false;
    };

    // Opens (creating when needed) the database file; throws StoreException
    // "unavailable" when it cannot be opened, "failed-precondition" for a file written
    // by a newer schema.
    explicit Database(const QString& filePath);
    Database(const QString& filePath, Settings settings);
    // The database in PostgreSQL (Settings::postgres); throws "invalid-argument" for a
    // malformed connection string, "unavailable" when the server cannot be reached.
    static Database onPostgres(const QString& conninfo, Settings settings);

    CollectionReference collection(const QString& path) const;  // odd number of segments
    DocumentReference doc(const QString& path) const;           // even number of segments
    WriteBatch batch() const;

    // fn(Transaction&) returns a Future<T>; its writes commit when it completes. Retried
    // (at most maxAttempts runs) when a document it read changed before the commit,
    // then "aborted". Fails "unavailable" while the network is disabled.
    template <class F>
    auto runTransaction(F fn, int maxAttempts = 5) const;

    // Simulated connectivity. Offline: Server reads fail "unavailable", snapshots come
    // from the cache, and write futures wait for the network to return.
    void setNetworkEnabled(bool enabled);
    bool isNetworkEnabled() const;

    // Completes once every write made so far has the server's answer and the changes
    // committed there before the call have reached this database: at once for a local
    // file, and while the network is disabled.
    async::Future<void> whenSynced() const;

    // Ends this database for every handle and reference: what still waits on it (writes
    // for their acknowledgement, server reads, whenSynced) fails "cancelled" and listeners
    // stop, so nothing waiting outlives its owner. Writes the server has not acknowledged
    // stay in the file and go out at the next open. Later writes and waits fail "cancelled"
    // at once; the file can still be read. For the owner's end (the till closing).
    void close();

    // Called for every client read and write unless the database is admin; a message
    // refuses with "permission-denied".
    void setRules(RulesFn rules);
    void setAuthUid(const QString& uid);  // empty: signed out
    QString authUid() const;
    // Where a networked database gets the token it signs in to the server with; asked
    // again whenever the signed-in user changes (setAuthUid) or the server asks.
    void setIdTokenSource(IdTokenSource source);

    const QString& filePath() const;  // empty on PostgreSQL
    // The file, or the PostgreSQL database and host: for logs, never a password.
    QString location() const;
    const Settings& settings() const;

private:
    friend class ServedStore;
    explicit Database(std::shared_ptr<detail::Engine> engine) : engine_(std::move(engine)) {}
    async::Future<void> runTransactionErased(std::function<async::Future<void>(Transaction&)> fn,
                                             int maxAttempts) const;
    std::shared_ptr<detail::Engine> engine_;
};

template <class F>
auto Database::runTransaction(F fn, int maxAttempts) const {
    using R = std::invoke_result_t<F&, Transaction&>;
    using T = typename R::value_type;
    auto result = std::make_shared<std::optional<async::Stored<T>>>();
    auto body = std::make_shared<F>(std::move(fn));
    async::Future<void> done = runTransactionErased(
        [body, result](Transaction& tx) -> async::Future<void> {
            R inner = (*body)(tx);
            if constexpr (std::is_void_v<T>)
                return inner.then([result]() { result->emplace(); });
            else
                return inner.then([result](const T& v) { *result = v; });
        },
        maxAttempts);
    if constexpr (std::is_void_v<T>)
        return done;
    else
        return done.then([result]() -> T { return **result; });
}

}  // namespace store

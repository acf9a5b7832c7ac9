/*
 * Turns the public database handle into calls on one shared engine, which holds the connection and
 * its state, so copies of a handle act on the same database. Paths go through splitPath before a
 * reference is built from them. Most other methods pass straight through; transactions are the
 * exception. They run the caller's function against a fresh Transaction, wait for its future, then
 * hand the collected writes and reads to the engine's commit, and a commit refused as "aborted"
 * starts the whole cycle again.
 */
#include "platform/store/database.h"

#include "platform/store/internal/engine.h"
#include "platform/store/store_exception.h"

namespace store {

namespace {

// One runTransaction call: runs the function, commits its writes against the versions
// it read, and runs again on a conflict.
struct TransactionRunner : std::enable_shared_from_this<TransactionRunner> {
    std::shared_ptr<detail::Engine> engine;
    std::function<async::Future<void>(Transaction&)> fn;
    int maxAttempts = 5;
    async::Promise<void> result;

    // Run number n, counting from 1. It returns before the outcome is known if fn or the commit is
    // still pending; the callbacks hold the runner by shared_ptr, which keeps it alive until
    // result is settled.
    void attempt(int n) {
        if (!engine->online()) {
            result.setException(StoreException(QStringLiteral("unavailable"),
                                               QStringLiteral("Transactions need the server, which cannot be reached")));
            return;
        }
        // Each run gets its own state, so reads and writes of a refused run never mix with those
        // of the next. For the same reason fn is called again from the start and must tolerate
        // being repeated.
        auto state = std::make_shared<detail::TransactionState>();
        state->engine = engine;
        auto tx = std::make_shared<Transaction>(state);
        async::Future<void> body;
        try {
            body = fn(*tx);
        } catch (...) {
            result.setError(std::current_exception());
            return;
        }
        auto self = shared_from_this();
        // tx is captured although unused here: fn received only a reference, and its asynchronous
        // steps may use the transaction until body completes. A failure of body ends the
        // transaction without another run.
        body.onComplete([self, state, tx, n](const async::Future<void>& done) {
            if (done.isFailed()) {
                self->result.setError(done.error());
                return;
            }
            // Checked again because the network may have gone while fn was working.
            if (!self->engine->online()) {
                self->result.setException(StoreException(QStringLiteral("unavailable"),
                                                         QStringLiteral("Transactions need the server, which cannot be reached")));
                return;
            }
            self->engine->commit(std::move(state->writes), &state->reads)
                .onComplete([self, n](const async::Future<void>& committed) {
                    if (!committed.isFailed()) {
                        self->result.setValue();
                        return;
                    }
                    try {
                        std::rethrow_exception(committed.error());
                    } catch (const StoreException& e) {
                        // Only a conflict is worth another run; other errors reach the caller
                        // unchanged.
                        if (e.code() == QLatin1String("aborted")) {
                            // With maxAttempts 5, a conflict in runs 1 to 4 starts the next run
                            // and one in run 5 is reported.
                            if (n < self->maxAttempts) {
                                self->attempt(n + 1);
                            } else {
                                self->result.setException(StoreException(
                                    QStringLiteral("aborted"),
                                    QStringLiteral("Transaction failed after %1 attempts: %2").arg(n).arg(e.message())));
                            }
                            return;
                        }
                        self->result.setError(committed.error());
                    } catch (...) {
                        self->result.setError(committed.error());
                    }
                });
        });
    }
};

}  // namespace

Database::Database(const QString& filePath) : Database(filePath, Settings{}) {}

Database::Database(const QString& filePath, Settings settings)
    : engine_(std::make_shared<detail::Engine>(filePath, settings)) {
    engine_->startNetwork();
}

Database Database::onPostgres(const QString& conninfo, Settings settings) {
    settings.postgres = conninfo;
    return Database(std::make_shared<detail::Engine>(QString(), std::move(settings)));
}

CollectionReference Database::collection(const QString& path) const {
    detail::splitPath(path, false);
    return detail::Access::collectionRef(engine_, path);
}

DocumentReference Database::doc(const QString& path) const {
    detail::splitPath(path, true);
    // The last slash parts collection from id: "a/b/c/d" gives collection "a/b/c" and id "d".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return detail::Access::docRef(engine_, path.left(slash), path.mid(slash + 1));
}

WriteBatch Database::batch() const { return WriteBatch(engine_); }

async::Future<void> Database::runTransactionErased(std::function<async::Future<void>(Transaction&)> fn,
                                                   int maxAttempts) const {
    // Must be owned by a shared_ptr, since attempt calls shared_from_this.
    auto runner = std::make_shared<TransactionRunner>();
    runner->engine = engine_;
    runner->fn = std::move(fn);
    // Zero or a negative count still gives one run.
    runner->maxAttempts = std::max(1, maxAttempts);
    runner->attempt(1);
    return runner->result.future();
}

void Database::close() { engine_->close(); }
void Database::setNetworkEnabled(bool enabled) { engine_->setNetworkEnabled(enabled); }
bool Database::isNetworkEnabled() const { return engine_->online(); }
void Database::setRules(RulesFn rules) { engine_->setRules(std::move(rules)); }
void Database::setAuthUid(const QString& uid) { engine_->setAuthUid(uid); }
async::Future<void> Database::whenSynced() const { return engine_->whenSynced(); }
void Database::setIdTokenSource(IdTokenSource source) { engine_->setIdTokenSource(std::move(source)); }
QString Database::authUid() const { return engine_->authUid(); }
const QString& Database::filePath() const { return engine_->file(); }
QString Database::location() const { return engine_->location(); }
const Database::Settings& Database::settings() const { return engine_->settings(); }

}  // namespace store

/*
 * Runs the catalogue in two stages. runCatalog loads from the cache, then from the server,
 * emitting as it goes, and hands the last usable raw catalogue to a LiveCatalog. There the
 * listeners and the deletion check edit the raw catalogue in place and call changed(), which
 * delays the rebuild. Both stages share state through shared pointers, and work that resumes after
 * an await or a timer checks the disposed or cancelled flag before it goes on.
 */
#include "features/sales/application/live_catalog.h"

#include <vector>

#include "features/sales/data/sales_repository.h"
#include "platform/store/snapshot.h"

namespace tolv {

// Shared by the LiveCatalog, its callbacks and a running deletion check, so that a check still
// waiting on the repository keeps valid state after the LiveCatalog is gone.
struct LiveCatalog::State {
    std::shared_ptr<const SalesRepository> repo;
    QString companyId;
    QString businessUnitId;
    RawCatalog base;
    Output output;
    Failure failure;
    async::Scheduler* scheduler = nullptr;

    std::vector<async::Subscription> subscriptions;
    // Zero means that no timer is set; the debounce callback resets its own id so that a timer
    // that has fired is not cancelled later.
    async::TimerId debounce = 0;
    async::TimerId periodic = 0;
    bool disposed = false;
    bool checking = false;
    bool firstBusinessUnitEvent = true;
    bool firstSyncSignal = true;
};

namespace {

using State = LiveCatalog::State;

// Only the build is inside the try, so an exception thrown by the output callback is not reported
// as a failed build.
void emitBuild(const std::shared_ptr<State>& s) {
    SalesCatalog built;
    try {
        built = s->base.build();
    } catch (...) {
        if (s->failure) s->failure(std::current_exception());
        return;
    }
    if (s->output) s->output(built);
}

void changed(const std::shared_ptr<State>& s) {
    if (s->disposed) return;
    // Each change restarts the wait: changes at 0 ms and 500 ms give one build at 1300 ms.
    if (s->debounce) s->scheduler->cancel(s->debounce);
    std::weak_ptr<State> weak = s;
    s->debounce = s->scheduler->start(kCatalogDebounce, [weak] {
        auto self = weak.lock();
        if (!self || self->disposed) return;
        self->debounce = 0;
        emitBuild(self);
    });
}

void applyChanges(const std::shared_ptr<State>& s, const QString& collection, const store::QuerySnapshot& snap) {
    if (s->disposed || snap.docChanges.empty()) return;
    for (const store::DocumentChange& change : snap.docChanges) {
        if (change.type == store::DocumentChange::Type::Removed)
            s->base.removeDocument(collection, change.doc.id());
        else if (change.doc.exists())
            s->base.setDocument(collection, change.doc.id(), change.doc.data());
    }
    changed(s);
}

// Compares each collection's server count with the number held, and reads the collection again
// only when they differ: 120 on the server against 121 held means a full read, while no count
// skips the collection. The count shows that something is off, not which document, so the whole
// collection is replaced.
async::Future<void> runDeletionCheck(std::shared_ptr<State> s) {
    if (s->disposed || s->checking) co_return;
    s->checking = true;
    try {
        for (const QString& name : master_data::kCollections) {
            const std::optional<std::int64_t> count = co_await s->repo->countMasterData(s->companyId, name);
            // Leaves by break rather than by returning, so that checking is cleared below.
            if (s->disposed) break;
            if (!count || *count == s->base.collection(name).size()) continue;
            const MasterDataDocs docs =
                co_await s->repo->fetchMasterData(s->companyId, name, MasterDataSource::serverOnly);
            if (s->disposed) break;
            s->base.replaceCollection(name, docs);
            changed(s);
        }
    } catch (const std::exception&) {
        // Later collections wait for the next signal or tick.
    }
    s->checking = false;
}

void startListening(const std::shared_ptr<State>& s) {
    // The state owns the subscriptions, so a strong pointer in their callbacks would form a cycle
    // and keep it alive.
    std::weak_ptr<State> weak = s;
    const auto ignoreErrors = [](std::exception_ptr) {};

    s->subscriptions.push_back(s->repo->watchBusinessUnit({s->companyId, s->businessUnitId})
                                   .listen(
                                       [weak](const store::DocumentSnapshot& snap) {
                                           auto self = weak.lock();
                                           if (!self || self->disposed) return;
                                           // The exchange stands first so that the flag is cleared
                                           // even when the base has no document; in that case the
                                           // first event is applied.
                                           if (std::exchange(self->firstBusinessUnitEvent, false) &&
                                               self->base.businessUnitDoc())
                                               return;  // the load already holds it
                                           if (!snap.exists()) return;
                                           self->base.setBusinessUnitDoc(snap.data());
                                           changed(self);
                                       },
                                       ignoreErrors));

    for (const QString& name : master_data::kCollections) {
        // Without a time stamp in the collection the query starts from the present moment, so only
        // later changes arrive.
        const store::Timestamp since = s->base.newestSyncedAt(name).value_or(
            store::Timestamp::fromDateTime(s->scheduler->nowDateTime()));
        s->subscriptions.push_back(s->repo->watchMasterDataChangedAfter(s->companyId, name, since)
                                       .listen(
                                           [weak, name](const store::QuerySnapshot& snap) {
                                               if (auto self = weak.lock()) applyChanges(self, name, snap);
                                           },
                                           ignoreErrors));
    }

    s->subscriptions.push_back(s->repo->watchSyncMeta(s->companyId)
                                   .listen(
                                       [weak](const store::QuerySnapshot& snap) {
                                           auto self = weak.lock();
                                           if (!self || self->disposed) return;
                                           // The first snapshot gives the state at the start of
                                           // listening, not a new run; local writes not yet on the
                                           // server are no signal either.
                                           if (std::exchange(self->firstSyncSignal, false)) return;
                                           if (snap.docChanges.empty() || snap.metadata.hasPendingWrites) return;
                                           runDeletionCheck(self).ignore();
                                       },
                                       ignoreErrors));

    s->periodic = s->scheduler->start(
        kDeletionCheckPeriod,
        [weak] {
            if (auto self = weak.lock()) runDeletionCheck(self).ignore();
        },
        true);
}

}  // namespace

LiveCatalog::LiveCatalog(std::shared_ptr<const SalesRepository> repo, QString companyId, QString businessUnitId,
                         RawCatalog base, Output output, Failure failure, async::Scheduler& scheduler)
    : state_(std::make_shared<State>()) {
    state_->repo = std::move(repo);
    state_->companyId = std::move(companyId);
    state_->businessUnitId = std::move(businessUnitId);
    state_->base = std::move(base);
    state_->output = std::move(output);
    state_->failure = std::move(failure);
    state_->scheduler = &scheduler;
    startListening(state_);
}

LiveCatalog::~LiveCatalog() { dispose(); }

async::Future<void> LiveCatalog::checkDeletions() { return runDeletionCheck(state_); }

void LiveCatalog::dispose() {
    State& s = *state_;
    if (s.disposed) return;
    // Set before the rest, so that a callback or a resumed check that still gets the state stops
    // at once. Dropping the two functions also releases what they captured.
    s.disposed = true;
    if (s.debounce) s.scheduler->cancel(s.debounce);
    if (s.periodic) s.scheduler->cancel(s.periodic);
    s.debounce = s.periodic = 0;
    s.subscriptions.clear();
    s.output = nullptr;
    s.failure = nullptr;
}

const RawCatalog& LiveCatalog::base() const { return state_->base; }
bool LiveCatalog::isChecking() const { return state_->checking; }

// --- the whole stream

namespace {

// Links the subscription to the running load: live stays null until both loads are over, so
// cancelling before then can only set the flag.
struct CatalogRun {
    bool cancelled = false;
    std::unique_ptr<LiveCatalog> live;
};

// The repository is held only weakly across the loads: it owns the database that holds
// them, and a run still waiting would keep it for ever.
async::Future<void> runCatalog(std::shared_ptr<CatalogRun> run, std::weak_ptr<const SalesRepository> repo,
                               QString companyId, QString businessUnitId, async::Handlers<SalesCatalog> h,
                               async::Scheduler* scheduler) {
    const auto emitOrFail = [&](const RawCatalog& raw) {
        try {
            if (h.onData) h.onData(raw.build());
            return true;
        } catch (...) {
            if (h.onError) h.onError(std::current_exception());
            return false;
        }
    };

    std::optional<RawCatalog> cached;
    try {
        // Started in a statement of its own, so that the temporary strong pointer from lock() is
        // gone before the await suspends this function.
        auto load = RawCatalog::load(repo.lock(), companyId, businessUnitId, MasterDataSource::cacheOnly);
        cached = co_await load;
    } catch (const std::exception&) {
        // No cache: the server's catalogue comes first.
    }
    if (run->cancelled) co_return;
    bool emitted = false;
    // A cache without items emits nothing, and a server failure is then reported instead of
    // hidden.
    if (cached && !cached->collection(master_data::kItems).isEmpty()) {
        if (!emitOrFail(*cached)) co_return;
        emitted = true;
    }

    std::optional<RawCatalog> base;
    std::exception_ptr failure;
    try {
        auto load = RawCatalog::load(repo.lock(), companyId, businessUnitId, MasterDataSource::serverWithCacheFallback);
        base = co_await load;
    } catch (...) {
        failure = std::current_exception();
    }
    if (run->cancelled) co_return;
    if (failure) {
        if (!emitted) {
            if (h.onError) h.onError(failure);
            co_return;
        }
        // Reached only after the cached catalogue was emitted, so cached holds a value and base
        // can be dereferenced below.
        base = std::move(cached);  // the cached catalogue stays the live base
    } else if (!emitOrFail(*base)) {
        co_return;
    }
    // The live stage needs a strong pointer for its queries; if the repository went away during
    // the loads, the run ends without an error.
    const std::shared_ptr<const SalesRepository> open = repo.lock();
    if (!open) co_return;
    run->live = std::make_unique<LiveCatalog>(open, companyId, businessUnitId, std::move(*base), h.onData, h.onError,
                                              *scheduler);
}

}  // namespace

async::Stream<SalesCatalog> salesCatalogStream(std::shared_ptr<const SalesRepository> repo, QString companyId,
                                               QString businessUnitId, async::Scheduler* scheduler) {
    return async::Stream<SalesCatalog>([repo, companyId, businessUnitId, scheduler](async::Handlers<SalesCatalog> h) {
        auto run = std::make_shared<CatalogRun>();
        async::Scheduler* s = scheduler ? scheduler : &async::Scheduler::instance();
        runCatalog(run, repo, companyId, businessUnitId, std::move(h), s).ignore();
        // Covers both stages: the flag stops a run that is waiting for a load, dispose() stops the
        // live stage.
        return async::Subscription([run] {
            run->cancelled = true;
            if (run->live) run->live->dispose();
        });
    });
}

}  // namespace tolv

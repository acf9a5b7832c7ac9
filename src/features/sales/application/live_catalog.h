#pragma once
// The catalogue's live stage: keeps a raw catalogue current from live queries of the
// master data changed since the newest time stamp it holds and of the business unit's
// document, rebuilds one SalesCatalog per burst of changes (800 ms after the last), and
// finds deletions by comparing counts, every 900 s and whenever the synchronisation
// signals a run.
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "features/sales/data/raw_catalog.h"
#include "features/sales/domain/sales_catalog.h"
#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/async/stream.h"

namespace tolv {

class SalesRepository;

inline constexpr async::Duration kCatalogDebounce = std::chrono::milliseconds(800);
inline constexpr async::Duration kDeletionCheckPeriod = std::chrono::seconds(900);

class LiveCatalog {
public:
    using Output = std::function<void(const SalesCatalog&)>;
    using Failure = std::function<void(std::exception_ptr)>;

    // Starts listening at once; every rebuilt catalogue goes to output (a build that
    // fails goes to failure).
    LiveCatalog(std::shared_ptr<const SalesRepository> repo, QString companyId, QString businessUnitId,
                RawCatalog base, Output output, Failure failure, async::Scheduler& scheduler);
    ~LiveCatalog();  // dispose()
    LiveCatalog(const LiveCatalog&) = delete;
    LiveCatalog& operator=(const LiveCatalog&) = delete;

    // One pass over the collections; does nothing while one runs or after dispose().
    // Never fails: a failure stops the pass quietly.
    async::Future<void> checkDeletions();
    // Stops the timers and the listeners; nothing is emitted afterwards.
    void dispose();

    const RawCatalog& base() const;
    bool isChecking() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The catalogue of one business unit: the cached catalogue (when the cache holds items),
// the server's, then the live stage's. Fails only when neither load gave a catalogue.
async::Stream<SalesCatalog> salesCatalogStream(std::shared_ptr<const SalesRepository> repo, QString companyId,
                                               QString businessUnitId, async::Scheduler* scheduler = nullptr);

}  // namespace tolv

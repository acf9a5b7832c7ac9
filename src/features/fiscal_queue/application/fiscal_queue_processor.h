#pragma once
// Sends the fiscal calls waiting in the till's queue: every 45 s, when the till comes back
// online and when a screen asks. An operation stays while the service cannot be reached
// (or the sign-in gives no token), counts the failures the service reports and waits
// longer after each (30 s doubling to 1800 s), stops being tried by itself after 10, and
// is dropped when it can no longer succeed. Each success leaves the queue before its
// receipt is started.
//
// Nothing runs while nobody is signed in, so queued calls do not spend their attempts on
// being refused. Before each call the operation is read again from the queue, so one that
// was discarded meanwhile is never sent. A run that fails is written to the debug log.
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "features/fiscal_queue/domain/pending_fiscal_op.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

inline constexpr async::Duration kFiscalQueueTick = std::chrono::seconds(45);
inline constexpr async::Duration kQueuedCallTimeout = std::chrono::seconds(60);
inline constexpr int kFiscalAttemptLimit = 10;
inline constexpr auto kFiscalBarDuration = std::chrono::seconds(8);

// The wait after the n-th counted failure: 30 s x 2^(n-1), from 30 s to 1800 s.
std::chrono::seconds fiscalRetryBackoff(int failures);

// The pending list the badge, its sheet and the sales screens show.
class PendingFiscalOpsNotifier : public state::Notifier<std::vector<PendingFiscalOp>> {
public:
    std::vector<PendingFiscalOp> build() override { return {}; }
    void setOps(std::vector<PendingFiscalOp> ops) { setState(std::move(ops)); }
};

extern const state::NotifierProvider<PendingFiscalOpsNotifier> pendingFiscalOpsProvider;

class FiscalQueueProcessor {
public:
    // Starts the 45 s timer and a first refresh. container: the run's, which outlives it.
    explicit FiscalQueueProcessor(state::ProviderContainer& container);
    ~FiscalQueueProcessor();  // dispose()
    FiscalQueueProcessor(const FiscalQueueProcessor&) = delete;
    FiscalQueueProcessor& operator=(const FiscalQueueProcessor&) = delete;

    // One run; completes when it has ended, or at once when one is under way (which then
    // makes one more pass, manual when this call is). Fails when the queue store or the
    // pending list fails (also written to the debug log).
    async::Future<void> processQueue(bool manual = false);
    // Publishes the paired business unit's queue; nothing without a pairing.
    async::Future<void> refresh();
    // Removes the operation, then refreshes; nothing without a pairing.
    async::Future<void> discard(const PendingFiscalOp& op);
    // The till's online flag changed (false to true starts a run).
    void onlineChanged(std::optional<bool> previous, std::optional<bool> next);
    // Stops the timer; a run under way stops at its next step.
    void dispose();

    bool isRunning() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The shared processor; start-up subscribes to it for the whole run, the home gate
// watches it.
extern const state::Provider<std::shared_ptr<FiscalQueueProcessor>> fiscalQueueProcessorProvider;

}  // namespace tolv

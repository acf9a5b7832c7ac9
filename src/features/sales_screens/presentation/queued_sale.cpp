/*
 * Starts a pass of the fiscal queue and answers whether one sale's operation has left it. The
 * answer comes from listing the paired business unit's queue and looking for the function name and
 * entity id, not from the result of the run. Without a pairing it is false at once.
 */
#include "features/sales_screens/presentation/queued_sale.h"

#include "features/connectivity/application/is_online_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/paired_device_of.h"
#include "features/sales/data/sales_repository.h"

namespace tolv {

async::Future<bool> runQueuedSale(state::ProviderContainer& container, QString functionName, QString entityId) {
    const PairedDevice* pairing = pairedDeviceOf(container.read(pairedDeviceProvider));
    if (!pairing) co_return false;
    const QString businessUnitId = pairing->businessUnitId;
    std::shared_ptr<FiscalQueueProcessor> processor = container.read(fiscalQueueProcessorProvider);
    std::shared_ptr<FiscalQueueRepository> queue = container.read(fiscalQueueRepositoryProvider);
    const auto& online = container.read(isOnlineProvider);
    // Only a known "not online" counts as offline; while the state is loading, failed or unknown,
    // the run is waited for as usual.
    const bool offline = online.isData() && online.value() && !*online.value();
    // Started before the offline check, so the queue is set going in both cases.
    async::Future<void> run = processor->processQueue();
    if (offline) {
        run.ignore();
        co_return false;
    }
    const auto stillQueued = [queue, businessUnitId, functionName, entityId]() -> async::Future<bool> {
        const std::vector<PendingFiscalOp> ops = co_await queue->list(businessUnitId);
        for (const PendingFiscalOp& op : ops)
            if (op.functionName == functionName && op.entityId() == entityId) co_return true;
        co_return false;
    };
    // Taken before the wait, so that the run and the polling after it share one limit instead of
    // adding up.
    const auto deadline = async::Scheduler::instance().now() + kDirectFiscalTimeout;
    try {
        co_await async::withTimeout(std::move(run), kDirectFiscalTimeout);
        // A run already under way answered at once; it makes one more pass for this sale.
        while (processor->isRunning() && async::Scheduler::instance().now() < deadline) {
            const async::Future<bool> waiting = stillQueued();
            if (!co_await waiting) co_return true;
            co_await async::delay(std::chrono::milliseconds(200));
        }
    } catch (...) {
        // Slow or failed: the operation is where the queue left it.
    }
    // Whether the wait ended, timed out or failed, this last look at the queue decides.
    const async::Future<bool> waiting = stillQueued();
    co_return !co_await waiting;
}

}  // namespace tolv

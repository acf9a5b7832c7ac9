#include "features/sales/application/sales_repository_provider.h"

#include "core/functions/functions_provider.h"
#include "core/services/database_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "platform/async/while_alive.h"

namespace tolv {

namespace {

// Each hook reads the bound receipt hooks from the container at the moment of the call.
// A fiscal call may finish after the container is gone (the till shutting down with a
// call in flight): then there is nobody left to print for, and nothing is read.
AfterNonFiscalHook receiptAfterNonFiscal(state::ProviderContainer& container) {
    return async::whileAlive(container.lifetime(), [&container](const std::vector<store::DocumentReference>& written) {
        const SaleReceiptHooks& hooks = container.read(saleReceiptHooksProvider);
        if (hooks.afterNonFiscal) hooks.afterNonFiscal(written);
    });
}

AfterFiscalHook receiptAfterFiscal(state::ProviderContainer& container) {
    return async::whileAlive(container.lifetime(), [&container](const QString& functionName,
                                                               const store::Map& arguments, const QJsonObject& result) {
        const SaleReceiptHooks& hooks = container.read(saleReceiptHooksProvider);
        if (hooks.afterFiscal) hooks.afterFiscal(functionName, arguments, result);
    });
}

}  // namespace

const state::Provider<SaleReceiptHooks> saleReceiptHooksProvider("saleReceiptHooks", [](state::Ref&) {
    return SaleReceiptHooks{[](const std::vector<store::DocumentReference>&) {},
                            [](const QString&, const store::Map&, const QJsonObject&) {}};
});

const state::Provider<std::shared_ptr<SalesRepository>> salesRepositoryProvider(
    "salesRepository", [](state::Ref& ref) {
        // read: the database and the functions client are made once for the run.
        return std::make_shared<SalesRepository>(SalesRepository::Dependencies{
            .database = ref.read(databaseProvider),
            .callables = ref.read(functionsProvider),
            .fiscalQueue = ref.watch(fiscalQueueRepositoryProvider),
            .afterNonFiscal = receiptAfterNonFiscal(ref.container()),
            .afterFiscal = receiptAfterFiscal(ref.container()),
        });
    });

}  // namespace tolv

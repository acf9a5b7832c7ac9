#include "features/sales/application/sales_repository_provider.h"

#include "core/functions/functions_provider.h"
#include "core/services/database_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"

namespace tolv {

namespace {

// The customer receipt printer plugs in here: each hook reads its provider from the
// container at the moment of the call and starts the printer without waiting for it.
// Until the printer exists the hooks start nothing.
AfterNonFiscalHook receiptAfterNonFiscal(state::ProviderContainer& /*container*/) {
    return [](const std::vector<store::DocumentReference>& /*written*/) {};
}

AfterFiscalHook receiptAfterFiscal(state::ProviderContainer& /*container*/) {
    return [](const QString& /*functionName*/, const store::Map& /*arguments*/, const QJsonObject& /*result*/) {};
}

}  // namespace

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

// "fiscalizeBalanceInitiate" {"companyId", "businessUnitId", "amount", "opId"}: declares
// the opening cash of a shift to the e-invoicing service.
#include "cloud/server/cloud_services.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

const QString kName = QStringLiteral("fiscalizeBalanceInitiate");

// Takes ctx by value so that the coroutine's frame holds its own copy. The declaration is keyed by
// ctx.opId, so a repeated operation answers with the identifier it got first.
async::Future<QJsonObject> declare(fiscal::FiscalContext ctx, double amount) {
    const QString fic = ctx.services->einvoicing().declareCash(ctx.opId, ctx.companyId, ctx.businessUnitId, amount);
    co_return QJsonObject{{QStringLiteral("fic"), fic}, {QStringLiteral("amount"), amount}};
}

// The amount is read and checked here, before a body exists, so a bad argument declares nothing.
// The lambda captures it by value because it runs after this function has returned.
fiscal::FiscalBody readArgs(const CallArgs& args) {
    const double amount = fiscal::checkedTotal(fiscal::requireAmount(args, QStringLiteral("amount")), QStringLiteral("amount"));
    return [amount](store::Transaction&, const fiscal::FiscalContext& ctx) { return declare(ctx, amount); };
}

async::Future<QJsonObject> run(Call call) { return fiscal::runFiscalFunction(std::move(call), kName, &readArgs); }

}  // namespace

void register_fiscalize_balance_initiate(FunctionRegistry& registry) {
    registry.add({kName, Access::SignedInUser, &run});
}

}  // namespace cloud::functions

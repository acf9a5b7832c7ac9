// "fiscalizeOrderRound" {"companyId", "businessUnitId", "tableId", "opId"}: the order's
// pending lines become the next round, fiscalised as an order of its own: the lines are
// stamped with the round, "currentRound" rises and the round joins "fiscalOrders".
#include "cloud/server/call_status.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

const QString kName = QStringLiteral("fiscalizeOrderRound");

async::Future<QJsonObject> sendRound(store::Transaction& tx, fiscal::FiscalContext ctx, QString tableId) {
    const store::DocumentSnapshot order = co_await fiscal::requireOrder(tx, ctx, tableId);
    const store::Map& data = order.data();
    const int round = static_cast<int>(data.value(QStringLiteral("currentRound")).toInt()) + 1;

    store::List lines = fiscal::linesOf(data);
    double total = 0;
    bool pending = false;
    for (store::Value& line : lines) {
        if (!line.isMap() || line.toMap().value(QStringLiteral("roundNumber")).toInt() != 0) continue;
        store::Map stamped = line.toMap();
        stamped.insert(QStringLiteral("roundNumber"), round);
        total += fiscal::lineNet(stamped);
        line = stamped;
        pending = true;
    }
    if (!pending)
        throw CallError(Status::NotFound, QStringLiteral("Nothing new to send: table %1 has no unsent lines.").arg(tableId));
    total = fiscal::checkedTotal(total, QStringLiteral("total"));

    const IssuedEInvoice issued = fiscal::issueFor(ctx, EInvoiceKind::Order, 0, total);
    store::List rounds;
    if (data.value(QStringLiteral("fiscalOrders")).isList()) rounds = data.value(QStringLiteral("fiscalOrders")).toList();
    rounds.push_back(store::Map{{"roundNumber", round},
                                {"invoiceNumber", issued.invoiceNumber},
                                {"iic", issued.iic},
                                {"fic", issued.fic},
                                {"total", total},
                                {"createdAt", store::Timestamp::fromMillis(issued.issuedAtMs)}});
    tx.update(order.reference(), {{"lines", lines},
                                  {"currentRound", round},
                                  {"fiscalOrders", rounds},
                                  {"updatedAt", store::Value::serverTimestamp()}});
    co_return QJsonObject{{QStringLiteral("tableId"), tableId},
                          {QStringLiteral("roundNumber"), round},
                          {QStringLiteral("invoiceNumber"), issued.invoiceNumber},
                          {QStringLiteral("iic"), issued.iic},
                          {QStringLiteral("fic"), issued.fic},
                          {QStringLiteral("total"), total}};
}

async::Future<QJsonObject> run(Call call) {
    const QString companyId = fiscal::requireId(call.args, QStringLiteral("companyId"));
    const QString businessUnitId = fiscal::requireId(call.args, QStringLiteral("businessUnitId"));
    const QString tableId = fiscal::requireId(call.args, QStringLiteral("tableId"));
    const QString opId = fiscal::requireOpId(call.args);
    const fiscal::FiscalBody body = [tableId](store::Transaction& tx, const fiscal::FiscalContext& ctx) { return sendRound(tx, ctx, tableId); };
    const async::Future<QJsonObject> done = fiscal::runFiscalOnce(call, kName, companyId, businessUnitId, opId, body);
    co_return co_await done;
}

}  // namespace

void register_fiscalize_order_round(FunctionRegistry& registry) {
    registry.add({kName, Access::SignedInUser, &run});
}

}  // namespace cloud::functions

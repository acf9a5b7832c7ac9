// "fiscalizeSimpleTicket" {"companyId", "businessUnitId", "ticketId", "shiftId",
// "buyer"?, "opId"}: completes an open counter ticket as one fiscal invoice: status
// "completed", the shift, the completion time, its total and the "fiscal" map. The
// invoice names the operator who took the payment (the shift's), also when another
// operator opened the ticket, so the receipt, the shift and its report agree.
#include "cloud/server/call_status.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

const QString kName = QStringLiteral("fiscalizeSimpleTicket");

struct Args {
    QString ticketId;
    QString shiftId;
    std::optional<store::Map> buyer;
};

async::Future<QJsonObject> complete(store::Transaction& tx, fiscal::FiscalContext ctx, Args args) {
    const store::DocumentSnapshot ticket = co_await fiscal::requireOpenTicket(tx, ctx, args.ticketId);
    if (fiscal::linesOf(ticket.data()).empty())
        throw CallError(Status::FailedPrecondition, QStringLiteral("Ticket %1 has no lines.").arg(args.ticketId));
    const std::optional<fiscal::PayingOperator> payer = co_await fiscal::payingOperator(tx, ctx, args.shiftId);

    const double total = fiscal::saleTotal(ticket.data());
    const IssuedEInvoice issued = fiscal::issueFor(ctx, EInvoiceKind::Invoice, 0, total);
    store::Map fields{{"status", "completed"},
                      {"shiftId", args.shiftId},
                      {"total", total},
                      {"fiscal", fiscal::fiscalMap(issued)},
                      {"completedAt", store::Value::serverTimestamp()},
                      {"updatedAt", store::Value::serverTimestamp()}};
    fiscal::setBuyer(fields, args.buyer);
    if (payer) {
        fields.insert(QStringLiteral("operatorUid"), payer->uid);
        fields.insert(QStringLiteral("operatorName"), payer->name);
    }
    tx.update(ticket.reference(), fields);
    QJsonObject result = fiscal::fiscalResult(issued);
    result.insert(QStringLiteral("ticketId"), args.ticketId);
    co_return result;
}

Args readArgs(const CallArgs& args) {
    return {fiscal::requireId(args, QStringLiteral("ticketId")), fiscal::requireId(args, QStringLiteral("shiftId")),
            fiscal::optionalBuyer(args)};
}

async::Future<QJsonObject> run(Call call) { return fiscal::runFiscalFunction(std::move(call), kName, &readArgs, &complete); }

}  // namespace

void register_fiscalize_simple_ticket(FunctionRegistry& registry) {
    registry.add({kName, Access::SignedInUser, &run});
}

}  // namespace cloud::functions

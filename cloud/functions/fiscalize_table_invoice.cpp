// "fiscalizeTableInvoice" {"companyId", "businessUnitId", "tableId", "shiftId", "buyer"?,
// "opId"}: the table's order becomes one fiscal invoice (a copy of the order with the
// shift, its total and the "fiscal" map) and the order is deleted, which frees the table.
// The invoice names the operator whose shift takes the payment.
#include "cloud/server/call_status.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

const QString kName = QStringLiteral("fiscalizeTableInvoice");

struct Args {
    QString tableId;
    QString shiftId;
    std::optional<store::Map> buyer;
};

async::Future<QJsonObject> invoice(store::Transaction& tx, fiscal::FiscalContext ctx, Args args) {
    const store::DocumentSnapshot order = co_await fiscal::requireOrder(tx, ctx, args.tableId);
    if (fiscal::linesOf(order.data()).empty())
        throw CallError(Status::FailedPrecondition, QStringLiteral("Table %1 has nothing to invoice.").arg(args.tableId));
    const std::optional<fiscal::PayingOperator> payer = co_await fiscal::payingOperator(tx, ctx, args.shiftId);

    store::Map invoice = order.data();
    if (payer) {
        invoice.insert(QStringLiteral("operatorUid"), payer->uid);
        invoice.insert(QStringLiteral("operatorName"), payer->name);
    }
    invoice.remove(QStringLiteral("nonFiscal"));
    fiscal::setBuyer(invoice, args.buyer);
    const double total = fiscal::saleTotal(invoice);
    const IssuedEInvoice issued = fiscal::issueFor(ctx, EInvoiceKind::Invoice, 0, total);
    invoice.insert(QStringLiteral("shiftId"), args.shiftId);
    invoice.insert(QStringLiteral("total"), total);
    invoice.insert(QStringLiteral("fiscal"), fiscal::fiscalMap(issued));
    invoice.insert(QStringLiteral("invoicedAt"), store::Value::serverTimestamp());
    invoice.insert(QStringLiteral("updatedAt"), store::Value::serverTimestamp());

    const store::DocumentReference ref = fiscal::unitCollection(ctx, QStringLiteral("invoices")).doc();
    tx.set(ref, invoice);
    tx.remove(order.reference());
    QJsonObject result = fiscal::fiscalResult(issued);
    result.insert(QStringLiteral("invoiceId"), ref.id());
    co_return result;
}

Args readArgs(const CallArgs& args) {
    return {fiscal::requireId(args, QStringLiteral("tableId")), fiscal::requireId(args, QStringLiteral("shiftId")),
            fiscal::optionalBuyer(args)};
}

async::Future<QJsonObject> run(Call call) { return fiscal::runFiscalFunction(std::move(call), kName, &readArgs, &invoice); }

}  // namespace

void register_fiscalize_table_invoice(FunctionRegistry& registry) {
    registry.add({kName, Access::SignedInUser, &run});
}

}  // namespace cloud::functions

// "fiscalizeSplitOrder" {"companyId", "businessUnitId", "tableId", "shiftId", "groups",
// "buyer"?, "opId"}: the table's order becomes one fiscal invoice per group (a copy of
// the order with the group's lines, payment method and discount share, "splitGroup"
// "i/n"), and the order is deleted. The groups must hold exactly the order's lines and
// share out its discounts; otherwise nothing is issued and the order stays.
#include <QJsonArray>

#include "cloud/server/call_status.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

const QString kName = QStringLiteral("fiscalizeSplitOrder");

struct Args {
    QString tableId;
    QString shiftId;
    std::vector<fiscal::SplitGroup> groups;
    std::optional<store::Map> buyer;
};

async::Future<QJsonObject> split(store::Transaction& tx, fiscal::FiscalContext ctx, Args args) {
    const store::DocumentSnapshot order = co_await fiscal::requireOrder(tx, ctx, args.tableId);
    const std::vector<fiscal::SplitGroup> groups = fiscal::matchGroupsToSale(order.data(), args.groups);
    const int n = static_cast<int>(groups.size());
    QJsonArray invoices;
    for (int i = 0; i < n; ++i) {
        store::Map invoice = order.data();
        invoice.remove(QStringLiteral("nonFiscal"));
        fiscal::applyGroup(invoice, groups[i]);
        fiscal::setBuyer(invoice, args.buyer);
        const double total = fiscal::saleTotal(invoice);
        const IssuedEInvoice issued = fiscal::issueFor(ctx, EInvoiceKind::Invoice, i, total);
        invoice.insert(QStringLiteral("splitGroup"), QStringLiteral("%1/%2").arg(i + 1).arg(n));
        invoice.insert(QStringLiteral("shiftId"), args.shiftId);
        invoice.insert(QStringLiteral("total"), total);
        invoice.insert(QStringLiteral("fiscal"), fiscal::fiscalMap(issued));
        invoice.insert(QStringLiteral("invoicedAt"), store::Value::serverTimestamp());
        invoice.insert(QStringLiteral("updatedAt"), store::Value::serverTimestamp());
        const store::DocumentReference ref = fiscal::unitCollection(ctx, QStringLiteral("invoices")).doc();
        tx.set(ref, invoice);
        QJsonObject entry = fiscal::fiscalResult(issued);
        entry.insert(QStringLiteral("invoiceId"), ref.id());
        invoices.append(entry);
    }
    tx.remove(order.reference());
    co_return QJsonObject{{QStringLiteral("invoices"), invoices}};
}

Args readArgs(const CallArgs& args) {
    return {fiscal::requireId(args, QStringLiteral("tableId")), fiscal::requireId(args, QStringLiteral("shiftId")),
            fiscal::requireGroups(args), fiscal::optionalBuyer(args)};
}

async::Future<QJsonObject> run(Call call) { return fiscal::runFiscalFunction(std::move(call), kName, &readArgs, &split); }

}  // namespace

void register_fiscalize_split_order(FunctionRegistry& registry) {
    registry.add({kName, Access::SignedInUser, &run});
}

}  // namespace cloud::functions

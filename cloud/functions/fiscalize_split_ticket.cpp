// "fiscalizeSplitTicket" {"companyId", "businessUnitId", "ticketId", "shiftId",
// "groups", "buyer"?, "opId"}: an open counter ticket is completed as one fiscal invoice
// per group: the ticket itself carries group 1 (its label followed by " · 1/n" when
// there are several), each further group is a new completed ticket with
// "splitFromTicketId". The groups must hold exactly the ticket's lines and share out its
// discounts; otherwise nothing is issued and the ticket stays open.
#include <QJsonArray>

#include "cloud/server/call_status.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

const QString kName = QStringLiteral("fiscalizeSplitTicket");

struct Args {
    QString ticketId;
    QString shiftId;
    std::vector<fiscal::SplitGroup> groups;
    std::optional<store::Map> buyer;
};

async::Future<QJsonObject> split(store::Transaction& tx, fiscal::FiscalContext ctx, Args args) {
    const store::DocumentSnapshot ticket = co_await fiscal::requireOpenTicket(tx, ctx, args.ticketId);
    const store::Map& source = ticket.data();
    const std::vector<fiscal::SplitGroup> groups = fiscal::matchGroupsToSale(source, args.groups);
    const int n = static_cast<int>(groups.size());
    const QString label = source.value(QStringLiteral("label")).toString();
    QJsonArray invoices;
    for (int i = 0; i < n; ++i) {
        const bool first = i == 0;
        store::Map part;
        if (first) {
            part.insert(QStringLiteral("label"), n == 1 ? label : QStringLiteral("%1 · 1/%2").arg(label).arg(n));
        } else {
            part = store::Map{{"label", QStringLiteral("%1 · %2/%3").arg(label).arg(i + 1).arg(n)},
                              {"customerCode", source.value(QStringLiteral("customerCode"))},
                              {"locationCode", source.value(QStringLiteral("locationCode"))},
                              {"operatorUid", source.value(QStringLiteral("operatorUid"))},
                              {"operatorName", source.value(QStringLiteral("operatorName"))},
                              {"splitFromTicketId", args.ticketId},
                              {"createdAt", store::Value::serverTimestamp()}};
        }
        part.insert(QStringLiteral("status"), QStringLiteral("completed"));
        fiscal::applyGroup(part, groups[i]);
        fiscal::setBuyer(part, args.buyer);
        const double total = fiscal::saleTotal(part);
        const IssuedEInvoice issued = fiscal::issueFor(ctx, EInvoiceKind::Invoice, i, total);
        part.insert(QStringLiteral("shiftId"), args.shiftId);
        part.insert(QStringLiteral("total"), total);
        part.insert(QStringLiteral("fiscal"), fiscal::fiscalMap(issued));
        part.insert(QStringLiteral("completedAt"), store::Value::serverTimestamp());
        part.insert(QStringLiteral("updatedAt"), store::Value::serverTimestamp());

        const store::DocumentReference ref =
            first ? ticket.reference() : fiscal::unitCollection(ctx, QStringLiteral("tickets")).doc();
        if (first)
            tx.update(ref, part);
        else
            tx.set(ref, part);
        QJsonObject entry = fiscal::fiscalResult(issued);
        entry.insert(QStringLiteral("ticketId"), ref.id());
        invoices.append(entry);
    }
    co_return QJsonObject{{QStringLiteral("invoices"), invoices}};
}

Args readArgs(const CallArgs& args) {
    return {fiscal::requireId(args, QStringLiteral("ticketId")), fiscal::requireId(args, QStringLiteral("shiftId")),
            fiscal::requireGroups(args), fiscal::optionalBuyer(args)};
}

async::Future<QJsonObject> run(Call call) { return fiscal::runFiscalFunction(std::move(call), kName, &readArgs, &split); }

}  // namespace

void register_fiscalize_split_ticket(FunctionRegistry& registry) {
    registry.add({kName, Access::SignedInUser, &run});
}

}  // namespace cloud::functions

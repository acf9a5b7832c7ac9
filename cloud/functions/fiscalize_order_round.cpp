// "fiscalizeOrderRound" {"companyId", "businessUnitId", "tableId", "roundNumber"?, "opId"}:
// one round of the order fiscalised as an order of its own, joining "fiscalOrders".
//
// With "roundNumber" the till has already stamped that round's lines and raised
// "currentRound" when it sent the round, so it went on taking the next round while this
// call waited in its queue: the call fiscalises exactly the lines of that round, and a
// round already in "fiscalOrders" is answered from there, never issued twice. Without it
// (calls queued by older tills) the order's pending lines become the next round here.
#include <cmath>

#include "cloud/server/call_status.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

const QString kName = QStringLiteral("fiscalizeOrderRound");
const QString kRoundNumber = QStringLiteral("roundNumber");
const QString kFiscalOrders = QStringLiteral("fiscalOrders");

QJsonObject roundResult(const QString& tableId, int round, const QString& invoiceNumber, const QString& iic,
                        const QString& fic, double total) {
    return QJsonObject{{QStringLiteral("tableId"), tableId},      {QStringLiteral("roundNumber"), round},
                       {QStringLiteral("invoiceNumber"), invoiceNumber}, {QStringLiteral("iic"), iic},
                       {QStringLiteral("fic"), fic},              {QStringLiteral("total"), total}};
}

store::List fiscalOrdersOf(const store::Map& order) {
    const store::Value& v = order.value(kFiscalOrders);
    return v.isList() ? v.toList() : store::List{};
}

// The round's entry in "fiscalOrders", if it was fiscalised already.
std::optional<store::Map> fiscalisedRound(const store::Map& order, int round) {
    for (const store::Value& entry : fiscalOrdersOf(order))
        if (entry.isMap() && entry.toMap().value(kRoundNumber).toInt() == round) return entry.toMap();
    return std::nullopt;
}

int roundOf(const store::Value& line) { return line.isMap() ? static_cast<int>(line.toMap().value(kRoundNumber).toInt()) : -1; }

// The "roundNumber" argument: none when absent, else a whole number of at least 1.
std::optional<int> optionalRound(const CallArgs& args) {
    const QJsonValue v = args.object().value(kRoundNumber);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    const double n = v.toDouble(-1);
    if (!v.isDouble() || n < 1 || n > 1000000 || std::floor(n) != n)
        throw CallError(Status::InvalidArgument, QStringLiteral("\"roundNumber\" must be a whole number of at least 1."));
    return static_cast<int>(n);
}

async::Future<QJsonObject> fiscaliseRound(store::Transaction& tx, fiscal::FiscalContext ctx, QString tableId,
                                          std::optional<int> asked) {
    const store::DocumentSnapshot order = co_await fiscal::requireOrder(tx, ctx, tableId);
    const store::Map& data = order.data();
    const int current = static_cast<int>(data.value(QStringLiteral("currentRound")).toInt());
    const int round = asked.value_or(current + 1);

    if (const auto done = fiscalisedRound(data, round))
        co_return roundResult(tableId, round, done->value(QStringLiteral("invoiceNumber")).toString(),
                              done->value(QStringLiteral("iic")).toString(), done->value(QStringLiteral("fic")).toString(),
                              done->value(QStringLiteral("total")).toDouble());

    store::List lines = fiscal::linesOf(data);
    double total = 0;
    bool any = false;
    for (store::Value& line : lines) {
        if (asked ? roundOf(line) != round : roundOf(line) != 0) continue;
        store::Map stamped = line.toMap();
        stamped.insert(kRoundNumber, round);
        total += fiscal::lineNet(stamped);
        line = stamped;
        any = true;
    }
    if (!any) {
        // The till's stamp of the round may still be on its way here: try again later.
        if (asked && current < round)
            throw CallError(Status::Unavailable,
                            QStringLiteral("Round %1 of table %2 has not reached the server yet.").arg(round).arg(tableId));
        throw CallError(Status::NotFound, QStringLiteral("Nothing new to send: table %1 has no unsent lines.").arg(tableId));
    }
    total = fiscal::checkedTotal(total, QStringLiteral("total"));

    const IssuedEInvoice issued = fiscal::issueFor(ctx, EInvoiceKind::Order, 0, total);
    store::List rounds = fiscalOrdersOf(data);
    rounds.push_back(store::Map{{"roundNumber", round},
                                {"invoiceNumber", issued.invoiceNumber},
                                {"iic", issued.iic},
                                {"fic", issued.fic},
                                {"total", total},
                                {"createdAt", store::Timestamp::fromMillis(issued.issuedAtMs)}});
    store::Map fields{{"fiscalOrders", rounds}, {"updatedAt", store::Value::serverTimestamp()}};
    if (!asked) {
        fields.insert(QStringLiteral("lines"), lines);
        fields.insert(QStringLiteral("currentRound"), round);
    } else if (current < round) {
        fields.insert(QStringLiteral("currentRound"), round);
    }
    tx.update(order.reference(), fields);
    co_return roundResult(tableId, round, issued.invoiceNumber, issued.iic, issued.fic, total);
}

fiscal::FiscalBody readArgs(const CallArgs& args) {
    const QString tableId = fiscal::requireId(args, QStringLiteral("tableId"));
    const std::optional<int> round = optionalRound(args);
    return [tableId, round](store::Transaction& tx, const fiscal::FiscalContext& ctx) {
        return fiscaliseRound(tx, ctx, tableId, round);
    };
}

async::Future<QJsonObject> run(Call call) { return fiscal::runFiscalFunction(std::move(call), kName, &readArgs); }

}  // namespace

void register_fiscalize_order_round(FunctionRegistry& registry) {
    registry.add({kName, Access::SignedInUser, &run});
}

}  // namespace cloud::functions

#pragma once
// What the sales functions share: the caller must be an operator of the business unit,
// and every fiscal call happens exactly once per operation id ("opId").
//
// Exactly once: the result of a fiscal call is recorded in the same transaction as the
// documents it writes (root collection "_fiscalOperations", which no till may read), so
// a retry, also after a restart or when the first reply never arrived, gets the first
// result and writes nothing. A duplicate that arrives while the first is still running
// waits for it. What the e-invoicing simulator issues is keyed by the operation too, so
// a call that was cut off between issuing and recording gets the same numbers again.
//
// No lost numbers: the transactions of one business unit run one at a time, so the
// numbers a transaction took are the last ones; when it does not commit, they are given
// back to the simulator before the next one starts.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "cloud/einvoicing/einvoicing_simulator.h"
#include "cloud/server/function_registry.h"
#include "platform/async/future.h"
#include "platform/store/database.h"

namespace cloud {

class CloudServices;

// The fiscal calls running in this process, by operation id.
class FiscalCalls {
public:
    // The call running under opId, if any.
    std::optional<async::Future<void>> running(const QString& opId) const;
    void start(const QString& opId, async::Future<void> done) { running_.insert(opId, done); }
    void finish(const QString& opId) { running_.remove(opId); }

    // The fiscal transaction running for a business unit ("companyId/businessUnitId").
    std::optional<async::Future<void>> issuing(const QString& unitKey) const;
    void startIssuing(const QString& unitKey, async::Future<void> done) { issuing_.insert(unitKey, done); }
    void finishIssuing(const QString& unitKey) { issuing_.remove(unitKey); }

private:
    QHash<QString, async::Future<void>> running_;
    QHash<QString, async::Future<void>> issuing_;
};

namespace fiscal {

// Refuses with PERMISSION_DENIED unless the signed-in user's document in the company
// lists the business unit among its "businessUnitIds".
async::Future<void> requireOperatorOf(CloudServices& services, QString uid, QString companyId,
                                      QString businessUnitId);

// The seller as the e-invoicing service knows it.
struct Seller {
    QString nipt;              // the company's tax number
    QString businessUnitCode;  // "fiscalBusinessUnitCode", else "code"
};

struct FiscalContext {
    CloudServices* services = nullptr;
    QString functionName;
    QString opId;
    QString companyId;
    QString businessUnitId;
    QString uid;  // the signed-in operator
    Seller seller;
};

// The fiscal call's own work inside the transaction: its reads, then its writes, and
// the result. Runs again when the transaction is retried.
using FiscalBody = std::function<async::Future<QJsonObject>(store::Transaction&, const FiscalContext&)>;

// A fiscal function's own arguments, checked (see fiscal_args.h), and the body that
// works with them.
using ReadFiscalArgs = std::function<FiscalBody(const CallArgs&)>;

// A fiscal function from start to end. Checks "companyId" and "businessUnitId", then the
// function's own arguments (readArgs), then "opId", each refused INVALID_ARGUMENT before
// anything is read. Then the exactly-once frame: the operator, the recorded result of
// opId (the same opId with other arguments is refused INVALID_ARGUMENT), the business
// unit's fiscal set-up (NOT_FOUND without it, FAILED_PRECONDITION when not configured),
// the e-invoicing service's reachability, then the body and the record in one
// transaction.
async::Future<QJsonObject> runFiscalFunction(Call call, QString functionName, ReadFiscalArgs readArgs);

// The same for a function whose arguments are one value: readArgs gives it, body takes it.
template <class Args>
async::Future<QJsonObject> runFiscalFunction(Call call, QString functionName, Args (*readArgs)(const CallArgs&),
                                             async::Future<QJsonObject> (*body)(store::Transaction&, FiscalContext, Args)) {
    return runFiscalFunction(std::move(call), std::move(functionName), [readArgs, body](const CallArgs& args) -> FiscalBody {
        return [read = readArgs(args), body](store::Transaction& tx, const FiscalContext& ctx) { return body(tx, ctx, read); };
    });
}

// A sale's collection under the business unit ("orders", "tickets", ...).
store::CollectionReference unitCollection(const FiscalContext& ctx, const QString& name);

// The operator whose shift takes the payment; none when the shift is not stored.
struct PayingOperator {
    QString uid;
    QString name;
};
async::Future<std::optional<PayingOperator>> payingOperator(store::Transaction& tx, const FiscalContext& ctx,
                                                            const QString& shiftId);

// Issues one invoice of the call at the e-invoicing simulator (seq: its place in the call).
// A correction names the invoice it corrects (its "fiscal" map).
IssuedEInvoice issueFor(const FiscalContext& ctx, EInvoiceKind kind, int seq, double total,
                        const store::Map& corrected = {});
// The "fiscal" map a fiscalised document carries: "invoiceNumber", "iic", "fic", "link",
// "totalPrice", "issuedAt".
store::Map fiscalMap(const IssuedEInvoice& issued);
// The same members for a result.
QJsonObject fiscalResult(const IssuedEInvoice& issued);
// The table's open order, read in the transaction; NOT_FOUND ("s'ka porosi aktive")
// when there is none.
async::Future<store::DocumentSnapshot> requireOrder(store::Transaction& tx, const FiscalContext& ctx,
                                                    const QString& tableId);
// The counter ticket, read in the transaction: NOT_FOUND when missing,
// FAILED_PRECONDITION when it is no longer open.
async::Future<store::DocumentSnapshot> requireOpenTicket(store::Transaction& tx, const FiscalContext& ctx,
                                                         const QString& ticketId);

// A sale's "buyer" and "customerCode" set for an e-invoice buyer; nothing without one.
void setBuyer(store::Map& sale, const std::optional<store::Map>& buyer);

}  // namespace fiscal
}  // namespace cloud

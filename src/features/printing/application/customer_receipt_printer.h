#pragma once
// Prints the customer receipt of every sale without the cashier asking: the sales
// repository calls it after a direct fiscal call and after a non-fiscal sale, the
// fiscal queue processor after each queued fiscal call that succeeds. It works out
// which document holds the sale, reads it with the seller's data, lays the receipt out
// and hands it to the print queue. It never fails: a failure ends in the debug log and
// a bar that offers to print it again, and a receipt the printer did not take waits in
// the shared queue (and a bar says so).
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "features/printing/domain/customer_receipt_layout.h"
#include "features/sales/application/sales_repository_provider.h"
#include "platform/async/future.h"
#include "platform/state/state.h"
#include "platform/store/reference.h"

namespace tolv {

inline const QString kReceiptAfterFiscalPrefix = QStringLiteral("Customer receipt after ");
inline const QString kNonFiscalReceiptPrefix = QStringLiteral("Non-fiscal customer receipt failed: ");

class CustomerReceiptPrinter {
public:
    explicit CustomerReceiptPrinter(state::ProviderContainer& container) : container_(container) {}

    // The function's name, its arguments as sent and its result. Never fails.
    async::Future<void> afterFiscal(QString functionName, store::Map arguments, QJsonObject result);
    // The documents a non-fiscal sale has just written, one after another. Never fails.
    async::Future<void> afterNonFiscal(std::vector<store::DocumentReference> written);

private:
    async::Future<void> printFiscal(QString functionName, store::Map arguments, QJsonObject result);
    async::Future<void> printDoc(store::Map context, store::DocumentSnapshot snap, QString title);
    async::Future<void> printRound(store::Map arguments, QJsonObject result);
    async::Future<void> printSplit(store::Map arguments, QJsonObject result, QString collection);
    async::Future<std::optional<PrinterConfig>> receiptPrinter();
    async::Future<ReceiptSeller> seller(store::Map context);
    async::Future<QString> operatorCode(store::Map context, QString operatorUid);
    // The table's name in the sales catalogue's current value, without waiting for it;
    // the id itself when the catalogue has not loaded or has no such table.
    QString tableName(const QString& tableId) const;
    async::Future<void> submit(CustomerReceipt receipt, QString jobTitle);
    void offerRetry(const QString& failure, std::function<void()> retry);

    state::ProviderContainer& container_;
};

extern const state::Provider<std::shared_ptr<CustomerReceiptPrinter>> customerReceiptPrinterProvider;

// The sale hooks that start the container's customer receipt printer, unawaited.
SaleReceiptHooks customerReceiptHooks(state::ProviderContainer& container);

// The bar of a receipt its printer did not take at once: {0} is the printer's name.
inline const QString kReceiptQueuedText =
    QStringLiteral("Printer \"{0}\" did not take the receipt — it waits in the print queue.");
// The bar of a receipt lost before it reached a printer or the queue: {0} the failure.
inline const QString kReceiptLostText = QStringLiteral("Receipt not printed: {0}");

}  // namespace tolv

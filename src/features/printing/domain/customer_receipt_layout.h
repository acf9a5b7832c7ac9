#pragma once
// The customer receipt of one sale as an ESC/POS document: the seller, the lines, the
// totals, the VAT summary by rate, the fiscal numbers and the verification QR code. A
// pure function of its inputs; every text on it is Albanian and fixed.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "features/printing/domain/esc_pos_builder.h"
#include "features/printing/domain/printer_config.h"
#include "features/sales/domain/ticket_line.h"

namespace tolv {

inline const QString kReceiptTitleSale = QStringLiteral("FATURË");
inline const QString kReceiptTitleFiscal = QStringLiteral("FATURË TATIMORE");
inline const QString kReceiptTitleCorrection = QStringLiteral("FATURË KORRIGJUESE");
inline const QString kReceiptTitleRound = QStringLiteral("POROSI");

struct ReceiptSeller {
    QString companyName;
    QString address;
    QString nipt;
    QString phone;
    QString currency;
    QString businessUnitName;
    QString city;
    QString businessUnitCode;
};

struct ReceiptFiscal {
    std::optional<QString> invoiceNumber;
    std::optional<QString> iic;   // printed as NSLF
    std::optional<QString> fic;   // printed as NIVF
    std::optional<QString> link;  // the verification address, printed as a QR code
};

struct CustomerReceipt {
    QString title;
    ReceiptSeller seller;
    ReceiptFiscal fiscal;
    std::vector<TicketLine> lines;
    double discount = 0;  // the whole-ticket discount amount
    double total = 0;     // printed as the total; its sign is ignored
    QString operatorName;
    QString operatorCode;
    QString paymentLabel;
    QString tableLabel;
    std::optional<QDateTime> time;  // none: now
    PrinterConfig printer;
    bool negative = false;  // a correction invoice: quantities and amounts print negated
    std::optional<QString> buyerName;
    std::optional<QString> buyerNipt;
    // A correction invoice: the number and NSLF of the invoice it corrects.
    std::optional<QString> correctsInvoiceNumber;
    std::optional<QString> correctsIic;
};

EscPosBuilder buildCustomerReceipt(const CustomerReceipt& receipt);

// The Albanian name of a payment method code; an unknown code is its own label.
QString receiptPaymentLabel(const QString& code);
// Two decimals, rounded to cents first; a sum that rounds to zero is "0.00", never "-0.00".
QString receiptMoney(double amount);
// A whole quantity without decimals, any other as its plain decimal text.
QString receiptQty(double qty);

}  // namespace tolv

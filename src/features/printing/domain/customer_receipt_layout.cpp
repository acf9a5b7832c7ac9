/*
 * Builds the receipt top to bottom as one chain of calls on an EscPosBuilder: header, numbers,
 * lines, totals, VAT summary, fiscal codes, cut. Amounts are handled as positive values and
 * multiplied by one sign just before they are formatted, so a correction invoice mirrors the
 * normal receipt cent for cent. The VAT summary takes its weights from the lines but its sum from
 * the printed total, so a whole-ticket discount is spread over the rates. The builder keeps
 * alignment, bold and size between calls, so a section that changes them sets them back before the
 * next one.
 */
#include "features/printing/domain/customer_receipt_layout.h"

#include <QMap>
#include <cmath>

#include "features/sales/domain/payment_method.h"

namespace tolv {

QString receiptMoney(double amount) {
    const double cents = std::round(amount * 100.0);  // halves away from zero
    if (cents == 0 || !std::isfinite(cents)) return QStringLiteral("0.00");
    const QString digits = QString::number(std::abs(cents) / 100.0, 'f', 2);
    return cents < 0 ? QLatin1Char('-') + digits : digits;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3", not
// 0.30000000000000004. Also formats the VAT rates, so 20.0 prints as "20".
QString receiptQty(double qty) {
    if (qty == std::round(qty)) return QString::number(static_cast<qint64>(qty));
    return QString::number(qty, 'g', 15);
}

QString receiptPaymentLabel(const QString& code) {
    const std::optional<PaymentMethod> m = PaymentMethod::fromCode(code);
    if (!m) return code;
    switch (m->member()) {
        case PaymentMethod::cash: return QStringLiteral("Para në dorë");
        case PaymentMethod::card: return QStringLiteral("Kartë");
        case PaymentMethod::bankTransfer: return QStringLiteral("Transfertë bankare");
        case PaymentMethod::cheque: return QStringLiteral("Çek");
        case PaymentMethod::voucher: return QStringLiteral("Kupon");
        case PaymentMethod::compensation: return QStringLiteral("Kompensim");
        case PaymentMethod::other: return QStringLiteral("Tjetër");
    }
    return code;
}

namespace {

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// An explicit percentage on the line wins over its code, even when it is 0. A code not listed
// here, or an empty one, counts as 20 percent.
double rateOf(const TicketLine& line) {
    if (line.vatPercent) return *line.vatPercent;
    if (line.vatCode == QLatin1String("A") || line.vatCode == QLatin1String("C")) return 0;
    if (line.vatCode == QLatin1String("D")) return 10;
    if (line.vatCode == QLatin1String("E")) return 6;
    return 20;
}

QString rateText(double rate) { return receiptQty(rate); }

// The same net amount is printed on the line and used as its weight in the VAT summary, so the two
// can't drift apart.
double net(const TicketLine& l) { return l.lineTotal() - l.discountAmount(); }

// The printed total spread over the rates in proportion to their gross amounts, in whole
// cents: each rate's share is rounded and the cents left over go to the largest rate, so
// that the rows add up to the printed total exactly.
void vatSummary(EscPosBuilder& b, const std::vector<TicketLine>& lines, double sign, double printedTotal) {
    QMap<double, double> gross;
    double sum = 0;
    for (const TicketLine& l : lines) {
        gross[rateOf(l)] += net(l);
        sum += net(l);
    }
    // Stops before the division by sum, and before largest is read from an empty map when there
    // are no lines. Nothing has been appended yet, so no stray separator is printed.
    if (sum == 0 || !std::isfinite(sum) || !std::isfinite(printedTotal)) return;
    const qint64 totalCents = std::llround(printedTotal * 100.0);
    QMap<double, qint64> share;
    qint64 given = 0;
    auto largest = gross.cbegin();
    for (auto it = gross.cbegin(); it != gross.cend(); ++it) {
        // Three rates with 10.00 each and a printed total of 10.00 get round(1000 * 10 / 30) = 333
        // cents each, 999 together; the missing cent is added below.
        share[it.key()] = std::llround(static_cast<double>(totalCents) * it.value() / sum);
        given += share[it.key()];
        // The strict comparison keeps the first of equal amounts, which is the lowest rate as QMap
        // iterates in key order. Magnitudes are compared so that a negative gross can be the
        // largest too.
        if (std::abs(it.value()) > std::abs(largest.value())) largest = it;
    }
    share[largest.key()] += totalCents - given;
    b.separator();
    for (auto it = share.cbegin(); it != share.cend(); ++it) {
        // The share includes its VAT: 12000 cents at 20 percent hold 12000 * 20 / 120 = 2000 of
        // VAT. The net row is the share minus this rounded VAT, so both rows add up to the share.
        const qint64 vat = std::llround(static_cast<double>(it.value()) * it.key() / (100 + it.key()));
        b.row(QStringLiteral("Pa TVSH ") + rateText(it.key()) + QLatin1Char('%'),
              receiptMoney(static_cast<double>(it.value() - vat) / 100.0 * sign));
        b.row(QStringLiteral("TVSH ") + rateText(it.key()) + QLatin1Char('%'), receiptMoney(static_cast<double>(vat) / 100.0 * sign));
    }
}

bool present(const std::optional<QString>& s) { return s && !s->isEmpty(); }

}  // namespace

EscPosBuilder buildCustomerReceipt(const CustomerReceipt& r) {
    const double s = r.negative ? -1 : 1;
    const ReceiptSeller& seller = r.seller;
    EscPosBuilder b = EscPosBuilder::forPrinter(r.printer);

    b.align(EscAlign::center).bold(true).size(2, 2).line(r.title).size().bold(false);
    for (const QString& l : {seller.companyName, seller.businessUnitName, seller.address, seller.city})
        if (!l.isEmpty()) b.line(l);
    b.align(EscAlign::left);
    if (!seller.nipt.isEmpty()) b.row(QStringLiteral("NIPT:"), seller.nipt);
    if (!seller.phone.isEmpty()) b.row(QStringLiteral("Tel:"), seller.phone);

    const QDateTime t = r.time.value_or(QDateTime::currentDateTime());
    const QDate d = t.date();
    const QTime h = t.time();
    b.row(QStringLiteral("Data/Ora:"), two(d.day()) + QLatin1Char('/') + two(d.month()) + QLatin1Char('/') +
                                            QString::number(d.year()) + QLatin1Char(' ') + two(h.hour()) +
                                            QLatin1Char(':') + two(h.minute()) + QLatin1Char(':') + two(h.second()));
    if (r.fiscal.invoiceNumber) {
        // The label depends on the exact title text, so a round must be given kReceiptTitleRound
        // itself to print as "Porosia".
        const QString label = r.title == kReceiptTitleRound ? QStringLiteral("Porosia") : QStringLiteral("Fatura");
        b.row(label + QStringLiteral(" Nr:"), *r.fiscal.invoiceNumber);
    }
    if (present(r.correctsInvoiceNumber))
        b.row(QStringLiteral("Korrigjon faturën Nr:"), *r.correctsInvoiceNumber);
    if (!r.operatorCode.isEmpty()) b.row(QStringLiteral("Kodi i Operatorit:"), r.operatorCode);
    if (!seller.businessUnitCode.isEmpty()) b.row(QStringLiteral("Njësia e biznesit:"), seller.businessUnitCode);
    if (!r.paymentLabel.isEmpty()) b.row(QStringLiteral("Mënyra e pagesës:"), r.paymentLabel);
    // The buyer's NIPT prints only below a buyer name; without a name it is left out.
    if (present(r.buyerName)) {
        b.row(QStringLiteral("Blerësi:"), *r.buyerName);
        if (present(r.buyerNipt)) b.row(QStringLiteral("NIPT blerësi:"), *r.buyerNipt);
    }
    if (!r.operatorName.isEmpty() || !r.tableLabel.isEmpty())
        b.row(QStringLiteral("Operatori: ") + r.operatorName, QStringLiteral("Tavolina: ") + r.tableLabel);
    b.separator();

    for (const TicketLine& l : r.lines) {
        b.line(l.description);
        // The unit price keeps its sign while quantity and amount flip: on a correction, 2 pieces
        // at 1.50 with a net of 3.00 print as -2, 1.50 and -3.00.
        b.row(receiptQty(l.qty * s) + QStringLiteral(" copë x ") + receiptMoney(l.unitPrice), receiptMoney(net(l) * s));
    }
    b.separator();

    // The discount runs against the total: 5 prints as -5.00 on a sale and as 5.00 on a
    // correction.
    if (r.discount > 0) b.row(QStringLiteral("Zbritje"), receiptMoney(-r.discount * s));
    const QString currency = seller.currency == QLatin1String("ALL") ? QStringLiteral("LEK") : seller.currency;
    const double total = std::abs(r.total);
    // Only the height is doubled, so the row keeps the full line width and the amount still ends
    // at the last column.
    b.bold(true).size(1, 2).row(QStringLiteral("TOTAL ") + currency + QLatin1Char(':'), receiptMoney(total * s));
    b.size().bold(false);
    if (!r.paymentLabel.isEmpty()) b.row(r.paymentLabel + QLatin1Char(':'), receiptMoney(total * s));

    vatSummary(b, r.lines, s, total);
    b.separator();
    if (r.fiscal.iic) b.line(QStringLiteral("NSLF: ") + *r.fiscal.iic);
    if (r.fiscal.fic) b.line(QStringLiteral("NIVF: ") + *r.fiscal.fic);
    if (present(r.correctsIic)) b.line(QStringLiteral("NSLF e korrigjuar: ") + *r.correctsIic);
    // qr throws for a link that is too long, and the exception leaves this function without a
    // receipt.
    if (present(r.fiscal.link)) b.align(EscAlign::center).qr(*r.fiscal.link).align(EscAlign::left);
    b.cut();
    return b;
}

}  // namespace tolv

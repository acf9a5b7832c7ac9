/*
 * Lays out two paper reports as EscPosBuilder commands and returns the builder; nothing is sent to
 * a printer here. The shift report lists sold items, sales by method and the cash check, while the
 * Z report shows totals over its shifts, by method and by waiter. Both take their figures from the
 * report objects and only format them. Bold, size and alignment stay in force until changed, so a
 * block that switches one on has to switch it back.
 */
#include "features/shift/domain/report_receipts.h"

#include <algorithm>

#include "features/shift/domain/money.h"

namespace tolv {

namespace {

// Shift report amounts use this compact form and Z report amounts use m: 1200 prints as 1,200 on
// the first and as 1200.00 on the second.
QString lek(double amount) { return compactMoneyText(amount); }
QString m(double amount) { return moneyText(amount); }
QString variance(double amount) { return signedMoneyText(amount); }
QString dt(const std::optional<QDateTime>& t) {
    return t ? t->toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("-");
}

// Name, quantity and value columns; a long name wraps at its last blank first.
void itemRow(EscPosBuilder& b, const QString& name, const QString& qty, const QString& value) {
    // The 18 characters kept free are the 7 for the quantity and the 11 for the value.
    const int column = b.lineWidth() - 18;
    // By code points, as the printer counts characters: a pair of UTF-16 units is one.
    QList<uint> rest = name.toUcs4();
    const auto text = [](const QList<uint>& cps) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size());
    };
    while (rest.size() > column) {
        // Searching back from index column, one past the last character that fits, lets a word
        // that ends exactly at the edge stay whole. In a 14-character column, "Birrë Korça e
        // madhe" is cut at the blank at index 13: "Birrë Korça e" gets a line of its own and
        // "madhe" shares the next one with the figures.
        qsizetype cut = rest.lastIndexOf(uint(' '), column);
        // With no blank (-1), or one only at the very start (0), the cut would take nothing and
        // the loop would not advance, so the name is split at the full width.
        if (cut <= 0) cut = column;
        b.line(text(rest.first(cut)));
        // Blanks at the cut are dropped so that the next part starts flush left.
        qsizetype first = cut;
        while (first < rest.size() && rest.at(first) == uint(' ')) ++first;
        rest = rest.mid(first);
    }
    // Only the last part of the name shares its line with the figures. rightJustified pads but
    // does not cut, so an overlong figure widens the row instead of losing digits.
    const qsizetype padding = std::max<qsizetype>(0, column - rest.size());
    b.line(text(rest) + QString(padding, QLatin1Char(' ')) + qty.rightJustified(7) + value.rightJustified(11));
}

// Cash and card have fixed phrases; other codes take their name from printedMethod.
QString salesRowLabel(const QString& code) {
    if (code == QLatin1String("cash")) return QStringLiteral("Shitje Cash");
    if (code == QLatin1String("card")) return QStringLiteral("Shitje me kartë");
    return QStringLiteral("Shitje ") + printedMethod(code);
}

void cashBlock(EscPosBuilder& b, const ZReport& z) {
    b.separator();
    b.bold(true).line(QStringLiteral("ARKA (CASH)")).bold(false);
    b.row(QStringLiteral("Fondi fillestar"), m(z.openingCash()));
    b.row(QStringLiteral("+ Shitje cash"), m(z.cashSales()));
    // The label carries the minus, so the amount is printed without one. The row is dropped when
    // there were no cash returns.
    if (z.cashReturns() != 0) b.row(QStringLiteral("- Kthime cash"), m(z.cashReturns()));
    b.row(QStringLiteral("Pritet në arkë"), m(z.expectedCash()));
    b.row(QStringLiteral("Numëruar"), m(z.countedCash()));
    b.bold(true).row(QStringLiteral("DIFERENCA"), variance(z.variance())).bold(false);
}

}  // namespace

QString printedMethod(const QString& code) {
    static const std::pair<const char*, const char*> names[] = {
        {"cash", "Cash"},          {"card", "Kartë"},         {"bank_transfer", "Transfertë bankare"},
        {"cheque", "Çek"},         {"voucher", "Kupon"},      {"compensation", "Kompensim"},
        {"other", "Tjetër"},       {"", "Pa specifikuar"},    {"unspecified", "Pa specifikuar"},
    };
    for (const auto& [c, printed] : names)
        if (code == QLatin1String(c)) return QString::fromUtf8(printed);
    // A code without a name in the table is printed as it is, so its amount still has a label.
    return code;
}

EscPosBuilder buildShiftReportReceipt(const QString& unitName, const PrinterConfig& printer,
                                      const ShiftReport& report, const QDateTime& now) {
    const ShiftCashSummary& s = report.summary;
    EscPosBuilder b = EscPosBuilder::forPrinter(printer);
    b.align(EscAlign::center).bold(true);
    if (!unitName.isEmpty()) b.line(unitName);
    b.size(1, 2).line(QStringLiteral("XHIRO DITORE")).size(1, 1).bold(false);
    b.line(now.toString(QStringLiteral("dd.MM.yyyy")));
    b.line(QStringLiteral("Ora e printimit: ") + now.toString(QStringLiteral("HH:mm")) + QStringLiteral(" | Kamarieri: ") +
           report.operatorName);
    b.align(EscAlign::left).separator();
    b.bold(true);
    itemRow(b, QStringLiteral("Artikulli"), QStringLiteral("Sasia"), QStringLiteral("Vlera"));
    b.bold(false).separator();
    for (const ShiftLineSummary& line : report.lines) itemRow(b, line.description, quantityText(line.qty), lek(line.value));
    b.separator();
    // This total is before returns, and so are the method rows below it, which therefore add up to
    // it.
    b.bold(true).size(1, 2).row(QStringLiteral("TOTALI"), lek(s.grossSales()) + QStringLiteral(" L")).size(1, 1).bold(false);
    for (const auto& [code, amount] : s.salesByMethod().sortedByValue().entries())
        b.row(salesRowLabel(code), lek(amount) + QStringLiteral(" L"));
    // With nothing returned, net equals gross, so both rows are left out.
    if (s.totalReturns() != 0) {
        b.row(QStringLiteral("Kthime"), QStringLiteral("-") + lek(s.totalReturns()) + QStringLiteral(" L"));
        b.bold(true).row(QStringLiteral("NETO"), lek(s.netSales()) + QStringLiteral(" L")).bold(false);
    }
    b.separator();
    b.row(QStringLiteral("Fondi fillestar"), lek(s.openingCash()));
    b.row(QStringLiteral("Cash në arkë (pritet)"), lek(s.expectedCash()));
    // A dash marks a shift without a counted amount, which is not the same as a count of 0.
    b.row(QStringLiteral("Numëruar"), report.closingCash ? lek(*report.closingCash) : QStringLiteral("-"));
    const double v = report.cashVariance();
    // compactMoneyText writes a minus but no plus. Testing the cents rather than v itself keeps
    // 0.004 from printing as "+0".
    b.bold(true).row(QStringLiteral("Diferenca"), (centsOf(v) > 0 ? QStringLiteral("+") : QString()) + lek(v)).bold(false);
    b.separator();
    b.cut();
    return b;
}

EscPosBuilder buildZReportReceipt(const QString& unitName, int number, const PrinterConfig& printer,
                                  const ZReport& report, const std::optional<QDateTime>& time, const QDateTime& now) {
    EscPosBuilder b = EscPosBuilder::forPrinter(printer);
    b.align(EscAlign::center).bold(true).size(1, 2).line(QStringLiteral("RAPORTI Z Nr. ") + QString::number(number));
    b.size(1, 1).bold(false);
    if (!unitName.isEmpty()) b.line(unitName);
    b.align(EscAlign::left);
    b.row(QStringLiteral("Nga"), dt(report.from()));
    b.row(QStringLiteral("Deri"), dt(report.to()));
    b.row(QStringLiteral("Printuar"), dt(time ? time : std::optional<QDateTime>(now)));
    b.row(QStringLiteral("Turne"), QString::number(report.reports().size()));
    b.separator();
    b.row(QStringLiteral("Fatura"), QString::number(report.salesCount()));
    b.row(QStringLiteral("Shitje bruto"), m(report.gross()));
    if (report.returns() != 0)
        b.row(QStringLiteral("Kthime (%1)").arg(report.returnsCount()), QStringLiteral("-") + m(report.returns()));
    if (report.discounts() != 0) b.row(QStringLiteral("Zbritje të dhëna"), m(report.discounts()));
    b.bold(true).size(1, 2).row(QStringLiteral("SHITJE NETO"), m(report.net())).size(1, 1).bold(false);
    b.separator();
    b.bold(true).line(QStringLiteral("SIPAS MËNYRËS SË PAGESËS")).bold(false);
    // These amounts are net of returns, largest first, so a method with more returned than sold
    // prints a negative amount at the end.
    for (const auto& [code, amount] : report.byMethod().entries()) b.row(printedMethod(code), m(amount));
    cashBlock(b, report);
    b.separator();
    b.bold(true).line(QStringLiteral("SIPAS KAMARIERIT")).bold(false);
    // The waiters arrive sorted by net sales. Their sums are not rounded yet; m and variance do
    // that while printing.
    for (const WaiterTotals& w : report.byWaiter()) {
        b.bold(true).row(w.operatorName.isEmpty() ? QStringLiteral("-") : w.operatorName, m(w.net())).bold(false);
        for (const auto& [code, amount] : w.byMethod.entries()) b.row(QStringLiteral("  ") + printedMethod(code), m(amount));
        b.row(QStringLiteral("  Fatura %1 · Diferenca").arg(w.salesCount), variance(w.cashVariance));
    }
    b.feed(1);
    b.line(QStringLiteral("Firma: ") + QString(20, QLatin1Char('_')));
    b.cut();
    return b;
}

}  // namespace tolv

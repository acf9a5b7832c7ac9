/*
 * Builds shift and Z receipts, decodes the printer bytes back into text and compares the lines as
 * they would appear on paper. Going through the decoder covers column widths, wrapping and
 * character replacement as well as the figures. Most checks look for a label at the start of a
 * line and an amount at its end, so the padding between them is left open. A fixed print time
 * keeps the dates stable.
 */
#include "features/shift/domain/report_receipts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "tests/src/features/shift/domain/shift_fixtures.h"
#include "tools/printer/escpos_decoder.h"

namespace tolv {
namespace {

using namespace shift_fixtures;

const QDateTime kNow(QDate(2026, 12, 31), QTime(18, 5));

PrinterConfig printer80() {
    PrinterConfig p;
    // Everything but the id stays at its default; the item rows below show a width of 30 + 7 + 11
    // = 48 columns.
    p.id = "p1";
    return p;
}

// The decoded lines without their alignment and emphasis marks.
QStringList printed(const EscPosBuilder& b) {
    QStringList lines;
    for (const QString& l : printer::decodeDocument(b.build()).text.split('\n')) {
        // Only the first bar separates the marks from the text, so a " | " inside the text
        // survives, as in the line with print time and waiter. Decoded lines without a bar are
        // dropped.
        const qsizetype bar = l.indexOf(" | ");
        if (bar >= 0) lines << l.mid(bar + 3);
    }
    return lines;
}

bool hasLine(const QStringList& lines, const QString& start, const QString& end = {}) {
    for (const QString& l : lines)
        if (l.startsWith(start) && l.trimmed().endsWith(end)) return true;
    return false;
}

TEST(ShiftReportReceipt, LaysOutItemsSalesAndTheCashCount) {
    PosShift s = shift("s1", "u1", "Arta", 100, 132.5);
    // The sale amounts come from the lines: 10 x 2 + 5 x 1.5 = 27.50 in cash and 7.50 by card, 35
    // together.
    const ShiftReport r = ShiftReport::build(
        s, {sale("a", "cash", 0, {line("Pizza margherita e madhe me djathe", 10, 2), line("Cola", 5, 1.5)}),
            sale("b", "card", 0, {line("Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 7.5, 1)})},
        {});
    const QStringList lines = printed(buildShiftReportReceipt("Acme · Beach", printer80(), r, kNow));
    EXPECT_EQ(lines.value(0), "Acme · Beach");
    EXPECT_EQ(lines.value(1), "XHIRO DITORE");
    EXPECT_EQ(lines.value(2), "31.12.2026");
    EXPECT_EQ(lines.value(3), "Ora e printimit: 18:05 | Kamarieri: Arta");
    EXPECT_TRUE(lines.contains("Pizza margherita e madhe me"));
    auto item = [](QString name, QString qty, QString value) {
        // Name, quantity and value columns of one item row. A wrapped name carries its quantity
        // and value on the last of its lines.
        return name.leftJustified(30) + qty.rightJustified(7) + value.rightJustified(11);
    };
    // Adding "djathe" would take the first line to 34 characters, past the 30 of the column, so
    // the name breaks at the blank before it.
    EXPECT_TRUE(lines.contains(item("djathe", "2", "20")));
    EXPECT_TRUE(lines.contains(item("Cola", "1.5", "7.50")));
    EXPECT_TRUE(lines.contains(item("xxxxxxx", "1", "7.50")));
    EXPECT_TRUE(lines.contains("Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")) << "cut at the column without a blank";
    EXPECT_TRUE(hasLine(lines, "TOTALI", "35 L"));
    const auto cash = lines.indexOf(QRegularExpression("^Shitje Cash .*27.50 L$"));
    const auto card = lines.indexOf(QRegularExpression("^Shitje me kartë .*7.50 L$"));
    EXPECT_GE(cash, 0);
    EXPECT_GT(card, cash) << "largest amount first";
    // Without returns the net amount would equal the total, so both lines are left out.
    EXPECT_FALSE(hasLine(lines, "Kthime"));
    EXPECT_FALSE(hasLine(lines, "NETO"));
    // Expected cash is the opening 100 plus 27.50 in cash sales. The counted 132.50 is 5 more,
    // which prints with a plus sign.
    EXPECT_TRUE(hasLine(lines, "Cash në arkë (pritet)", "127.50"));
    EXPECT_TRUE(hasLine(lines, "Numëruar", "132.50"));
    EXPECT_TRUE(hasLine(lines, "Diferenca", "+5"));
}

TEST(ShiftReportReceipt, ItemNamesWrapByCharactersNotHalvesOfThem) {
    // 21 characters, 41 UTF-16 units: one line of the 30-character column, no pair split.
    const QString name = QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(20);
    PosShift s = shift("s1", "u1", "Arta", 100, 107.5);
    const ShiftReport r = ShiftReport::build(s, {sale("a", "cash", 0, {line(name, 7.5, 1)})}, {});
    const QStringList lines = printed(buildShiftReportReceipt("Acme · Beach", printer80(), r, kNow));
    // The decoder shows each emoji as one question mark, so the name takes 21 columns. Counting
    // UTF-16 units would give 41 and wrap it.
    const QString row = (QStringLiteral("a") + QString(20, QLatin1Char('?'))).leftJustified(30) +
                        QStringLiteral("1").rightJustified(7) + QStringLiteral("7.50").rightJustified(11);
    EXPECT_TRUE(lines.contains(row)) << lines.join("\n").toStdString();
}

TEST(ShiftReportReceipt, VarianceAndReturnsFollowTheRoundedFigures) {
    struct Case {
        std::optional<double> closing;
        const char* counted;
        const char* variance;
    };
    // Expected cash is 600 + 1000 - 500 = 1100 in every case. A count of 1090 therefore gives -10,
    // and a shift without a count prints "-" with a variance of 0.
    const Case cases[] = {{100.0, "1,100", "0"}, {1000.0 + 100 + 1e-13, "1,100", "0"}, {1090.0, "1,090", "-10"},
                          {std::nullopt, "-", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counted);
        // The first case is written as 100 and raised to 1100 here; the other values are used as
        // they stand.
        const double closing = c.closing ? *c.closing + (c.closing == 100.0 ? 1000 : 0) : 0;
        const ShiftReport r = ShiftReport::build(shift("s", "u", "A", 600, c.closing ? std::optional(closing) : std::nullopt),
                                                 {sale("a", "cash", 1000)}, {refund("a", 500)});
        const QStringList lines = printed(buildShiftReportReceipt("", printer80(), r, kNow));
        EXPECT_EQ(lines.value(0), "XHIRO DITORE") << "no unit line without a pairing";
        EXPECT_TRUE(hasLine(lines, "Kthime", "-500 L"));
        EXPECT_TRUE(hasLine(lines, "NETO", "500 L"));
        EXPECT_TRUE(hasLine(lines, "Numëruar", c.counted));
        EXPECT_TRUE(hasLine(lines, "Diferenca", c.variance));
        // A separate check is needed because the suffix "0" above would accept "+0" as well.
        EXPECT_FALSE(hasLine(lines, "Diferenca", "+0"));
    }
}

TEST(ZReportReceipt, TotalsCashBlockAndWaiters) {
    PosShift a = shift("s1", "u1", "", 50, 96.8);  // expected 100 -> -3.20
    a.openedAt = QDateTime(QDate(2026, 12, 31), QTime(8, 0));
    // Gross is 50 + 20 + 5 = 75 over three methods, but only the 50 in cash counts towards the
    // drawer. The second shift has no closing cash and so adds no variance.
    const ZReport z({ShiftReport::build(a, {sale("x", "cash", 50), sale("y", "card", 20)}, {}),
                     ShiftReport::build(shift("s2", "u2", "Besnik", 0), {sale("z", "voucher", 5)}, {})});
    const QStringList lines = printed(buildZReportReceipt("Acme", 7, printer80(), z, std::nullopt, kNow));
    EXPECT_EQ(lines.value(0), "RAPORTI Z Nr. 7");
    EXPECT_EQ(lines.value(1), "Acme");
    EXPECT_TRUE(hasLine(lines, "Nga", "31.12.2026 08:00"));
    // Neither shift has a closing time, so the end of the period prints as a dash.
    EXPECT_TRUE(hasLine(lines, "Deri", "-"));
    EXPECT_TRUE(hasLine(lines, "Printuar", "31.12.2026 18:05"));
    EXPECT_TRUE(hasLine(lines, "Turne", "2"));
    EXPECT_TRUE(hasLine(lines, "Shitje bruto", "75.00"));
    EXPECT_FALSE(hasLine(lines, "Kthime ("));
    EXPECT_FALSE(hasLine(lines, "- Kthime cash"));
    EXPECT_TRUE(hasLine(lines, "SHITJE NETO", "75.00"));
    EXPECT_TRUE(hasLine(lines, "Kartë", "20.00"));
    EXPECT_TRUE(hasLine(lines, "Kupon", "5.00"));
    EXPECT_TRUE(hasLine(lines, "+ Shitje cash", "50.00"));
    EXPECT_TRUE(hasLine(lines, "Pritet në arkë", "100.00"));
    EXPECT_TRUE(hasLine(lines, "DIFERENCA", "-3.20"));
    // 70 is the cash and card total of the first shift, whose operator name is empty.
    EXPECT_TRUE(hasLine(lines, "-", "70.00")) << "a waiter without a name";
    EXPECT_TRUE(hasLine(lines, "  Fatura 2 · Diferenca", "-3.20"));
    EXPECT_TRUE(hasLine(lines, "  Fatura 1 · Diferenca", "0.00"));
    EXPECT_TRUE(hasLine(lines, "Firma: ____________________"));

    // A given creation time wins over the current time, so a reprinted report keeps its own date.
    // An empty report must still print zero amounts.
    const QStringList stored = printed(buildZReportReceipt("", 8, printer80(), ZReport(), kNow.addDays(-1), kNow));
    EXPECT_TRUE(hasLine(stored, "Printuar", "30.12.2026 18:05"));
    EXPECT_TRUE(hasLine(stored, "DIFERENCA", "0.00"));
}

TEST(PrintedMethod, NamesEveryCode) {
    EXPECT_EQ(printedMethod("bank_transfer"), "Transfertë bankare");
    EXPECT_EQ(printedMethod("cheque"), "Çek");
    EXPECT_EQ(printedMethod(""), "Pa specifikuar");
    EXPECT_EQ(printedMethod("unspecified"), "Pa specifikuar");
    // A code without a label is printed unchanged, so a new payment method still shows up on the
    // receipt.
    EXPECT_EQ(printedMethod("crypto"), "crypto");
}

}  // namespace
}  // namespace tolv

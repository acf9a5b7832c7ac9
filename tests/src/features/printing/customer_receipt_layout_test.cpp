/*
 * Checks the printed customer receipt row by row: each test fills a CustomerReceipt, builds its
 * printer bytes and compares the decoded text with expected rows. sample() supplies seller, fiscal
 * numbers, printer and operator, and the tests then set lines, total and whatever else they
 * examine. Expected rows come from row(), which pads the way the layout does, so a match proves
 * text, column, alignment and character size at once. The VAT amounts follow one rule: the total
 * is shared out over the rates, and the printed rows must add up to it again.
 */
#include "features/printing/domain/customer_receipt_layout.h"

#include <gtest/gtest.h>

#include "tests/src/features/printing/printing_fixture.h"

namespace printingtest {
namespace {

// Without a percent the rate comes from the VAT code, so a plain line() is taxed at 20 % through
// code B.
TicketLine line(const QString& description, double price, double qty, std::optional<double> vat = std::nullopt,
                const QString& code = "B") {
    TicketLine l;
    l.itemCode = description.left(3).toUpper();
    l.description = description;
    l.unitPrice = price;
    l.qty = qty;
    l.vatPercent = vat;
    l.vatCode = code;
    return l;
}

// Lines and total stay unset, so a test that checks amounts has to give both. Seller and fiscal
// values are filled by position: a reordered struct field would shift these strings into the wrong
// rows.
CustomerReceipt sample() {
    CustomerReceipt r;
    r.title = kReceiptTitleFiscal;
    r.seller = {"Acme sh.p.k.", "Rruga e Detit 1", "L12345678A", "+355 69 000", "ALL", "Beach bar", "Durrës", "ab123cd"};
    r.fiscal = {"12/2026", "IIC-1", "FIC-1", "https://verify.example/?iic=IIC-1"};
    r.printer = networkPrinter("p", "Receipt", {}, true);
    r.time = QDateTime(QDate(2026, 7, 4), QTime(21, 5, 9));
    r.operatorName = "Ana";
    r.operatorCode = "op001";
    r.tableLabel = "T4";
    r.paymentLabel = receiptPaymentLabel("cash");
    return r;
}

QString text(const CustomerReceipt& r) { return decoded(buildCustomerReceipt(r).build()); }

// A one-line row as the decoder shows it: the left text padded so the right one ends at
// the last column.
QString row(const QString& left, const QString& right, int width = 48, const QString& marks = "L - 1x1") {
    // "NIPT:" with a 10 character number at width 48 is padded to 38 columns. leftJustified does
    // not cut, so texts too long for the width give a longer row here, not a wrapped one.
    return marks + " | " + left.leftJustified(width - int(right.size()), ' ') + right + "\n";
}

TEST(CustomerReceiptLayout, FiscalReceiptShowsSellerLinesTotalsAndFiscalNumbers) {
    CustomerReceipt r = sample();
    // The first line takes 20 % from code B: 240 / 1.2 leaves 200 net and 40.00 VAT. The second is
    // 0.5 x 50 = 25 at 6 %, which splits into 23.58 and 1.42. The summary lists the lower rate
    // first, whatever the order of the lines.
    r.lines = {line("Kafe ekspres", 120, 2), line("Ujë", 50, 0.5, 6)};
    r.total = 265;
    const QString t = text(r);
    const QStringList expectedInOrder{
        "C B 2x2 | FATURË TATIMORE\n",
        "C - 1x1 | Acme sh.p.k.\n",
        "C - 1x1 | Beach bar\n",
        "C - 1x1 | Rruga e Detit 1\n",
        "C - 1x1 | Durrës\n",
        row("NIPT:", "L12345678A"),
        row("Data/Ora:", "04/07/2026 21:05:09"),
        row("Fatura Nr:", "12/2026"),
        row("Kodi i Operatorit:", "op001"),
        row("Njësia e biznesit:", "ab123cd"),
        row("Mënyra e pagesës:", "Para në dorë"),
        row("Operatori: Ana", "Tavolina: T4"),
        "L - 1x1 | Kafe ekspres\n",
        row("2 copë x 120.00", "240.00"),
        row("0.5 copë x 50.00", "25.00"),
        row("TOTAL LEK:", "265.00", 48, "L B 1x2"),
        row("Para në dorë:", "265.00"),
        row("Pa TVSH 6%", "23.58"),
        row("TVSH 20%", "40.00"),
        "L - 1x1 | NSLF: IIC-1\n",
        "L - 1x1 | NIVF: FIC-1\n",
        "C - 1x1 | [QR] https://verify.example/?iic=IIC-1\n",
        "C - 1x1 | Mundësuar nga TOLV POS\n",
        "======== cut ========\n",
    };
    // Each search starts behind the previous match, so a row that is present but too early fails
    // just like a missing one.
    qsizetype at = 0;
    for (const QString& part : expectedInOrder) {
        const qsizetype found = t.indexOf(part, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << part.toStdString() << "\n" << t.toStdString();
        at = found + part.size();
    }
    EXPECT_FALSE(t.contains("Zbritje"));
    EXPECT_FALSE(t.contains("Blerësi"));
}

TEST(CustomerReceiptLayout, VatSummarySpreadsTheTotalOverTheRates) {
    CustomerReceipt r = sample();
    // The lines add up to 150 and the total is 135, so each rate keeps nine tenths: 90 at 20 %
    // gives 75.00 + 15.00, and 45 at 10 % gives 40.91 + 4.09.
    r.lines = {line("A", 100, 1, 20), line("B", 50, 1, 10)};
    r.discount = 15;
    r.total = 135;
    const QString t = text(r);
    const qsizetype p10 = t.indexOf(row("Pa TVSH 10%", "40.91"));
    const qsizetype v10 = t.indexOf(row("TVSH 10%", "4.09"));
    const qsizetype p20 = t.indexOf(row("Pa TVSH 20%", "75.00"));
    const qsizetype v20 = t.indexOf(row("TVSH 20%", "15.00"));
    ASSERT_GE(p10, 0) << t.toStdString();
    // indexOf gives -1 for a missing row. As p10 is at least 0, this rising chain also proves that
    // the other three rows were found.
    EXPECT_LT(p10, v10);
    EXPECT_LT(v10, p20);
    EXPECT_LT(p20, v20);
    EXPECT_TRUE(t.contains(row("Zbritje", "-15.00")));

    // Codes without a percent: A and C at 0 %, E at 6 %, B at 20 %.
    r.lines = {line("x", 10, 1, std::nullopt, "A"), line("y", 10, 1, std::nullopt, "E")};
    // The discount of 15 is still set, yet the summary shares out the total alone: 10 falls on
    // each rate, and at 6 % that holds 0.57 of VAT.
    r.total = 20;
    const QString codes = text(r);
    EXPECT_TRUE(codes.contains(row("TVSH 0%", "0.00")));
    EXPECT_TRUE(codes.contains(row("TVSH 6%", "0.57")));

    // Lines that add up to nothing: no summary, one separator before the numbers.
    r.lines = {line("free", 0, 1)};
    // With a line sum of zero there is no proportion by which a total could be shared out. The
    // total row must still print.
    r.total = 0;
    const QString free = text(r);
    EXPECT_FALSE(free.contains("TVSH"));
    EXPECT_TRUE(free.contains(row("TOTAL LEK:", "0.00", 48, "L B 1x2")));
}

TEST(CustomerReceiptLayout, VatRowsAddUpToThePrintedTotalToTheCent) {
    // Rounded each on its own, these rows would add up to 2.36.
    CustomerReceipt r = sample();
    r.lines = {line("A", 1.35, 1, 20), line("B", 1, 1, 6)};
    r.total = 2.35;
    const QString t = text(r);
    // The VAT is rounded and the net amount is what remains: 1.35 at 20 % holds 0.225, printed as
    // 0.23, which leaves 1.12 net. Rounding the net 1.125 by itself would give 1.13 and one cent
    // too much.
    EXPECT_TRUE(t.contains(row("Pa TVSH 6%", "0.94"))) << t.toStdString();
    EXPECT_TRUE(t.contains(row("TVSH 6%", "0.06")));
    EXPECT_TRUE(t.contains(row("Pa TVSH 20%", "1.12")));
    EXPECT_TRUE(t.contains(row("TVSH 20%", "0.23")));
    // A total spread over three equal rates: the odd cent goes to one of them.
    r.lines = {line("A", 1, 1, 0), line("B", 1, 1, 10), line("C", 1, 1, 20)};
    r.total = 1;
    // The shares are 0.34, 0.33 and 0.33, with the spare cent at 0 %. In the last one 0.06 is VAT,
    // so 0.27 is left as net although 0.2778 would round to 0.28.
    const QString thirds = text(r);
    EXPECT_TRUE(thirds.contains(row("TVSH 0%", "0.00"))) << thirds.toStdString();
    EXPECT_TRUE(thirds.contains(row("Pa TVSH 0%", "0.34")));
    EXPECT_TRUE(thirds.contains(row("Pa TVSH 10%", "0.30")));
    EXPECT_TRUE(thirds.contains(row("TVSH 10%", "0.03")));
    EXPECT_TRUE(thirds.contains(row("Pa TVSH 20%", "0.27")));
    EXPECT_TRUE(thirds.contains(row("TVSH 20%", "0.06")));
}

TEST(CustomerReceiptLayout, CorrectionNamesTheInvoiceItCorrects) {
    CustomerReceipt r = sample();
    r.title = kReceiptTitleCorrection;
    r.negative = true;
    r.fiscal = {"13/2026", "IIC-2", "FIC-2", "https://verify.example/?iic=IIC-2"};
    r.correctsInvoiceNumber = "12/2026";
    r.correctsIic = "IIC-1";
    r.lines = {line("Kafe", 9.5, 2, 20)};
    r.total = -19;  // as issued: minus the corrected total
    const QString t = text(r);
    EXPECT_TRUE(t.contains(row("Fatura Nr:", "13/2026"))) << t.toStdString();
    EXPECT_TRUE(t.contains(row("Korrigjon faturën Nr:", "12/2026")));
    EXPECT_TRUE(t.contains("L - 1x1 | NSLF: IIC-2\n"));
    EXPECT_TRUE(t.contains("L - 1x1 | NSLF e korrigjuar: IIC-1\n"));
    // The total is already below zero here, and the negative flag must not turn it back into
    // 19.00.
    EXPECT_TRUE(t.contains(row("TOTAL LEK:", "-19.00", 48, "L B 1x2")));
    // A sale names nothing it corrects.
    EXPECT_FALSE(text(sample()).contains("korrigjuar"));
}

TEST(CustomerReceiptLayout, CorrectionInvoiceNegatesEveryAmount) {
    CustomerReceipt r = sample();
    r.title = kReceiptTitleCorrection;
    r.negative = true;
    r.lines = {line("Kafe", 120, 2, 20)};
    r.discount = 40;
    // This total is positive, unlike the -19 of the test before, and still prints as -200.00: the
    // flag decides the sign. The quantity carries the minus and the unit price does not, while the
    // discount flips to plus because it reduces what is given back.
    r.total = 200;
    const QString t = text(r);
    EXPECT_TRUE(t.contains(row("-2 copë x 120.00", "-240.00"))) << t.toStdString();
    EXPECT_TRUE(t.contains(row("Zbritje", "40.00")));
    EXPECT_TRUE(t.contains(row("TOTAL LEK:", "-200.00", 48, "L B 1x2")));
    EXPECT_TRUE(t.contains(row("Para në dorë:", "-200.00")));
    EXPECT_TRUE(t.contains(row("TVSH 20%", "-33.33")));
}

TEST(CustomerReceiptLayout, MoneyAndQuantities) {
    struct Case {
        double amount;
        const char* text;
    };
    // Half a cent rounds away from zero on both sides, and an amount that rounds to nothing loses
    // its minus: -0.004 prints as 0.00.
    for (const Case& c : {Case{0.0, "0.00"}, Case{-0.0, "0.00"}, Case{-0.004, "0.00"}, Case{-0.005, "-0.01"},
                          Case{0.005, "0.01"}, Case{1234.5, "1234.50"}, Case{-2.345, "-2.35"}}) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(receiptMoney(c.amount), c.text);
    }
    EXPECT_EQ(receiptQty(2.0), "2");
    EXPECT_EQ(receiptQty(0.5), "0.5");
    EXPECT_EQ(receiptQty(-1.25), "-1.25");
    EXPECT_EQ(receiptPaymentLabel("bank_transfer"), "Transfertë bankare");
    // A payment code without a label of its own is printed as it stands.
    EXPECT_EQ(receiptPaymentLabel("crypto"), "crypto");
}

TEST(CustomerReceiptLayout, BuyerOperatorAndCurrencyRows) {
    CustomerReceipt r = sample();
    r.lines = {line("Kafe", 100, 1)};
    r.total = 100;
    // ALL prints as LEK in the total row, while EUR appears under its own code. The 58 mm paper
    // set below narrows every expected row to 32 columns.
    r.seller.currency = "EUR";
    r.buyerName = "Hotel Sole sh.p.k.";
    r.buyerNipt = "K98765432B";
    r.operatorName.clear();
    r.printer.paperWidthMm = 58;
    const QString t = text(r);
    EXPECT_TRUE(t.contains(row("Blerësi:", "Hotel Sole sh.p.k.", 32))) << t.toStdString();
    EXPECT_TRUE(t.contains(row("NIPT blerësi:", "K98765432B", 32)));
    // The table label alone keeps this row alive, with the operator's name left blank.
    EXPECT_TRUE(t.contains(row("Operatori: ", "Tavolina: T4", 32)));
    EXPECT_TRUE(t.contains(row("TOTAL EUR:", "100.00", 32, "L B 1x2")));

    // buyerNipt stays set on purpose: without a buyer name its row must vanish too.
    r.buyerName.reset();
    r.tableLabel.clear();
    r.fiscal = {};
    const QString plain = text(r);
    EXPECT_FALSE(plain.contains("NIPT blerësi"));
    // The colon matters, since the operator code row "Kodi i Operatorit:" may still be there and
    // does not contain this text.
    EXPECT_FALSE(plain.contains("Operatori:"));
    EXPECT_FALSE(plain.contains("NSLF"));
    EXPECT_FALSE(plain.contains("[QR]"));
    EXPECT_FALSE(plain.contains("Nr:"));
}

}  // namespace
}  // namespace printingtest

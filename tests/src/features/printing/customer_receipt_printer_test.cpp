/*
 * Runs the customer receipt printer and the order slips against a test store and a transport that
 * records what is sent. A test writes a sale document, calls afterFiscal or afterNonFiscal with
 * the ids or references a sale would leave behind, and reads the decoded print and the print job
 * records. The printer loads the sale from the store by itself, so the document has to be written
 * before the call. Failures take two routes: a receipt that the printer refuses waits in the
 * queue, while one that could not be built is offered again through a retry callback.
 */
#include "features/printing/application/customer_receipt_printer.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "features/printing/application/order_slips.h"
#include "features/printing/application/print_queue.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "tests/src/features/printing/printing_fixture.h"
#include "tests/support/log_capture.h"

namespace printingtest {
namespace {

// Gives a line in its stored form. Round 0 is the default, and only the round receipt test sets a
// real round number.
store::Map lineMap(const QString& code, const QString& description, double price, double qty, int round = 0) {
    TicketLine l;
    l.itemCode = code;
    l.description = description;
    l.unitPrice = price;
    l.qty = qty;
    l.vatCode = "B";
    l.roundNumber = round;
    return l.toMap();
}

// Sets up one company and unit, a kitchen printer and two receipt printers, so that choosing the
// first receipt printer is a real choice. The helpers write under companies/co1/businessUnits/bu1,
// the same ids that args() passes.
class ReceiptPrinterTest : public PrintingTest {
protected:
    void SetUp() override {
        testsupport::await(db.doc("companies/co1").set(
            {{"name", "Acme sh.p.k."}, {"nipt", "L12345678A"}, {"currency", "ALL"}, {"city", "Durrës"}}));
        // A fiscal code of blanks counts as none: the fiscal invoice test expects ab123cd, which
        // stands only in the code field.
        testsupport::await(db.doc("companies/co1/businessUnits/bu1").set(
            {{"name", "Beach bar"}, {"fiscalBusinessUnitCode", "  "}, {"code", " ab123cd "}}));
        // The sale names its operator by uid op1, and the fiscal operator code op001 on the
        // receipt is looked up here.
        testsupport::await(db.doc("companies/co1/users/op1").set({{"fiscalOperatorCode", "op001"}}));
        putPrinter(networkPrinter("kitchen", "Kitchen", {"FOOD"}));
        putPrinter(networkPrinter("receipt", "Receipt", {}, true));
        putPrinter(networkPrinter("second", "Z second receipt", {}, true));
    }
    CustomerReceiptPrinter& printer() { return *container().read(customerReceiptPrinterProvider); }
    // Extra keys are added to the company and unit ids. The failure test leaves this helper out in
    // one call to run without those ids.
    store::Map args(store::Map extra = {}) {
        store::Map m{{"companyId", "co1"}, {"businessUnitId", "bu1"}};
        for (const auto& [k, v] : extra) m.insert(k, v);
        return m;
    }
    // The default lines come to 2 x 120 + 50 = 290 and no total is stored, so a receipt has to
    // work the sum out. An extra key replaces the default of the same name, as the split and round
    // tests do with lines.
    store::Map sale(store::Map extra = {}) {
        store::Map m{{"lines", store::List{lineMap("KAF", "Kafe ekspres", 120, 2), lineMap("UJE", "Ujë", 50, 1)}},
                     {"operatorUid", "op1"},
                     {"operatorName", "Ana"},
                     {"paymentMethod", "card"},
                     {"completedAt", store::Timestamp::fromDateTime(QDateTime(QDate(2026, 7, 4), QTime(21, 5, 9)))}};
        for (const auto& [k, v] : extra) m.insert(k, v);
        return m;
    }
    store::Map fiscal(const QString& number, const QString& iic) {
        return {{"invoiceNumber", number}, {"iic", iic}, {"fic", "FIC-" + iic}, {"link", "https://verify.example/?iic=" + iic}};
    }
    void put(const QString& path, const store::Map& data) {
        testsupport::await(db.doc("companies/co1/businessUnits/bu1/" + path).set(data));
    }
    // Everything sent to one printer, decoded.
    QStringList printedOn(const QString& printerId) {
        QStringList out;
        // The order of sending is kept, which the split test needs to tell the first receipt from
        // the second.
        for (const auto& s : transport->sent)
            if (s.printerId == printerId) out << decoded(s.bytes);
        return out;
    }
    // Finished prints leave a job record too, so these titles cover successful receipts as well as
    // waiting ones.
    QStringList jobTitles() {
        QStringList out;
        for (const auto& d : testsupport::await(collection("printJobs").get()).docs) out << d.data().value("title").toString();
        return out;
    }
};

TEST_F(ReceiptPrinterTest, FiscalTableInvoicePrintsOnTheFirstReceiptPrinter) {
    put("invoices/inv1", sale({{"tableId", "t4"}, {"fiscal", fiscal("7/2026", "IIC7")}}));
    SalesCatalog catalog;
    catalog.zones = {Zone{"salla", "Salla", {ZoneTable{"t3", "Tavolina 3"}, ZoneTable{"t4", "Tavolina 4"}}}};
    extraOverrides.push_back(salesCatalogProvider.overrideWith(
        [catalog](state::Ref&) { return singleValue(catalog); }));
    // The catalog is awaited before printing so that table id t4 can be resolved to "Tavolina 4".
    // The round test loads no catalog and gets the bare id in its job title.
    testsupport::await(container().future(salesCatalogProvider));
    // The invoice id arrives in the function's result here, whereas tickets and returns are named
    // in the arguments.
    testsupport::await(printer().afterFiscal("fiscalizeTableInvoice", args(), QJsonObject{{"invoiceId", "inv1"}}));
    const QStringList printed = printedOn("receipt");
    ASSERT_EQ(printed.size(), 1);
    const QString& t = printed[0];
    for (const char* part : {"FATURË TATIMORE", "Acme sh.p.k.", "Beach bar", "L12345678A", "Kafe ekspres", "290.00",
                             "Fatura Nr:", "7/2026", "Kodi i Operatorit:", "op001", "Njësia e biznesit:", "ab123cd",
                             "Kartë", "Tavolina: Tavolina 4", "NSLF: IIC7", "NIVF: FIC-IIC7",
                             "[QR] https://verify.example/?iic=IIC7", "04/07/2026 21:05:09"}) {
        // The parts are UTF-8 literals with Albanian letters and must be converted as such before
        // the search.
        EXPECT_TRUE(t.contains(QString::fromUtf8(part))) << part << "\n" << t.toStdString();
    }
    // One receipt per sale: the other receipt printer stays idle.
    EXPECT_TRUE(printedOn("second").isEmpty());
    EXPECT_EQ(jobTitles(), QStringList{"Tavolina 4 · 7/2026"});
}

TEST_F(ReceiptPrinterTest, NonFiscalSaleReadsTheWrittenDocument) {
    put("tickets/tk1", sale());
    const auto ref = db.doc("companies/co1/businessUnits/bu1/tickets/tk1");
    testsupport::await(printer().afterNonFiscal({ref}));
    const QStringList printed = printedOn("receipt");
    ASSERT_EQ(printed.size(), 1);
    // The line end in the expected text keeps "FATURË TATIMORE" from passing as a plain invoice.
    EXPECT_TRUE(printed[0].contains("C B 2x2 | FATURË\n"));
    EXPECT_FALSE(printed[0].contains("NSLF"));
    EXPECT_FALSE(printed[0].contains("[QR]"));
    // With neither a table nor an invoice number, both halves of the job title fall back to the
    // receipt's own title.
    EXPECT_EQ(jobTitles(), QStringList{"FATURË · FATURË"});
}

TEST_F(ReceiptPrinterTest, CancelledInvoicePrintsANegatedCorrection) {
    // The stored total and quantities are positive. The minus signs on paper come from the cancel
    // function, not from the document.
    put("returns/r1", sale({{"fiscal", fiscal("8/2026", "IIC8")}, {"total", 290}}));
    testsupport::await(printer().afterFiscal("fiscalizeCancelInvoice", args({{"returnId", "r1"}}), {}));
    const QStringList printed = printedOn("receipt");
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains("FATURË KORRIGJUESE"));
    EXPECT_TRUE(printed[0].contains("-2 copë x 120.00"));
    EXPECT_TRUE(printed[0].contains("-290.00"));
}

TEST_F(ReceiptPrinterTest, B2bInvoiceNamesTheBuyerAndUsesTheServiceTotal) {
    // The fiscal record's totalPrice of 288.5 differs from the line sum of 290 on purpose: the
    // receipt must show the former and nowhere the latter.
    put("tickets/tk2", sale({{"buyer", store::Map{{"nipt", "K98765432B"}, {"name", "Hotel Sole"}}},
                             {"fiscal", store::Map{{"invoiceNumber", "9/2026"}, {"iic", "IIC9"}, {"totalPrice", 288.5}}}}));
    testsupport::await(printer().afterFiscal("fiscalizeSimpleTicket", args({{"ticketId", "tk2"}}), {}));
    const QStringList printed = printedOn("receipt");
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains("Blerësi:"));
    EXPECT_TRUE(printed[0].contains("Hotel Sole"));
    EXPECT_TRUE(printed[0].contains("K98765432B"));
    EXPECT_TRUE(printed[0].contains("288.50"));
    EXPECT_FALSE(printed[0].contains("290.00"));
}

TEST_F(ReceiptPrinterTest, SplitPrintsEachPartFoundByItsFiscalNumber) {
    put("invoices/a", sale({{"fiscal", fiscal("1/2026", "IA")}, {"lines", store::List{lineMap("KAF", "Kafe", 120, 1)}}}));
    put("invoices/b", sale({{"fiscal", fiscal("2/2026", "IB")}, {"lines", store::List{lineMap("UJE", "Ujë", 50, 1)}}}));
    // The result holds only fiscal numbers, so each part is searched by its iic. A number without
    // a document and an entry that is no object are skipped without stopping the rest, and the
    // receipts follow this list, IB before IA, not the document ids.
    const QJsonObject result{{"invoices", QJsonArray{QJsonObject{{"iic", "IB"}}, QJsonObject{{"iic", "missing"}},
                                                     QJsonObject{{"iic", "IA"}}, 5}}};
    testsupport::await(printer().afterFiscal("fiscalizeSplitOrder", args({{"tableId", "t2"}}), result));
    const QStringList printed = printedOn("receipt");
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].contains("NSLF: IB"));
    EXPECT_TRUE(printed[1].contains("NSLF: IA"));
}

TEST_F(ReceiptPrinterTest, RoundReceiptPrintsThatRoundWithoutACode) {
    // Both rounds share one order document. A line belongs to a round by its roundNumber, and so
    // does the entry in fiscalOrders.
    put("orders/t4", sale({{"lines", store::List{lineMap("KAF", "Kafe", 120, 1, 1), lineMap("UJE", "Ujë", 50, 2, 2)}},
                           {"fiscalOrders", store::List{store::Map{{"iic", "R1"}, {"roundNumber", 1}},
                                                        store::Map{{"iic", "R2"}, {"roundNumber", 2},
                                                                   {"invoiceNumber", "5/2026"}, {"link", "x"}}}}}));
    // The returned iic matches neither round, so the receipt falls to round 2, the last entry, and
    // prints 2 x 50 without the coffee of round 1.
    testsupport::await(printer().afterFiscal("fiscalizeOrderRound", args({{"tableId", "t4"}}), {{"iic", "nope"}}));
    const QStringList printed = printedOn("receipt");
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains("POROSI"));
    EXPECT_TRUE(printed[0].contains("Porosia Nr:"));
    EXPECT_TRUE(printed[0].contains("2 copë x 50.00"));
    EXPECT_FALSE(printed[0].contains("Kafe"));
    // Round 2 does have a link, so the missing code is a rule of the round receipt and not a lack
    // of data.
    EXPECT_FALSE(printed[0].contains("[QR]"));
    EXPECT_EQ(jobTitles(), QStringList{"t4 · Porosi #2"});
}

TEST_F(ReceiptPrinterTest, AReceiptThePrinterDidNotTakeWaitsInTheQueue) {
    // Only this printer is made to fail. The sale does not move on to the second receipt printer
    // but stays queued for the one it was meant for.
    transport->failWith("receipt", std::make_exception_ptr(PrinterSocketError("Printer 127.0.0.1:9100 is not reachable (refused).")));
    put("tickets/tk1", sale());
    QStringList notices;
    extraOverrides.push_back(printNoticeProvider.overrideWithValue(PrintNotice([&](const QString& t) { notices << t; })));
    testsupport::LogCapture log;
    testsupport::await(printer().afterNonFiscal({db.doc("companies/co1/businessUnits/bu1/tickets/tk1")}));
    EXPECT_EQ(notices, QStringList{"Printer \"Receipt\" did not take the receipt — it waits in the print queue."});
    const auto jobs = testsupport::await(collection("printJobs").get()).docs;
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].data().value("status").toString(), "pending");
    EXPECT_EQ(jobs[0].data().value("kind").toString(), "receipt");
    // The logged error carries the "SocketException" prefix of a PrinterSocketError, while the
    // notice to the user leaves the technical cause out.
    EXPECT_EQ(log.startingWith("Customer receipt waits in the print queue: SocketException").size(), 1);
}

TEST_F(ReceiptPrinterTest, AReceiptLostBeforeItReachedAPrinterCanBePrintedAgain) {
    QStringList notices;
    // Holds the callback that comes with the notice, so the test can play the user who asks for
    // another try.
    std::function<void()> retry;
    extraOverrides.push_back(printRetryNoticeProvider.overrideWithValue(
        PrintRetryNotice([&](const QString& t, std::function<void()> r) {
            notices << t;
            retry = std::move(r);
        })));
    // A verification link too long for a QR code: the layout refuses the sale.
    store::Map tooLong = fiscal("7/2026", "IIC7");
    // The limit is 65,532 bytes, so 70,000 fail while the receipt is being built. No bytes exist
    // yet that could wait in the queue, which is why this case needs a retry instead of a job.
    tooLong.insert("link", QString(70'000, QLatin1Char('x')));
    const std::function<void()> fiscalSale = [&] {
        testsupport::await(printer().afterFiscal("fiscalizeSimpleTicket", args({{"ticketId", "tk1"}}), {}));
    };
    const std::function<void()> plainSale = [&] {
        testsupport::await(printer().afterNonFiscal({db.doc("companies/co1/businessUnits/bu1/tickets/tk1")}));
    };
    // Both ways into the printer must behave alike, so the same steps run for each. The lambdas
    // are held as std::function because a list needs one common type.
    for (const auto& sell : {fiscalSale, plainSale}) {
        transport->sent.clear();
        notices.clear();
        // Cleared so that the callback of the first pass cannot satisfy the check in the second.
        retry = nullptr;
        put("tickets/tk1", sale({{"fiscal", tooLong}}));
        testsupport::LogCapture log;
        sell();
        EXPECT_TRUE(transport->sent.empty());
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0], "Receipt not printed: QR code data of 70000 bytes (at most 65532)");
        EXPECT_EQ(log.messages().size(), 1) << log.messages().join("\n").toStdString();
        ASSERT_TRUE(retry);
        // The document is replaced between failure and retry. The short link on the printed
        // receipt proves that the retry reads the sale again and does not reuse the data that
        // failed.
        put("tickets/tk1", sale({{"fiscal", fiscal("7/2026", "IIC7")}}));
        retry();
        // The callback returns nothing to wait on, so the test polls until the receipt has been
        // sent.
        ASSERT_TRUE(eventually([&] { return printedOn("receipt").size() == 1; }));
        EXPECT_TRUE(printedOn("receipt")[0].contains("[QR] https://verify.example/?iic=IIC7"));
        EXPECT_EQ(notices.size(), 1);
    }
}

TEST_F(ReceiptPrinterTest, FailuresAreLoggedAndUnknownFunctionsPrintNothing) {
    testsupport::LogCapture log;
    // A function name that has no receipt of its own is passed over.
    testsupport::await(printer().afterFiscal("fiscalizeBalanceInitiate", args(), {}));
    // Company and unit ids are missing here, so the sale cannot be located. The failure goes to
    // the log under the function's name, and nothing is sent.
    testsupport::await(printer().afterFiscal("fiscalizeSimpleTicket", {{"ticketId", "tk1"}}, {}));
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_EQ(log.startingWith("Customer receipt after fiscalizeSimpleTicket failed: ").size(), 1);
}

TEST_F(ReceiptPrinterTest, NoReceiptPrinterPrintsNothing) {
    // Only the kitchen printer is left, and it must not step in for a receipt printer. Without a
    // target there is no queue record either.
    testsupport::await(collection("printers").doc("receipt").remove());
    testsupport::await(collection("printers").doc("second").remove());
    put("tickets/tk1", sale());
    testsupport::await(printer().afterFiscal("fiscalizeSimpleTicket", args({{"ticketId", "tk1"}}), {}));
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_TRUE(jobTitles().isEmpty());
}

TEST_F(ReceiptPrinterTest, OrderSlipsGoToThePrintersOfTheirCategories) {
    // FOOD now belongs to two printers, so the pizza must appear on both slips, while the drink
    // goes to the bar alone.
    putPrinter(networkPrinter("bar", "Bar", {"DRINK", "FOOD"}));
    putPrinter(networkPrinter("idle", "Idle", {"DESSERT"}));
    std::vector<PosItem> items(3);
    items[0].code = "KAF";
    items[0].categoryCode = "DRINK";
    items[1].code = "PIC";
    items[1].categoryCode = "FOOD";
    items[2].code = "UJE";
    items[2].categoryCode = "DRINK";
    OrderRound round;
    round.tableName = "T4";
    round.roundNumber = 3;
    round.operatorName = "Ana";
    // A note of blanks counts as no note, so the slip gets no "Note:" row.
    round.orderNote = "   ";
    // Order lines carry only an item code. The category that picks the printer is looked up in
    // items, so XXX, which is not listed there, goes to no slip.
    round.lines = {TicketLine::fromMap(lineMap("KAF", "Kafe ekspres", 120, 2)),
                   TicketLine::fromMap(lineMap("PIC", "Pica", 600, 0.5)),
                   TicketLine::fromMap(lineMap("XXX", "Unknown", 1, 1))};
    round.lines[1].note = "  pa djath ";
    // This callback receives the notices about failed slips, so any call to it fails the test.
    testsupport::await(printOrderSlips(items, round, printers(), container().read(printQueueProvider),
                                       [](const QString& text) { ADD_FAILURE() << text.toStdString(); }));

    const QStringList kitchen = printedOn("kitchen");
    const QStringList bar = printedOn("bar");
    ASSERT_EQ(kitchen.size(), 1);
    ASSERT_EQ(bar.size(), 1);
    EXPECT_TRUE(printedOn("idle").isEmpty());
    EXPECT_TRUE(printedOn("receipt").isEmpty());
    EXPECT_TRUE(kitchen[0].contains("C B 2x2 | T4\n"));
    EXPECT_TRUE(kitchen[0].contains("C B 1x1 | Order #3 · Kitchen\n"));
    EXPECT_TRUE(kitchen[0].contains("L B 1x2 | 0.5 x Pica\n"));
    EXPECT_TRUE(kitchen[0].contains("L - 1x1 |    -> pa djath\n"));
    EXPECT_FALSE(kitchen[0].contains("Kafe"));
    EXPECT_TRUE(bar[0].contains("L B 1x2 | 2 x Kafe ekspres\n"));
    EXPECT_TRUE(bar[0].contains("0.5 x Pica"));
    EXPECT_FALSE(bar[0].contains("Unknown"));
    EXPECT_FALSE(bar[0].contains("Note:"));
    // One job for each slip sent, none for the idle printer or the receipt printers. The titles
    // are the same for both, hence the count as well as the text.
    EXPECT_EQ(jobTitles().size(), 2);
    EXPECT_TRUE(jobTitles().contains("T4 · Order #3"));
}

TEST_F(ReceiptPrinterTest, AnOrderSlipWithoutAQueueToRecordItIsReported) {
    // Without pairing there is no queue to keep a failed slip, so the error comes back to the
    // caller and has to be shown and logged.
    pairing.reset();
    transport->failWith("kitchen", std::make_exception_ptr(PrinterStateError("Printer is off")));
    std::vector<PosItem> items(1);
    items[0].code = "PIC";
    items[0].categoryCode = "FOOD";
    OrderRound round;
    round.tableName = "T1";
    round.orderNote = "Allergy: nuts";
    round.lines = {TicketLine::fromMap(lineMap("PIC", "Pica", 600, 1))};
    testsupport::LogCapture log;
    // The failing printer stands first, so the loop has to get past its error to reach the second
    // one.
    std::vector<PrinterConfig> list{networkPrinter("kitchen", "Kitchen", {"FOOD"}), networkPrinter("k2", "Kitchen 2", {"FOOD"})};
    QStringList notices;
    testsupport::await(printOrderSlips(items, round, list, container().read(printQueueProvider),
                                       [&](const QString& text) { notices << text; }));
    EXPECT_EQ(log.startingWith("Order slip to Kitchen failed: Bad state: Printer is off").size(), 1);
    EXPECT_EQ(notices, QStringList{"Printer \"Kitchen\": Bad state: Printer is off"});
    EXPECT_EQ(printedOn("k2").size(), 1);  // the next printer still gets its slip
    EXPECT_TRUE(printedOn("k2")[0].contains("L - 1x1 | Note: Allergy: nuts\n"));
}

}  // namespace
}  // namespace printingtest

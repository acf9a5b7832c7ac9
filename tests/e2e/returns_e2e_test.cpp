// Returns through the shift's sales list and the return sheet, in an application run on
// the database that tolv_cloud serves: a partial and then a full return of a non-fiscal
// sale, and the cancellation of a fiscal sale through the e-invoicing simulator, whose
// correction invoice prints at a running tolv_printer.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/startup/app_runtime.h"
#include "core/i18n/tr.h"
#include "core/services/auth_client_provider.h"
#include "core/services/database_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/domain/customer_receipt_layout.h"
#include "features/returns/presentation/return_sheet.h"
#include "features/returns/presentation/shift_sales_list.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/data/sales_repository.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/printer_process.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;

// The company and business unit ids here scope the tickets, the sales list and the sign-in.
// returnDocs() spells the same two ids out in its collection path, so a change here must be made
// there as well.
const PairedDevice kRestaurant{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "restaurant", "Restorant Bregdeti"};
// Both tests complete their sale under this shift id; the list is built for it and returnDocs()
// filters on it, so a sale completed under another id would leave the assertions nothing to find.
const QString kShift = QStringLiteral("shift-returns-e2e");


// Takes the limit as plain milliseconds, 20 seconds by default. A timeout comes back as false and
// fails nothing by itself, so callers wrap the call in an assertion.
template <class P>
bool waitUntil(P done, int ms = 20000) {
    return testsupport::waitUntil(done, std::chrono::milliseconds(ms));
}

// Googletest builds a new fixture for each test, so each one gets its own temporary directory,
// cloud process and runtime, and no sales carry over from one test to the other.
class ReturnsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cloud_.started()) << cloud_.error().toStdString();
        // The options are built from cloud_, which is why the cloud must have started before the
        // runtime is created.
        runtime_ = std::make_unique<AppRuntime>(e2e::tillOptions(cloud_, dir_.filePath("till")));
        ASSERT_EQ(testsupport::await(runtime_->start(), 20s), StartupResult::Shown);
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired(kRestaurant));
        testsupport::await(container().read(firebaseAuthProvider)
                               ->signInWithEmailAndPassword("arta.hoxha@bregdeti.example", "1234" + cloud_.pinSuffix()));
        // A finished sign-in does not mean the operator's permissions have arrived, so they are
        // polled until present and granting canVoidInvoices. Without this wait a sheet could open
        // before the right is known, and confirm() needs its confirm button to exist.
        ASSERT_TRUE(waitUntil([&] {
            const auto* p = container().read(currentOperatorPermissionsProvider).value();
            return p && p->canVoidInvoices;
        }));
    }
    void TearDown() override {
        // The window's scope holds a pointer to the runtime's container, so it has to go before
        // the runtime. Posted callbacks are drained last, while dir_ and cloud_ still exist.
        window_.reset();
        runtime_.reset();
        async::drainPosted();
    }

    state::ProviderContainer& container() { return *runtime_->container(); }
    SalesRepository& repo() { return *container().read(salesRepositoryProvider); }

    // A ticket of two espressos at 2.50 and one water at 1.00.
    QString ticketWithLines() {
        const QString id = testsupport::await(repo().createTicket(SalesScope::of(kRestaurant),
                                                                  "Bar 1", "", "", "demo-arta", "Arta Hoxha"));
        const auto price = [](const QString& code, double) { return std::optional<double>(code == "ESP" ? 2.5 : 1.0); };
        const store::DocumentReference doc = container().read(databaseProvider).doc(
            QStringLiteral("companies/%1/businessUnits/%2/tickets/%3").arg(kRestaurant.companyId, kRestaurant.businessUnitId, id));
        // The ticket is read again on each pass so that addOrIncrementItem sees the lines left by
        // the previous one. The second ESP therefore raises the first line to quantity 2 instead
        // of working from stale lines, giving 2 x 2.50 + 1 x 1.00 = 6.00.
        for (const char* code : {"ESP", "ESP", "WAT"})
            testsupport::await(repo().addOrIncrementItem(SalesScope::of(kRestaurant), id,
                                                         Ticket::fromDoc(id, testsupport::await(doc.get()).data()).lines,
                                                         {code, code == QLatin1String("ESP") ? "Espresso" : "Water",
                                                          code == QLatin1String("ESP") ? 2.5 : 1.0, "B", 20},
                                                         price));
        return id;
    }

    ShiftSalesList& openList() {
        window_ = std::make_unique<state::ProviderScope>(&container());
        window_->resize(900, 760);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        list_ = new ShiftSalesList(kRestaurant.companyId, kRestaurant.businessUnitId, kShift);
        column->addWidget(list_);
        window_->setChild(page);
        ui::OverlayHost::install(page);
        window_->show();
        list_->reload();
        // EXPECT is used because ASSERT needs a function returning void. After a timeout the
        // caller still receives the list, so it must check the contents itself. An empty shift
        // also ends in a timeout, since at least one row is required.
        EXPECT_TRUE(waitUntil([&] { return !list_->isLoading() && list_->rowCount() > 0; }))
            << list_->failure().toStdString();
        return *list_;
    }
    // Looks only at row 0, which is enough because each test makes a single sale. Text is not read
    // while a reload is running.
    bool tileSays(const QString& text) {
        return waitUntil([&] {
            return !list_->isLoading() && list_->rowTexts(0).contains(text);
        });
    }
    // Confirms the sheet's return and answers the dialog.
    void confirm(ReturnSheet* sheet, ReturnReason reason) {
        // A failed ASSERT leaves only this helper, not the calling test; the tileSays() check that
        // follows each call is what then stops the test.
        ASSERT_NE(sheet->confirmButton(), nullptr) << "the operator may return invoices";
        sheet->chooseReason(reason);
        ASSERT_TRUE(sheet->confirmButton()->isEnabled());
        sheet->confirmButton()->click();
        // The dialog appears some time after the click, so its button is searched for by
        // translated text and visibility. QPointer turns null if the button is destroyed between
        // polls, so a dead one is not clicked.
        QPointer<QPushButton> yes;
        ASSERT_TRUE(waitUntil([&] {
            for (QPushButton* b : window_->findChildren<QPushButton*>())
                if (b->text() == tolv::tr("Return") && b->isVisible()) yes = b;
            return !yes.isNull();
        }));
        yes->click();
    }
    // Source::Server asks for the server's copy, so the assertions rest on what reached the
    // database.
    std::vector<store::DocumentSnapshot> returnDocs() {
        return testsupport::await(container()
                                      .read(databaseProvider)
                                      .collection("companies/demo-bregdeti/businessUnits/restaurant/returns")
                                      .where("shiftId", store::Op::Equal, kShift)
                                      .get(store::Source::Server))
            .docs;
    }

    QTemporaryDir dir_;
    testsupport::CloudProcess cloud_;
    std::unique_ptr<AppRuntime> runtime_;
    std::unique_ptr<state::ProviderScope> window_;
    // Not owned: the widget belongs to the window's tree, and this pointer dangles once window_ is
    // reset.
    ShiftSalesList* list_ = nullptr;
};

TEST_F(ReturnsEndToEnd, APartialThenAFullReturnOfANonFiscalSale) {
    const QString ticket = ticketWithLines();
    // Marked non-fiscal first, as the counter screen does before it completes without fiscalisation.
    testsupport::await(repo().setTicketNonFiscal(SalesScope::of(kRestaurant), ticket, true));
    testsupport::await(repo().completeTicketNonFiscal(SalesScope::of(kRestaurant), ticket, kShift));
    ShiftSalesList& list = openList();
    ASSERT_EQ(list.sales().size(), 1u);

    ReturnSheet* sheet = list.open(0);
    ASSERT_NE(sheet, nullptr);
    sheet->selection().increment(0);  // one espresso
    confirm(sheet, ReturnReason::customerRequest);
    ASSERT_TRUE(tileSays(tolv::tr("Partially returned (-{0})", "2.50")));

    // The sheet is opened anew to pick up what the first return left: 2 - 1 = 1 espresso and the
    // untouched water, so selecting all refunds 2.50 + 1.00 = 3.50.
    sheet = list.open(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_DOUBLE_EQ(sheet->selection().state().remainingQty(0), 1);
    sheet->selectAllButton()->click();
    EXPECT_EQ(sheet->refundLabel()->text(), tolv::tr("Refund: {0}", "3.50"));
    confirm(sheet, ReturnReason::wrongItem);
    ASSERT_TRUE(tileSays(tolv::tr("Fully returned")));

    const auto docs = returnDocs();
    ASSERT_EQ(docs.size(), 2u);
    // Sums over both documents avoid relying on their order: 2.50 + 3.50 = 6.00, with each true
    // flag adding 1 to the count of full returns.
    double refunds = 0;
    int full = 0;
    for (const auto& d : docs) {
        refunds += d.data().value("total").toDouble();
        full += d.data().value("isFullReturn").toBool();
        EXPECT_EQ(d.data().value("sourceId").toString(), ticket);
    }
    EXPECT_NEAR(refunds, 6.0, 1e-9) << "never more than was sold";
    EXPECT_EQ(full, 1);
}

TEST_F(ReturnsEndToEnd, AFiscalSaleIsCancelledAndItsCorrectionInvoicePrints) {
    testsupport::PrinterProcess printer;
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    const std::vector<PrinterConfig> printers = testsupport::await(container().future(printersProvider));
    std::optional<PrinterConfig> receipt = receiptPrinterOf(printers);
    ASSERT_TRUE(receipt);
    // Only the port of the copied configuration changes, and it is saved before the sale so that
    // the first receipt already reaches this test's printer.
    receipt->port = printer.port();
    testsupport::await(container().notifier(printersProvider).upsert(*receipt));

    const QString ticket = ticketWithLines();
    testsupport::await(repo().completeTicket(SalesScope::of(kRestaurant), ticket, std::nullopt, kShift));
    testsupport::await(container().read(fiscalQueueProcessorProvider)->processQueue(), 30s);
    // Waiting for the sale's receipt here makes the later count of 2 mean that the correction was
    // printed too.
    ASSERT_TRUE(printer.waitForDocuments(1, 20s)) << "the fiscal receipt of the sale";

    ShiftSalesList& list = openList();
    // Each poll reloads the list, because the invoice number may not be in the rows loaded
    // earlier. The inner wait's result is ignored; the outer condition decides, checking for an
    // empty list before reading its first sale.
    ASSERT_TRUE(waitUntil([&] {
        list.reload();
        waitUntil([&] { return !list.isLoading(); });
        return !list.sales().empty() && list.sales()[0].ticket.invoiceNumber.has_value();
    }));
    ReturnSheet* sheet = list.open(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->selection().isFiscalized());
    // Nothing has been selected by hand at this point, so the sheet itself must start with the
    // whole sale chosen.
    EXPECT_TRUE(sheet->selection().isFullReturn()) << "a fiscal sale is returned whole";
    confirm(sheet, ReturnReason::duplicateInvoice);
    ASSERT_TRUE(tileSays(tolv::tr("Fully returned"))) << cloud_.log().toStdString();
    ASSERT_TRUE(printer.waitForDocuments(2, 20s));
    const QStringList documents = printer.documents();
    // The count includes the sale's receipt, so the correction is expected as the last document.
    EXPECT_TRUE(documents.back().contains(kReceiptTitleCorrection)) << documents.back().toStdString();
}

}  // namespace
}  // namespace tolv

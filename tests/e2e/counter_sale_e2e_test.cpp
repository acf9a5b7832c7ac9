// A counter sale through the screens against the real tolv_cloud and a virtual printer:
// sign in, open the shift, sell by tap and search with a quantity, a discount and a B2B
// buyer, complete fiscally while the e-invoicing service is down (queued, the ticket
// locked, a new one current), fiscalise it once the service is back with its receipt
// printed, and split a second ticket evenly in two.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/startup/app_runtime.h"
#include "core/services/auth_client_provider.h"
#include "core/services/database_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/operator/domain/pos_operator.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/printers_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales_screens/presentation/b2b_buyer_picker_sheet.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/item_grid.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/simple_sales_screen.h"
#include "features/sales_screens/presentation/split_bill_screen.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "platform/auth/auth.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/printer_process.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using testsupport::PrinterProcess;

// The ids must be those of the demo data: the company id and the unit id build the document paths,
// and the unit id also selects the fiscal queue.
const PairedDevice kBeachBar{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "beach-bar", "Beach Bar Bregdeti"};


// Runs the whole till in the test's process against a tolv_cloud process of its own. Actions go
// through widgets or providers and take effect later, so tests wait with until() for a result
// before the next step builds on it.
class CounterSaleEndToEnd : public ::testing::Test {
protected:
    // Each step rests on the one before: the runtime needs the cloud's address, pairing and
    // signing in need the runtime's container, and the widgets are built on that container last.
    // Each asynchronous step is awaited, so the first screen meets a paired till with a signed-in
    // operator.
    void SetUp() override {
        ASSERT_TRUE(cloud_.started()) << cloud_.error().toStdString();
        runtime_ = std::make_unique<AppRuntime>(e2e::tillOptions(cloud_, dir_.filePath("till")));
        ASSERT_EQ(testsupport::await(runtime_->start(), 20s), StartupResult::Shown);
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired(kBeachBar));
        testsupport::await(container().read(firebaseAuthProvider)
                               ->signInWithEmailAndPassword("arta.hoxha@bregdeti.example",
                                                            pinPassword("1234", cloud_.pinSuffix())));
        scope_ = std::make_unique<state::ProviderScope>(&container());
        // A fixed size gives the grid room for its tiles, which are clicked by position.
        scope_->resize(1280, 800);
        host_ = ui::OverlayHost::install(scope_.get());
        scope_->show();
    }
    // The widgets hold a pointer to the runtime's container, so they have to go first. Callbacks
    // still posted are then run off while the cloud process and the folder exist. If SetUp stopped
    // early, the resets find null pointers and do nothing.
    void TearDown() override {
        scope_.reset();
        runtime_.reset();
        async::drainPosted();
    }

    // Valid only between a successful runtime start and TearDown, since both pointers are followed
    // unchecked.
    state::ProviderContainer& container() { return *runtime_->container(); }
    template <class F>
    bool until(F done, std::chrono::milliseconds limit = 30s) {
        // Gives false when the limit passes, so a condition that never comes true fails the
        // assertion around it and does not hang the test.
        return testsupport::waitUntil(done, limit);
    }
    // The open tickets as the till sees them. While the provider has no value yet the list is
    // empty, so a waiting condition just tries again.
    std::vector<Ticket> open() {
        const auto* v = container().read(openTicketsProvider).value();
        return v ? *v : std::vector<Ticket>{};
    }
    // Returns a copy as of this moment, or nothing once the ticket is unknown or no longer open.
    // Conditions test the result before following it wherever the ticket may not be there yet.
    std::optional<Ticket> ticket(const QString& id) {
        for (const Ticket& t : open())
            if (t.id == id) return t;
        return std::nullopt;
    }
    // Reads from the server and not from the till's cache, so a status found here has really
    // arrived there. A missing document gives an empty map, in which no status matches.
    store::Map ticketDoc(const QString& id) {
        const auto snap = testsupport::await(container()
                                                 .read(databaseProvider)
                                                 .doc(QStringLiteral("companies/%1/businessUnits/%2/tickets/%3")
                                                          .arg(kBeachBar.companyId, kBeachBar.businessUnitId, id))
                                                 .get(store::Source::Server));
        return snap.exists() ? snap.data() : store::Map{};
    }
    std::vector<PendingFiscalOp> queued() {
        return testsupport::await(container().read(fiscalQueueRepositoryProvider)->list(kBeachBar.businessUnitId));
    }
    // Tile rectangles are relative to the grid's viewport, so the click goes there and not to the
    // grid itself.
    void tap(ItemGrid* grid, int index) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(index).center());
    }
    // Gives null while no visible match exists, which lets until() poll it. Look the widget up
    // again for each use: a rebuild of the cart can replace it and leave an older pointer
    // dangling.
    template <class W>
    W* inCart(const char* name) {
        // Rows replaced by a rebuild stay hidden until deleted: the shown one counts.
        for (W* w : sales_->workspace()->cart()->findChildren<W*>(QString::fromUtf8(name)))
            if (w->isVisibleTo(sales_)) return w;
        return nullptr;
    }
    void choosePayment(const QString& code) {
        ASSERT_TRUE(until([&] { return inCart<QComboBox>("paymentDropDown") != nullptr; }));
        auto* pay = inCart<QComboBox>("paymentDropDown");
        // findData gives -1 for a code that the list does not offer, which the next check catches.
        const int i = pay->findData(code);
        ASSERT_GE(i, 0);
        pay->setCurrentIndex(i);
        // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so
        // the signal is sent by hand to act like a real choice.
        emit pay->activated(i);
    }

    testsupport::CloudProcess cloud_;
    QTemporaryDir dir_;
    std::unique_ptr<AppRuntime> runtime_;
    std::unique_ptr<state::ProviderScope> scope_;
    ui::OverlayHost* host_ = nullptr;
    // Null until the test creates the sales screen. inCart() follows it unchecked, so it can be
    // called only after that.
    SimpleSalesScreen* sales_ = nullptr;
};

TEST_F(CounterSaleEndToEnd, SellQueueFiscaliseOncePrintAndSplit) {
    PrinterProcess printer(PrinterProcess::Options{.outDir = dir_.filePath("printed")});
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    {
        const auto printers = testsupport::await(container().future(printersProvider));
        // The receipt printer already configured is kept, and only its host and port are pointed
        // at the virtual printer. The port comes from the running process, so the printer has to
        // be started first.
        std::optional<PrinterConfig> receipt = receiptPrinterOf(printers);
        ASSERT_TRUE(receipt);
        receipt->host = QStringLiteral("127.0.0.1");
        receipt->port = printer.port();
        testsupport::await(container().notifier(printersProvider).upsert(*receipt));
    }

    // Open the shift.
    auto* openShift = new OpenShiftScreen;
    scope_->setChild(openShift);
    testsupport::pump(50ms);
    openShift->amountField()->setText("50");
    QTest::keyClick(openShift->amountField(), Qt::Key_Return);
    // Two levels are checked: the outer value is missing while the provider is loading, and the
    // inner one is empty while no shift is open.
    ASSERT_TRUE(until([&] {
        const auto& s = container().read(currentShiftProvider);
        return s.value() && s.value()->has_value();
    }));

    // The counter screen opens a ticket by itself.
    sales_ = new SimpleSalesScreen;
    scope_->setChild(sales_);
    ASSERT_TRUE(until([&] { return sales_->currentTicketNow().has_value(); }));
    // The ticket is remembered by its id, because the current ticket changes once this sale is
    // completed.
    const QString first = sales_->currentTicketNow()->id;
    SalesWorkspaceMixin* ws = sales_->workspace();
    // Tiles 0 and 2 are used by index further down, so the grid must be filled by then.
    ASSERT_TRUE(until([&] { return ws->grid()->tiles().size() > 3; }));

    // The B2B buyer, picked by its tax number while the ticket is empty.
    const auto saved = testsupport::await(container()
                                              .read(databaseProvider)
                                              .collection("companies/" + kBeachBar.companyId + "/B2B_CUSTOMERS")
                                              .limit(1)
                                              .get(store::Source::Server));
    ASSERT_EQ(saved.size(), 1);
    // The id of a saved buyer's document is its tax number. Reading one from the server gives the
    // test a number that is sure to exist.
    const QString nipt = saved.docs.at(0).id();
    ASSERT_TRUE(until([&] { return inCart<QAbstractButton>("pickBuyer") != nullptr; }));
    inCart<QAbstractButton>("pickBuyer")->click();
    ASSERT_TRUE(until([&] { return !host_->modals().isEmpty(); }));
    auto* picker = host_->modals().last()->findChild<B2bBuyerPickerSheet*>();
    ASSERT_NE(picker, nullptr);
    // Only the first six characters are typed, and Return then picks from the results. The wait on
    // the ticket compares the full number, so another buyer with the same beginning would not
    // pass.
    QTest::keyClicks(picker->field(), nipt.left(6));
    ASSERT_TRUE(until([&] { return !picker->results().empty(); }));
    QTest::keyClick(picker->field(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return ticket(first) && ticket(first)->buyer && ticket(first)->buyer->nipt == nipt; }));

    // Items by tap and by search, a quantity and a discount.
    const PosItem tapped = *ws->grid()->tiles()[0];
    tap(ws->grid(), 0);
    const PosItem searched = *ws->grid()->tiles()[2];
    ws->searchField()->setFocus();
    QTest::keyClicks(ws->searchField(), searched.description.left(5));
    ASSERT_FALSE(ws->grid()->tiles().empty());
    // The search may put another item first than the one its text came from, so the item to expect
    // is read from the filtered grid before Return adds it.
    const PosItem found = *ws->grid()->tiles()[0];
    QTest::keyClick(ws->searchField(), Qt::Key_Return);
    // If the search led back to the tapped item, its line grows and there is one line; otherwise
    // there are two.
    ASSERT_TRUE(until([&] { return ticket(first) && ticket(first)->lines.size() == (found.code == tapped.code ? 1u : 2u); }));
    ASSERT_TRUE(until([&] { return inCart<QAbstractButton>("qtyPlus") != nullptr; }));
    inCart<QAbstractButton>("qtyPlus")->click();
    // The first line starts at 1 from the tap, and the plus button makes it 2. Where the search
    // added the same item again it was already 2, and becomes 3.
    ASSERT_TRUE(until([&] { return ticket(first)->lines[0].qty == (found.code == tapped.code ? 3 : 2); }));
    // The returned future is dropped, since the next wait watches the ticket itself for the
    // discount.
    sales_->changeLineDiscount(ticket(first)->lines[0], QStringLiteral("percent"), 10).ignore();
    ASSERT_TRUE(until([&] { return ticket(first)->lines[0].discountType == "percent"; }));
    choosePayment(QStringLiteral("card"));
    ASSERT_TRUE(until([&] { return ticket(first)->paymentMethod == "card"; }));

    // Completed fiscally while the service is down: queued, locked, a new ticket current.
    ASSERT_TRUE(cloud_.setEinvoiceMode("down"));
    ASSERT_TRUE(until([&] {
        auto* cta = inCart<QWidget>("createInvoice");
        return cta && cta->findChild<QPushButton*>()->isEnabled();
    }));
    inCart<QWidget>("createInvoice")->findChild<QPushButton*>()->click();
    ASSERT_TRUE(until([&] { return queued().size() == 1; }));
    // The queued ticket still counts as open, so together with the new one there are two.
    // Comparing the id makes sure that the screen has really moved on.
    ASSERT_TRUE(until([&] { return open().size() == 2 && sales_->currentTicketNow() && sales_->currentTicketNow()->id != first; }));
    const QString second = sales_->currentTicketNow()->id;
    EXPECT_EQ(ticketDoc(first).value("status").toString(), "open");

    // The service is back: the queue fiscalises the sale once and its receipt prints.
    ASSERT_TRUE(cloud_.setEinvoiceMode("up"));
    testsupport::await(container().read(fiscalQueueProcessorProvider)->processQueue(true), 30s);
    ASSERT_TRUE(until([&] { return ticketDoc(first).value("status").toString() == "completed"; })) << cloud_.log().toStdString();
    // A run the screen started may still be finishing.
    EXPECT_TRUE(until([&] { return queued().empty(); }));
    // The whole map is kept, so that after the second run of the queue a change in any of its
    // members shows, not just another invoice number.
    const store::Map fiscal = ticketDoc(first).value("fiscal").toMap();
    ASSERT_FALSE(fiscal.value("invoiceNumber").toString().isEmpty());
    ASSERT_TRUE(printer.waitForDocuments(1, 30s)) << printer.log().toStdString();
    bool printedSale = false;
    // One matching document is enough. Only the first ten characters are looked for, so a longer
    // description may be cut or wrapped further on without failing the test.
    for (const QString& d : printer.documents()) printedSale = printedSale || d.contains(tapped.description.left(10));
    EXPECT_TRUE(printedSale) << printer.documents().join("\n----\n").toStdString();
    testsupport::await(container().read(fiscalQueueProcessorProvider)->processQueue(true), 30s);
    EXPECT_EQ(ticketDoc(first).value("fiscal").toMap(), fiscal) << "fiscalised once";

    // A second ticket split evenly in two groups.
    ASSERT_TRUE(until([&] { return sales_->currentTicketNow() && sales_->currentTicketNow()->id == second; }));
    // The second tap waits until the first has made a line. Both then land on one line with
    // quantity 2, which the split needs to give each group one unit.
    tap(ws->grid(), 0);
    ASSERT_TRUE(until([&] { return ticket(second) && ticket(second)->lines.size() == 1; }));
    tap(ws->grid(), 0);
    ASSERT_TRUE(until([&] { return ticket(second)->lines[0].qty == 2; }));
    sales_->split().ignore();
    ASSERT_TRUE(until([&] { return sales_->splitScreen() != nullptr; }));
    SplitBillScreen* split = sales_->splitScreen();
    // Checked with ASSERT because the group indexes 0 and 1 are used right after it.
    ASSERT_EQ(split->groupCount(), 2);
    EXPECT_EQ(split->groups()[0].size(), 1u);
    EXPECT_EQ(split->groups()[1].size(), 1u);
    // Each group is paid in its own way, cash and card, so the charge covers two different
    // payments for one ticket.
    split->setPaymentMethod(0, QStringLiteral("cash"));
    split->setPaymentMethod(1, QStringLiteral("card"));
    ASSERT_TRUE(split->chargeButton()->isEnabled());
    split->chargeButton()->click();
    // The split screen closing shows only that the till is done. The server's copy of the ticket
    // is then read to see that the sale was completed there as well.
    ASSERT_TRUE(until([&] { return sales_->splitScreen() == nullptr; })) << cloud_.log().toStdString();
    ASSERT_TRUE(until([&] { return ticketDoc(second).value("status").toString() == "completed"; }))
        << cloud_.log().toStdString();
}

}  // namespace
}  // namespace tolv

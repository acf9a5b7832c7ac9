// A working day with real processes: a till on the database that tolv_cloud serves opens
// a shift, sells fiscally and not, takes a return, closes the shift with a cash count and
// makes the Z report; both reports are read back at a running tolv_printer.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/startup/app_runtime.h"
#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/printers_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/domain/line_edits.h"
#include "features/sales/domain/ticket.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/presentation/close_shift_screen.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "features/shift/presentation/z_report_screen.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/state/consumer_widget.h"
#include "platform/ui/dialog.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/printer_process.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using testsupport::PrinterProcess;

const PairedDevice kRestaurant{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "restaurant", "Restorant Bregdeti"};
const QString kArtaEmail = QStringLiteral("arta.hoxha@bregdeti.example");


// The decoded lines of a document, without their alignment and emphasis marks.
QStringList printedLines(const QString& document) {
    QStringList lines;
    for (const QString& l : document.split('\n')) {
        // The text follows the first " | ", three characters long, and is trimmed: a line ending
        // in " | TOTALI   650 L" gives "TOTALI   650 L". Lines without the separator are dropped.
        const qsizetype bar = l.indexOf(" | ");
        if (bar >= 0) lines << l.mid(bar + 3).trimmed();
    }
    return lines;
}

// A line that starts with the label and ends with the value.
bool hasRow(const QStringList& lines, const QString& label, const QString& value) {
    // The padding between label and value is ignored. The sign belongs to the expected value:
    // "-100 L" does not match a row that ends in " 100 L".
    for (const QString& l : lines)
        if (l.startsWith(label) && l.endsWith(value)) return true;
    return false;
}

// The screens are shown one at a time in a ProviderScope over the container of a real runtime,
// without going through the router. Sign-in goes straight to the auth service for the same reason.
class ShiftDayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cloud_.started()) << cloud_.error().toStdString();
        // The order matters: container() needs the started runtime, and the scope needs the
        // container. Pairing and sign-in come before any screen is shown, so that screens find a
        // unit and an operator.
        runtime_ = std::make_unique<AppRuntime>(e2e::tillOptions(cloud_, dir_.filePath("till")));
        ASSERT_EQ(testsupport::await(runtime_->start(), 20s), StartupResult::Shown);
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired(kRestaurant));
        signIn();
        scope_ = std::make_unique<state::ProviderScope>(&container());
        scope_->resize(1200, 800);
        host_ = ui::OverlayHost::install(scope_.get());
        scope_->show();
    }
    void TearDown() override {
        // The scope works on the container that the runtime owns, so it goes first. Draining
        // afterwards runs what both have posted while the fixture still exists.
        scope_.reset();
        runtime_.reset();
        async::drainPosted();
    }

    state::ProviderContainer& container() { return *runtime_->container(); }
    void signIn() {
        testsupport::await(
            container().read(firebaseAuthProvider)->signInWithEmailAndPassword(kArtaEmail, "1234" + cloud_.pinSuffix()));
    }
    // Valid only while someone is signed in, since the current user is dereferenced; closing the
    // shift signs the operator out.
    QString uid() { return container().read(firebaseAuthProvider)->currentUser()->uid; }
    void showScreen(QWidget* screen) {
        // The short pump lets the new screen be laid out and begin loading before the test touches
        // it.
        scope_->setChild(screen);
        testsupport::pump(50ms);
    }
    template <class F>
    bool until(F done, std::chrono::milliseconds limit = 30s) {
        return testsupport::waitUntil(done, limit);
    }
    // The first document printed so far that holds the text, once there is one.
    static QString printedWith(const PrinterProcess& printer, const QString& text) {
        // Printing happens in another process, so the documents are polled for up to 30 seconds.
        // An empty result means a timeout, and the callers assert on it.
        QString found;
        testsupport::waitUntil(
            [&] {
                for (const QString& d : printer.documents())
                    if (d.contains(text)) found = d;
                return !found.isEmpty();
            },
            30s);
        return found;
    }
    ui::Dialog* dialog() const {
        // The last modal is the one on top. Null means that there is none or that it is not a
        // dialog.
        const auto modals = host_->modals();
        return modals.isEmpty() ? nullptr : qobject_cast<ui::Dialog*>(modals.last());
    }
    // A counter ticket with these items and method; its id.
    QString ticketOf(const std::vector<ItemToAdd>& items, const QString& method) {
        auto sales = container().read(salesRepositoryProvider);
        const QString company = kRestaurant.companyId, unit = kRestaurant.businessUnitId;
        const QString id = testsupport::await(sales->createTicket({company, unit}, "Banaku", "", "", uid(), "Arta Hoxha"));
        // The pricer offers no price, so each item keeps its own; the sums of the test rely on
        // that.
        const Pricer price = [](const QString&, double) { return std::optional<double>(); };
        std::vector<TicketLine> lines;
        for (const ItemToAdd& item : items) {
            // The current lines decide whether an item is new or raises a quantity, so the ticket
            // is read back after each add and passed on to the next. With stale lines, a repeated
            // Espresso would not be found.
            testsupport::await(sales->addOrIncrementItem({company, unit}, id, lines, item, price));
            const auto doc = testsupport::await(
                container()
                    .read(databaseProvider)
                    .doc(QStringLiteral("companies/%1/businessUnits/%2/tickets/%3").arg(company, unit, id))
                    .get());
            lines = Ticket::fromDoc(doc.id(), doc.data()).lines;
        }
        testsupport::await(sales->updateTicketPaymentMethod({company, unit}, id, method));
        return id;
    }

    testsupport::CloudProcess cloud_;
    QTemporaryDir dir_;
    std::unique_ptr<AppRuntime> runtime_;
    std::unique_ptr<state::ProviderScope> scope_;
    ui::OverlayHost* host_ = nullptr;
};

TEST_F(ShiftDayEndToEnd, OpenSellReturnCloseAndMakeTheZReport) {
    QDir out(e2e::buildDir() + "/printed/e2e-shift-day");
    // The directory lies in the build tree and outlives the test. It is emptied before the printer
    // starts, so documents of an earlier run are not mixed with these.
    out.removeRecursively();
    PrinterProcess printer(PrinterProcess::Options{.outDir = out.path()});
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    {
        const auto printers = testsupport::await(container().future(printersProvider));
        std::optional<PrinterConfig> receipt = receiptPrinterOf(printers);
        ASSERT_TRUE(receipt);
        // Only the port is replaced, since it is known only once the printer process runs.
        receipt->port = printer.port();
        testsupport::await(container().notifier(printersProvider).upsert(*receipt));
    }
    const QString company = kRestaurant.companyId, unit = kRestaurant.businessUnitId;
    auto shifts = container().read(shiftRepositoryProvider);
    auto sales = container().read(salesRepositoryProvider);

    // Open the shift with 100 in the drawer.
    auto* open = new OpenShiftScreen;
    showScreen(open);
    open->amountField()->setText("100");
    // Return in the amount field opens the shift, a second way beside the button.
    QTest::keyClick(open->amountField(), Qt::Key_Return);
    std::optional<PosShift> shift;
    ASSERT_TRUE(until([&] {
        const auto& current = container().read(currentShiftProvider);
        if (current.value() && current.value()->has_value()) shift = **current.value();
        return shift.has_value();
    }));
    EXPECT_EQ(shift->openingCash, 100);

    // A fiscal sale by card (350), a non-fiscal one in cash (300) and a cash return of 100.
    const QString fiscal = ticketOf({{"KAF-001", "Espresso", 100, "B", 20.0},
                                     {"KAF-001", "Espresso", 100, "B", 20.0},
                                     {"KAF-002", "Kafe e dyfishtë", 150, "B", 20.0}},
                                    "card");
    testsupport::await(sales->completeTicket({company, unit}, fiscal, std::nullopt, shift->id));
    // The queue is run at once, so the fiscal sale is through before the shift's sales are
    // counted.
    testsupport::await(container().read(fiscalQueueProcessorProvider)->processQueue(true), 30s);
    const QString plain = ticketOf({{"KAF-001", "Espresso", 100, "B", 20.0},
                                    {"KAF-001", "Espresso", 100, "B", 20.0},
                                    {"KAF-001", "Espresso", 100, "B", 20.0}},
                                   "cash");
    // The ticket is marked as non-fiscal before it is completed, and completed by its own method,
    // without a queue run afterwards.
    testsupport::await(sales->setTicketNonFiscal({company, unit}, plain, true));
    testsupport::await(sales->completeTicketNonFiscal({company, unit}, plain, shift->id));
    // One Espresso of 100 goes back from the ticket that was paid in cash, so the return lowers
    // the cash in the drawer and leaves the card sales alone.
    TicketLine back;
    back.itemCode = "KAF-001";
    back.description = "Espresso";
    back.unitPrice = 100;
    back.qty = 1;
    testsupport::await(sales->recordReturn({company, unit}, "tickets", plain, shift->id, uid(), "Arta Hoxha", {back}, 100,
                                           false, "customer_request", ""));
    // The close screen and both reports build on these sales, so they must be found under the
    // shift first. The return is not counted among the two.
    ASSERT_TRUE(until([&] { return testsupport::await(sales->fetchShiftSales({company, unit}, shift->id)).size() == 2; }))
        << "both sales carry the shift";

    // Close it with 290 counted: 200 + 50 + 2 x 20, short by 10 of the expected 300.
    auto* close = new CloseShiftScreen(*shift);
    showScreen(close);
    // The count waits until the expected cash is known, as there is no difference before that.
    ASSERT_TRUE(until([&] { return close->difference().has_value(); }));
    close->countField(200)->setText("1");
    close->countField(50)->setText("1");
    close->countField(20)->setText("2");
    // Counted minus expected: 290 - (100 + 300 - 100) = -10, so a negative value means that cash
    // is missing.
    EXPECT_EQ(*close->difference(), -10);
    QTest::mouseClick(close->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return dialog() != nullptr; }));
    QTest::mouseClick(dialog()->actionButton(1), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !container().read(firebaseAuthProvider)->currentUser().has_value(); }))
        << "the closing operator is signed out";
    const QString shiftDocument = printedWith(printer, "XHIRO DITORE");
    ASSERT_FALSE(shiftDocument.isEmpty()) << printer.log().toStdString();
    const QStringList shiftReport = printedLines(shiftDocument);
    // Gross sales are 350 by card plus 300 in cash, 650. The return is shown apart and taken off
    // in the net row: 650 - 100 = 550.
    EXPECT_TRUE(hasRow(shiftReport, "TOTALI", "650 L"));
    EXPECT_TRUE(hasRow(shiftReport, "Shitje me kartë", "350 L"));
    EXPECT_TRUE(hasRow(shiftReport, "Shitje Cash", "300 L"));
    EXPECT_TRUE(hasRow(shiftReport, "Kthime", "-100 L"));
    EXPECT_TRUE(hasRow(shiftReport, "NETO", "550 L"));
    EXPECT_TRUE(hasRow(shiftReport, "Fondi fillestar", "100"));
    // Opening cash 100 plus cash sales 300 minus the cash return 100. The card sale is left out.
    EXPECT_TRUE(hasRow(shiftReport, "Cash në arkë (pritet)", "300"));
    EXPECT_TRUE(hasRow(shiftReport, "Numëruar", "290"));
    EXPECT_TRUE(hasRow(shiftReport, "Diferenca", "-10"));

    // The day ends with Z report 1 over that shift.
    signIn();
    auto* z = new ZReportScreen;
    showScreen(z);
    // Waits for the closed shift to be in the report, since the button makes the report from the
    // data shown.
    ASSERT_TRUE(until([&] { return z->data().has_value() && !z->data()->report.reports().empty(); }));
    QTest::mouseClick(z->makeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return dialog() != nullptr; }));
    QTest::mouseClick(dialog()->actionButton(1), Qt::LeftButton);
    const QString zDocument = printedWith(printer, "RAPORTI Z Nr.");
    ASSERT_FALSE(zDocument.isEmpty()) << printer.log().toStdString();
    const QStringList zReport = printedLines(zDocument);
    // The cloud starts fresh for this test, so the numbering begins at 1.
    EXPECT_TRUE(zReport.contains("RAPORTI Z Nr. 1")) << zDocument.toStdString();
    EXPECT_TRUE(hasRow(zReport, "Turne", "1"));
    // The two sales; the return has its own row with its count in brackets.
    EXPECT_TRUE(hasRow(zReport, "Fatura", "2"));
    EXPECT_TRUE(hasRow(zReport, "Shitje bruto", "650.00"));
    EXPECT_TRUE(hasRow(zReport, "Kthime (1)", "-100.00"));
    EXPECT_TRUE(hasRow(zReport, "SHITJE NETO", "550.00"));
    EXPECT_TRUE(hasRow(zReport, "Kartë", "350.00"));
    // The rows by method are net: cash is 300 - 100 = 200, and with the card's 350 it adds up to
    // the net sales of 550. The drawer rows below list the same cash sales and return separately.
    EXPECT_TRUE(hasRow(zReport, "Cash", "200.00"));
    EXPECT_TRUE(hasRow(zReport, "+ Shitje cash", "300.00"));
    EXPECT_TRUE(hasRow(zReport, "- Kthime cash", "100.00"));
    EXPECT_TRUE(hasRow(zReport, "Pritet në arkë", "300.00"));
    EXPECT_TRUE(hasRow(zReport, "Numëruar", "290.00"));
    EXPECT_TRUE(hasRow(zReport, "DIFERENCA", "-10.00"));
    EXPECT_TRUE(hasRow(zReport, "Fatura 2 · Diferenca", "-10.00"));

    const auto stored = testsupport::await(shifts->fetchZReports(unit, company));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].number, 1);
    // The stored report names exactly this shift, which ties the printed figures to it.
    EXPECT_EQ(stored[0].shiftIds, std::vector<QString>{shift->id});
}

}  // namespace
}  // namespace tolv

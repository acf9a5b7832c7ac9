// A night of service through the real application offscreen, against the real tolv_cloud
// and virtual printers: at the counter a sale queued while the e-invoicing service is
// down says so, the last ticket is paid, the shift closes although the counter keeps an
// empty ticket ready, and the Z report is made with no shift open; at the tables two
// rounds are sent while the service is down (each slip printed once, the table open for
// the next round) and fiscalised exactly once each with their own lines when it is back,
// an invoice sends its unsent lines to the kitchen first, and a split charges what it shows.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "app/router/route_guard.h"
#include "app/startup/app_runtime.h"
#include "core/services/database_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/fiscal_queue/presentation/fiscal_queue_badge.h"
#include "features/home/presentation/home_gate_screen.h"
#include "features/navigation/presentation/operator_menu.h"
#include "features/operator/domain/pos_operator.h"
#include "features/operator/presentation/operator_picker_screen.h"
#include "features/operator/presentation/operator_tile.h"
#include "features/operator/presentation/pin_pad.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/printers_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/item_grid.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/simple_sales_screen.h"
#include "features/sales_screens/presentation/split_bill_screen.h"
#include "features/sales_screens/presentation/table_sales_screen.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/data/shift_repository.h"
#include "features/shift/presentation/close_shift_screen.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "features/shift/presentation/z_report_screen.h"
#include "platform/auth/auth.h"
#include "platform/router/router.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/printer_process.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using testsupport::PrinterProcess;

// Both units belong to one company and differ in the unit id and name. After a shift is opened,
// the home gate shows the counter for the beach bar and the tables for the restaurant, so the
// choice of unit decides which half of the application a test drives.
const PairedDevice kRestaurant{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "restaurant", "Restorant Bregdeti"};
const PairedDevice kBeachBar{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "beach-bar", "Beach Bar Bregdeti"};

// The ASSERT macros in the void helpers return from the helper only, not from the test. Calls are
// therefore wrapped in ASSERT_NO_FATAL_FAILURE, without which a test would run on after a failed
// sign-in or shift opening.
class ServiceNightEndToEnd : public e2e::ShownTillTest {
protected:
    // Only the cloud is checked here. Each test starts the till itself, because the paired unit
    // differs and the table test brings up its printers first.
    void SetUp() override { ASSERT_TRUE(cloud_.started()) << cloud_.error().toStdString(); }
    // The till stops while the cloud process and the temporary directory it works in still exist;
    // both are members and go away after this.
    void TearDown() override { stopTill(); }

    void startTill(const PairedDevice& unit) {
        // unit_ is set only once the till has started. queued(), unitDoc() and invoicesOfTable()
        // build their paths from it, so they are usable only after this call.
        ASSERT_NO_FATAL_FAILURE(startShownTill(e2e::tillOptions(cloud_, dir_.filePath("till")), unit));
        unit_ = unit;
    }
    // The shown one: rows replaced by a rebuild stay hidden until deleted.
    static QPushButton* invoiceButton(CartPanel* cart) {
        // isVisibleTo() asks about visibility relative to the window, so a row hidden by a rebuild
        // is skipped. The result is null when no row is shown or the row holds no button, and
        // callers test for that inside their polls.
        for (QWidget* w : cart->findChildren<QWidget*>(QStringLiteral("createInvoice")))
            if (w->isVisibleTo(cart->window())) return w->findChild<QPushButton*>();
        return nullptr;
    }
    QPushButton* buttonText(const QString& text, QWidget* in) {
        // The text must match exactly and the button must really be on screen. Null means not
        // there yet, which lets send() poll for one of two captions.
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == text) return b;
        return nullptr;
    }
    ui::Dialog* openDialog() {
        // Finished dialogs are passed over, so one that was just answered but is still listed is
        // not taken for the next question.
        for (ui::ModalLayer* m : host()->modals())
            if (auto* d = qobject_cast<ui::Dialog*>(m); d && !d->isFinished()) return d;
        return nullptr;
    }
    QString dialogTitle(ui::Dialog* d) {
        auto* t = d ? d->findChild<QLabel*>(QStringLiteral("dialogTitle")) : nullptr;
        return t ? t->text() : QString();
    }
    // Waits for a bar with exactly this text (bars replace each other, so it is sampled).
    bool barShows(const QString& text) {
        // There may be no bar at the moment of a sample, hence the null check before its text is
        // read.
        return until([&] { return host()->currentBar() && host()->currentBar()->text() == text; });
    }

    void signIn(const QString& name, const QString& pin) {
        // Signing in starts from the operator picker, so the router has to be there already: after
        // the till starts, or after a closed shift has led back to it.
        ASSERT_TRUE(at("/operators")) << router().location().toStdString();
        auto* picker = qobject_cast<OperatorPickerScreen*>(router().currentPage());
        ASSERT_NE(picker, nullptr);
        // The operator list is searched only after loading ends; before that the name could be
        // missing although the operator exists.
        ASSERT_TRUE(until([&] { return !picker->isLoading(); }));
        const auto& ops = picker->operators();
        const auto op = std::find_if(ops.begin(), ops.end(), [&](const PosOperator& o) { return o.displayName == name; });
        ASSERT_NE(op, ops.end()) << name.toStdString();
        // The tile is clicked first to choose whose PIN is typed. No confirming key follows the
        // digits: the last one is enough to bring the till to /home.
        QTest::mouseClick(picker->tileFor(op->uid), Qt::LeftButton);
        for (QChar d : pin) QTest::mouseClick(picker->pad()->digitKey(d), Qt::LeftButton);
        ASSERT_TRUE(at("/home")) << router().location().toStdString();
    }
    HomeGateScreen* gate() { return qobject_cast<HomeGateScreen*>(router().currentPage()); }
    // gate() is asked again at each poll, since the current page can change meanwhile and the cast
    // gives null for a page of another type.
    bool gateShows(HomeView view) { return until([&] { return gate() && gate()->shownView() == view; }); }
    void openShift(const QString& cash) {
        ASSERT_TRUE(gateShows(HomeView::openShift));
        auto* screen = qobject_cast<OpenShiftScreen*>(gate()->current());
        ASSERT_NE(screen, nullptr);
        // Input sent to a disabled field is lost, so typing waits until the screen accepts an
        // amount.
        ASSERT_TRUE(until([&] { return screen->amountField()->isEnabled() && screen->openButton()->isVisible(); }));
        QTest::keyClicks(screen->amountField(), cash);
        QTest::mouseClick(screen->openButton(), Qt::LeftButton);
        // The click only starts the opening. The shift exists once the provider has a value and
        // the optional inside that value is filled.
        ASSERT_TRUE(until([&] {
            const auto& s = container().read(currentShiftProvider);
            return s.value() && s.value()->has_value();
        }));
    }
    std::optional<PosShift> shift() {
        const auto& s = container().read(currentShiftProvider);
        // The first dereference reaches the optional held by the provider, the second the shift in
        // it. The result is empty both while the provider has no value and when no shift is open.
        return s.value() && s.value()->has_value() ? **s.value() : std::optional<PosShift>();
    }
    void menuEntry(QWidget* screen, const QString& member) {
        OperatorMenuButton* menu = nullptr;
        // A screen can hold menu buttons that are hidden; the visible one is used, and the last if
        // there are several.
        for (OperatorMenuButton* b : screen->findChildren<OperatorMenuButton*>())
            if (b->isVisible()) menu = b;
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(menu->button(), Qt::LeftButton);
        // The entry is looked up after the click because the menu has to open first. Its object
        // name carries the member, for example menuEntry_closeShift.
        auto* entry = waitShown<QPushButton>(QStringLiteral("menuEntry_") + member);
        ASSERT_NE(entry, nullptr) << member.toStdString();
        QTest::mouseClick(entry, Qt::LeftButton);
    }
    void pointPrinterAt(const QString& id, quint16 port) {
        // The printer list loads asynchronously, so this waits until the wanted id is in it.
        // Without the wait the loop below could find nothing and leave the printer at its old
        // address.
        ASSERT_TRUE(until([&] {
            const auto* list = container().read(printersProvider).value();
            return list && std::any_of(list->begin(), list->end(), [&](const PrinterConfig& p) { return p.id == id; });
        })) << id.toStdString();
        // The list is copied because upsert() is awaited inside the loop and may replace the one
        // the provider holds. Only host and port are changed; the other settings of the printer
        // stay.
        const std::vector<PrinterConfig> printers = *container().read(printersProvider).value();
        for (PrinterConfig p : printers)
            if (p.id == id) {
                p.host = QStringLiteral("127.0.0.1");
                p.port = port;
                testsupport::await(container().notifier(printersProvider).upsert(p));
            }
    }

    std::vector<PendingFiscalOp> queued() {
        // The repository is asked anew on each call, so a poll around queued() sees operations
        // leave the queue.
        return testsupport::await(container().read(fiscalQueueRepositoryProvider)->list(unit_.businessUnitId));
    }
    std::string queueText() {
        // Used as the message of failed assertions: one line per waiting operation with its
        // function, its attempts and its last error, which tells why a queue did not drain.
        std::string out;
        for (const PendingFiscalOp& op : queued())
            out += (op.functionName + " " + QString::number(op.attemptCount) + " " + op.lastError.value_or("")).toStdString() + "\n";
        return out;
    }
    // Returns when the run has ended, with up to 60 seconds allowed for it. Callers still poll the
    // queue or the stored document for the outcome.
    void runQueue() { testsupport::await(container().read(fiscalQueueProcessorProvider)->processQueue(true), 60s); }
    store::Map unitDoc(const QString& path) {
        // Source::Server passes by the local cache, so the assertions see what reached the cloud
        // and not merely what the till wrote locally. A path of "orders/salla-1" for the
        // restaurant is read at companies/demo-bregdeti/businessUnits/restaurant/orders/salla-1.
        const auto snap = testsupport::await(container()
                                                 .read(databaseProvider)
                                                 .doc(QStringLiteral("companies/%1/businessUnits/%2/%3")
                                                          .arg(unit_.companyId, unit_.businessUnitId, path))
                                                 .get(store::Source::Server));
        return snap.data();
    }
    std::vector<store::Map> invoicesOfTable(const QString& tableId) {
        // Also read from the server. The query sets no order, so callers must not tie a position
        // in the result to a position on the screen.
        const auto snap = testsupport::await(container()
                                                 .read(databaseProvider)
                                                 .collection(QStringLiteral("companies/%1/businessUnits/%2/invoices")
                                                                 .arg(unit_.companyId, unit_.businessUnitId))
                                                 .where("tableId", "==", tableId)
                                                 .get(store::Source::Server));
        std::vector<store::Map> out;
        for (const auto& d : snap.docs) out.push_back(d.data());
        return out;
    }
    const PosItem* itemOfCategory(const QString& category) {
        // The pointer leads into the catalog held by the provider, so it must not be kept across
        // an update; the table test copies the items at once. Null covers a catalog that is not
        // loaded, one without items and a category without a match.
        const auto* catalog = container().read(salesCatalogProvider).value();
        if (!catalog || !catalog->items) return nullptr;
        for (const PosItem& i : *catalog->items)
            if (i.categoryCode == category) return &i;
        return nullptr;
    }

    testsupport::CloudProcess cloud_;
    QTemporaryDir dir_;
    PairedDevice unit_;
};

TEST_F(ServiceNightEndToEnd, CounterQueuedSaleLastTicketShiftCloseAndZReportWithoutAShift) {
    ASSERT_NO_FATAL_FAILURE(startTill(kBeachBar));
    ASSERT_NO_FATAL_FAILURE(signIn("Arta Hoxha", "1234"));
    ASSERT_NO_FATAL_FAILURE(openShift("50"));
    ASSERT_TRUE(gateShows(HomeView::counter));
    auto* counter = qobject_cast<SimpleSalesScreen*>(gate()->current());
    ASSERT_NE(counter, nullptr);

    // The bar as the router shows it: one operator menu, one fiscal queue badge.
    EXPECT_EQ(counter->appBar()->findChildren<OperatorMenuButton*>().size(), 1);
    EXPECT_EQ(counter->appBar()->findChildren<FiscalQueueBadge*>().size(), 1);

    SalesWorkspaceMixin* ws = counter->workspace();
    // sellOne() dereferences the current ticket and clicks the first tile, so both must exist
    // before it is called.
    ASSERT_TRUE(until([&] { return counter->currentTicketNow() && !ws->grid()->tiles().empty(); }));
    // The id is taken before paying, because the counter moves on to another ticket after the
    // sale. The lambda returns a value, which rules out ASSERT macros, so failures are recorded
    // with EXPECT and the steps go on.
    const auto sellOne = [&](const QString& method) {
        const QString id = counter->currentTicketNow()->id;
        // An item view receives its mouse events through the viewport, so the click goes there, at
        // the centre of the first tile.
        QTest::mouseClick(ws->grid()->viewport(), Qt::LeftButton, {}, ws->grid()->tileRect(0).center());
        EXPECT_TRUE(until([&] { return counter->currentTicketNow() && !counter->currentTicketNow()->lines.empty(); }));
        counter->changePaymentMethod(method).ignore();
        // The change of method is asynchronous and can rebuild the cart. The button is therefore
        // fetched again at each poll, and once more for the click, instead of being kept from
        // before.
        EXPECT_TRUE(until([&] {
            QPushButton* cta = invoiceButton(ws->cart());
            return counter->currentTicketNow()->paymentMethod == method && cta && cta->isEnabled();
        }));
        if (QPushButton* cta = invoiceButton(ws->cart())) cta->click();
        return id;
    };

    // The service is down: the sale waits in the queue and the till says so.
    ASSERT_TRUE(cloud_.setEinvoiceMode("down"));
    const QString first = sellOne(QStringLiteral("cash"));
    EXPECT_TRUE(barShows(QString::fromUtf8("Sale queued — it is fiscalized as soon as the service answers")));
    const std::vector<PendingFiscalOp> waiting = queued();
    // The entry is matched by function and ticket id, since the queue can hold other operations as
    // well, such as the declaration of the opening cash.
    ASSERT_TRUE(std::any_of(waiting.begin(), waiting.end(), [&](const PendingFiscalOp& op) {
        return op.functionName == "fiscalizeSimpleTicket" && op.entityId() == first;
    })) << queueText();
    // The counter must have left the queued ticket before the next sale, otherwise sellOne() would
    // add its item to the ticket that is still waiting.
    ASSERT_TRUE(until([&] { return counter->currentTicketNow() && counter->currentTicketNow()->id != first; }));
    ASSERT_TRUE(cloud_.setEinvoiceMode("up"));
    runQueue();
    // Completion is checked in the stored ticket on the server, the proof that the queued sale was
    // carried through after the service came back.
    ASSERT_TRUE(until([&] { return unitDoc("tickets/" + first).value("status").toString() == "completed"; })) << queueText();

    // Her last ticket of the night, paid with the service up.
    ASSERT_TRUE(until([&] { return queued().empty(); })) << queueText();
    const QString last = sellOne(QStringLiteral("card"));
    EXPECT_TRUE(barShows(QStringLiteral("Sale completed")));
    ASSERT_TRUE(until([&] { return unitDoc("tickets/" + last).value("status").toString() == "completed"; })) << queueText();
    // The counter has a fresh empty ticket ready, under a label no open ticket carries.
    ASSERT_TRUE(until([&] {
        // A single open ticket without lines means that both sold tickets have left the list. It
        // also makes front() valid for the next read.
        const auto* open = container().read(openTicketsProvider).value();
        return open && open->size() == 1 && open->front().lines.empty();
    }));
    const QString freshLabel = container().read(openTicketsProvider).value()->front().label;
    EXPECT_FALSE(freshLabel.isEmpty());

    // The shift closes: the empty ticket holds nothing to finish.
    ASSERT_NO_FATAL_FAILURE(menuEntry(counter, "closeShift"));
    // If a dialog comes up in place of the close screen, its title is put into the failure message
    // and names the obstacle.
    auto* close = waitShown<CloseShiftScreen>();
    ASSERT_NE(close, nullptr) << dialogTitle(openDialog()).toStdString();
    // The difference is empty until the screen can compute it, so the count is entered only
    // afterwards.
    ASSERT_TRUE(until([&] { return close->difference().has_value(); }));
    // One note of 50 gives a count of 50. The resulting difference is of no interest here; the
    // shift day test checks that sum.
    close->countField(50)->setText("1");
    QTest::mouseClick(close->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openDialog() != nullptr; }));
    // Index 1 is the second button of the dialog, the one that confirms. Closing also ends the
    // session, which is why the picker comes next.
    QTest::mouseClick(openDialog()->actionButton(1), Qt::LeftButton);
    ASSERT_TRUE(at("/operators"));

    // Signed in again after the last shift: the Z report without opening one.
    ASSERT_NO_FATAL_FAILURE(signIn("Arta Hoxha", "1234"));
    // With the shift closed, the gate offers to open a new one; the Z report is reached from this
    // screen.
    ASSERT_TRUE(gateShows(HomeView::openShift));
    auto* open = qobject_cast<OpenShiftScreen*>(gate()->current());
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open->zReportButton(), Qt::LeftButton);
    auto* z = waitShown<ZReportScreen>();
    ASSERT_NE(z, nullptr);
    // The closed shift has to appear in the report before it is made; a loaded but empty report
    // would not do.
    ASSERT_TRUE(until([&] { return z->data().has_value() && !z->data()->report.reports().empty(); }));
    EXPECT_TRUE(z->data()->openShifts.empty()) << "no shift was opened to reach it";
    QTest::mouseClick(z->makeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openDialog() != nullptr; }));
    QTest::mouseClick(openDialog()->actionButton(1), Qt::LeftButton);
    auto shifts = container().read(shiftRepositoryProvider);
    // Making the report is asynchronous, so the stored reports are fetched repeatedly until there
    // is exactly one.
    ASSERT_TRUE(until([&] { return testsupport::await(shifts->fetchZReports(unit_.businessUnitId, unit_.companyId)).size() == 1; }));
    EXPECT_FALSE(shift().has_value());
}

TEST_F(ServiceNightEndToEnd, TablesRoundsWhileTheServiceIsDownInvoiceSlipsAndASplitChargesWhatItShows) {
    // Each printer has its own process and directory, so counting documents per printer also
    // proves that food and drink go to different places. They start before the till because their
    // ports are needed for pointPrinterAt().
    PrinterProcess kitchen(PrinterProcess::Options{.outDir = dir_.filePath("kitchen")});
    PrinterProcess bar(PrinterProcess::Options{.outDir = dir_.filePath("bar")});
    ASSERT_TRUE(kitchen.started()) << kitchen.error().toStdString();
    ASSERT_TRUE(bar.started()) << bar.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(startTill(kRestaurant));
    ASSERT_NO_FATAL_FAILURE(signIn("Arta Hoxha", "1234"));
    ASSERT_NO_FATAL_FAILURE(pointPrinterAt("kitchen", kitchen.port()));
    ASSERT_NO_FATAL_FAILURE(pointPrinterAt("bar", bar.port()));
    ASSERT_NO_FATAL_FAILURE(openShift("50"));
    ASSERT_TRUE(gateShows(HomeView::tables));
    ASSERT_TRUE(until([&] { return itemOfCategory("KUZHINE") && itemOfCategory("PIJE"); }));
    // Copies, because the pointers from itemOfCategory() are tied to the catalog currently in the
    // provider.
    const PosItem food = *itemOfCategory("KUZHINE");
    const PosItem drink = *itemOfCategory("PIJE");

    // Sending leaves the table screen for /home, so the table is opened again for each further
    // step and the earlier pointer is given up. Null stands for any failure on the way, and the
    // caller asserts on it.
    const auto openTable = [&](const QString& tableId) -> TableSalesScreen* {
        router().go(tableLocation(tableId));
        if (!at(tableLocation(tableId))) return nullptr;
        auto* screen = qobject_cast<TableSalesScreen*>(router().currentPage());
        if (!screen || !until([&] { return screen->workspace()->isVisible() && !screen->workspace()->grid()->tiles().empty(); }))
            return nullptr;
        return screen;
    };
    // Empty means that the table has no open order. The later steps use exactly this to see that
    // an invoice or a split has closed it.
    const auto order = [&](const QString& tableId) -> std::optional<Ticket> {
        if (const auto* list = container().read(openOrdersProvider).value())
            for (const Ticket& t : *list)
                if (t.tableId == tableId) return t;
        return std::nullopt;
    };
    const auto lockShown = [&](TableSalesScreen* screen) {
        for (QWidget* w : screen->workspace()->cart()->findChildren<QWidget*>(QStringLiteral("lockBanner")))
            if (w->isVisibleTo(screen)) return true;
        return false;
    };
    const auto send = [&](TableSalesScreen* screen) {
        QPushButton* b = nullptr;
        EXPECT_TRUE(until([&] {
            // The caption depends on the state of the order, so either one is accepted. The button
            // is fetched at each poll and stays null if it never appears.
            b = buttonText(QStringLiteral("Send order"), screen);
            if (!b) b = buttonText(QStringLiteral("Send new order"), screen);
            return b && b->isEnabled();
        }));
        if (b) QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(at("/home")) << "back to the tables after sending";
    };

    // Round 1 and round 2 while the service is down: each slip at once, the table open.
    ASSERT_TRUE(cloud_.setEinvoiceMode("down"));
    TableSalesScreen* table = openTable("salla-1");
    ASSERT_NE(table, nullptr);
    table->addItem(food).ignore();
    table->addItem(drink).ignore();
    // The items are added asynchronously; sending before both lines are in the order could leave
    // one out of the round.
    ASSERT_TRUE(until([&] { return order("salla-1") && order("salla-1")->lines.size() == 2; }));
    send(table);
    // The slips arrive while the service is still down, so printing does not wait for
    // fiscalisation. Food goes to the kitchen and drink to the bar, one document each.
    ASSERT_TRUE(kitchen.waitForDocuments(1, 30s)) << kitchen.log().toStdString();
    ASSERT_TRUE(bar.waitForDocuments(1, 30s)) << bar.log().toStdString();
    table = openTable("salla-1");
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(lockShown(table)) << "the queued round leaves the table open";
    table->addItem(food).ignore();
    // The same food was already sent in round 1, so it becomes a third line and does not raise the
    // quantity of the first.
    ASSERT_TRUE(until([&] { return order("salla-1")->lines.size() == 3; }));
    send(table);
    // The count is cumulative: one slip from each round. The bar gets nothing new, as round 2
    // holds only food.
    ASSERT_TRUE(kitchen.waitForDocuments(2, 30s)) << kitchen.log().toStdString();
    // (The opening cash declaration may wait in the queue as well.)
    std::vector<PendingFiscalOp> rounds;
    // The filter keeps the order of the queue, so the first entry has to be round 1 and the second
    // round 2.
    for (const PendingFiscalOp& op : queued())
        if (op.functionName == "fiscalizeOrderRound") rounds.push_back(op);
    ASSERT_EQ(rounds.size(), 2u) << queueText();
    EXPECT_EQ(rounds[0].data.value("roundNumber").toInt(), 1);
    EXPECT_EQ(rounds[1].data.value("roundNumber").toInt(), 2);

    // The service is back: exactly two rounds, each with exactly its own lines.
    ASSERT_TRUE(cloud_.setEinvoiceMode("up"));
    runQueue();
    ASSERT_TRUE(until([&] { return queued().empty(); })) << queueText();
    // A run over the empty queue must change nothing; the two fiscal orders counted below would
    // become more if a round were sent again.
    runQueue();
    const store::Map stored = unitDoc("orders/salla-1");
    const store::List fiscalised = stored.value("fiscalOrders").toList();
    ASSERT_EQ(fiscalised.size(), 2u) << cloud_.log().toStdString();
    EXPECT_EQ(fiscalised[0].toMap().value("roundNumber").toInt(), 1);
    EXPECT_EQ(fiscalised[1].toMap().value("roundNumber").toInt(), 2);
    const std::vector<TicketLine> lines = order("salla-1")->lines;
    EXPECT_NEAR(fiscalised[0].toMap().value("total").toDouble(), lines[0].lineTotal() + lines[1].lineTotal(), 0.005);
    EXPECT_NEAR(fiscalised[1].toMap().value("total").toDouble(), lines[2].lineTotal(), 0.005);
    EXPECT_EQ(stored.value("currentRound").toInt(), 2);
    // The condition is never true, so this simply lets events run for a second. A surplus slip
    // would need that time to arrive, and without it the counts below would prove little.
    testsupport::waitUntil([] { return false; }, 1s);
    EXPECT_EQ(kitchen.documents().size(), 2) << "no second slip for a round";
    EXPECT_EQ(bar.documents().size(), 1);

    // An invoice with an unsent drink: its slip prints before the table is invoiced.
    table = openTable("salla-1");
    ASSERT_NE(table, nullptr);
    table->addItem(drink).ignore();
    // The first drink was sent already, so the new one is a line of its own, the fourth and the
    // only unsent one.
    ASSERT_TRUE(until([&] { return order("salla-1")->lines.size() == 4; }));
    table->changePaymentMethod(QStringLiteral("cash")).ignore();
    ASSERT_TRUE(until([&] {
        QPushButton* cta = invoiceButton(table->workspace()->cart());
        return order("salla-1")->paymentMethod == "cash" && cta && cta->isEnabled();
    }));
    invoiceButton(table->workspace()->cart())->click();
    // The bar's second document can only come from invoicing, because Send was not pressed for
    // this drink.
    ASSERT_TRUE(bar.waitForDocuments(2, 30s)) << bar.log().toStdString();
    // Comparing the first 12 characters still matches when a long description is cut or wrapped
    // further on.
    EXPECT_TRUE(bar.documents()[1].contains(drink.description.left(12))) << bar.documents()[1].toStdString();
    ASSERT_TRUE(until([&] { return !order("salla-1"); })) << queueText();
    const auto invoiced = invoicesOfTable("salla-1");
    ASSERT_EQ(invoiced.size(), 1u);
    // The invoice covers the whole table: two lines from round 1, one from round 2 and the drink
    // sent last.
    EXPECT_EQ(invoiced[0].value("lines").toList().size(), 4u);

    // A split of a discounted order charges each group what its column shows.
    table = openTable("salla-2");
    ASSERT_NE(table, nullptr);
    table->addItem(food).ignore();
    table->addItem(food).ignore();
    table->addItem(drink).ignore();
    // Three items make two lines, because the second food is still unsent and joins the first with
    // quantity 2.
    ASSERT_TRUE(until([&] { return order("salla-2") && order("salla-2")->lines.size() == 2; }));
    table->changeInvoiceDiscount(QStringLiteral("percent"), 7).ignore();
    // The discount must be in the order before the split opens, since the group totals are to
    // include it.
    ASSERT_TRUE(until([&] { return order("salla-2")->discountValue == 7; }));
    table->split().ignore();
    ASSERT_TRUE(until([&] { return table->splitScreen() != nullptr; }));
    SplitBillScreen* split = table->splitScreen();
    // Both groups get a method before the charge button is expected to be enabled.
    split->setPaymentMethod(0, QStringLiteral("cash"));
    split->setPaymentMethod(1, QStringLiteral("card"));
    std::vector<double> shownTotals;
    ASSERT_TRUE(until([&] {
        // The list is emptied at each sample. Otherwise one label seen in two polls would count as
        // two groups.
        shownTotals.clear();
        for (QLabel* l : split->findChildren<QLabel*>(QStringLiteral("groupTotal")))
            if (l->isVisibleTo(split)) shownTotals.push_back(l->text().toDouble());
        return shownTotals.size() == 2u;
    }));
    ASSERT_TRUE(split->chargeButton()->isEnabled());
    split->chargeButton()->click();
    ASSERT_TRUE(until([&] { return !order("salla-2"); })) << cloud_.log().toStdString();
    std::vector<double> charged;
    for (const store::Map& inv : invoicesOfTable("salla-2")) charged.push_back(inv.value("total").toDouble());
    // Invoices come in no set order, so both lists are sorted and compared smallest with smallest.
    // This pairs each charge with its column without knowing which invoice belongs to which group.
    std::sort(shownTotals.begin(), shownTotals.end());
    std::sort(charged.begin(), charged.end());
    ASSERT_EQ(charged.size(), 2u);
    EXPECT_NEAR(charged[0], shownTotals[0], 0.005);
    EXPECT_NEAR(charged[1], shownTotals[1], 0.005);
}

}  // namespace
}  // namespace tolv

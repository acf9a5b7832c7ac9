// Printing with real processes: tills (each an application run with its own data folder)
// on the database that tolv_cloud serves, printing to a running tolv_printer.
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "app/startup/app_runtime.h"
#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "app/root_message_bar.h"
#include "core/i18n/tr.h"
#include "features/printing/application/customer_receipt_printer.h"
#include "features/printing/application/order_slips.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/domain/customer_receipt_layout.h"
#include "features/printing/domain/esc_pos_builder.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/domain/line_edits.h"
#include "features/sales/domain/ticket.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/printer_process.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using testsupport::PrinterProcess;

// Checks printing from end to end, with tills that run in this process while the cloud and the
// virtual printers are processes of their own. A Till starts an application on the fixture's
// cloud, pairs it and signs an operator in without going through the screens. A test points a
// stored printer at the port of a PrinterProcess, sends it something and compares what reached
// that printer with the job documents in the database. Where a printer is away, the submitted job
// waits as pending, and the tests check that it prints exactly once when a printer answers on the
// same port again.
const PairedDevice kRestaurant{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "restaurant", "Restorant Bregdeti"};
// The queue's collection, shared by the tills of this unit. The ids in the path have to match
// those of kRestaurant, or jobs() would read an empty collection.
const QString kJobs = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/printJobs");


// One till: the application started on the cloud's database, paired with the restaurant
// and signed in as one of its operators.
class Till {
public:
    // networked: on the cloud's server with an offline cache of its own, else on its file.
    Till(const testsupport::CloudProcess& cloud, const QString& dataFolder, bool networked = false) {
        // Both kinds of till keep their own data in dataFolder; they differ in how they reach the
        // cloud's database.
        runtime_ = std::make_unique<AppRuntime>(networked ? e2e::networkedTillOptions(cloud, dataFolder)
                                                          : e2e::tillOptions(cloud, dataFolder));
        started_ = testsupport::await(runtime_->start(), 20s) == StartupResult::Shown;
        // Without a shown application there is nothing to pair or sign in. The tests assert
        // started() before they use the till.
        if (!started_) return;
        // Stores the pairing directly; the setup screen has a test of its own.
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired(kRestaurant));
        // The account's password is the operator's PIN followed by the suffix of this cloud
        // process, so the PIN alone would be refused.
        testsupport::await(container().read(firebaseAuthProvider)
                               ->signInWithEmailAndPassword("arta.hoxha@bregdeti.example", "1234" + cloud.pinSuffix()));
    }
    ~Till() {
        // What the runtime posts while it is taken down is run here, before the next till or the
        // fixture goes.
        runtime_.reset();
        async::drainPosted();
    }
    bool started() const { return started_; }
    // Valid only after a successful start, since it dereferences the runtime's container.
    state::ProviderContainer& container() { return *runtime_->container(); }

    // The demo's receipt printer, pointed at the virtual printer's port.
    PrinterConfig pointReceiptPrinterAt(quint16 port) {
        const std::vector<PrinterConfig> printers = testsupport::await(container().future(printersProvider));
        const std::optional<PrinterConfig> receipt = receiptPrinterOf(printers);
        // Throws because ASSERT macros cannot be used in a function that returns a value;
        // GoogleTest reports the exception as a failure of the test.
        if (!receipt) throw std::runtime_error("the demo has no receipt printer");
        return pointAt(*receipt, port);
    }
    // One of the demo's printers by id, pointed at a virtual printer's port.
    PrinterConfig pointPrinterAt(const QString& id, quint16 port) {
        for (const PrinterConfig& p : testsupport::await(container().future(printersProvider)))
            if (p.id == id) return pointAt(p, port);
        throw std::runtime_error("the demo has no such printer");
    }
    // The bar the root shows now, empty without one.
    static QString barText() {
        // Static because the bar is found through the global rootMessageBar and not through a
        // till's own runtime.
        ui::OverlayHost* host = rootMessageBar.currentState();
        ui::TransientBar* bar = host ? host->currentBar() : nullptr;
        return bar ? bar->text() : QString();
    }

private:
    // Takes a copy, changes only host and port and stores it under the same id. The printer list
    // is shared through the database, so another till gets the new port too. The returned copy is
    // what tests pass on when they submit a job.
    PrinterConfig pointAt(PrinterConfig p, quint16 port) {
        p.host = QStringLiteral("127.0.0.1");
        p.port = port;
        testsupport::await(container().notifier(printersProvider).upsert(p));
        return p;
    }

    std::unique_ptr<AppRuntime> runtime_;
    bool started_ = false;
};

PrinterProcess::Options inMode(const QString& mode) {
    PrinterProcess::Options o;
    o.mode = mode;
    return o;
}

PrinterProcess::Options onPort(quint16 port) {
    PrinterProcess::Options o;
    o.port = port;
    return o;
}

// A document of about size bytes whose first line is label, ended by a cut.
QByteArray documentOf(const PrinterConfig& printer, const QString& label, int size) {
    EscPosBuilder b = EscPosBuilder::forPrinter(printer);
    b.line(label);
    // Filler lines are added while the built document is more than 90 bytes short of size; the gap
    // leaves room for the last line and the cut. For size 300 the loop ends as soon as 210 bytes
    // are reached, so the result is near the size and not exact.
    const QString filler(40, QLatin1Char('x'));
    while (b.build().size() + 90 < size) b.line(filler);
    b.cut();
    return b.build();
}

// A receipt of a dozen lines: more than a stalled printer's window takes.
QByteArray sampleReceipt(const PrinterConfig& printer) {
    CustomerReceipt r;
    r.title = kReceiptTitleSale;
    r.printer = printer;
    r.seller.companyName = kRestaurant.companyName;
    // Twelve lines of 120 give a total of 1440. The first has a name of its own, which a test
    // looks for on the paper.
    for (int i = 0; i < 12; ++i) {
        TicketLine l;
        l.description = i == 0 ? QStringLiteral("Kafe ekspres") : QStringLiteral("Pjatë e ditës nr. %1").arg(i);
        l.unitPrice = 120;
        l.qty = 1;
        r.lines.push_back(l);
        r.total += 120;
    }
    return buildCustomerReceipt(r).build();
}

class PrintingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cloud_.started()) << cloud_.error().toStdString(); }
    // The name picks the data folder, so two tills of one test share the cloud but no local files.
    // EXPECT is used because a value is returned; callers assert started() themselves.
    std::unique_ptr<Till> till(const QString& name, bool networked = false) {
        auto t = std::make_unique<Till>(cloud_, dir_.filePath(name), networked);
        EXPECT_TRUE(t->started());
        return t;
    }
    std::vector<store::DocumentSnapshot> jobs(Till& t) {
        // Source::Server asks for the server's state, so a till's cached copy cannot pass for the
        // shared queue.
        return testsupport::await(t.container().read(databaseProvider).collection(kJobs).get(store::Source::Server)).docs;
    }
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return testsupport::waitUntil(done, limit);
    }

    // Tills and printers are locals of the tests, so they are gone before the cloud and the folder
    // are destroyed.
    testsupport::CloudProcess cloud_;
    QTemporaryDir dir_;
};

TEST_F(PrintingEndToEnd, AFiscalSalePrintsItsReceiptWithTheFiscalNumbers) {
    // Kept under the build folder for looking at.
    QDir out(e2e::buildDir() + "/printed/e2e-fiscal-sale");
    // Clears what an earlier run left, so the folder holds this run's documents only. It has to
    // happen before the printer starts writing there.
    out.removeRecursively();
    PrinterProcess printer(PrinterProcess::Options{.outDir = out.path()});
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    auto a = till("till-a");
    ASSERT_TRUE(a->started());
    // Done before the sale, because the receipt is printed by the application itself and goes to
    // whatever address is stored then.
    a->pointReceiptPrinterAt(printer.port());
    const QString company = kRestaurant.companyId;
    const QString unit = kRestaurant.businessUnitId;
    const QString uid = a->container().read(firebaseAuthProvider)->currentUser()->uid;

    // A counter ticket of two espressos and a double coffee, paid in cash.
    std::shared_ptr<SalesRepository> sales = a->container().read(salesRepositoryProvider);
    const QString ticket = testsupport::await(sales->createTicket({company, unit}, "Banaku 1", "", "", uid, "Arta Hoxha"));
    // A pricer that finds no price. The receipt below shows 100.00 each, so the price given with
    // the item stands.
    const Pricer price = [](const QString&, double) { return std::optional<double>(); };
    std::vector<TicketLine> lines;
    // addOrIncrementItem decides from the lines it is given, so the ticket is read back after each
    // call. With the first espresso in lines, the second raises its quantity instead of adding a
    // line, and the receipt shows 2 x 100.00.
    const auto add = [&](const ItemToAdd& item) {
        testsupport::await(sales->addOrIncrementItem({company, unit}, ticket, lines, item, price));
        const auto doc = testsupport::await(a->container().read(databaseProvider)
                                                .doc(QStringLiteral("companies/%1/businessUnits/%2/tickets/%3")
                                                         .arg(company, unit, ticket))
                                                .get());
        lines = Ticket::fromDoc(doc.id(), doc.data()).lines;
    };
    // 2 x 100 and 1 x 150 make the total of 350.00 expected below.
    add({"KAF-001", "Espresso", 100, "B", 20.0});
    add({"KAF-001", "Espresso", 100, "B", 20.0});
    add({"KAF-002", "Kafe e dyfishtë", 150, "B", 20.0});
    // Set before the ticket is completed, so that the completed sale carries it and the receipt
    // can name cash as the payment.
    testsupport::await(sales->updateTicketPaymentMethod({company, unit}, ticket, "cash"));
    testsupport::await(sales->completeTicket({company, unit}, ticket, std::nullopt, "shift-e2e"));

    // The queued call goes to the cloud; its success prints the receipt.
    testsupport::await(a->container().read(fiscalQueueProcessorProvider)->processQueue(true), 30s);
    ASSERT_TRUE(printer.waitForDocuments(1, 30s)) << printer.log().toStdString();
    const QString receipt = printer.documents().at(0);
    // The newline after an item's name makes the match end with the line, so a longer name
    // starting the same way does not count. The loop uses EXPECT, so one run lists all the missing
    // parts.
    for (const char* part : {"C B 2x2 | FATURË TATIMORE", "Bregdeti Hospitality sh.p.k.", "Restorant Bregdeti",
                             "L91526031K", "| Espresso\n", "2 copë x 100.00", "| Kafe e dyfishtë\n",
                             "TOTAL LEK:", "350.00", "Para në dorë", "NSLF: ", "NIVF: ", "[QR] http",
                             "======== cut ========"}) {
        EXPECT_TRUE(receipt.contains(QString::fromUtf8(part))) << part << "\n" << receipt.toStdString();
    }
    // The verification link carries the receipt's NSLF.
    const QString nslf = receipt.section("NSLF: ", 1).section('\n', 0, 0);
    // Needed before the next check: contains() is true for an empty string, so a missing number
    // would pass as found in the link.
    ASSERT_FALSE(nslf.isEmpty());
    const QString link = receipt.section("[QR] ", 1).section('\n', 0, 0);
    EXPECT_TRUE(link.contains(nslf)) << link.toStdString();

    // A non-fiscal sale prints through the repository's hook, without fiscal numbers.
    const QString second = testsupport::await(sales->createTicket({company, unit}, "Banaku 2", "", "", uid, "Arta Hoxha"));
    // The old lines belong to the first ticket, which already has this item; left in place, they
    // would make the call treat it as an increment.
    lines.clear();
    testsupport::await(sales->addOrIncrementItem({company, unit}, second, lines, {"KAF-002", "Kafe e dyfishtë", 150, "B", 20.0}, price));
    // Marked non-fiscal first, as the counter screen does before it completes without fiscalisation.
    testsupport::await(sales->setTicketNonFiscal({company, unit}, second, true));
    testsupport::await(sales->completeTicketNonFiscal({company, unit}, second, "shift-e2e"));
    // The printer counts documents from its start, so the second receipt is number 2 and sits at
    // index 1.
    ASSERT_TRUE(printer.waitForDocuments(2, 30s)) << printer.log().toStdString();
    const QString plain = printer.documents().at(1);
    // The newline right after the title tells this receipt from the fiscal one, whose title goes
    // on with another word.
    EXPECT_TRUE(plain.contains("C B 2x2 | FATURË\n")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("Tavolina: Banaku 2"));
    EXPECT_FALSE(plain.contains("NSLF"));
}

TEST_F(PrintingEndToEnd, AStalledPrinterFailsWithinTheLimitAndTheJobWaits) {
    // This printer takes the connection but stops reading, so the write limit is what ends the
    // attempt, not a refused connect.
    PrinterProcess printer(inMode("stall"));
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    auto a = till("till-a");
    ASSERT_TRUE(a->started());
    const PrinterConfig receipt = a->pointReceiptPrinterAt(printer.port());

    QElapsedTimer clock;
    clock.start();
    const PrintOutcome outcome = testsupport::await(
        a->container().read(printQueueProvider)->submit(sampleReceipt(receipt), "receipt", receipt, "FATURË · FATURË"),
        30s);
    EXPECT_FALSE(outcome.printed);
    // 4 s and 10 s add up to 14 s; the bound of 16 s leaves 2 s for the work around them. The 30 s
    // given to await is only there to stop a hang.
    EXPECT_LT(clock.elapsed(), 16'000) << "the connect and write limits are 4 s and 10 s";
    EXPECT_TRUE(outcome.failure.contains("took no data for 10 s")) << outcome.failure.toStdString();

    // A failed print is not lost: the job stays in the shared queue as pending and keeps its
    // payload, which a later attempt needs.
    const auto docs = jobs(*a);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].data().value("status").toString(), "pending");
    EXPECT_FALSE(docs[0].data().value("payload").toBytes().isEmpty());
    EXPECT_TRUE(printer.documents().isEmpty());
}

TEST_F(PrintingEndToEnd, TwoTillsShareTheQueueAndAJobPrintsOnceWhenThePrinterIsBack) {
    // A free port where no printer listens yet.
    quint16 port = 0;
    {
        // The probe picks a free port and gives it up when this block ends, so connecting to that
        // port fails until a printer is started on it.
        PrinterProcess probe;
        ASSERT_TRUE(probe.started()) << probe.error().toStdString();
        port = probe.port();
    }
    auto a = till("till-a");
    auto b = till("till-b");
    ASSERT_TRUE(a->started() && b->started());
    const PrinterConfig receipt = a->pointReceiptPrinterAt(port);
    // Either till may print the waiting job, so the test goes on only once the second till knows
    // the new port too. Until the list has loaded it has no value, hence the checks before the
    // port is compared.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& list = b->container().read(printersProvider);
            return list.value() && receiptPrinterOf(*list.value()) && receiptPrinterOf(*list.value())->port == port;
        },
        10s));

    const QByteArray bytes = sampleReceipt(receipt);
    const PrintOutcome outcome =
        testsupport::await(a->container().read(printQueueProvider)->submit(bytes, "receipt", receipt, "T1 · 1/2026"));
    // The job has to be left waiting here, or the rest of the test would show nothing about the
    // queue.
    ASSERT_FALSE(outcome.printed);

    // The printer comes back on that port.
    PrinterProcess back(onPort(port));
    ASSERT_TRUE(back.started()) << back.error().toStdString();
    // Nothing in the test asks for a retry: a till has to find the waiting job by itself.
    ASSERT_TRUE(back.waitForDocuments(1, 60s)) << "no till printed the waiting job";
    // The paper comes out before the job is marked, so done is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return jobs(*a).size() == 1 && jobs(*a)[0].data().value("status").toString() == "done"; },
                          10s));
    // Passes of both tills, at once and again once both see the job done: still printed once.
    for (Till* t : {a.get(), b.get()}) e2e::runPrintPass(t->container());
    // Each till has its own view of the queue, so both must see it empty before the second round
    // of passes means anything.
    ASSERT_TRUE(waitUntil([&] { return e2e::printQueueEmpty(a->container()) && e2e::printQueueEmpty(b->container()); },
                          30s));
    for (Till* t : {a.get(), b.get()}) e2e::runPrintPass(t->container());
    EXPECT_EQ(back.documents().size(), 1);
    EXPECT_TRUE(back.documents()[0].contains("| Kafe ekspres"));
    // Read through the other till, which shows that the result is in the shared database. A done
    // job stays as a record, but its payload is removed.
    const auto docs = jobs(*b);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].data().value("status").toString(), "done");
    EXPECT_FALSE(docs[0].data().contains("payload"));
}

TEST_F(PrintingEndToEnd, AResettingPrinterNeverCountsAsPrintedAndEveryJobPrintsOnceWhenItAccepts) {
    // This printer breaks connections off, which must count as a failure even if some bytes were
    // already sent.
    PrinterProcess resetting(inMode("refuse"));
    ASSERT_TRUE(resetting.started()) << resetting.error().toStdString();
    auto a = till("till-a");
    ASSERT_TRUE(a->started());
    const PrinterConfig receipt = a->pointReceiptPrinterAt(resetting.port());
    std::shared_ptr<PrintQueue> queue = a->container().read(printQueueProvider);
    QStringList labels;
    // Three sizes, from a few hundred bytes to 16 KiB, because a reset can hit before, during or
    // after the write depending on how much there is to send. Twenty of each give the 60 jobs
    // expected below.
    for (const int size : {300, 2700, 16 * 1024}) {
        for (int i = 0; i < 20; ++i) {
            const QString label = QStringLiteral("Receipt %1 B no. %2").arg(size).arg(i);
            labels << label;
            const PrintOutcome outcome =
                testsupport::await(queue->submit(documentOf(receipt, label, size), "receipt", receipt, label), 30s);
            ASSERT_FALSE(outcome.printed) << label.toStdString();
        }
    }
    const auto waiting = jobs(*a);
    ASSERT_EQ(waiting.size(), 60u);
    for (const auto& d : waiting) {
        EXPECT_EQ(d.data().value("status").toString(), "pending");
        EXPECT_FALSE(d.data().value("payload").toBytes().isEmpty());
    }
    EXPECT_TRUE(resetting.documents().isEmpty());

    // The printer accepts again on its address: each job prints, once.
    const quint16 port = resetting.port();
    resetting.stop();
    PrinterProcess back(onPort(port));
    ASSERT_TRUE(back.started()) << back.error().toStdString();
    ASSERT_TRUE(back.waitForDocuments(60, 60s)) << back.documents().size();
    // Waits for the queue and not only for the paper, since a job is marked done after it has
    // printed.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto docs = jobs(*a);
            return std::all_of(docs.begin(), docs.end(),
                               [](const auto& d) { return d.data().value("status").toString() == "done"; });
        },
        20s));
    // A pass once the till sees them all done: a copy it would send again is on paper by its end.
    ASSERT_TRUE(waitUntil([&] { return e2e::printQueueEmpty(a->container()); }, 30s));
    e2e::runPrintPass(a->container());
    const QStringList printed = back.documents();
    EXPECT_EQ(printed.size(), 60);
    // Counts copies per label, because 60 documents in all could also be one job printed twice and
    // another missing. The newline in the search keeps "no. 1" from matching "no. 10" to "no. 19".
    for (const QString& label : labels) {
        const auto copies = std::count_if(printed.begin(), printed.end(),
                                          [&](const QString& d) { return d.contains("| " + label + "\n"); });
        EXPECT_EQ(copies, 1) << label.toStdString();
    }
}

TEST_F(PrintingEndToEnd, AKitchenPrinterDownDuringServiceShowsTheWaiterABarAndPrintsTheSlipOnItsReturn) {
    PrinterProcess kitchen;
    ASSERT_TRUE(kitchen.started()) << kitchen.error().toStdString();
    auto a = till("till-a");
    ASSERT_TRUE(a->started());
    const PrinterConfig printer = a->pointPrinterAt("kitchen", kitchen.port());
    // The next lines take the first category code, and first() must not be called on an empty
    // list.
    ASSERT_FALSE(printer.categoryCodes.isEmpty());
    std::vector<PosItem> items(1);
    items[0].code = "PJT-001";
    // Slips are routed by category: the item gets one that the kitchen printer is set up for,
    // otherwise no slip would be made for it.
    items[0].categoryCode = printer.categoryCodes.first();
    // Sends one round with a single dish. The round number is part of the description, so the
    // slips of different rounds can be told apart on paper.
    const auto send = [&](int round) {
        OrderRound r;
        TicketLine l;
        l.itemCode = "PJT-001";
        l.description = QStringLiteral("Peshk i freskët, raundi %1").arg(round);
        l.qty = 1;
        r.lines = {l};
        r.roundNumber = round;
        r.tableName = "T7";
        testsupport::await(printOrderSlips(items, r, {printer}, a->container().read(printQueueProvider),
                                           a->container().read(printNoticeProvider)),
                           30s);
    };
    send(1);
    ASSERT_TRUE(kitchen.waitForDocuments(1));
    // The bar is for trouble only: a slip that printed must not raise it.
    EXPECT_TRUE(Till::barText().isEmpty()) << Till::barText().toStdString();

    // The kitchen printer goes off in the middle of service: the waiter is told at once.
    const quint16 port = kitchen.port();
    kitchen.stop();
    send(2);
    EXPECT_EQ(Till::barText(), tolv::tr(kOrderSlipQueuedText, printer.name));
    EXPECT_TRUE(Till::barText().contains("Kitchen"));

    // Back on: the slip comes out within 10 s, and only once.
    PrinterProcess again(onPort(port));
    ASSERT_TRUE(again.started()) << again.error().toStdString();
    QElapsedTimer since;
    since.start();
    // The wait is longer than the 10 s checked next, so a slow print is reported with its time
    // instead of as a slip that never came.
    ASSERT_TRUE(again.waitForDocuments(1, 15s));
    EXPECT_LT(since.elapsed(), 10'000);
    // A pass once the till sees the slip done: a copy it would send again is on paper by its end.
    ASSERT_TRUE(waitUntil([&] { return e2e::printQueueEmpty(a->container()); }, 30s));
    e2e::runPrintPass(a->container());
    // This is a new process with an empty list. One document therefore means that round 2 printed
    // once and round 1 was not sent again.
    ASSERT_EQ(again.documents().size(), 1);
    EXPECT_TRUE(again.documents()[0].contains("raundi 2"));
}

TEST_F(PrintingEndToEnd, AReceiptWhoseSaleCannotBeReadCanBePrintedAgain) {
    PrinterProcess printer;
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    // A networked till keeps an offline cache, so it can go on running while the cloud is down.
    auto a = till("till-a", true);
    ASSERT_TRUE(a->started());
    a->pointReceiptPrinterAt(printer.port());
    const store::Database db = a->container().read(databaseProvider);
    // Tells the connection's state by where a read is answered from: connected means that the
    // company document did not come from the cache. Each poll makes a new read, and a read that
    // fails or does not finish counts as not yet.
    const auto connected = [&](bool wanted) {
        return waitUntil(
            [&] {
                const auto f = db.doc("companies/" + kRestaurant.companyId).get();
                return testsupport::waitFor(f) && f.hasValue() && f.value().metadata().fromCache != wanted;
            },
            30s);
    };
    // The till must have reached the cloud once, which also gives its cache the document that is
    // read again while offline.
    ASSERT_TRUE(connected(true));

    // The cloud goes down; the sale reaches its database while this till cannot see it.
    const quint16 port = cloud_.port();
    const QString database = cloud_.databasePath();
    cloud_.kill();
    ASSERT_TRUE(connected(false));
    const QString unit = QStringLiteral("companies/%1/businessUnits/%2").arg(kRestaurant.companyId, kRestaurant.businessUnitId);
    TicketLine line;
    line.itemCode = "KAF-001";
    line.description = "Espresso";
    line.unitPrice = 100;
    line.qty = 1;
    line.vatPercent = 20;
    {
        // Opens the database file directly, which the stopped cloud no longer serves. The block
        // closes it again before the new cloud opens the same file.
        store::Database server(database);
        testsupport::await(server.doc(unit + "/invoices/inv-e2e").set(
            {{"lines", store::List{line.toMap()}}, {"total", 100}, {"label", "Banaku 3"}}));
    }
    const store::Map args{{"companyId", kRestaurant.companyId}, {"businessUnitId", kRestaurant.businessUnitId}};
    // Stands in for the moment after a successful fiscal call: the till learns the invoice's id,
    // but the invoice itself is neither in its cache nor within reach.
    testsupport::await(a->container().read(customerReceiptPrinterProvider)
                           ->afterFiscal("fiscalizeTableInvoice", args, QJsonObject{{"invoiceId", "inv-e2e"}}),
                       60s);
    ui::OverlayHost* host = rootMessageBar.currentState();
    ASSERT_NE(host, nullptr);
    ui::TransientBar* bar = host->currentBar();
    ASSERT_NE(bar, nullptr);
    // Only the beginning is compared, so the words the bar adds to the fixed message are left
    // open.
    EXPECT_TRUE(bar->text().startsWith(tolv::tr(kReceiptLostText, QString()))) << bar->text().toStdString();
    // Without a button the operator would see the message but could not print again.
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_TRUE(printer.documents().isEmpty());

    // Back up: the operator prints it again from the bar.
    testsupport::CloudProcess::Options o;
    // Seeding is off so that the database is carried on as it was left, with the invoice written
    // above.
    o.seedDemo = false;
    o.databasePath = database;
    o.port = port;
    testsupport::CloudProcess again(o);
    ASSERT_TRUE(again.started()) << again.error().toStdString();
    // Clicking before the till is connected again would only repeat the failed read.
    ASSERT_TRUE(connected(true));
    bar->actionButton()->click();
    ASSERT_TRUE(printer.waitForDocuments(1, 60s)) << printer.log().toStdString();
    EXPECT_TRUE(printer.documents()[0].contains("| Espresso\n")) << printer.documents()[0].toStdString();
}

}  // namespace
}  // namespace tolv

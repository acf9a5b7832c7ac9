// A venue with two tills on two "machines": tolv_cloud keeps the documents in a throwaway
// PostgreSQL cluster and serves them and sign-in over the network; each till is the
// application with its own data folder and its own cache file, and shares nothing with
// the other but the server.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/startup/app_runtime.h"
#include "core/services/auth_client_provider.h"
#include "core/services/database_provider.h"
#include "features/operator/domain/pos_operator.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/domain/customer_receipt_layout.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/domain/line_edits.h"
#include "features/sales/domain/ticket.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/table_sales_screen.h"
#include "features/shift/application/shift_providers.h"
#include "platform/auth/auth.h"
#include "platform/sqlite/connection.h"
#include "platform/store/store.h"
#include "platform/store/store_exception.h"
#include "platform/ui/overlay_host.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/failures.h"
#include "tests/support/pg_cluster.h"
#include "tests/support/printer_process.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using testsupport::PrinterProcess;

// These ids also appear spelled out in the path constants below, so a change here has to be made
// there too. The constants that copy from this object must stay after it, since objects in one
// source file are initialised in the order they are written.
const PairedDevice kRestaurant{"demo-bregdeti", "Bregdeti Hospitality sh.p.k.", "restaurant", "Restorant Bregdeti"};
const QString kCompany = kRestaurant.companyId;
const QString kUnit = kRestaurant.businessUnitId;
const QString kTickets = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/tickets");
const QString kPrintJobs = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/printJobs");

// The limit is a ceiling, not a delay: the condition is polled, and the result says whether it
// came true in time. Tests therefore have to check the returned bool.
template <class F>
bool until(F done, std::chrono::milliseconds limit = 30s) {
    return testsupport::waitUntil(done, limit);
}

// One till: the application on the cloud's server with its own cache, paired with the
// restaurant, an operator signed in, and a window that shows one table screen at a time.
class Till {
public:
    // The steps build on each other: the runtime owns the container, and pairing and sign-in go
    // through that container before any window exists. If the start fails, the constructor returns
    // early with no window and an empty user, so callers check started() before using anything
    // else.
    Till(const testsupport::CloudProcess& cloud, const QString& dataFolder, const QString& email, const QString& pin) {
        runtime_ = std::make_unique<AppRuntime>(e2e::networkedTillOptions(cloud, dataFolder));
        started_ = testsupport::await(runtime_->start(), 20s) == StartupResult::Shown;
        if (!started_) return;
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired(kRestaurant));
        // The password is made from the PIN and a suffix taken from the running server process, so
        // the same PIN has to be combined with the suffix of the server this till talks to.
        user_ = testsupport::await(container().read(firebaseAuthProvider)
                                       ->signInWithEmailAndPassword(email, pinPassword(pin, cloud.pinSuffix())));
        // The scope holds a pointer into the container that runtime_ owns, so it must not outlive
        // runtime_.
        scope_ = std::make_unique<state::ProviderScope>(&container());
        scope_->resize(1280, 800);
        ui::OverlayHost::install(scope_.get());
        scope_->show();
    }
    ~Till() {
        // The widgets go first because they read from the runtime's container. Posted work is
        // drained last, so that whatever the teardown itself queued does not spill into the next
        // test.
        scope_.reset();
        runtime_.reset();
        async::drainPosted();
    }
    bool started() const { return started_; }
    state::ProviderContainer& container() { return *runtime_->container(); }
    store::Database db() { return container().read(databaseProvider); }
    const auth::User& user() const { return user_; }

    // Once the till is connected and has caught up with the server.
    bool online() {
        // The company document may already be in the cache, so finding it proves nothing by
        // itself. Only an answer with fromCache false counts, and each poll issues a new read,
        // because an earlier one may have been answered while the till was still offline.
        auto company = db().doc(QStringLiteral("companies/") + kCompany);
        return until([&] {
            const auto f = company.get();
            return testsupport::waitFor(f) && f.hasValue() && f.value().exists() && !f.value().metadata().fromCache;
        });
    }

    // The new screen is handed to the scope as its child, and the raw pointer is kept so that
    // locked() can look inside the same screen the window shows.
    TableSalesScreen* openTable(const QString& tableId) {
        screen = new TableSalesScreen(tableId, TableNavigation{});
        scope_->setChild(screen);
        return screen;
    }
    // The shown cart says the table is someone else's.
    bool locked() {
        // isVisibleTo asks whether the banner would show if the screen did, so a banner that
        // exists but is hidden does not count. Before the first openTable there is no screen, and
        // the answer is false.
        if (!screen) return false;
        for (QWidget* w : screen->workspace()->cart()->findChildren<QWidget*>(QStringLiteral("lockBanner")))
            if (w->isVisibleTo(screen)) return true;
        return false;
    }
    // Null means that the catalogue has not loaded or has no items. The pointer leads into the
    // provider's own list, so take a copy if the item is needed after the event loop has run.
    const PosItem* anyItem() {
        const auto* catalog = container().read(salesCatalogProvider).value();
        return catalog && catalog->items && catalog->items->begin() != catalog->items->end() ? &*catalog->items->begin() : nullptr;
    }
    // Returns a copy of the first open order on the table. An empty result covers both a list that
    // has not loaded yet and a table without an order, which is why tests poll it.
    std::optional<Ticket> order(const QString& tableId) {
        if (const auto* list = container().read(openOrdersProvider).value())
            for (const Ticket& t : *list)
                if (t.tableId == tableId) return t;
        return std::nullopt;
    }
    // Copies the whole receipt printer configuration and changes just the port, then saves it
    // through this till's provider. Another till sees the new port only after the change has
    // reached it, so callers wait for that separately. Without a receipt printer the exception
    // fails the test.
    PrinterConfig pointReceiptPrinterAt(quint16 port) {
        const std::vector<PrinterConfig> printers = testsupport::await(container().future(printersProvider));
        const std::optional<PrinterConfig> receipt = receiptPrinterOf(printers);
        if (!receipt) throw std::runtime_error("the demo has no receipt printer");
        PrinterConfig p = *receipt;
        p.port = port;
        testsupport::await(container().notifier(printersProvider).upsert(p));
        return p;
    }

    // Null until openTable is called, and replaced by each further call.
    TableSalesScreen* screen = nullptr;

private:
    // Members are destroyed in reverse order, so scope_ has to stay declared after runtime_.
    std::unique_ptr<AppRuntime> runtime_;
    std::unique_ptr<state::ProviderScope> scope_;
    auth::User user_;
    bool started_ = false;
};

// Builds the bytes of a receipt with one line of 1 x 120. The total is set by hand to match and is
// not computed from the line. The print test later searches the printed output for this
// description.
QByteArray sampleReceipt(const PrinterConfig& printer) {
    CustomerReceipt r;
    r.title = kReceiptTitleSale;
    r.printer = printer;
    r.seller.companyName = kRestaurant.companyName;
    TicketLine l;
    l.description = QStringLiteral("Kafe ekspres");
    l.unitPrice = 120;
    l.qty = 1;
    r.lines.push_back(l);
    r.total = 120;
    return buildCustomerReceipt(r).build();
}

std::vector<TicketLine> linesOf(const store::DocumentSnapshot& doc) { return Ticket::fromDoc(doc.id(), doc.data()).lines; }

// The PostgreSQL cluster is shared, while the connection string, the server process and the data
// folders belong to one test. Tests that stop the cluster start it again themselves.
class MultiTillEndToEnd : public ::testing::Test {
protected:
    // A machine without a usable cluster skips the test, whereas a cluster that runs but gives no
    // connection string, or a server that does not start, fails it. TearDown runs in all these
    // cases, and resetting the empty till pointers does nothing.
    void SetUp() override {
        pg_ = testsupport::PgCluster::shared();
        if (!pg_->isRunning()) GTEST_SKIP() << "No PostgreSQL cluster: " << pg_->problem().toStdString();
        conninfo_ = pg_->freshConninfo();
        ASSERT_FALSE(conninfo_.isEmpty()) << pg_->problem().toStdString();
        testsupport::CloudProcess::Options o;
        o.postgres = conninfo_;
        cloud_ = std::make_unique<testsupport::CloudProcess>(o);
        ASSERT_TRUE(cloud_->started()) << cloud_->error().toStdString();
    }
    void TearDown() override {
        // The tills go while cloud_ and the data folder still exist, as both are destroyed later
        // with the fixture.
        b_.reset();
        a_.reset();
    }
    // Arta on till A, Besnik on till B, both online.
    void startTills() {
        a_ = std::make_unique<Till>(*cloud_, dir_.filePath("till-a"), "arta.hoxha@bregdeti.example", "1234");
        b_ = std::make_unique<Till>(*cloud_, dir_.filePath("till-b"), "besnik.krasniqi@bregdeti.example", "2222");
        // started() comes first because online() reads through the container, which is of use only
        // after a successful start.
        ASSERT_TRUE(a_->started() && b_->started());
        ASSERT_TRUE(a_->online()) << cloud_->log().toStdString();
        ASSERT_TRUE(b_->online()) << cloud_->log().toStdString();
    }
    // What the server holds, read by a fresh client straight from PostgreSQL.
    store::Database server() { return store::Database::onPostgres(conninfo_, {}); }

    // Not owned: the cluster comes from shared() and outlives the fixture.
    testsupport::PgCluster* pg_ = nullptr;
    QString conninfo_;
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::CloudProcess> cloud_;
    std::unique_ptr<Till> a_, b_;
};

TEST_F(MultiTillEndToEnd, ATableHeldOnOneTillIsLockedAndRefusedOnTheOther) {
    startTills();
    Till& a = *a_;
    Till& b = *b_;
    // Arta opens the table and taps an item from the catalogue.
    TableSalesScreen* onA = a.openTable("salla-1");
    ASSERT_TRUE(until([&] { return a.anyItem() != nullptr; })) << "till A's catalogue did not load";
    // Copied, because the pointer leads into the catalogue's list and the waits below let that
    // list be reloaded.
    const PosItem item = *a.anyItem();
    ASSERT_TRUE(until([&] { return onA->workspace()->isVisible(); }));
    testsupport::await(onA->addItem(item), 30s);
    ASSERT_TRUE(a.order("salla-1").has_value());

    // Till B hears of the order from the server and shows the table as Arta's.
    TableSalesScreen* onB = b.openTable("salla-1");
    // The order arriving and the banner being drawn are separate events, so both have to hold in
    // the same poll.
    ASSERT_TRUE(until([&] { return b.order("salla-1").has_value() && b.locked(); })) << cloud_->log().toStdString();
    ASSERT_TRUE(until([&] { return b.anyItem() != nullptr; })) << "till B's catalogue did not load";
    // Kept as the reference for the checks at the end, which compare the server and both tills
    // with this state.
    const Ticket held = *b.order("salla-1");
    EXPECT_EQ(held.operatorUid, a.user().uid);

    // Besnik's tap is refused, and so is every write behind the screen's back.
    EXPECT_EQ(testsupport::codeOf<store::StoreException>(onB->addItem(*b.anyItem())), "permission-denied");
    const ItemToAdd espresso{"KAF-001", "Espresso", 100, "B", 20.0};
    // A pricer that gives no price whatever it is asked.
    const Pricer price = [](const QString&, double) { return std::optional<double>(); };
    // Names Besnik as the operator, so the attempt below offers an order of his own on a table
    // that already has Arta's.
    SalesRepository::NewOrder mine;
    mine.label = QStringLiteral("Salla 1");
    mine.operatorUid = b.user().uid;
    mine.operatorName = b.user().displayName;
    auto salesOnB = b.container().read(salesRepositoryProvider);
    struct Attempt {
        const char* what;
        async::Future<void> write;
    };
    // All three writes start while the array is being built. The loop below merely collects their
    // results, so a refusal of one does not keep the next from being tried.
    const Attempt attempts[] = {
        {"note", salesOnB->updateOrderNote({kCompany, kUnit}, "salla-1", "mine now")},
        {"item", salesOnB->addOrIncrementOrderItem({kCompany, kUnit}, "salla-1", held.lines, espresso, price, {}, mine)},
        {"cancel", salesOnB->cancelOrder({kCompany, kUnit}, "salla-1", b.user().displayName, b.user().uid)},
    };
    for (const Attempt& t : attempts) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(testsupport::codeOf<store::StoreException>(t.write), "permission-denied");
    }

    // Nothing of B's reached the server, and both tills show Arta's order as it was.
    const auto onServer =
        testsupport::await(server().doc("companies/demo-bregdeti/businessUnits/restaurant/orders/salla-1").get());
    // The note would betray a landed note write, and the line count an added line.
    ASSERT_TRUE(onServer.exists());
    EXPECT_NE(onServer.data().value("note").toString(), "mine now");
    EXPECT_EQ(linesOf(onServer).size(), held.lines.size());
    for (Till* t : {&a, &b}) {
        SCOPED_TRACE(t->user().displayName.toStdString());
        // Polled rather than checked once, because a till may show its own write locally until the
        // server's refusal undoes it.
        EXPECT_TRUE(until([&] {
            const auto shown = t->order("salla-1");
            return shown && shown->lines.size() == held.lines.size() && shown->note != "mine now";
        }));
    }
    // The same banner must stay away on the till whose operator holds the table.
    EXPECT_FALSE(a.locked());
}

TEST_F(MultiTillEndToEnd, TwoZReportsAtOnceGetConsecutiveNumbers) {
    startTills();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Both reports are requested before either is awaited, so the two numberings can overlap.
    // Awaiting this one first would turn the test into two reports in a row.
    auto onA = a_->container().read(shiftRepositoryProvider)
                   ->createZReport(kUnit, kCompany, "Arta Hoxha", a_->user().uid, start, ZReport{});
    auto onB = b_->container().read(shiftRepositoryProvider)
                   ->createZReport(kUnit, kCompany, "Besnik Krasniqi", b_->user().uid, start, ZReport{});
    const int first = testsupport::await(onA, 30s).record.number;
    const int second = testsupport::await(onB, 30s).record.number;
    // Which till gets the lower number is left open. Numbers 5 and 4 give {4, 5} on both sides and
    // pass; 4 and 4 give {4} against {4, 5} and fail, as does a gap such as 4 and 6.
    EXPECT_EQ(std::set<int>({first, second}), (std::set<int>{std::min(first, second), std::min(first, second) + 1}));
    EXPECT_GE(std::min(first, second), 1);

    // Both tills and the server see the two reports under those numbers.
    for (Till* t : {a_.get(), b_.get()}) {
        SCOPED_TRACE(t->user().displayName.toStdString());
        // Looks for the two numbers among whatever reports the till returns, so further reports
        // would not disturb the check.
        ASSERT_TRUE(until([&] {
            const auto reports = testsupport::await(t->container().read(shiftRepositoryProvider)->fetchZReports(kUnit, kCompany));
            std::set<int> numbers;
            for (const auto& r : reports) numbers.insert(r.number);
            return numbers.count(first) && numbers.count(second);
        }));
    }
}

TEST_F(MultiTillEndToEnd, AFailedPrintJobIsPrintedOnceByATillThatReachesThePrinter) {
    // The probe runs just long enough to learn a port that a printer can listen on. When its block
    // ends nothing listens there, so the first print fails, and the later printer can take the
    // same port.
    quint16 port = 0;
    {
        PrinterProcess probe;
        ASSERT_TRUE(probe.started()) << probe.error().toStdString();
        port = probe.port();
    }
    startTills();
    const PrinterConfig receipt = a_->pointReceiptPrinterAt(port);
    // Till B has to know the new port before the job is queued, or it would try the printer at its
    // former one. The optional is tested before its port is read.
    ASSERT_TRUE(until([&] {
        const auto& list = b_->container().read(printersProvider);
        return list.value() && receiptPrinterOf(*list.value()) && receiptPrinterOf(*list.value())->port == port;
    }));
    const PrintOutcome outcome = testsupport::await(
        a_->container().read(printQueueProvider)->submit(sampleReceipt(receipt), "receipt", receipt, "T1 · 1/2026"), 30s);
    // The job has to fail at this point, otherwise nothing would be left waiting for the printer
    // that comes back.
    ASSERT_FALSE(outcome.printed);

    // Takes the port that the printer configuration and the waiting job already point at.
    PrinterProcess back(PrinterProcess::Options{.port = port});
    ASSERT_TRUE(back.started()) << back.error().toStdString();
    // No print pass has been run by hand so far, so this document has to come from the tills' own
    // retrying.
    ASSERT_TRUE(back.waitForDocuments(1, 60s)) << "no till printed the waiting job";
    auto jobs = [&] { return testsupport::await(server().collection(kPrintJobs).get()).docs; };
    // Paper coming out is not the end of the job: its status is written to the server separately,
    // so the test waits for that as well.
    ASSERT_TRUE(until([&] { return jobs().size() == 1 && jobs()[0].data().value("status").toString() == "done"; }));
    // Passes of both tills, at once and again once both see the job done: still printed once.
    for (Till* t : {a_.get(), b_.get()}) e2e::runPrintPass(t->container());
    // Used just for the failure message. Each job reads as id:status:claimer, with "-" when nobody
    // has claimed it. The inner jobs hides the outer lambda of that name.
    const auto view = [](Till* t) {
        QStringList out;
        if (const auto* jobs = t->container().read(printJobsProvider).value())
            for (const PrintJob& j : *jobs)
                out << QStringLiteral("%1:%2:%3").arg(j.id).arg(int(j.status)).arg(j.claimedBy.value_or("-"));
        else
            out << QStringLiteral("<not loaded>");
        return out.join(' ').toStdString();
    };
    ASSERT_TRUE(until([&] { return e2e::printQueueEmpty(a_->container()) && e2e::printQueueEmpty(b_->container()); }))
        << "a: " << view(a_.get()) << " b: " << view(b_.get()) << " server: "
        << jobs()[0].data().value("status").toString().toStdString();
    // By now both tills see an empty queue, so these passes should find nothing to print.
    for (Till* t : {a_.get(), b_.get()}) e2e::runPrintPass(t->container());
    EXPECT_EQ(back.documents().size(), 1);
    EXPECT_TRUE(back.documents()[0].contains("| Kafe ekspres"));
}

TEST_F(MultiTillEndToEnd, ATillCutOffSellsAndEveryWriteLandsInOrderOnce) {
    startTills();
    Till& a = *a_;
    auto sales = a.container().read(salesRepositoryProvider);
    // Created and awaited while still online, so the ticket is on the server before the cut and
    // the offline edits apply to an existing document.
    const QString ticket =
        testsupport::await(sales->createTicket({kCompany, kUnit}, "Banaku", "", "", a.user().uid, "Arta Hoxha"));
    const Pricer price = [](const QString&, double) { return std::optional<double>(); };

    // Cut off: every sale goes to the cache and waits there.
    a.db().setNetworkEnabled(false);
    std::vector<async::Future<void>> writes;
    QStringList codes;
    // Each add is given the lines it builds on, so the previous add must be visible in the cache
    // first. For i = 2 the read returns two lines, ITEM-2 is added, and the loop waits for three.
    // The returned futures cannot be awaited here, because they complete only when the server
    // confirms.
    for (int i = 0; i < 6; ++i) {
        const auto doc = testsupport::await(a.db().doc(kTickets + "/" + ticket).get());
        codes << QStringLiteral("ITEM-%1").arg(i);
        writes.push_back(sales->addOrIncrementItem({kCompany, kUnit}, ticket, linesOf(doc),
                                                   ItemToAdd{codes.back(), QStringLiteral("Artikull %1").arg(i), 100.0 + i,
                                                             "B", 20.0},
                                                   price));
        ASSERT_TRUE(until([&] {
            return linesOf(testsupport::await(a.db().doc(kTickets + "/" + ticket).get())).size() == size_t(i + 1);
        }));
    }
    std::vector<async::Future<QString>> created;
    for (int i = 0; i < 3; ++i)
        created.push_back(sales->createTicket({kCompany, kUnit}, QStringLiteral("Offline %1").arg(i), "", "",
                                              a.user().uid, "Arta Hoxha"));
    // Read back after them: the cache is done with every write before it.
    EXPECT_TRUE(testsupport::await(a.db().doc(kTickets + "/" + ticket).get()).metadata().hasPendingWrites);
    for (const auto& w : writes) EXPECT_FALSE(w.isReady()) << "confirmed while cut off";

    // Back: everything lands, in the order it was made, once.
    a.db().setNetworkEnabled(true);
    for (const auto& w : writes) testsupport::await(w, 30s);
    std::vector<QString> ids;
    for (const auto& c : created) ids.push_back(testsupport::await(c, 30s));
    const auto onServer = testsupport::await(server().doc(kTickets + "/" + ticket).get());
    // Comparing the lists in order catches a lost line, a doubled line and a swapped pair alike;
    // the expected order is ITEM-0 to ITEM-5.
    QStringList serverCodes;
    for (const TicketLine& l : linesOf(onServer)) serverCodes << l.itemCode;
    EXPECT_EQ(serverCodes, codes);
    const auto tickets = testsupport::await(server().collection(kTickets).get()).docs;
    // A count of 0 means that the ticket was lost, and 2 that it was sent twice.
    for (int i = 0; i < 3; ++i) {
        const QString label = QStringLiteral("Offline %1").arg(i);
        EXPECT_EQ(std::count_if(tickets.begin(), tickets.end(),
                                [&](const store::DocumentSnapshot& d) { return d.data().value("label").toString() == label; }),
                  1)
            << label.toStdString();
    }
    // And the other till sees the same.
    ASSERT_TRUE(until([&] {
        return linesOf(testsupport::await(b_->db().doc(kTickets + "/" + ticket).get())).size() == size_t(codes.size());
    }));
}

TEST_F(MultiTillEndToEnd, TheServerKilledMidCommitLosesNoAcknowledgedWrite) {
    startTills();
    Till& a = *a_;
    auto sales = a.container().read(salesRepositoryProvider);
    // Forty creations start without waiting for one another, so that the kill can find some
    // confirmed and others under way.
    std::vector<async::Future<QString>> created;
    for (int i = 0; i < 40; ++i)
        created.push_back(sales->createTicket({kCompany, kUnit}, QStringLiteral("Crash %1").arg(i), "", "",
                                              a.user().uid, "Arta Hoxha"));
    // Killed once some are confirmed and others are still on their way.
    ASSERT_TRUE(until([&] { return std::any_of(created.begin(), created.end(), [](const auto& f) { return f.isReady(); }); }));
    // Read while the process is alive; the replacement server needs both to take its place.
    const quint16 port = cloud_->port();
    const QString accounts = cloud_->databasePath();
    cloud_->kill();
    std::vector<QString> acknowledged;
    // hasValue rather than isReady, because a future that ended in an error is ready too but
    // acknowledges nothing.
    for (const auto& f : created)
        if (f.hasValue()) acknowledged.push_back(f.value());
    ASSERT_FALSE(acknowledged.empty());

    // Every acknowledged ticket is in PostgreSQL.
    for (const QString& id : acknowledged) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(testsupport::await(server().doc(kTickets + "/" + id).get()).exists());
    }

    // The server comes back on its address; the till sends the rest, none twice.
    testsupport::CloudProcess::Options o;
    // The replacement takes over the same database and the same accounts file, without seeding the
    // demo again. The port must also match, since the tills were started with the old address and
    // are not restarted.
    o.postgres = conninfo_;
    o.seedDemo = false;
    o.databasePath = accounts;
    o.port = port;
    testsupport::CloudProcess again(o);
    ASSERT_TRUE(again.started()) << again.error().toStdString();
    // These are the futures from before the kill. Those still pending have to complete through the
    // new process.
    for (const auto& f : created) testsupport::await(f, 60s);
    const auto tickets = testsupport::await(server().collection(kTickets).get()).docs;
    for (int i = 0; i < 40; ++i) {
        const QString label = QStringLiteral("Crash %1").arg(i);
        EXPECT_EQ(std::count_if(tickets.begin(), tickets.end(),
                                [&](const store::DocumentSnapshot& d) { return d.data().value("label").toString() == label; }),
                  1)
            << label.toStdString();
    }
    // The replacement server is a local object and is gone before TearDown runs, so the tills are
    // closed here while it is still up.
    b_.reset();
    a_.reset();
}

// Peak resident memory of a process, from /proc (0 where there is none).
qint64 peakMemoryBytes(qint64 pid) {
    // The kernel writes a line such as "VmHWM:  2048 kB". Dropping the six characters of the label
    // and taking the first word gives 2048, and times 1024 that is 2097152 bytes. A file that
    // cannot be opened, or that has no such line, gives 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// A year of invoices reaches a new till: the set is many times what may wait unsent on
// one socket, so it can only arrive page by page as the till reads it.
TEST_F(MultiTillEndToEnd, AFreshTillResyncsAHundredThousandInvoices) {
#ifdef TOLV_SANITIZED
    constexpr int kInvoices = 10'000;  // the sanitizers' overhead: the resync on a tenth
#else
    // Keep this a multiple of 1000: the seeding writes kInvoices / 1000 full batches, so a
    // remainder would never be written and the final count would not match.
    constexpr int kInvoices = 100'000;
#endif
    const QString invoices = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/invoices");
    {
        // Seeds the database directly, with no till running. The filler strings alone add 32 + 36
        // + 160 + 400 = 628 characters to each invoice, about 63 million over a hundred thousand,
        // which gives the resync its bulk.
        store::Database db = server();
        store::List lines;
        for (int l = 0; l < 6; ++l)
            lines.push_back(store::Value(store::Map{{"itemCode", QStringLiteral("ITEM-%1").arg(l)},
                                   {"description", QStringLiteral("Artikull i menyse numer %1 me pershkrim").arg(l)},
                                   {"unitPrice", 120.0 + l},
                                   {"qty", 1 + l % 3},
                                   {"vatRate", 20.0},
                                   {"round", 1}}));
        for (int b = 0; b < kInvoices / 1000; ++b) {
            auto batch = db.batch();
            // Batch b = 3 writes invoices 3000 to 3999. The numbers are padded to six digits, as
            // in inv-003000, so that sorting by name matches sorting by number.
            for (int i = b * 1000; i < (b + 1) * 1000; ++i)
                batch.set(db.doc(invoices + QStringLiteral("/inv-%1").arg(i, 6, 10, QLatin1Char('0'))),
                          store::Map{{"shiftId", "archive"},
                              {"label", QStringLiteral("Salla %1").arg(i % 40)},
                              {"operatorName", "Arta Hoxha"},
                              {"total", 1000.0 + i % 977},
                              {"lines", lines},
                              {"fiscal", store::Map{{"invoiceNumber", QStringLiteral("%1/2026").arg(i)},
                                             {"iic", QString(32, QLatin1Char('A'))},
                                             {"fic", QString(36, QLatin1Char('F'))},
                                             {"link", QString(160, QLatin1Char('l'))}}},
                              {"note", QString(400, QLatin1Char('n'))}});
            testsupport::await(batch.commit(), 60s);
        }
    }
    // Taken before the till is built, so the measured time includes its start and sign-in.
    const auto started = std::chrono::steady_clock::now();
    Till fresh(*cloud_, dir_.filePath("till-new"), "arta.hoxha@bregdeti.example", "1234");
    ASSERT_TRUE(fresh.started());
    // Counted in the till's own cache file.
    auto cached = [&] {
        // Opens a second connection to the file the till is using and counts its rows, so the
        // number does not come from the till's own query code. A result of -1 would mean that the
        // query gave no row, as distinct from a count of 0.
        sqlite::Connection cache(QDir(dir_.filePath("till-new")).filePath("cache.db"), "check");
        auto n = cache.prepare("SELECT count(*) FROM _store_documents WHERE parent = ?");
        n.bind(1, invoices);
        return n.step() ? n.int64(0) : -1;
    };
    // Refused until the till's cache holds the operator's own documents, then found.
    ASSERT_TRUE(until([&] {
        // Reads from the cache alone, so the server cannot answer in its place. An error counts as
        // not there yet and the poll goes on. The invoice with the highest number stands for the
        // end of the resync; the count below then shows whether others were skipped.
        const auto last = fresh.db()
                              .doc(invoices + QStringLiteral("/inv-%1").arg(kInvoices - 1, 6, 10, QLatin1Char('0')))
                              .get(store::Source::Cache);
        return testsupport::waitFor(last) && last.hasValue() && last.value().exists();
    }, 600s)) << cloud_->log().toStdString();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(cached(), kInvoices);
    EXPECT_TRUE(fresh.online());
    // Both figures are recorded with the test result and have no limit to pass. The memory figure
    // is 0 on a platform without /proc.
    RecordProperty("resync_ms", std::to_string(took.count()));
    RecordProperty("server_peak_bytes", std::to_string(peakMemoryBytes(cloud_->pid())));
    const QString log = cloud_->log();
    EXPECT_FALSE(log.contains(QStringLiteral("closed:"))) << log.toStdString();
}

// The server's database away: PostgreSQL stopped for half a minute while both tills sell.
// tolv_cloud stays up and says so once, the tills go offline and come back, and every
// sale lands once.
TEST_F(MultiTillEndToEnd, PostgresStoppedWhileTillsSellKeepsTheServerUpAndLosesNothing) {
    startTills();
    std::vector<async::Future<QString>> created;
    std::vector<QString> labels;
    // Adds one label and one future per sale, in the same order. The check on unconfirmed sales
    // further down relies on that order.
    auto sell = [&](Till& t, const QString& label) {
        labels.push_back(label);
        created.push_back(t.container().read(salesRepositoryProvider)
                              ->createTicket({kCompany, kUnit}, label, "", "", t.user().uid, t.user().displayName));
    };
    // Asks for the server's copy explicitly, because the cache would answer even during the
    // outage. Both an error and ten seconds without an answer count as not reachable.
    auto serverRead = [&](Till& t) {
        const auto f = t.db().doc(QStringLiteral("companies/") + kCompany).get(store::Source::Server);
        return testsupport::waitFor(f, 10s) && f.hasValue();
    };
    for (int i = 0; i < 3; ++i) {
        sell(*a_, QStringLiteral("Before A%1").arg(i));
        sell(*b_, QStringLiteral("Before B%1").arg(i));
    }
    // These six must be confirmed before the database stops, so that what is still pending later
    // belongs to the outage.
    for (const auto& f : created) testsupport::await(f, 30s);

    pg_->stop();
    const auto stoppedAt = std::chrono::steady_clock::now();
    int round = 0;
    // Each round sells once on each till and then runs the event loop for a second, so that
    // sending and retrying can go on. The number of rounds depends on the machine, so it is
    // counted rather than assumed.
    while (std::chrono::steady_clock::now() - stoppedAt < 30s) {
        sell(*a_, QStringLiteral("Down A%1").arg(round));
        sell(*b_, QStringLiteral("Down B%1").arg(round));
        ++round;
        testsupport::pump(1s);
        ASSERT_TRUE(cloud_->running()) << cloud_->log().toStdString();
    }
    // Both tills know they are cut off from the store and kept every sale.
    EXPECT_FALSE(serverRead(*a_));
    EXPECT_FALSE(serverRead(*b_));
    // Two sales per round make the last 2 * round futures the ones from the outage. With 30 rounds
    // there are 66 in all, and the range starts at index 6, just past the confirmed ones.
    EXPECT_TRUE(std::none_of(created.end() - 2 * round, created.end(), [](const auto& f) { return f.isReady(); }));

    ASSERT_TRUE(pg_->start()) << pg_->problem().toStdString();
    for (const auto& f : created) testsupport::await(f, 60s);
    // Delivered sales do not by themselves show that reads work again, so both tills also have to
    // get an answer from the server.
    EXPECT_TRUE(until([&] { return serverRead(*a_) && serverRead(*b_); }));
    const auto tickets = testsupport::await(server().collection(kTickets).get()).docs;
    for (const QString& label : labels)
        EXPECT_EQ(std::count_if(tickets.begin(), tickets.end(),
                                [&](const store::DocumentSnapshot& d) { return d.data().value("label").toString() == label; }),
                  1)
            << label.toStdString();
    // One line when the outage began and one when it ended, not one per till and retry.
    ASSERT_TRUE(cloud_->waitForLog(QStringLiteral("answers again"), 20'000)) << cloud_->log().toStdString();
    // Copied after the wait for the recovery line, so that both messages are in the text being
    // counted.
    const QString log = cloud_->log();
    EXPECT_EQ(log.count(QStringLiteral("database is unavailable")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("answers again")), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Store stream for"))) << log.toStdString();
}

// A server that boots before its database: it starts, says so once, answers
// "unavailable", and serves once PostgreSQL is up, without a restart.
TEST_F(MultiTillEndToEnd, TheServerStartedBeforePostgresServesOnceItIsUp) {
    startTills();
    // Both are read before the stop, because the second server has to come up at the same address
    // with the same accounts.
    const quint16 port = cloud_->port();
    const QString accounts = cloud_->databasePath();
    // The server stops before the database, so the first process never sees the outage, and the
    // log lines checked below come from the second one.
    cloud_->stop();
    pg_->stop();

    testsupport::CloudProcess::Options o;
    o.postgres = conninfo_;
    o.seedDemo = false;
    o.databasePath = accounts;
    o.port = port;
    testsupport::CloudProcess early(o);
    ASSERT_TRUE(early.started()) << early.error().toStdString();
    // The function call below waits for this line, so that the server has already noticed the
    // missing database when it is asked.
    ASSERT_TRUE(early.waitForLog(QStringLiteral("database is unavailable"))) << early.log().toStdString();
    const auto call = testsupport::callFunction(early.baseUrl(), QStringLiteral("listCompaniesForSetup"), QJsonValue());
    EXPECT_EQ(call.httpStatus, 503) << call.raw.toStdString();

    // The till reaches a server that has no database behind it. The sale has to stay pending,
    // neither confirmed nor failed.
    auto sale = a_->container().read(salesRepositoryProvider)
                    ->createTicket({kCompany, kUnit}, "Early", "", "", a_->user().uid, "Arta Hoxha");
    // Leaves time for a wrong confirmation to arrive; checked at once, the future would be pending
    // in any case.
    testsupport::pump(3s);
    EXPECT_FALSE(sale.isReady());
    EXPECT_TRUE(early.running());

    ASSERT_TRUE(pg_->start()) << pg_->problem().toStdString();
    // The same future from before the database was up, so the till must have kept the sale and
    // sent it without being asked again.
    const QString id = testsupport::await(sale, 60s);
    EXPECT_TRUE(testsupport::await(server().doc(kTickets + "/" + id).get()).exists());
    EXPECT_TRUE(early.running());
    EXPECT_EQ(testsupport::callFunction(early.baseUrl(), QStringLiteral("listCompaniesForSetup"), QJsonValue()).httpStatus, 200);
    const QString log = early.log();
    EXPECT_EQ(log.count(QStringLiteral("database is unavailable")), 1) << log.toStdString();
    // As in the kill test, the second server is local to this test, so the tills have to close
    // before it does.
    b_.reset();
    a_.reset();
}

}  // namespace
}  // namespace tolv

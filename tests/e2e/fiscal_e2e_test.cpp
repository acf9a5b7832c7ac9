// A counter till against the local cloud and its e-invoicing simulator, over real HTTP:
// a fiscal completion made while the service is down waits in the till's queue, survives
// a restart of the till, and is fiscalised exactly once when the service is back; a
// refusal of the service reaches the operator instead of the queue; a split made before
// the sale changed is refused whole; and a day of sales with discounts and returns adds up
// to the cent in the shift report, the Z report and the invoices.
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cmath>

#include "app/startup/app_runtime.h"
#include "core/functions/functions_provider.h"
#include "core/json/json_text.h"
#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/operator/domain/pos_operator.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/returns/domain/return_selection.h"
#include "features/sales_screens/domain/split_plan.h"
#include "features/shift/application/shift_report_service.h"
#include "features/sales/application/sales_repository_provider.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/ui/transient_bar.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;

// The company and the unit must exist in the cloud's demo data: the item list is read below the
// first, and document paths are built from both.
const QString kCompanyId = QStringLiteral("demo-bregdeti");
const QString kBeachBar = QStringLiteral("beach-bar");
// No test opens a shift with this id. It is only the key that ties completions, returns and the
// hand-built PosShift of the last test together.
const QString kShift = QStringLiteral("shift-e2e");


// Takes plain milliseconds and gives 15 s by default. It returns the outcome instead of failing
// the test itself, so callers wrap it in ASSERT_TRUE.
template <class P>
bool waitUntil(P done, int ms = 15000) {
    return testsupport::waitUntil(done, std::chrono::milliseconds(ms));
}

// GoogleTest builds a new fixture for each test, so each gets its own cloud process and its own
// folder, and neither invoices nor queued operations carry over to the next. A test calls
// startTill() and then pairAndSignIn() before it uses repo(), processor() or queued(), since all
// of these go through the running till's container. A second startTill() in the same test is a
// restart: folder and cloud stay, the runtime is new.
class FiscalEndToEnd : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which copes
    // with a runtime that was never created.
    void SetUp() override { ASSERT_TRUE(cloud().started()) << cloud().error().toStdString(); }
    void TearDown() override {
        // The till goes while the cloud and the data folder still exist. The posted work is
        // drained afterwards, so that none of it is left for the next test.
        runtime_.reset();
        async::drainPosted();
    }

    // A till process as start-up makes it: a new container on the same data folder.
    void startTill() {
        // The old runtime must be gone before the new one is made. Assigning make_unique directly
        // would construct the second till while the first still had the folder open.
        runtime_.reset();
        async::drainPosted();
        // The "till" folder has the same path on every call within a test, which is how a
        // restarted till finds its stored queue and session again.
        runtime_ = std::make_unique<AppRuntime>(e2e::tillOptions(cloud(), dir_.filePath("till")));
        runtime_->rootWidget()->resize(1280, 800);
        runtime_->rootWidget()->show();
        ASSERT_EQ(testsupport::await(runtime_->start(), 20s), StartupResult::Shown);
    }
    // Pairing comes first, then sign-in. The method returns void because ASSERT macros can only be
    // used in functions that return nothing.
    void pairAndSignIn() {
        testsupport::await(container().notifier(pairedDeviceProvider).setPaired({kCompanyId, "", kBeachBar, ""}));
        // The password is derived from the PIN and the cloud's suffix. tillOptions() hands the
        // same suffix to the till, so both sides derive alike.
        testsupport::await(container().read(firebaseAuthProvider)
                               ->signInWithEmailAndPassword("arta.hoxha@bregdeti.example",
                                                            pinPassword("1234", cloud().pinSuffix())));
        // The completed sign-in call is not taken as enough: uid() dereferences this provider's
        // optional, so it has to hold a value before a test goes on.
        ASSERT_TRUE(waitUntil([&] { return container().read(signedInUidProvider).has_value(); }));
    }

    // Valid only while a started runtime exists. After a restart the reference belongs to a
    // destroyed till, so fetch it again rather than keeping it.
    state::ProviderContainer& container() { return *runtime_->container(); }
    // The signed-in operator, whom the till names on every sale it writes.
    QString uid() { return *container().read(signedInUidProvider); }
    SalesRepository& repo() { return *container().read(salesRepositoryProvider); }
    FiscalQueueProcessor& processor() { return *container().read(fiscalQueueProcessorProvider); }
    // Lists what is stored for the unit, without running a pass.
    std::vector<PendingFiscalOp> queued() {
        return testsupport::await(container().read(fiscalQueueRepositoryProvider)->list(kBeachBar));
    }
    // Asks for the server's state rather than a cached one. A missing document gives an empty map,
    // so a poll on one of its fields sees an empty value and simply tries again.
    store::Map ticketDoc(const QString& id) {
        const auto snap = testsupport::await(
            container()
                .read(databaseProvider)
                .doc(QStringLiteral("companies/%1/businessUnits/%2/tickets/%3").arg(kCompanyId, kBeachBar, id))
                .get(store::Source::Server));
        return snap.exists() ? snap.data() : store::Map{};
    }
    // An open ticket with one line of the demo's first item.
    QString ticketWithALine() {
        const auto items = testsupport::await(
            container().read(databaseProvider).collection("companies/" + kCompanyId + "/ITEM").limit(1).get());
        // EXPECT instead of ASSERT, because a function that returns a value cannot use the fatal
        // macros.
        EXPECT_EQ(items.size(), 1);
        const store::Map& item = items.docs.at(0).data();
        const QString id = testsupport::await(repo().createTicket({kCompanyId, kBeachBar}, "Tab", "", "", "demo-arta", "Arta"));
        // Only the code comes from the demo's item. Name, price and VAT are fixed here, and the
        // price callback answers the same 2.5 whatever code it is asked for.
        testsupport::await(repo().addOrIncrementItem({kCompanyId, kBeachBar}, id, {},
                                                     {item.value("Code").toString(), "Item", 2.5, "B", 20},
                                                     [](const QString&, double) { return std::optional<double>(2.5); }));
        return id;
    }
    // An open ticket with these lines, discount and method; its id.
    QString ticketOf(const std::vector<TicketLine>& lines, const QString& discountType = {}, double discount = 0,
                     const QString& method = "cash") {
        // The sale is opened under the signed-in uid, the same one the last test puts in its shift
        // as operator.
        const QString id = testsupport::await(repo().createTicket({kCompanyId, kBeachBar}, "Tab", "", "", uid(), "Arta"));
        testsupport::await(repo().updateTicketLines({kCompanyId, kBeachBar}, id, lines));
        // Without a type no discount is written at all. With "percent" the number is a percentage,
        // with "value" an amount of money.
        if (!discountType.isEmpty())
            testsupport::await(repo().updateTicketDiscount({kCompanyId, kBeachBar}, id, discountType, discount));
        testsupport::await(repo().updateTicketPaymentMethod({kCompanyId, kBeachBar}, id, method));
        return id;
    }
    // Price comes before quantity: item("BIRRE", 2.5, 3) is three at 2.50, so 7.50. The code
    // doubles as the description.
    static TicketLine item(const QString& code, double price, double qty) {
        TicketLine l;
        l.itemCode = code;
        l.description = code;
        l.unitPrice = price;
        l.qty = qty;
        l.vatCode = "B";
        l.vatPercent = 20;
        return l;
    }
    // A snapshot of the stored ticket. It does not follow later changes, which the stale split
    // test relies on.
    Ticket sale(const QString& id) { return Ticket::fromDoc(id, ticketDoc(id)); }
    std::vector<store::DocumentSnapshot> unitDocs(const QString& collection) {
        return testsupport::await(container()
                                      .read(databaseProvider)
                                      .collection(QStringLiteral("companies/%1/businessUnits/%2/%3").arg(kCompanyId, kBeachBar, collection))
                                      .get(store::Source::Server))
            .docs;
    }
    // The total an invoice was signed and linked for, in cents.
    static qint64 linkedCents(const store::Map& doc) {
        // The total is a query parameter of the link. llround is needed because a decimal amount
        // times 100 can land just below the whole cent, and a cast would then lose one.
        const QString link = doc.value("fiscal").toMap().value("link").toString();
        return std::llround(QUrlQuery(QUrl(link).query()).queryItemValue("total").toDouble() * 100);
    }
    // Empty as long as the document has no fiscal map, so a non-empty result serves as the sign
    // that the sale was invoiced.
    static QString invoiceNumberOf(const store::Map& doc) {
        return doc.value("fiscal").isMap() ? doc.value("fiscal").toMap().value("invoiceNumber").toString() : QString();
    }

    // Members are destroyed in reverse order, so the folder declared first outlives both the cloud
    // process and the till.
    QTemporaryDir dir_;
    testsupport::CloudProcess& cloud() { return *cloud_; }
    std::unique_ptr<testsupport::CloudProcess> cloud_ = std::make_unique<testsupport::CloudProcess>();
    std::unique_ptr<AppRuntime> runtime_;
};

}  // namespace

// The simulator's mode is switched around the restart, and the same operation is later put back in
// the queue, so that both a lost completion and a doubled one would show up.
TEST_F(FiscalEndToEnd, QueuedWhileDownSurvivesARestartAndIsFiscalisedOnce) {
    // Set before the till exists, so the first pass is sure to meet the outage.
    ASSERT_TRUE(cloud().setEinvoiceMode("down"));
    startTill();
    pairAndSignIn();
    const QString ticket = ticketWithALine();
    testsupport::await(repo().completeTicket({kCompanyId, kBeachBar}, ticket, std::nullopt, kShift));
    // completeTicket() only queues the operation; the ticket changes once a pass has got it
    // through, which is why it is still "open" further down.
    ASSERT_EQ(queued().size(), 1u);
    testsupport::await(processor().processQueue());
    auto ops = queued();
    ASSERT_EQ(ops.size(), 1u) << "the service is down: the completion waits";
    // An outage does not count as an attempt. A refusal does, as the next test shows with a count
    // of 1.
    EXPECT_EQ(ops[0].attemptCount, 0);
    // A copy, because the operation is queued a second time after the queue has been emptied.
    const PendingFiscalOp op = ops[0];
    EXPECT_EQ(ticketDoc(ticket).value("status").toString(), "open");

    // The till restarts, a fresh container on the same preferences and database, while
    // tolv_cloud runs on; then the service comes back.
    runtime_.reset();
    startTill();
    // Switched on only after the till is up, so that starting it cannot issue the invoice and the
    // operation found next is the one kept across the restart.
    ASSERT_TRUE(cloud().setEinvoiceMode("up"));
    ASSERT_TRUE(container().read(signedInUidProvider).has_value()) << "the session survives the restart";
    ASSERT_EQ(queued().size(), 1u);
    testsupport::await(processor().processQueue());
    EXPECT_TRUE(queued().empty());
    // The cloud's commit reaches this till's database within its change poll.
    ASSERT_TRUE(waitUntil([&] { return ticketDoc(ticket).value("status").toString() == "completed"; }))
        << cloud().log().toStdString();
    const store::Map done = ticketDoc(ticket);
    ASSERT_TRUE(done.value("fiscal").isMap());
    const store::Map fiscal = done.value("fiscal").toMap();
    for (const char* key : {"invoiceNumber", "iic", "fic", "link", "totalPrice"})
        EXPECT_TRUE(fiscal.contains(key)) << key;
    EXPECT_EQ(fiscal.value("iic").toString().size(), 32);

    // A forced retry of the same operation is answered from the first call's record.
    testsupport::await(container().read(fiscalQueueRepositoryProvider)->enqueue(kBeachBar, op));
    // True forces the pass. The queue must empty as it would after a first success, although no
    // new invoice may result.
    testsupport::await(processor().processQueue(true));
    EXPECT_TRUE(queued().empty());
    // The whole map is compared, so a second invoice with a new number or code would fail here
    // even if the status looked right.
    EXPECT_EQ(ticketDoc(ticket).value("fiscal").toMap(), fiscal);

    // Exactly one invoice was issued: the next sale takes the next number.
    const QString next = ticketWithALine();
    testsupport::await(repo().completeTicket({kCompanyId, kBeachBar}, next, std::nullopt, kShift));
    testsupport::await(processor().processQueue());
    ASSERT_TRUE(waitUntil([&] { return !invoiceNumberOf(ticketDoc(next)).isEmpty(); }));
    const QString first = invoiceNumberOf(ticketDoc(ticket));
    const QString second = invoiceNumberOf(ticketDoc(next));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // The part before the slash is the running number. If the first sale has 7, the next must have
    // 8; a second invoice from the forced retry would have used up 8 and made it 9.
    EXPECT_EQ(second.section('/', 0, 0).toInt(), first.section('/', 0, 0).toInt() + 1) << first.toStdString() << " "
                                                                                     << second.toStdString();
}

TEST_F(FiscalEndToEnd, ARefusalOfTheServiceIsShownNotQueued) {
    startTill();
    pairAndSignIn();
    // Switched after sign-in, so only the fiscal calls of this test meet the refusal.
    ASSERT_TRUE(cloud().setEinvoiceMode("refuse"));

    // A direct call: the service's own answer reaches the operator, nothing is queued.
    const QString ticket = ticketWithALine();
    const Ticket sale = Ticket::fromDoc(ticket, ticketDoc(ticket));
    // One group holding all the lines makes this a split in form only. It is used because a split
    // calls the cloud directly, while completeTicket() goes through the queue.
    auto split = repo().splitTicket({kCompanyId, kBeachBar}, {SplitGroup{sale.lines, 0, "cash"}}, sale, kShift);
    // waitFor only waits until the future settles. The failure is wanted here and is examined
    // below through error().
    ASSERT_TRUE(testsupport::waitFor(split, 20s));
    ASSERT_TRUE(split.isFailed());
    try {
        std::rethrow_exception(split.error());
    } catch (const CallableException& e) {
        EXPECT_EQ(e.code(), "failed-precondition");
        // The code alone does not prove who refused: a split of a changed sale fails with
        // "failed-precondition" too. The wording shows that the service's answer came through.
        EXPECT_TRUE(e.message().contains("refused")) << e.message().toStdString();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not the service's refusal: " << e.what();
    }
    EXPECT_TRUE(queued().empty());

    // A queued completion that the service refuses is counted and shown in a red bar.
    testsupport::await(repo().completeTicket({kCompanyId, kBeachBar}, ticket, std::nullopt, kShift));
    testsupport::await(processor().processQueue());
    const auto ops = queued();
    // The refused operation stays in the queue with its attempt counted; it is not dropped.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].attemptCount, 1);
    ASSERT_TRUE(waitUntil([&] { return !runtime_->rootWidget()->findChildren<ui::TransientBar*>().isEmpty(); }));
    const auto bars = runtime_->rootWidget()->findChildren<ui::TransientBar*>();
    // Only the prefix is checked, so the reason after the colon may vary. fromUtf8 is needed for
    // the dash, which is not ASCII.
    EXPECT_TRUE(bars.back()->text().startsWith(QString::fromUtf8("Complete ticket — ") + ticket + ": "))
        << bars.back()->text().toStdString();
    EXPECT_EQ(ticketDoc(ticket).value("status").toString(), "open");
}

TEST_F(FiscalEndToEnd, ASplitMadeBeforeTheSaleChangedIsRefusedWithNothingInvoicedOrDeleted) {
    startTill();
    pairAndSignIn();
    const QString ticket = ticketOf({item("PIZZA", 7.5, 2), item("BIRRE", 2.5, 3)});
    // Taken before the coffee is added, so it holds two lines while the stored ticket will have
    // three.
    const Ticket seen = sale(ticket);
    // Another till adds a coffee while this one splits what it saw.
    testsupport::await(repo().updateTicketLines({kCompanyId, kBeachBar}, ticket,
                                                {item("PIZZA", 7.5, 2), item("BIRRE", 2.5, 3), item("KAFE", 1, 1)}));
    const Split groups{{seen.lines[0]}, {seen.lines[1]}};
    // Groups and payment methods match by position: the pizzas are paid in cash, the beers by
    // card. The outdated snapshot goes along as the state the split was made from.
    auto split = repo().splitTicket({kCompanyId, kBeachBar}, splitGroupsFor(seen, groups, {"cash", "card"}), seen, kShift);
    ASSERT_TRUE(testsupport::waitFor(split, 20s));
    ASSERT_TRUE(split.isFailed());
    try {
        std::rethrow_exception(split.error());
    } catch (const CallableException& e) {
        EXPECT_EQ(e.code(), "failed-precondition") << e.message().toStdString();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not the cloud's refusal: " << e.what();
    }
    EXPECT_TRUE(queued().empty());
    const store::Map stored = ticketDoc(ticket);
    EXPECT_EQ(stored.value("status").toString(), "open");
    EXPECT_FALSE(stored.contains("fiscal"));
    // Three lines prove that the refused split did not write its older two-line view back over the
    // added coffee.
    EXPECT_EQ(stored.value("lines").toList().size(), 3u);
    // Counts the tickets that name the given one as their origin. It reads the collection anew on
    // each call, so it can be used before and after a split.
    auto partsOf = [&](const QString& id) {
        int n = 0;
        for (const store::DocumentSnapshot& doc : unitDocs("tickets"))
            if (doc.data().value("splitFromTicketId").toString() == id) ++n;
        return n;
    };
    EXPECT_EQ(partsOf(ticket), 0) << "no part of the split was written";

    // The same for a table's order, which a split would delete.
    const QString orderPath = QStringLiteral("companies/%1/businessUnits/%2/orders/T9").arg(kCompanyId, kBeachBar);
    const store::DocumentReference order = container().read(databaseProvider).doc(orderPath);
    testsupport::await(repo().addOrIncrementOrderItem(
        {kCompanyId, kBeachBar}, "T9", {}, {"PIZZA", "PIZZA", 7.5, "B", 20.0},
        [](const QString&, double) { return std::optional<double>(); }, [](const std::vector<TicketLine>&) {},
        {"T9", "", std::nullopt, "", *container().read(signedInUidProvider), "Arta", "", false}));
    const Ticket seenOrder = Ticket::fromDoc("T9", testsupport::await(order.get(store::Source::Server)).data());
    // Fatal, because lines[0] is used right after it.
    ASSERT_EQ(seenOrder.lines.size(), 1u);
    testsupport::await(repo().updateOrderLines({kCompanyId, kBeachBar}, "T9", {seenOrder.lines[0], item("KAFE", 1, 1)}));
    // No snapshot is passed here, unlike with splitTicket(). The older state shows only in the
    // groups, which cover the one pizza while the stored order also has a coffee.
    auto splitOrder = repo().splitOrderIntoInvoices({kCompanyId, kBeachBar}, "T9",
                                                    splitGroupsFor(seenOrder, {{seenOrder.lines[0]}}, {"cash"}), kShift,
                                                    std::nullopt);
    ASSERT_TRUE(testsupport::waitFor(splitOrder, 20s));
    EXPECT_TRUE(splitOrder.isFailed());
    EXPECT_TRUE(queued().empty());
    // A split that goes through would remove the order, so its presence shows that the refusal
    // came before any deletion.
    EXPECT_TRUE(testsupport::await(order.get(store::Source::Server)).exists()) << "the order is still there";
    for (const store::DocumentSnapshot& doc : unitDocs("invoices"))
        EXPECT_NE(doc.data().value("tableId").toString(), "T9") << "no invoice of the order was written";

    // Split as it is now, it goes through.
    const Ticket now = sale(ticket);
    // The groups now cover all three stored lines: 15.00 in cash, and 7.50 + 1.00 = 8.50 by card.
    auto fresh = repo().splitTicket({kCompanyId, kBeachBar},
                                    splitGroupsFor(now, {{now.lines[0]}, {now.lines[1], now.lines[2]}}, {"cash", "card"}),
                                    now, kShift);
    ASSERT_TRUE(testsupport::waitFor(fresh, 20s));
    ASSERT_FALSE(fresh.isFailed());
    // Two groups add only one new ticket, because the original is completed as one of the parts.
    EXPECT_EQ(partsOf(ticket), 1);
    EXPECT_EQ(ticketDoc(ticket).value("status").toString(), "completed");
}

TEST_F(FiscalEndToEnd, ADayOfSalesWithDiscountsAndReturnsAgreesToTheCentInReportsAndInvoices) {
    startTill();
    pairAndSignIn();
    // Sales are invoiced one by one, and the lambda returns only when the number is visible to the
    // till. Later steps, such as cancelling the coffee, need an invoice that exists.
    auto fiscalise = [&](const QString& id) {
        testsupport::await(repo().completeTicket({kCompanyId, kBeachBar}, id, std::nullopt, kShift));
        testsupport::await(processor().processQueue(true), 30s);
        ASSERT_TRUE(waitUntil([&] { return !invoiceNumberOf(ticketDoc(id)).isEmpty(); })) << cloud().log().toStdString();
    };
    // Sales whose amounts are not whole cents before rounding.
    const QString coffee = ticketOf({item("KAFE", 8.21275, 1)});
    fiscalise(coffee);
    // 3 × 3.3333 + 1.255 = 11.2549; less 10 % that is 10.12941, so 1013 cents.
    fiscalise(ticketOf({item("UJE", 3.3333, 3), item("BIRRE", 1.255, 1)}, "percent", 10, "card"));
    // 3 × 0.6667 = 2.0001; less 0.005 that is 1.9951, so 200 cents.
    fiscalise(ticketOf({item("ESP", 0.6667, 3)}, "value", 0.005));
    // A split of 22.50 with 10 % off, shared by the till.
    const QString table = ticketOf({item("PIZZA", 7.5, 2), item("BIRRE", 2.5, 3)}, "percent", 10);
    const Ticket whole = sale(table);
    auto split = repo().splitTicket({kCompanyId, kBeachBar},
                                    splitGroupsFor(whole, {{whole.lines[0]}, {whole.lines[1]}}, {"cash", "card"}), whole,
                                    kShift);
    ASSERT_TRUE(testsupport::waitFor(split, 20s));
    ASSERT_FALSE(split.isFailed());
    // A sale without a fiscal invoice, returned one unit at a time.
    const QString plain = ticketOf({item("ESP", 2.0 / 3.0, 3)});
    // The mark has to be set before the sale is completed without the fiscal service.
    testsupport::await(repo().setTicketNonFiscal({kCompanyId, kBeachBar}, plain, true));
    testsupport::await(repo().completeTicketNonFiscal({kCompanyId, kBeachBar}, plain, kShift));
    for (int i = 0; i < 3; ++i) {
        // Read again in each round, so that the state knows what was already refunded. Three
        // refunds of 0.67, each rounded on its own, would give 2.01; the last has to take only
        // what is left of the 2.00.
        const auto returns = testsupport::await(repo().fetchShiftReturns({kCompanyId, kBeachBar}, kShift));
        const SaleReturnState state(sale(plain), returns);
        ReturnSelection choice(state);
        choice.set(0, 1);
        // The flag is true only in the third round, when the last unit goes back.
        testsupport::await(repo().recordReturn({kCompanyId, kBeachBar}, "tickets", plain, kShift, uid(), "Arta",
                                               choice.returnedLines(), choice.refundTotal(), i == 2,
                                               "customer_request", ""));
    }
    // And the coffee's invoice is cancelled with a correction.
    testsupport::await(repo().cancelFiscalInvoice({kCompanyId, kBeachBar}, "tickets", coffee, kShift, "wrong_item", "",
                                                  "Arta"),
                       30s);
    // Four returns are the three single units and the cancelled coffee. Six sales are the three
    // invoiced ones, the two parts of the split and the sale without an invoice. Totals read
    // before all of them have arrived would be too low.
    ASSERT_TRUE(waitUntil([&] {
        return testsupport::await(repo().fetchShiftReturns({kCompanyId, kBeachBar}, kShift)).size() == 4 &&
               testsupport::await(repo().fetchShiftSales({kCompanyId, kBeachBar}, kShift)).size() == 6;
    }));

    // What the invoices say: each sale's signed and linked total, and the refunds.
    qint64 invoiced = 0, nonFiscal = 0, refunded = 0, plainRefunds = 0;
    for (const store::DocumentSnapshot& doc : unitDocs("tickets")) {
        const store::Map& d = doc.data();
        // Tickets outside this shift would distort the sums that are compared with its report.
        if (d.value("shiftId").toString() != kShift) continue;
        if (d.value("fiscal").isMap()) {
            // Three amounts must agree for each invoice: the one in the link, the invoice's
            // totalPrice and the ticket's own total.
            EXPECT_EQ(linkedCents(d), std::llround(d.value("fiscal").toMap().value("totalPrice").toDouble() * 100));
            EXPECT_EQ(linkedCents(d), std::llround(d.value("total").toDouble() * 100)) << doc.id().toStdString();
            invoiced += linkedCents(d);
        } else {
            nonFiscal += std::llround(Ticket::fromDoc(doc.id(), d).total() * 100);
        }
    }
    for (const store::DocumentSnapshot& doc : unitDocs("returns")) {
        const store::Map& d = doc.data();
        const qint64 cents = std::llround(d.value("total").toDouble() * 100);
        refunded += cents;
        // Returns of the sale without an invoice have no fiscal map and are summed apart. The
        // coffee's correction carries -821 in its link against a refund of 821.
        if (d.value("fiscal").isMap())
            EXPECT_EQ(linkedCents(d), -cents) << "a correction is signed for minus the refund";
        else
            plainRefunds += cents;
    }
    // In order: coffee, discounted card sale, sale with a value discount, and the two parts of the
    // split, 4059 cents together. The cancelled coffee still counts, since its refund is a
    // separate document.
    EXPECT_EQ(invoiced, 821 + 1013 + 200 + 1350 + 675);
    EXPECT_EQ(nonFiscal, 200);
    EXPECT_EQ(plainRefunds, 200) << "the returns of a line refund exactly what was paid for it";
    EXPECT_EQ(refunded, 821 + 200);

    // Built by hand and not stored, since the report service takes the shift as an argument. The
    // opening cash must stay out of the figures checked below; counted as sales it would add 5000
    // cents.
    PosShift shift;
    shift.id = kShift;
    shift.operatorUid = uid();
    shift.openingCash = 50;
    auto reports = container().read(shiftReportServiceProvider);
    const ShiftReport report = testsupport::await(reports->forShift(kBeachBar, kCompanyId, shift), 30s);
    // 4059 + 200 = 4259 cents gross; with 1021 refunded, 3238 net.
    EXPECT_EQ(std::llround(report.summary.grossSales() * 100), invoiced + nonFiscal);
    EXPECT_EQ(std::llround(report.summary.totalReturns() * 100), refunded);
    EXPECT_EQ(std::llround(report.summary.netSales() * 100), invoiced + nonFiscal - refunded);
    // The Z report covers a list of shifts. With only this one in it, its totals must equal those
    // of the shift report.
    const ZReport z = testsupport::await(reports->forShifts(kBeachBar, kCompanyId, {shift}), 30s);
    EXPECT_EQ(std::llround(z.gross() * 100), invoiced + nonFiscal);
    EXPECT_EQ(std::llround(z.returns() * 100), refunded);
    qint64 byMethod = 0;
    // Each method is rounded to cents before adding, so a fraction left in one of them could show
    // as a missing cent. The sum is the net 3238, which means refunds are already taken off the
    // methods.
    for (const auto& [code, amount] : z.byMethod().entries()) byMethod += std::llround(amount * 100);
    EXPECT_EQ(byMethod, invoiced + nonFiscal - refunded);
}

}  // namespace tolv

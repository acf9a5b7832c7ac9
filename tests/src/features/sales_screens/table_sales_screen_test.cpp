// The table screen on a real repository: the first taps create one order carrying the
// pending choices, edits in flight never undo each other, another operator's order is
// locked, rounds are stamped or queued, and transfer, merge and cancel move the order.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "counter_screen_fixture.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "features/navigation/presentation/smart_nav.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/table_picker_sheet.h"
#include "features/sales_screens/presentation/table_sales_screen.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/transient_bar.h"
#include "app/theme/app_theme.h"
#include "features/sales_screens/presentation/split_bill_screen.h"
#include "platform/ui/app_bar.h"
#include "core/theme/app_colors.h"
#include "tests/support/screenshot.h"

namespace tolv::counter_screen {
namespace {

// Adds three tables in one zone to the counter fixture, plus helpers that open the screen, write
// orders past it and read them back. Navigation is recorded instead of performed, so a test can
// check where the screen wanted to go.
class TableSalesScreenTest : public CounterScreenTest {
protected:
    TableSalesScreenTest() {
        catalog.zones = {Zone{"z1", "Terrace", {ZoneTable{"t1", "T1"}, ZoneTable{"t2", "T2"}, ZoneTable{"t3", "T3"}}}};
    }

    // Mounts the screen for one table and waits until the open orders have loaded, because
    // orderOf() cannot tell a list still loading from a table without an order. Calling it again
    // points table at the new screen.
    void open(const QString& tableId = "t1") {
        TableNavigation nav;
        nav.returnToTables = [this] { ++returns; };
        nav.replaceWithTable = [this](const QString& id) { replacedWith = id; };
        table = new TableSalesScreen(tableId, nav);
        mountWidget(table);
        ASSERT_TRUE(eventually([&] { return container_->read(openOrdersProvider).value() != nullptr; }));
    }

    // Returns a copy, so a test can keep it while later writes replace the list. The result is
    // empty both when the table has no order and when the list has not loaded.
    std::optional<Ticket> orderOf(const QString& tableId) {
        if (const auto* list = container_->read(openOrdersProvider).value())
            for (const Ticket& t : *list)
                if (t.tableId == tableId) return t;
        return std::nullopt;
    }

    // An order written the way another till would.
    void seedOrder(const QString& tableId, const QString& uid, const QString& code, int qty = 1) {
        ItemToAdd add{code, code, 2.0, "A", 20.0};
        SalesRepository::NewOrder o;
        o.label = tableId;
        // These fields describe the order to create. The uid is what later decides the lock, since
        // the tests act as u1.
        o.operatorUid = uid;
        o.operatorName = uid == "u1" ? "Arta" : "Besa";
        std::vector<TicketLine> lines;
        // Each pass hands in the lines reported by the previous write, so a quantity of 2 raises
        // the existing line instead of starting again from an empty list. The quantity must be at
        // least 1, or nothing is written.
        for (int i = 0; i < qty; ++i) {
            std::vector<TicketLine> next;
            testsupport::await(sales->addOrIncrementOrderItem(SalesScope::of(kPairing), tableId,
                                                              lines, add, {}, [&](const auto& l) { next = l; }, o));
            lines = next;
        }
        // The write has finished, but the screen follows the provider. Waiting for these exact
        // lines keeps a test from acting on an order the screen has not seen.
        ASSERT_TRUE(eventually([&] { return orderOf(tableId) && orderOf(tableId)->lines == lines; }));
    }

    // An unknown code throws, so a typo fails the test at once instead of adding the wrong item.
    const PosItem& item(const QString& code) {
        for (const PosItem& i : catalog.items->list())
            if (i.code == code) return i;
        throw std::runtime_error("no item");
    }

    // Lists the fiscal calls waiting for this unit, so tests can check what was queued and also
    // that nothing was.
    std::vector<PendingFiscalOp> queued() { return testsupport::await(queue->list(kPairing.businessUnitId)); }

    TableSalesScreen* table = nullptr;
    // Counts how often the screen asked to go back to the tables. Tests compare exact numbers, so
    // a double return fails as well.
    int returns = 0;
    // Set only when the screen asks to be replaced by another table, which tells a transfer from a
    // merge.
    std::optional<QString> replacedWith;
};

TEST_F(TableSalesScreenTest, QuickTapsCreateOneOrderCarryingThePendingChoices) {
    open();
    // No order exists yet, so the screen itself has to hold these choices until the first item
    // creates one.
    table->setPendingNonFiscal(true);
    table->setPendingCustomer("RET");
    // Both taps before the first write has come back.
    table->addItem(item("ESP")).ignore();
    table->addItem(item("ESP")).ignore();
    // One line with quantity 2 rules out both a lost tap and a second line for the same item.
    ASSERT_TRUE(eventually([&] { return orderOf("t1") && orderOf("t1")->lines.size() == 1 && orderOf("t1")->lines[0].qty == 2; }));
    const Ticket o = *orderOf("t1");
    EXPECT_TRUE(o.nonFiscal);
    EXPECT_EQ(o.label, "T1");
    EXPECT_EQ(o.zoneId, QString("z1"));
    EXPECT_EQ(o.operatorUid, "u1");
    EXPECT_EQ(o.customerCode, "RET");
    // The choices move into the order and are not kept beside it, so the screen's own copies must
    // be empty afterwards.
    EXPECT_FALSE(table->pendingNonFiscal());
    EXPECT_FALSE(table->pendingCustomerCode().has_value());
}

TEST_F(TableSalesScreenTest, EditsInFlightBuildOnEachOtherAndKeepTheOrdersFields) {
    open();
    seedOrder("t1", "u1", "ESP");
    testsupport::await(sales->updateOrderNote(SalesScope::of(kPairing), "t1", "window seat"));
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->note == "window seat"; }));
    // A snapshot at quantity 1 that every edit below reuses, although it is soon out of date. Each
    // request for 2 therefore means +1, and three of them give 1 + 3 = 4.
    const TicketLine shown = orderOf("t1")->lines[0];
    // Three presses of "+" and a line note, none waiting for the previous one.
    table->changeQty(shown, 2).ignore();
    table->changeQty(shown, 2).ignore();
    // Placed between the presses on purpose: a note written from the stale snapshot would reset
    // the quantity, and a later press from it would erase the note.
    table->setLineNote(shown, "no sugar").ignore();
    table->changeQty(shown, 2).ignore();
    ASSERT_TRUE(eventually([&] {
        auto o = orderOf("t1");
        return o && o->lines.size() == 1 && o->lines[0].qty == 4 && o->lines[0].note == "no sugar";
    }));
    // A tap on a table whose order this screen has not seen yet joins that order.
    table->addItem(item("WAT")).ignore();
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->lines.size() == 2; }));
    EXPECT_EQ(orderOf("t1")->note, "window seat");
    // Below zero writes 0, which removes the unsent line.
    table->changeQty(orderOf("t1")->lines[1], -3).ignore();
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->lines.size() == 1; }));
}

TEST_F(TableSalesScreenTest, BeforeTheFirstItemTheChoicesAreKeptAndWhatCannotActIsDisabled) {
    open();
    CartPanel* cart = table->workspace()->cart();
    // Several widgets can carry the same object name, so the first visible one is taken.
    // isVisibleTo() asks about visibility relative to the table screen and does not need the
    // window itself to be on screen.
    const auto shown = [&](const char* name) -> QWidget* {
        for (QWidget* w : cart->findChildren<QWidget*>(QString::fromUtf8(name)))
            if (w->isVisibleTo(table)) return w;
        return nullptr;
    };
    ASSERT_TRUE(eventually([&] { return shown("noItemsYet") != nullptr; }));
    EXPECT_EQ(qobject_cast<QLabel*>(shown("noItemsYet"))->text(), QString::fromUtf8("No order yet — tap an item to start"));
    auto* cancel = qobject_cast<QPushButton*>(shown("cancelOrder"));
    ASSERT_NE(cancel, nullptr);
    // There is no order to cancel yet, so the button is present but disabled.
    EXPECT_FALSE(cancel->isEnabled());
    QStringList actions;
    for (const SmartNavAction& a : cart->billActions()) actions << a.label;
    // A discount needs an order to apply to, whereas a note can wait on the screen, so only the
    // note is offered.
    EXPECT_FALSE(actions.contains("Apply discount"));
    EXPECT_TRUE(actions.contains("Invoice note"));

    // A note typed now stays on screen and goes into the order with the first item.
    table->changeInvoiceNote("birthday, no nuts").ignore();
    ASSERT_TRUE(eventually([&] { return shown("cartNote") != nullptr; }));
    table->setPendingCustomer("RET");
    table->addItem(item("ESP")).ignore();
    ASSERT_TRUE(eventually([&] { return orderOf("t1") && orderOf("t1")->note == "birthday, no nuts"; }));
    EXPECT_EQ(orderOf("t1")->customerCode, "RET");
    EXPECT_TRUE(table->pendingNote().isEmpty());
    // The button is looked up again on each attempt because the cart may have replaced it since
    // the disabled one was found above.
    ASSERT_TRUE(eventually([&] { return shown("cancelOrder") && shown("cancelOrder")->isEnabled(); }));
}

TEST_F(TableSalesScreenTest, ASplitRefusesAnOrderThatChangedWhileItWasOpen) {
    open();
    seedOrder("t1", "u1", "ESP", 2);
    table->split().ignore();
    ASSERT_TRUE(eventually([&] { return table->splitScreen() != nullptr; }));
    SplitBillScreen* split = table->splitScreen();
    // Both parts get a payment method so that canCharge() holds. The refusal below can then only
    // come from the changed order, not from an incomplete form.
    split->setPaymentMethod(0, QStringLiteral("card"));
    split->setPaymentMethod(1, QStringLiteral("cash"));
    ASSERT_TRUE(split->canCharge());
    // Another till adds a round meanwhile.
    std::vector<TicketLine> more = orderOf("t1")->lines;
    // Writes through the repository, past the screen, while the split still holds the order as it
    // was when opened.
    testsupport::await(sales->addOrIncrementOrderItem(SalesScope::of(kPairing), "t1", more,
                                                      ItemToAdd{"WAT", "Water", 1.0, "A", 20.0}, {}, {}, {}));
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->lines.size() == 2; }));
    split->charge().ignore();
    auto* error = split->findChild<QLabel*>(QStringLiteral("splitError"));
    // The label exists before any error does, so the wait is for it to be visible and to have
    // text.
    ASSERT_TRUE(eventually([&] { return error->isVisibleTo(split) && !error->text().isEmpty(); }));
    // The same pointer means the split stayed open with its entries instead of being closed or
    // rebuilt.
    EXPECT_EQ(table->splitScreen(), split);
    EXPECT_EQ(orderOf("t1")->lines.size(), 2u) << "nothing was invoiced, nothing lost";
    EXPECT_TRUE(queued().empty());
}

TEST_F(TableSalesScreenTest, AnotherOperatorsOrderIsLockedAndCannotBeCancelled) {
    open();
    seedOrder("t1", "u2", "ESP");
    ASSERT_TRUE(eventually([&] {
        return table->workspace()->cart()->findChild<QWidget*>(QStringLiteral("lockBanner")) != nullptr;
    }));
    EXPECT_TRUE(table->workspace()->billActions().empty());
}

TEST_F(TableSalesScreenTest, CancellingNeedsTheRightUnlessTheOrderIsEmpty) {
    // Set before open() so the screen starts with the right already withheld.
    permissions.canCancelOrders = false;
    open();
    seedOrder("t1", "u1", "ESP");
    auto refused = table->cancelOrder();
    // The call completes without an answer from anybody, which shows that the refusal comes before
    // the confirmation dialog.
    ASSERT_TRUE(testsupport::waitFor(refused)) << "refused before any question";
    EXPECT_TRUE(host_->modals().isEmpty());
    // Quantity 0 removes the only unsent line but leaves the order itself, which gives an empty
    // order without cancelling anything.
    testsupport::await(sales->setOrderItemQty(SalesScope::of(kPairing), "t1",
                                              orderOf("t1")->lines, "ESP", 0, {}, {}));
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->lines.empty(); }));
    // An empty order may be cancelled without the right, but the question is still asked;
    // finish(true) below is the confirming answer.
    auto cancelled = table->cancelOrder();
    ASSERT_TRUE(eventually([&] { return !host_->modals().isEmpty(); }));
    host_->modals().back()->finish(true);
    ASSERT_TRUE(eventually([&] { return !orderOf("t1"); }));
    EXPECT_EQ(returns, 1);
}

TEST_F(TableSalesScreenTest, NonFiscalSendStampsTheNextRound) {
    open();
    seedOrder("t1", "u1", "ESP", 2);
    testsupport::await(sales->setOrderNonFiscal(SalesScope::of(kPairing), "t1", true));
    // The last argument is the round the order stands at. Passing 0 stamps the first line with
    // round 1, so the screen has a sent round to build on.
    testsupport::await(sales->sendOrderRoundNonFiscal(SalesScope::of(kPairing), "t1",
                                                      orderOf("t1")->lines, 0));
    table->addItem(item("WAT")).ignore();
    // Waits for the new line and for the first round's number together, since sendRound() works
    // from both.
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->lines.size() == 2 && orderOf("t1")->currentRound == 1; }));
    testsupport::await(table->sendRound());
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->currentRound == 2; }));
    const Ticket o = *orderOf("t1");
    // Only the unsent line takes the new number; the one already sent keeps round 1.
    EXPECT_EQ(o.lines[0].roundNumber, 1);
    EXPECT_EQ(o.lines[1].roundNumber, 2);
    EXPECT_EQ(returns, 1);
    // A non-fiscal order has nothing to report, so sending it must not leave a call in the fiscal
    // queue.
    EXPECT_TRUE(queued().empty());
}

TEST_F(TableSalesScreenTest, AQueuedRoundLeavesTheTableOpenForTheNextOne) {
    // Every request is answered with 503 UNAVAILABLE, which makes the send fall back to the queue
    // instead of failing.
    server.setHandler([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        r.status = 503;
        r.body = R"({"error":{"status":"UNAVAILABLE","message":"down"}})";
        return r;
    });
    open();
    seedOrder("t1", "u1", "ESP");
    // Completes although the service is down, because queueing counts as a finished send and the
    // waiter returns to the tables.
    testsupport::await(table->sendRound());
    EXPECT_EQ(returns, 1);
    // The round is numbered at once and its call names it.
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->currentRound == 1; }));
    EXPECT_EQ(orderOf("t1")->lines[0].roundNumber, 1);
    // The waiter goes on: the next item is a new round's line, sent as round 2.
    table->addItem(item("WAT")).ignore();
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->lines.size() == 2; }));
    // Unlike a queued invoice, a queued round must not lock the order, or the guests could not
    // order again until the service answers.
    EXPECT_EQ(table->workspace()->cart()->findChild<QWidget*>(QStringLiteral("lockBanner")), nullptr);
    testsupport::await(table->sendRound());
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->currentRound == 2; }));
    EXPECT_EQ(orderOf("t1")->lines[1].roundNumber, 2);
    const auto ops = queued();
    // Stops the test here when the count is off, before the entries are indexed.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].functionName, "fiscalizeOrderRound");
    EXPECT_EQ(ops[0].data.value("roundNumber").toInt(), 1);
    // Each queued call carries its own round number, so the second says 2 although the first is
    // still unanswered.
    EXPECT_EQ(ops[1].data.value("roundNumber").toInt(), 2);
}

TEST_F(TableSalesScreenTest, AQueuedInvoiceSaysSoAndLocksTheOrderWithoutNamingItsOwnWaiter) {
    server.setHandler([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        r.status = 503;
        r.body = R"({"error":{"status":"UNAVAILABLE","message":"down"}})";
        return r;
    });
    open();
    seedOrder("t1", "u1", "ESP");
    // The payment method is written and seen by the screen before invoicing, so createInvoice()
    // finds it already chosen.
    testsupport::await(sales->updateOrderPaymentMethod(SalesScope::of(kPairing), "t1", "cash"));
    ASSERT_TRUE(eventually([&] { return orderOf("t1")->paymentMethod == "cash"; }));
    testsupport::await(table->createInvoice());
    EXPECT_EQ(returns, 1);
    // The unsent line went out as a round before the invoice, in queue order.
    const auto ops = queued();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].functionName, "fiscalizeOrderRound");
    EXPECT_EQ(ops[1].functionName, "fiscalizeTableInvoice");
    // The line was stamped although both calls are still waiting: numbering does not depend on the
    // service's answer.
    EXPECT_EQ(orderOf("t1")->lines[0].roundNumber, 1);
    // The fallback to an empty string lets a missing bar fail the comparison instead of crashing
    // the test.
    EXPECT_EQ(host_->currentBar() ? host_->currentBar()->text() : QString(),
              "Invoice queued — it is fiscalized as soon as the service answers");
    QLabel* lock = nullptr;
    ASSERT_TRUE(eventually([&] {
        // Cleared on each attempt so that a label found earlier, and perhaps hidden or replaced
        // since, is not kept.
        lock = nullptr;
        for (QLabel* l : table->workspace()->cart()->findChildren<QLabel*>(QStringLiteral("lockText")))
            if (l->isVisibleTo(table)) lock = l;
        return lock != nullptr;
    }));
    // "Arta" is the name seeded for u1, the waiter looking at the screen. The lock text has to
    // explain the pending invoice instead of blaming another operator.
    EXPECT_FALSE(lock->text().contains("Arta")) << lock->text().toStdString();
}

TEST_F(TableSalesScreenTest, TransferMovesTheOrderAndOpensTheNewTable) {
    open();
    seedOrder("t1", "u1", "ESP");
    seedOrder("t2", "u2", "CAP");
    // The call stays pending while the picker is open, so it is kept in a variable and not
    // awaited; waiting here would block before a row could be picked.
    auto moved = table->transfer();
    ASSERT_TRUE(eventually([&] { return table->window()->findChild<TablePickerSheet*>() != nullptr; }));
    auto* sheet = table->window()->findChild<TablePickerSheet*>();
    // The sheet can exist before its rows do, so the rows get a wait of their own.
    ASSERT_TRUE(eventually([&] { return !sheet->rows().empty(); }));
    ASSERT_EQ(sheet->rows().size(), 1u);  // t2 is taken, t1 is this table
    EXPECT_EQ(sheet->rows()[0].tableId, "t3");
    sheet->pick(0);
    ASSERT_TRUE(eventually([&] { return replacedWith.has_value(); }));
    EXPECT_EQ(*replacedWith, "t3");
    EXPECT_FALSE(orderOf("t1"));
    // The label has to follow the move; keeping "T1" would show the old table's name on t3.
    EXPECT_EQ(orderOf("t3")->label, "T3");
}

TEST_F(TableSalesScreenTest, MergeBringsTheOtherOwnTableHere) {
    open();
    seedOrder("t1", "u1", "ESP");
    // A second order of the same operator is the only valid source; the one on t2 belongs to u2.
    seedOrder("t3", "u1", "CAP");
    seedOrder("t2", "u2", "WAT");
    auto merged = table->merge();
    ASSERT_TRUE(eventually([&] { return table->window()->findChild<TablePickerSheet*>() != nullptr; }));
    auto* sheet = table->window()->findChild<TablePickerSheet*>();
    ASSERT_TRUE(eventually([&] { return !sheet->rows().empty(); }));
    ASSERT_EQ(sheet->rows().size(), 1u);  // another operator's t2 is never offered
    sheet->pick(0);
    // The source order disappears and its CAP line joins ESP, so t1 ends with two lines.
    ASSERT_TRUE(eventually([&] { return !orderOf("t3") && orderOf("t1")->lines.size() == 2; }));
    // The order on screen stays where it is, so a merge asks for no navigation, unlike a transfer.
    EXPECT_FALSE(replacedWith.has_value());
    EXPECT_EQ(returns, 0);
}

TEST_F(TableSalesScreenTest, SmartThemeRailCarriesTheBillActionsAndTablesGoesHome) {
    testsupport::KeepAppLook keepLook;
    // Applied before open() so the screen is built in the smart look, the one that has a rail.
    AppColors::apply(AppThemeId::smart);
    open();
    seedOrder("t1", "u1", "ESP");
    // Gives an empty list while there is no rail, so the wait below simply tries again.
    auto labels = [&] {
        QStringList out;
        if (SmartSideNav* rail = table->shell()->rail())
            for (NavItem* i : rail->items()) out << i->label();
        return out;
    };
    // Compared as a complete sequence: "Tables" comes first and the bill actions follow in the
    // order the cart rules give them.
    const QStringList expected{"Tables", "Apply discount", "Invoice note", "Split bill", "Transfer table",
                               "Merge from another table"};
    ASSERT_TRUE(eventually([&] { return labels() == expected; })) << labels().join(", ").toStdString();
    // The actions live in the rail, so the cart drops its own "More".
    EXPECT_EQ(table->workspace()->cart()->findChild<QPushButton*>(QStringLiteral("moreButton")), nullptr);
    // The rail is rebuilt whenever the cart's actions are replaced: find the entry afresh.
    auto tap = [&](const char* label) {
        NavItem* found = nullptr;
        // The assertion returns from the lambda when the entry never appears, so tap() below it is
        // not reached with a null pointer.
        ASSERT_TRUE(eventually([&] { return (found = table->shell()->rail() ? table->shell()->rail()->item(label) : nullptr); }));
        found->tap();
    };
    tap("Split bill");
    ASSERT_TRUE(eventually([&] { return table->splitScreen() != nullptr; }));
    table->splitScreen()->findChild<QAbstractButton*>(QStringLiteral("splitBack"))->click();
    ASSERT_TRUE(eventually([&] { return table->splitScreen() == nullptr; }));
    // Leaving the split goes back to the order, not to the tables; only the "Tables" entry does
    // that.
    EXPECT_EQ(returns, 0);
    tap("Tables");
    EXPECT_EQ(returns, 1);
    AppColors::apply(AppThemeId::classic);
}

TEST_F(TableSalesScreenTest, ClassicThemeHasNoRail) {
    open();
    seedOrder("t1", "u1", "ESP");
    async::drainPosted();  // the rebuild for the order
    // Checking that something is absent proves little before the rebuild has run, which is why the
    // posted work is drained first.
    EXPECT_EQ(table->shell()->rail(), nullptr);
    EXPECT_TRUE(table->workspace()->billActions().empty());
    // Without a rail the cart has to keep its "More" button, or the bill actions would be out of
    // reach.
    EXPECT_NE(table->workspace()->cart()->findChild<QPushButton*>(QStringLiteral("moreButton")), nullptr);
}

}  // namespace
}  // namespace tolv::counter_screen

namespace tolv::counter_screen {
namespace {

// Both looks and both languages: the order, each action's sheet or dialog, the lock.
class TableSalesLookTest : public TableSalesScreenTest {
protected:
    // Runs even when an assertion ends the test early, so the smart colours do not leak into the
    // next test.
    ~TableSalesLookTest() override { AppColors::apply(AppThemeId::classic); }
    // Takes a picture of the mounted screen with any popups over it, once nothing is moving.
    void shot(const QString& name) {
        // Sheets slide in: wait until each modal panel has come to rest.
        for (ui::ModalLayer* m : host_->modals()) {
            QRect last;
            int still = 0;
            eventually([&] {
                QWidget* panel = m->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
                const QRect now = panel ? panel->geometry() : QRect();
                // Counts polls in a row with unchanged geometry and starts over on any movement.
                // More than 20 are needed, so a short pause before the slide begins is not taken
                // for rest. A layer without a panel keeps an empty rectangle and counts as still.
                still = now == last ? still + 1 : 0;
                last = now;
                return still > 20;
            });
        }
        QCoreApplication::processEvents();
        testsupport::keepShot(testsupport::grabWithPopups(scope_.get()), name);
    }
    // Waits until the list is really empty, because the next step often just waits for some modal
    // to exist and a leftover one would satisfy it too early.
    void closeModals() {
        for (ui::ModalLayer* m : host_->modals()) m->dismiss();
        ASSERT_TRUE(eventually([&] { return host_->modals().isEmpty(); }));
    }
    testsupport::KeepAppLook keepLook_;
};

TEST_F(TableSalesLookTest, TheOrderThePickerAndTheDialogsInEveryLook) {
    // Two themes times two languages make four passes through the same steps, each with its own
    // name for the pictures.
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        for (AppLang lang : {AppLang::en, AppLang::sq}) {
            const QString name = QStringLiteral("table-%1-%2").arg(theme.code(), lang.code());
            SCOPED_TRACE(name.toStdString());
            AppColors::apply(theme);
            AppTheme::apply(*qApp, theme);
            AppI18n::setLang(lang);
            // All passes share one fixture object, so the counter must be reset for the check
            // after the split to hold in each of them.
            returns = 0;
            open("t1");
            scope_->setAutoFillBackground(true);
            seedOrder("t1", "u1", "ESP", 2);
            // Sends the first line so the picture shows a sent round together with two unsent
            // items, three lines in all.
            testsupport::await(sales->sendOrderRoundNonFiscal(SalesScope::of(kPairing), "t1",
                                                              orderOf("t1")->lines, 0));
            table->addItem(item("SAN")).ignore();
            table->addItem(item("BIR")).ignore();
            ASSERT_TRUE(eventually([&] { return orderOf("t1")->lines.size() == 3; }));
            // Taking t2 for u2 serves three steps: transfer can offer only t3, merge finds no
            // table of u1's, and the locked view has an order to show.
            seedOrder("t2", "u2", "WAT");
            // The title is the table's name from the catalog, "T1", not its id "t1".
            EXPECT_EQ(table->appBar()->title(), "T1");
            shot(name);

            auto transfer = table->transfer();
            ASSERT_TRUE(eventually([&] {
                auto* s = table->window()->findChild<TablePickerSheet*>();
                return s && !s->rows().empty();
            }));
            auto* sheet = table->window()->findChild<TablePickerSheet*>();
            QListWidget* list = sheet->list();
            for (int i = 0; i < list->count(); ++i)
                EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(i)))) << "row " << i;
            shot(name + "-transfer");
            closeModals();

            auto merge = table->merge();
            // Only the sheet is awaited, not its rows, because u1 has no other order to merge and
            // the list stays empty.
            ASSERT_TRUE(eventually([&] { return !host_->modals().isEmpty(); }));
            shot(name + "-merge-none");
            closeModals();

            auto cancel = table->cancelOrder();
            ASSERT_TRUE(eventually([&] { return !host_->modals().isEmpty(); }));
            shot(name + "-cancel");
            closeModals();

            testsupport::await(
                sales->updateOrderDiscount(SalesScope::of(kPairing), "t1", "percent", 7));
            // The discount must have reached the screen before the split opens, so that the split
            // starts from the discounted order.
            ASSERT_TRUE(eventually([&] { return orderOf("t1")->discountValue == 7; }));
            auto split = table->split();
            ASSERT_TRUE(eventually([&] { return table->splitScreen() != nullptr; }));
            shot(name + "-split");
            table->splitScreen()->findChild<QAbstractButton*>(QStringLiteral("splitBack"))->click();
            ASSERT_TRUE(eventually([&] { return table->splitScreen() == nullptr; }));
            EXPECT_EQ(returns, 0) << "left without confirming while the order exists";

            // Another operator's table.
            scope_.reset();
            // The widgets go before the container they read from. The orders outlast both, since
            // they are held behind the repository, so the next open() finds the one on t2.
            container_.reset();
            open("t2");
            scope_->setAutoFillBackground(true);
            ASSERT_TRUE(eventually([&] {
                return table->workspace()->cart()->findChild<QWidget*>(QStringLiteral("lockBanner")) != nullptr;
            }));
            shot(name + "-locked");
            // Both orders are removed through the repository, which does not need the screen's
            // lock lifted for u2's table. Without this the next pass would add its items to
            // leftover orders.
            for (const char* t : {"t1", "t2"})
                testsupport::await(sales->cancelOrder(SalesScope::of(kPairing), t, "Arta", "u1"));
            scope_.reset();
            container_.reset();

            // A free table before its first item.
            open("t3");
            scope_->setAutoFillBackground(true);
            // No step here gives t3 an order, so it still shows the view from before the first
            // item.
            ASSERT_TRUE(eventually([&] {
                return table->workspace()->cart()->findChild<QWidget*>(QStringLiteral("noItemsYet")) != nullptr;
            }));
            shot(name + "-preorder");
            scope_.reset();
            container_.reset();
        }
    }
}

}  // namespace
}  // namespace tolv::counter_screen

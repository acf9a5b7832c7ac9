// The counter screen on a real repository: tickets open by themselves, taps and edits
// land on the latest lines, queued tickets lock, dialogs refuse what is no number, and a
// split refuses lines that changed.
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "counter_screen_fixture.h"
#include "features/sales_screens/presentation/b2b_buyer_picker_sheet.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "features/sales_screens/presentation/item_grid.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/split_bill_screen.h"
#include "platform/ui/modal_layer.h"

namespace tolv::counter_screen {
namespace {

// Adds what the tests share on top of the fixture: a real mouse click on a tile, the wait for the
// first ticket, and a read of a stored quantity.
class CounterSalesScreenTest : public CounterScreenTest {
protected:
    // Looks only at the tiles the grid shows now, so an item hidden by the search counts as
    // missing. FAIL leaves just this helper; the calling test runs on and fails as well at its
    // next wait.
    void tapItem(const QString& code) {
        ItemGrid* grid = screen->workspace()->grid();
        const auto& tiles = grid->tiles();
        for (int i = 0; i < int(tiles.size()); ++i)
            if (tiles[size_t(i)]->code == code) {
                // A tap can change the tiles, as it clears the search, so the loop returns right
                // after the click and uses neither the index nor the list again.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(i).center());
                return;
            }
        FAIL() << "no tile " << code.toStdString();
    }
    // Mounts the screen and waits for the ticket it opens by itself.
    QString firstTicket() {
        // Both conditions are needed: the ticket has to be in the open list and also be the
        // current one, or a tap made next might have no ticket to land on. On a timeout the id
        // comes back empty.
        mount();
        EXPECT_TRUE(eventually([&] { return openTickets().size() == 1 && screen->currentTicketNow(); }));
        return openTickets().empty() ? QString() : openTickets().front().id;
    }
    // Reads the latest stored state at each call and takes the first line with the code. A missing
    // ticket and a missing line both give 0, so a wait for a positive quantity covers both.
    double qtyOf(const QString& ticketId, const QString& code) {
        if (auto t = ticketById(ticketId))
            for (const TicketLine& l : t->lines)
                if (l.itemCode == code) return l.qty;
        return 0;
    }
};

TEST_F(CounterSalesScreenTest, OpensOneTicketAndQuickTapsNeverUndoEachOther) {
    const QString id = firstTicket();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(openTickets().front().label, QStringLiteral("Ticket 1"));
    // Three taps before any write comes back.
    tapItem("ESP");
    tapItem("ESP");
    tapItem("WAT");
    // The two ESP taps merge into one line with quantity 2, and the WAT tap becomes the second
    // line, which fixes the indexes used below.
    ASSERT_TRUE(eventually([&] { return qtyOf(id, "ESP") == 2 && qtyOf(id, "WAT") == 1; }));
    // A quantity step and a discount right after each other both stay.
    const Ticket t = *ticketById(id);
    // Both edits are given lines from the same snapshot, in which ESP still has quantity 2. If the
    // discount wrote the snapshot's lines back, it would undo the step to 5; each edit has to
    // apply to the latest lines.
    screen->changeQty(t.lines[0], 5).ignore();
    screen->changeLineDiscount(t.lines[1], QStringLiteral("percent"), 10).ignore();
    ASSERT_TRUE(eventually([&] {
        auto now = ticketById(id);
        return now && qtyOf(id, "ESP") == 5 && now->lines.size() == 2 && now->lines[1].discountType == "percent";
    }));
    EXPECT_EQ(openTickets().size(), 1u);  // rebuilds during the first creation made no second ticket
}

TEST_F(CounterSalesScreenTest, SearchFiltersAndATapClearsIt) {
    firstTicket();
    // The padding and mixed case are deliberate: the search must ignore both and leave just the
    // water tile.
    screen->workspace()->searchField()->setText(QStringLiteral("  wAT "));
    ASSERT_EQ(screen->workspace()->grid()->tiles().size(), 1u);
    tapItem("WAT");
    EXPECT_TRUE(screen->workspace()->searchField()->text().isEmpty());
    // With the search cleared, the grid is back to the whole catalogue, five items here.
    EXPECT_EQ(screen->workspace()->grid()->tiles().size(), catalog.items->list().size());
    // Enter adds the first match.
    screen->workspace()->searchField()->setText(QStringLiteral("birr"));
    // Of the catalogue only "Birrë Korça" matches "birr", so the first match is known without
    // relying on the order of the tiles.
    QTest::keyClick(screen->workspace()->searchField(), Qt::Key_Return);
    const QString id = openTickets().front().id;
    // WAT from the earlier tap is checked too, so the item added by Enter must not replace the
    // line that was there.
    EXPECT_TRUE(eventually([&] { return qtyOf(id, "BIR") == 1 && qtyOf(id, "WAT") == 1; }));
}

TEST_F(CounterSalesScreenTest, AQueuedCompletionLocksItsTicketAndOpensANewOne) {
    const QString id = firstTicket();
    tapItem("CAP");
    ASSERT_TRUE(eventually([&] { return qtyOf(id, "CAP") == 1; }));
    screen->changePaymentMethod(QStringLiteral("card")).ignore();
    // Completion starts only once the stored ticket has its payment method, so the outcome does
    // not depend on which write lands first.
    ASSERT_TRUE(eventually([&] { return ticketById(id) && ticketById(id)->paymentMethod == "card"; }));
    screen->completeTicket().ignore();
    // The queued ticket stays open but is no longer current; a second ticket takes over.
    ASSERT_TRUE(eventually([&] { return openTickets().size() == 2 && screen->currentTicketNow() &&
                                        screen->currentTicketNow()->id != id; }));
    // The list keeps the older ticket first, so back() is the one opened after the completion; the
    // lines below rely on this order as well.
    EXPECT_EQ(openTickets().back().label, QStringLiteral("Ticket 2"));
    // Tapping the queued ticket's chip shows it read-only: the tiles do not react.
    for (QPushButton* chip : screen->tabs()->findChildren<QPushButton*>(QStringLiteral("ticketChip")))
        if (chip->text().startsWith(QStringLiteral("Ticket 1"))) chip->click();
    // The chip's click takes effect through the event loop, so the locked state is waited for.
    // Only two tickets exist, so the prefix "Ticket 1" matches a single chip.
    ASSERT_TRUE(eventually([&] { return !screen->workspace()->grid()->reactsToTaps(); }));
    EXPECT_FALSE(screen->workspace()->cart()->findChild<QWidget*>(QStringLiteral("lockBanner")) == nullptr);
    // Calls the screen directly because the tiles are locked while the queued ticket is shown.
    // Item 0 of the catalogue is ESP, the code checked below.
    screen->addItem(catalog.items->list()[0]).ignore();  // works on the current ticket, never the queued one
    ASSERT_TRUE(eventually([&] { return qtyOf(openTickets().back().id, "ESP") == 1; }));
    // The queued ticket held only CAP, so any ESP on it would mean that the add went to the ticket
    // on view.
    EXPECT_EQ(qtyOf(id, "ESP"), 0);
}

TEST_F(CounterSalesScreenTest, CashIsNotOfferedWithABuyerAndCreateInvoiceWaitsForAMethod) {
    const QString id = firstTicket();
    // The buyer is stored before the payment method, so the cart has to handle a ticket that
    // carries both a buyer and cash.
    screen->changeBuyer(B2bBuyer{QStringLiteral("K12345678A"), QStringLiteral("Alfa shpk"), {}, QStringLiteral("Tirana"), {}})
        .ignore();
    ASSERT_TRUE(eventually([&] { return ticketById(id) && ticketById(id)->buyer.has_value(); }));
    tapItem("ESP");
    ASSERT_TRUE(eventually([&] { return qtyOf(id, "ESP") == 1; }));
    screen->changePaymentMethod(QStringLiteral("cash")).ignore();
    ASSERT_TRUE(eventually([&] { return ticketById(id)->paymentMethod == "cash"; }));
    CartPanel* cart = screen->workspace()->cart();
    // The cart is rebuilt through the event loop, so the drop-down is waited for and only then
    // looked up for use.
    ASSERT_TRUE(eventually([&] { return cart->findChild<QComboBox*>(QStringLiteral("paymentDropDown")) != nullptr; }));
    auto* pay = cart->findChild<QComboBox*>(QStringLiteral("paymentDropDown"));
    EXPECT_EQ(pay->count(), 6);
    // The ticket does store cash, but the list has no such entry. Nothing can therefore be
    // selected, the index stays -1, and the invoice button below is disabled until a listed method
    // is chosen.
    EXPECT_EQ(pay->findData(QStringLiteral("cash")), -1);
    EXPECT_EQ(pay->currentIndex(), -1);
    auto* invoice = cart->findChild<QWidget*>(QStringLiteral("createInvoice"));
    ASSERT_NE(invoice, nullptr);
    // The name belongs to a wrapping widget; the button that is enabled or disabled is its child.
    EXPECT_FALSE(invoice->findChild<QPushButton*>()->isEnabled());
}

TEST_F(CounterSalesScreenTest, TheDiscountDialogRefusesNonNumbersWithItsError) {
    const QString id = firstTicket();
    tapItem("ESP");
    ASSERT_TRUE(eventually([&] { return qtyOf(id, "ESP") == 1; }));
    auto* button = screen->workspace()->cart()->findChild<QAbstractButton*>(QStringLiteral("lineDiscountButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(eventually([&] { return !host_->modals().isEmpty(); }));
    ui::ModalLayer* dialog = host_->modals().last();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("discountField"));
    auto* apply = dialog->findChild<QPushButton*>(QStringLiteral("discountApply"));
    // Common number parsers take these texts, 1e2 as 100 for example, so the dialog needs a
    // stricter check than a successful conversion. The same dialog is used for all three and must
    // stay open each time.
    for (const char* text : {"NaN", "Infinity", "1e2"}) {
        field->setText(QString::fromUtf8(text));
        apply->click();
        EXPECT_FALSE(dialog->isFinished()) << text;
        // isVisibleTo asks whether the label is hidden relative to the dialog, so the answer does
        // not depend on the window being on screen.
        EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("discountFieldError"))->isVisibleTo(dialog)) << text;
    }
    dialog->findChild<QPushButton*>(QStringLiteral("discountPercentSegment"))->click();
    // A comma works as the decimal separator: 12,5 is stored as 12.5. This also shows that a
    // dialog which has refused input still accepts a valid value.
    field->setText(QStringLiteral("12,5"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] {
        auto t = ticketById(id);
        return t && t->lines[0].discountType == "percent" && t->lines[0].discountValue == 12.5;
    }));
}

// Each sheet and dialog of the cart closes on Escape with nothing changed; Enter applies
// where there is one main action, adds a line in a multi-line note, and never cancels.
TEST_F(CounterSalesScreenTest, EverySheetAndDialogClosesOnEscapeAndAppliesOnEnterWhereItHasAMainAction) {
    const QString id = firstTicket();
    tapItem("ESP");
    tapItem("CAP");
    ASSERT_TRUE(eventually([&] { return qtyOf(id, "ESP") == 1 && qtyOf(id, "CAP") == 1; }));
    CartPanel* cart = screen->workspace()->cart();
    // Returns an action that looks its button up when it runs. Each case opens its dialog twice,
    // and no button pointer is kept from one opening to the next.
    const auto tap = [cart](const char* name) {
        return [cart, name] { cart->findChild<QAbstractButton*>(QString::fromUtf8(name))->click(); };
    };
    const auto typed = [](const QString& text) {
        return [text](ui::ModalLayer* layer) {
            if (auto* field = layer->findChild<QLineEdit*>()) field->setText(text);
        };
    };
    // Reads the ticket anew at each call, so it sees what Enter stored. The ticket must still be
    // open, as the optional is not checked here.
    const auto line = [this, id](int i) { return ticketById(id)->lines[size_t(i)]; };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void(ui::ModalLayer*)> fill;  // before Enter
        bool enterCloses;
        std::function<bool()> applied;              // what Enter left behind
    };
    // The cases run in order on one ticket and their changes stay: the note and both discounts are
    // still there when the later ones run. The bill actions case leaves a second dialog open,
    // recognised by its text field. For the cancel case the ticket must survive Enter.
    const Case cases[] = {
        {"line note", tap("lineNoteButton"), typed("no ice"), true, [&] { return line(0).note == "no ice"; }},
        {"line discount", tap("lineDiscountButton"), typed("1"), true, [&] { return line(0).discountValue == 1; }},
        {"apply discount", [cart] { cart->openDiscountDialog(); }, typed("2"), true,
         [&] { return ticketById(id)->discountValue == 2; }},
        {"invoice note", [cart] { cart->openInvoiceNoteDialog(); }, nullptr, false, [] { return true; }},
        {"reorder", tap("reorderButton"), nullptr, true, [] { return true; }},
        // A list of actions: Enter runs the focused one, the first.
        {"bill actions", tap("moreButton"), nullptr, true,
         [this] { return !host_->modals().isEmpty() && host_->modals().last()->findChild<QLineEdit*>(); }},
        {"buyer search", [cart] { showB2bBuyerPickerSheet(cart).ignore(); }, nullptr, false, [] { return true; }},
        {"cancel ticket", tap("cancelOrder"), nullptr, true, [&] { return ticketById(id).has_value(); }},
    };
    // Sends the key where a user's key press would go, the focused widget, so the dialog's own
    // initial focus is tested too. With nothing focused it falls back to the top layer's panel,
    // which needs an open layer.
    const auto press = [this](Qt::Key k) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : host_->modals().last()->panel(), k);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because earlier cases have changed the ticket for good.
        const Ticket before = *ticketById(id);
        c.open();
        ASSERT_TRUE(eventually([&] { return !host_->modals().isEmpty(); }));
        press(Qt::Key_Escape);
        ASSERT_TRUE(eventually([&] { return host_->modals().isEmpty(); }));
        // Gives a write wrongly started by Escape time to arrive; without the wait the comparison
        // could pass too early.
        testsupport::pump(std::chrono::milliseconds(20));
        EXPECT_EQ(*ticketById(id), before) << "Escape changed nothing";

        c.open();
        ASSERT_TRUE(eventually([&] { return !host_->modals().isEmpty(); }));
        // The layer may be deleted once it closes, so a guarded pointer is held and a null one
        // counts as closed.
        QPointer<ui::ModalLayer> layer = host_->modals().last();
        if (c.fill) c.fill(layer);
        press(Qt::Key_Return);
        const auto closed = [&] { return !layer || layer->isFinished(); };
        // A layer expected to close gets up to 600 rounds of 5 ms. One expected to stay is watched
        // for only 20 rounds, since that wait always runs to its end.
        EXPECT_EQ(eventually(closed, c.enterCloses ? 600 : 20), c.enterCloses);
        EXPECT_TRUE(eventually([&] { return ticketById(id) && c.applied(); }));
        if (layer && !layer->isFinished()) {
            // Only a layer with a multi-line field is checked: there Enter must have added a line
            // break. The buyer search also stays open but is a plain search.
            if (auto* notes = layer->findChild<QPlainTextEdit*>()) {
                EXPECT_TRUE(notes->toPlainText().endsWith('\n'));
            }
        }
        // Closes what Enter left or opened, one layer per Escape, so that the next case starts
        // with none. Waiting for the count to drop keeps one key press from being counted twice.
        while (!host_->modals().isEmpty()) {
            const int open = int(host_->modals().size());
            press(Qt::Key_Escape);
            ASSERT_TRUE(eventually([&] { return int(host_->modals().size()) < open; }));
        }
    }
}

TEST_F(CounterSalesScreenTest, ASplitRefusesLinesThatChangedAfterItOpened) {
    const QString id = firstTicket();
    tapItem("ESP");
    tapItem("ESP");
    ASSERT_TRUE(eventually([&] { return qtyOf(id, "ESP") == 2; }));
    screen->split().ignore();
    ASSERT_TRUE(eventually([&] { return screen->splitScreen() != nullptr; }));
    SplitBillScreen* split = screen->splitScreen();
    // Each of the two groups needs its own method before the split can be charged.
    split->setPaymentMethod(0, QStringLiteral("card"));
    split->setPaymentMethod(1, QStringLiteral("cash"));
    ASSERT_TRUE(split->canCharge());
    // The click is sent straight to the grid, so it arrives although the split is open.
    tapItem("WAT");  // the ticket changes behind the split
    ASSERT_TRUE(eventually([&] { return qtyOf(id, "WAT") == 1; }));
    split->charge().ignore();
    auto* error = split->findChild<QLabel*>(QStringLiteral("splitError"));
    ASSERT_TRUE(eventually([&] { return error->isVisibleTo(split) && !error->text().isEmpty(); }));
    EXPECT_EQ(screen->splitScreen(), split);  // stays open with its groups
    // The refused charge must leave the ticket open with its lines.
    EXPECT_TRUE(ticketById(id).has_value());
}

TEST_F(CounterSalesScreenTest, EachSplitGroupShowsWhatItIsChargedWithItsDiscountShare) {
    const QString id = firstTicket();
    for (const char* code : {"ESP", "ESP", "CAP", "BIR"}) tapItem(code);
    ASSERT_TRUE(eventually([&] { return qtyOf(id, "ESP") == 2 && qtyOf(id, "BIR") == 1; }));
    // The subtotal is 2 × 1.50 + 2.20 + 3.00 = 8.20, and 7 percent of it is 0.574, not a whole
    // number of cents. The groups' shares must still add up to the ticket's own discount.
    screen->changeInvoiceDiscount(QStringLiteral("percent"), 7).ignore();
    ASSERT_TRUE(eventually([&] { return ticketById(id)->discountValue == 7; }));
    const Ticket ticket = *ticketById(id);
    screen->split().ignore();
    ASSERT_TRUE(eventually([&] { return screen->splitScreen() != nullptr; }));
    SplitBillScreen* split = screen->splitScreen();
    // Adds up the visible labels of one name over all groups. Text that is not a plain number
    // would count as 0.
    const auto shownAmount = [&](const char* name) {
        double sum = 0;
        for (QLabel* l : split->findChildren<QLabel*>(QString::fromUtf8(name)))
            if (l->isVisibleTo(split)) sum += l->text().toDouble();
        return sum;
    };
    // The labels are filled after the screen appears, so the sums are compared only once a total
    // is shown.
    ASSERT_TRUE(eventually([&] { return shownAmount("groupTotal") > 0; }));
    // The groups' shown totals are the sale's total; their subtotals are before the discount.
    EXPECT_NEAR(shownAmount("groupTotal"), ticket.total(), 0.005);
    // The tolerance is half a cent, so a single cent lost or gained in sharing out the discount
    // fails the test.
    EXPECT_NEAR(shownAmount("groupSubtotal"), ticket.subtotal(), 0.005);
    // The groups show their discount as a negative amount, hence the minus sign.
    EXPECT_NEAR(shownAmount("groupDiscount"), -ticket.discountAmount(), 0.005);
}

}  // namespace
}  // namespace tolv::counter_screen

namespace tolv::counter_screen {
namespace {

TEST_F(CounterSalesScreenTest, At760TheCartMovesIntoASheetBehindTheBottomBar) {
    const QString id = firstTicket();
    tapItem("ESP");
    tapItem("WAT");
    ASSERT_TRUE(eventually([&] { return ticketById(id) && ticketById(id)->lines.size() == 2; }));
    SalesWorkspaceMixin* ws = screen->workspace();
    // The two widths lie on either side of the limit: 761 is still wide and 760 is not. The narrow
    // one comes last because the rest of the test needs the bottom bar.
    struct Case {
        int width;
        bool wide;
    } cases[] = {{761, true}, {760, false}};
    for (const Case& c : cases) {
        ws->setFixedWidth(c.width);
        ASSERT_TRUE(eventually([&] { return ws->width() == c.width && ws->isWide() == c.wide; })) << c.width;
        EXPECT_EQ(ws->bottomBar()->isVisibleTo(ws), !c.wide) << c.width;
    }
    EXPECT_EQ(ws->bottomBar()->findChild<QLabel*>(QStringLiteral("bottomBarCaption"))->text(),
              QStringLiteral("2 items · Ticket 1"));
    // One ESP at 1.50 and one WAT at 1.00.
    EXPECT_EQ(ws->bottomBar()->findChild<QLabel*>(QStringLiteral("bottomBarTotal"))->text(), QStringLiteral("2.50"));
    ws->bottomBar()->click();
    ASSERT_TRUE(eventually([&] { return !host_->modals().isEmpty(); }));
    auto* sheet = host_->modals().last()->findChild<CartSheet*>();
    ASSERT_NE(sheet, nullptr);
    // A change made from the sheet shows in it at once.
    QAbstractButton* plus = nullptr;
    // Hidden buttons can carry the same name, so only a visible one is taken; which line it
    // belongs to does not matter.
    ASSERT_TRUE(eventually([&] {
        for (auto* b : sheet->findChildren<QAbstractButton*>(QStringLiteral("qtyPlus")))
            if (b->isVisibleTo(sheet)) plus = b;
        return plus != nullptr;
    }));
    plus->click();
    // Both lines started at 1, so a visible 2 can only come from the click.
    ASSERT_TRUE(eventually([&] {
        for (auto* q : sheet->findChildren<QLabel*>(QStringLiteral("lineQty")))
            if (q->isVisibleTo(sheet) && q->text() == QStringLiteral("2")) return true;
        return false;
    }));
}

}  // namespace
}  // namespace tolv::counter_screen

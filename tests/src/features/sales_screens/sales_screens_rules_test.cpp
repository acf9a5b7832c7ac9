// The counter screens' pure rules: input parsing, cart enabling, fiscal chip, tickets.
#include <gtest/gtest.h>

#include "features/sales_screens/domain/b2b_search_policy.h"
#include "features/sales_screens/domain/cart_rules.h"
#include "features/sales_screens/domain/decimal_input.h"
#include "features/sales_screens/domain/fiscal_toggle_state.h"
#include "features/sales_screens/domain/ticket_selection.h"

namespace tolv {
namespace {

// Round 0 means that the line has not been sent, and a higher number is the round it went out
// with.
TicketLine line(const QString& code, double price, double qty, int round = 0) {
    TicketLine l;
    l.itemCode = code;
    l.description = code;
    l.unitPrice = price;
    l.qty = qty;
    l.roundNumber = round;
    return l;
}

// The label is the same for each ticket built here, which matters where the tests ask for the next
// free label.
Ticket ticketWith(std::vector<TicketLine> lines, const QString& id = QStringLiteral("t1")) {
    Ticket t;
    t.id = id;
    t.label = QStringLiteral("Ticket 1");
    t.lines = std::move(lines);
    return t;
}

TEST(DecimalInput, ReadsPlainDecimalsOnly) {
    struct Case {
        const char* text;
        double value;
        bool refused;
    } cases[] = {
        {"12,5", 12.5, false}, {" 7 ", 7, false},   {".5", 0.5, false},      {"-3", -3, false},
        {"1,234.5", 0, false}, {"abc", 0, false},   {"", 0, false},          {"12.", 12, false},
        {"NaN", 0, true},      {"nan", 0, true},    {"Infinity", 0, true},   {"-inf", 0, true},
        {"1e3", 0, true},      {"2,5E-1", 0, true}, {"0x10", 0, false},      {"1 000", 0, false},
    };
    // A comma or a point may mark the decimals, but "1,234.5" has both and reads as 0. Unreadable
    // text such as "abc" or "0x10" gives 0 without being refused, while exponents, NaN and
    // infinity set the refused flag as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DecimalInput in = parseDecimalInput(QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(in.value, c.value);
        EXPECT_EQ(in.refused, c.refused);
    }
    // No discount leaves the field blank instead of showing a 0.
    EXPECT_EQ(discountFieldText(0), QString());
    EXPECT_EQ(discountFieldText(12.5), QStringLiteral("12.5"));
}

TEST(CartRules, RightsLockAndLinesDecideTheControls) {
    // The rights are set one by one instead of relying on their defaults, and the two sets below
    // build on this one.
    OperatorPermissions none;
    none.canApplyDiscounts = false;
    none.canVoidInvoices = false;
    none.canCancelOrders = false;
    OperatorPermissions voidOnly = none;
    voidOnly.canVoidInvoices = true;
    OperatorPermissions all = voidOnly;
    all.canApplyDiscounts = true;
    all.canCancelOrders = true;

    Ticket empty = ticketWith({});
    Ticket two = ticketWith({line("A", 2, 1), line("B", 3, 1)});
    // Without a payment method the invoice could not be created, and the first check below expects
    // that it can.
    two.paymentMethod = QStringLiteral("card");

    // The values are the ticket, the rights, the lock, whether the service is reachable, and
    // whether the side navigation shows the bill actions. Each block below changes one or two of
    // them against this one.
    CartControls c = cartControls({&two, all, false, true, false});
    EXPECT_TRUE(c.steppers && c.lineDiscount && c.more && c.reorder && c.createInvoice && c.cancelEnabled);
    EXPECT_FALSE(c.customerChoice);  // locked once ordering started
    EXPECT_FALSE(c.sendShown);       // a counter ticket never sends

    c = cartControls({&two, voidOnly, false, true, false});
    // The right to void is enough to keep the menu, though the discount on a line is gone.
    EXPECT_TRUE(c.more);
    EXPECT_FALSE(c.lineDiscount);
    // Cancelling a ticket with lines needs its own right, and without it the control is both
    // marked as refused and disabled.
    EXPECT_TRUE(c.cancelRefused);
    EXPECT_FALSE(c.cancelEnabled);

    c = cartControls({&empty, none, false, true, false});
    EXPECT_TRUE(c.customerChoice);
    EXPECT_FALSE(c.cancelRefused);  // an empty ticket may be cancelled without the right
    EXPECT_TRUE(c.cancelEnabled);
    EXPECT_FALSE(c.createInvoice);
    EXPECT_FALSE(c.more);

    c = cartControls({&two, all, true, true, false});
    // The controls are joined with "or", so a single one left on under the lock fails the check.
    EXPECT_FALSE(c.steppers || c.lineDiscount || c.more || c.reorder || c.createInvoice || c.cancelEnabled ||
                 c.paymentEnabled);

    c = cartControls({&two, all, false, true, true});
    EXPECT_FALSE(c.more);  // the side navigation shows the bill actions

    // A and B went out in round 1 and only C is waiting. One waiting line is nothing to reorder,
    // but it is enough to send.
    Ticket pendingOne = ticketWith({line("A", 2, 1, 1), line("B", 3, 1, 1), line("C", 1, 1)});
    pendingOne.tableId = QStringLiteral("T1");
    c = cartControls({&pendingOne, all, false, false, false});
    EXPECT_FALSE(c.reorder);  // sent lines never count
    EXPECT_TRUE(c.sendShown && c.sendEnabled);
    EXPECT_TRUE(c.offlineHint);
    c = cartControls({&two, all, false, false, false});
    EXPECT_FALSE(c.offlineHint);  // never at the counter
}

TEST(CartRules, CashIsNoMethodWithABuyer) {
    Ticket t = ticketWith({line("A", 2, 1)});
    t.paymentMethod = QStringLiteral("cash");
    // The same ticket paid in cash can be invoiced while it has no buyer. Adding one below is the
    // only change.
    EXPECT_TRUE(cartControls({&t, OperatorPermissions::defaults()}).createInvoice);
    t.buyer = B2bBuyer{QStringLiteral("K12345678A"), QStringLiteral("Buyer"), {}, {}, {}};
    const CartControls c = cartControls({&t, OperatorPermissions::defaults()});
    // The ticket still holds "cash", but with a buyer that counts as no method chosen, so the
    // invoice waits for another one.
    EXPECT_FALSE(c.createInvoice);
    EXPECT_EQ(c.paymentMethods.size(), 6u);
    for (const auto& m : c.paymentMethods) EXPECT_FALSE(m == PaymentMethod::cash);
    // The second argument says whether there is a buyer. An unknown code gives no method in either
    // case.
    EXPECT_FALSE(chosenPaymentMethod(QStringLiteral("cash"), true));
    EXPECT_TRUE(chosenPaymentMethod(QStringLiteral("card"), true));
    EXPECT_FALSE(chosenPaymentMethod(QStringLiteral("bitcoin"), false));
}

TEST(CartRules, BillActionsFollowRightsAndCallbacks) {
    Ticket t = ticketWith({line("A", 2, 1)});
    OperatorPermissions p;
    p.canVoidInvoices = true;
    // The last three flags say which actions the screen can carry out. All are on, yet the table
    // actions are missing because the ticket has no table, and the discount is missing because the
    // right is.
    auto actions = billActionsFor({&t, p, false, true, true, true});
    EXPECT_EQ(actions, (std::vector<BillAction>{BillAction::invoiceNote, BillAction::splitBill}));
    p.canApplyDiscounts = true;
    t.tableId = QStringLiteral("T1");
    actions = billActionsFor({&t, p, false, true, true, true});
    // The order of the list is part of the check, not only its contents.
    EXPECT_EQ(actions, (std::vector<BillAction>{BillAction::applyDiscount, BillAction::invoiceNote,
                                                BillAction::splitBill, BillAction::transferTable,
                                                BillAction::mergeTable}));
    // The lock empties the list whatever the rights are, and so does a missing ticket.
    EXPECT_TRUE(billActionsFor({&t, p, true, true, true, true}).empty());
    EXPECT_TRUE(billActionsFor({nullptr, p}).empty());
    p.canApplyDiscounts = p.canVoidInvoices = false;
    // With neither the discount nor the void right nothing is offered, not even the note.
    EXPECT_TRUE(billActionsFor({&t, p, false, true}).empty());
    Ticket empty = ticketWith({});
    p.canVoidInvoices = true;
    // An empty ticket can take a note but has no lines to split.
    EXPECT_EQ(billActionsFor({&empty, p, false, true}), std::vector<BillAction>{BillAction::invoiceNote});
}

TEST(CartRules, LinesGroupBySentRoundThenPending) {
    Ticket order = ticketWith({line("A", 1, 1, 3), line("B", 1, 1, 0), line("C", 1, 1, 1), line("D", 1, 1, 3)});
    order.tableId = QStringLiteral("T1");
    const auto sections = lineSections(order);
    ASSERT_EQ(sections.size(), 3u);
    // Sections hold positions in the order's own list, not copies of the lines. The rounds come in
    // rising order with the waiting lines last, so C at position 2 comes first and B at position 1
    // ends up last.
    EXPECT_EQ(sections[0].round, 1);
    EXPECT_EQ(sections[0].lineIndexes, std::vector<int>{2});
    EXPECT_EQ(sections[1].round, 3);
    EXPECT_EQ(sections[1].lineIndexes, (std::vector<int>{0, 3}));
    // Lines that were sent can't be edited any more.
    EXPECT_FALSE(sections[1].editable);
    EXPECT_EQ(sections[2].heading, LineSection::Heading::pending);
    EXPECT_EQ(sections[2].lineIndexes, std::vector<int>{1});

    // This removes B, the only waiting line. There must be no empty section for waiting lines, so
    // the last one is now round 3.
    order.lines.erase(order.lines.begin() + 1);
    EXPECT_EQ(lineSections(order).back().heading, LineSection::Heading::sentRound);

    // Without a table the round numbers are ignored, and all lines stand in one section without a
    // heading.
    const Ticket counter = ticketWith({line("A", 1, 1, 2), line("B", 1, 1)});
    const auto one = lineSections(counter);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].heading, LineSection::Heading::none);
    EXPECT_EQ(one[0].lineIndexes, (std::vector<int>{0, 1}));
}

TEST(FiscalToggle, ReasonsInOrderAndWhoMaySwitch) {
    struct Case {
        const char* name;
        FiscalToggleInputs in;
        bool fiscalOn;
        const char* reason;
        bool enabled;
    } cases[] = {
        {"not set up", {false, true, true}, false, "This business unit is not set up for fiscalization", false},
        {"loading counts as fiscal", {std::nullopt, true, true}, true, nullptr, true},
        {"no right to skip", {true, false, true}, true, "You don't have the right to sell without fiscalization", false},
        {"no right, already off", {true, false, true, true}, false, nullptr, true},
        {"queued", {true, true, true, false, 0, true},
         true, "Orders were already sent — fiscalization can no longer change for this table", false},
        {"round sent", {true, true, true, false, 1},
         true, "Orders were already sent — fiscalization can no longer change for this table", false},
        {"locked", {true, true, true, false, 0, false, false, false, true}, true, nullptr, false},
        {"no sale yet", {true, true, false}, true, nullptr, false},
        {"pending choice", {true, true, false, false, 0, false, true, true}, false, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A unit that is not set up turns fiscalisation off before the rights are looked at, while
        // an unknown state counts as set up. Missing the right blocks only the step away from
        // fiscal sales: a sale that is already off may be switched back.
        const FiscalToggleState s = fiscalToggleState(c.in);
        EXPECT_EQ(s.fiscalOn, c.fiscalOn);
        // Both sides fall back to an empty text when there is no reason. The locked case and the
        // one without a sale are disabled without giving any.
        EXPECT_EQ(s.blockingReason.value_or(QString()), c.reason ? QString::fromUtf8(c.reason) : QString());
        EXPECT_EQ(s.enabled, c.enabled);
    }
    // While the rights are unknown, skipping fiscalisation is refused.
    FiscalToggleInputs unknown{true, OperatorPermissions::whileUnknown().canSkipFiscalization, true};
    // Only a reason is asked for here, so its wording may change without touching this check.
    EXPECT_TRUE(fiscalToggleState(unknown).blockingReason.has_value());
}

TEST(TicketSelection, QueuedTicketsAreNeverCurrent) {
    const std::vector<Ticket> tickets{ticketWith({}, "a"), ticketWith({}, "b"), ticketWith({}, "c")};
    struct Case {
        std::optional<QString> selected;
        QSet<QString> queued;
        const char* current;
    } cases[] = {
        {std::nullopt, {}, "a"},
        {QStringLiteral("b"), {}, "b"},
        {QStringLiteral("gone"), {}, "a"},
        {std::nullopt, {"a"}, "b"},
        {QStringLiteral("b"), {"b"}, "a"},
        {QStringLiteral("c"), {"a", "b", "c"}, nullptr},
    };
    for (const Case& c : cases) {
        // The chosen ticket wins if it is open and not queued, otherwise the first free one does.
        // With b chosen but queued the answer is a, and with all three queued there is none.
        const Ticket* t = currentTicket(tickets, c.selected, c.queued);
        EXPECT_EQ(t ? t->id : QString(), c.current ? QString::fromUtf8(c.current) : QString());
    }
    EXPECT_FALSE(currentTicket({}, std::nullopt, {}));
    EXPECT_TRUE(needsNewTicket({}, {}));
    // Open tickets that are all queued count like no tickets at all, since none of them can be
    // worked on. One free ticket, here c, is enough.
    EXPECT_TRUE(needsNewTicket(tickets, {"a", "b", "c"}));
    EXPECT_FALSE(needsNewTicket(tickets, {"a", "b"}));
    // All three are labelled "Ticket 1", so the number comes from the count: three open, and 4 is
    // free.
    EXPECT_EQ(nextTicketLabel(tickets), QStringLiteral("Ticket 4"));
    EXPECT_EQ(nextTicketLabel({}), QStringLiteral("Ticket 1"));
}

TEST(TicketSelection, ANewLabelIsNeverOneAnOpenTicketCarries) {
    const auto open = [](std::initializer_list<const char*> labels) {
        std::vector<Ticket> out;
        for (const char* l : labels) {
            Ticket t;
            t.label = QString::fromUtf8(l);
            out.push_back(t);
        }
        return out;
    };
    // Ticket 2 was paid, so two are open and the count alone would repeat "Ticket 3".
    EXPECT_EQ(nextTicketLabel(open({"Ticket 1", "Ticket 3"})), QStringLiteral("Ticket 4"));
    // Three are open, so the search starts at 4, finds it taken and moves on to 5.
    EXPECT_EQ(nextTicketLabel(open({"Ticket 3", "Ticket 4", "Ticket 2"})), QStringLiteral("Ticket 5"));
    // Two are open and "Ticket 3" is free, so it is used although 5 is higher. "Bar" has no number
    // but still counts as an open ticket.
    EXPECT_EQ(nextTicketLabel(open({"Ticket 5", "Bar"})), QStringLiteral("Ticket 3"));
}

TEST(TicketSelection, ChipsShowTheTotalAsAWholeNumber) {
    struct Case {
        double total;
        const char* text;
    } cases[] = {{12.5, "13"}, {12.49, "12"}, {0, "0"}, {-0.4, "0"}, {-2.5, "-3"}, {99.999, "100"}};
    // Halves round away from zero, so 12.5 gives 13 and -2.5 gives -3. A small negative such as
    // -0.4 must read "0", without a minus sign.
    for (const Case& c : cases) EXPECT_EQ(wholeAmountText(c.total), QString::fromUtf8(c.text)) << c.total;
    // Five at 2.50 make 12.50, and the discount of 0.50 brings that to 12. The chip must use the
    // total after the discount, as 12.50 would show 13.
    Ticket t = ticketWith({line("A", 2.5, 5)});
    t.discountType = QStringLiteral("value");
    t.discountValue = 0.5;
    EXPECT_EQ(ticketChipText(t), QStringLiteral("Ticket 1 · 12"));
}

TEST(B2bSearchPolicy, LengthsAndTheLatestAnswer) {
    // A search starts at three characters and the taxpayer lookup at eight, so each limit is
    // tested with one character too few and with just enough.
    EXPECT_FALSE(startsB2bSearch(QStringLiteral("K1")));
    EXPECT_TRUE(startsB2bSearch(QStringLiteral("K12")));
    EXPECT_FALSE(asksTaxpayerLookup(QStringLiteral("K123456")));
    EXPECT_TRUE(asksTaxpayerLookup(QStringLiteral("K1234567")));
    EXPECT_TRUE(showsNoMatch(QStringLiteral("K12"), false, false, true));
    // The text is too short to have been searched, so finding nothing must not be reported.
    EXPECT_FALSE(showsNoMatch(QStringLiteral("K1"), false, false, true));
    EXPECT_FALSE(showsNoMatch(QStringLiteral("K12"), true, false, true));
    LatestSearch searches;
    const int first = searches.start();
    const int second = searches.start();
    // Each start gives a new number and makes the earlier ones out of date, so a slow answer to
    // the first search can't replace that of the second.
    EXPECT_FALSE(searches.isLatest(first));
    EXPECT_TRUE(searches.isLatest(second));
    searches.cancel();
    // After cancel() even the last number is out of date, and an answer that still arrives is
    // recognised as unwanted.
    EXPECT_FALSE(searches.isLatest(second));
}

}  // namespace
}  // namespace tolv

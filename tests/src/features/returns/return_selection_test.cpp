/*
 * Checks how much of a sale can still be returned and what is paid back for it. SaleReturnState
 * combines a sale with its earlier returns and works out the remaining quantity of each line.
 * ReturnSelection sits on top of it, holds a chosen quantity per line index and turns that into
 * returned lines and a refund. The three helpers below build the sales and returns, and a return
 * counts only when its source id matches the sale's id.
 */
#include "features/returns/domain/return_selection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolv {
namespace {

// Round number and note are filled with non-default values, so a test can tell when a returned
// line has dropped them.
TicketLine line(const QString& code, double qty, double price, const QString& discountType = {}, double discount = 0) {
    TicketLine l;
    l.itemCode = code;
    l.description = code + " description";
    l.qty = qty;
    l.unitPrice = price;
    l.vatCode = "B";
    l.vatPercent = 20;
    l.discountType = discountType;
    l.discountValue = discount;
    l.roundNumber = 2;
    l.note = "no ice";
    return l;
}

Ticket sale(std::vector<TicketLine> lines, const QString& discountType = {}, double discount = 0) {
    Ticket t;
    t.id = "inv1";
    t.label = "T1";
    t.lines = std::move(lines);
    t.discountType = discountType;
    t.discountValue = discount;
    return t;
}

// The total is passed in and not worked out from the lines, so a test can pair any refund with any
// quantities.
TicketReturn returned(const QString& source, std::vector<TicketLine> lines, double total) {
    TicketReturn r;
    r.sourceId = source;
    r.lines = std::move(lines);
    r.total = total;
    return r;
}

// The second return belongs to another sale and must not count. ESP therefore keeps 3 - 1 = 2, and
// TEA keeps its 1.
TEST(SaleReturnState, RemainingQuantitiesCountEarlierReturnsOfThisSaleOnly) {
    const Ticket t = sale({line("ESP", 3, 1.5), line("TEA", 1, 2)});
    const SaleReturnState state(t, {returned("inv1", {line("ESP", 1, 1.5)}, 1.5),
                                    returned("other", {line("ESP", 2, 1.5), line("TEA", 1, 2)}, 5)});
    EXPECT_EQ(state.returns().size(), 1u);
    EXPECT_DOUBLE_EQ(state.returnedTotal(), 1.5);
    EXPECT_DOUBLE_EQ(state.alreadyReturnedQty("ESP"), 1);
    EXPECT_DOUBLE_EQ(state.remainingQty(0), 2);
    EXPECT_DOUBLE_EQ(state.remainingQty(1), 1);
    EXPECT_TRUE(state.isPartiallyReturned());
    EXPECT_FALSE(state.isFullyReturned());
}

TEST(SaleReturnState, FullyReturnedNeedsEveryLineReturnedWhateverTheRefunds) {
    struct Case {
        const char* what;
        std::vector<TicketLine> lines;
        std::vector<TicketReturn> returns;
        bool full;
        bool partial;
    };
    // Quantities decide, not money. Returning 5 of 1 sold is still full, while a refund of 4.50 on
    // a sale worth 2.00 stays partial because TEA is not back. A sale without lines is never full,
    // yet a return on it makes it partial.
    const Case cases[] = {
        {"all returned, no refund", {line("ESP", 2, 1)}, {returned("inv1", {line("ESP", 2, 1)}, 0)}, true, false},
        {"over-returned", {line("ESP", 1, 1)}, {returned("inv1", {line("ESP", 5, 1)}, 9)}, true, false},
        {"one of two codes", {line("ESP", 1, 1), line("TEA", 1, 1)}, {returned("inv1", {line("ESP", 1, 1)}, 4.5)},
         false, true},
        {"no lines", {}, {returned("inv1", {}, 3)}, false, true},
        {"nothing returned", {line("ESP", 1, 1)}, {}, false, false},
    };
    for (const Case& c : cases) {
        const SaleReturnState state(sale(c.lines), c.returns);
        EXPECT_EQ(state.isFullyReturned(), c.full) << c.what;
        EXPECT_EQ(state.isPartiallyReturned(), c.partial) << c.what;
    }
}

TEST(SaleReturnState, ACodeOnSeveralLinesIsReturnedFromItsLinesInOrderNeverBeyondWhatWasSold) {
    // An item ordered in two rounds: 2 + 3 sold, 3 already returned.
    const SaleReturnState state(sale({line("BEER", 2, 3), line("WATER", 1, 1), line("BEER", 3, 3)}),
                                {returned("inv1", {line("BEER", 3, 3)}, 9)});
    // The 3 returned beers use up the first line's 2, then take 1 from the third line, leaving 0
    // and 2. Returns name an item code, not a line, so this order decides what each line has left.
    EXPECT_DOUBLE_EQ(state.remainingQty(0), 0);
    EXPECT_DOUBLE_EQ(state.remainingQty(1), 1);
    EXPECT_DOUBLE_EQ(state.remainingQty(2), 2);

    ReturnSelection s(state);
    s.selectAllRemaining();
    double beer = 0;
    for (const TicketLine& l : s.returnedLines())
        if (l.itemCode == "BEER") beer += l.qty;
    EXPECT_DOUBLE_EQ(beer, 2) << "5 sold less 3 returned, not 2 for each line";
    // Full means that everything still open is chosen, even though part of the sale came back
    // earlier. Leaving one beer behind ends that.
    EXPECT_TRUE(s.isFullReturn());
    s.set(2, 1);
    EXPECT_FALSE(s.isFullReturn());
}

TEST(ReturnSelection, StepsStayBetweenZeroAndWhatRemainsOfTheLine) {
    const SaleReturnState state(sale({line("ESP", 3, 1), line("CAKE", 2.5, 4)}),
                                {returned("inv1", {line("ESP", 1, 1)}, 1)});
    ReturnSelection s(state);
    EXPECT_FALSE(s.anySelected());
    for (int i = 0; i < 4; ++i) s.increment(0);
    EXPECT_DOUBLE_EQ(s.selected(0), 2) << "3 sold, 1 already returned";
    // The last step is shorter than one unit: from 2 it goes to the 2.5 that remains and stays
    // there.
    const double steps[] = {1, 2, 2.5, 2.5};
    for (double expected : steps) {
        s.increment(1);
        EXPECT_DOUBLE_EQ(s.selected(1), expected);
    }
    // Stepping down from 0.5 stops at 0 instead of reaching -0.5.
    s.set(1, 0.5);
    s.decrement(1);
    EXPECT_DOUBLE_EQ(s.selected(1), 0);
    s.decrement(1);
    EXPECT_DOUBLE_EQ(s.selected(1), 0);
    s.setMax(1);
    EXPECT_DOUBLE_EQ(s.selected(1), 2.5);
    s.set(0, -4);
    EXPECT_DOUBLE_EQ(s.selected(0), 0);
}

TEST(ReturnSelection, ReturnsOfALineOneUnitAtATimeRefundExactlyWhatWasPaid) {
    // 3 x 2.00 returned in three returns of one: 0.67, 0.66 and 0.67, not 2.01 in all.
    const Ticket t = sale({line("ESP", 3, 2.0 / 3.0)});
    std::vector<TicketReturn> earlier;
    // The amounts follow from rounding the running total and not each return: 0.67, 1.33 and 2.00
    // after one, two and three units, so the steps are 0.67, 0.66 and 0.67.
    const double expected[] = {0.67, 0.66, 0.67};
    double refunded = 0;
    for (const double cents : expected) {
        const SaleReturnState state(t, earlier);
        ReturnSelection s(state);
        s.set(0, 1);
        EXPECT_DOUBLE_EQ(s.refundTotal(), cents);
        refunded += s.refundTotal();
        // Each refund becomes an earlier return for the next round, which needs its total to know
        // what has been paid back.
        earlier.push_back(returned("inv1", {line("ESP", 1, 2.0 / 3.0)}, s.refundTotal()));
    }
    // Compared in whole cents, because a sum of doubles need not be exactly 2.00.
    EXPECT_EQ(std::llround(refunded * 100), 200);

    // A ticket discount that leaves odd cents: what the lines were paid adds up to the total.
    const SaleReturnState whole(sale({line("A", 1, 1), line("B", 1, 1), line("C", 1, 1)}, "value", 0.01), {});
    ReturnSelection all(whole);
    all.selectAllRemaining();
    EXPECT_DOUBLE_EQ(all.refundTotal(), 2.99);
}

TEST(ReturnSelection, TheRefundTakesTheLineAndTicketDiscounts) {
    // A: 2 x 10.00 with 10 % off; B: 1 x 5.00; 2.30 off the ticket: rate 0.9.
    const std::vector<TicketLine> lines{line("A", 2, 10, "percent", 10), line("B", 1, 5)};
    const SaleReturnState state(sale(lines, "value", 2.3), {});
    ReturnSelection s(state);
    s.set(0, 1);
    s.set(1, 1);
    // A costs 9.00 after its own discount and 8.10 after the ticket's, B costs 4.50, together
    // 12.60. The rate comes from 18 + 5 = 23 less 2.30, which is 20.70, or 0.9 of 23.
    EXPECT_NEAR(s.refundTotal(), 12.60, 1e-9);

    const SaleReturnState allOff(sale(lines, "percent", 100), {});
    ReturnSelection free(allOff);
    free.selectAllRemaining();
    EXPECT_NEAR(free.refundTotal(), 0, 1e-9);

    // Both a line quantity and a subtotal of 0 would be divisors here, so each has a fixed answer
    // instead.
    const SaleReturnState zeroQty(sale({line("A", 0, 7)}), {});
    EXPECT_DOUBLE_EQ(effectiveUnitPrice(zeroQty.ticket().lines[0]), 7) << "a quantity of 0 counts at its unit price";
    EXPECT_DOUBLE_EQ(invoiceDiscountRate(zeroQty.ticket()), 1) << "no subtotal: rate 1";
}

// The line keeps the list price of 10 and not the discounted 9. Discounts show up in
// refundTotal(), so these lines alone do not give the amount to pay back.
TEST(ReturnSelection, ReturnedLinesKeepListPriceAndVatAndDropRoundNoteAndDiscount) {
    const SaleReturnState state(sale({line("A", 2, 10, "percent", 10), line("B", 1, 5)}), {});
    ReturnSelection s(state);
    s.set(0, 1.5);
    const auto out = s.returnedLines();
    // Nothing was chosen of B, so it is left out and not listed with a quantity of 0.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].itemCode, "A");
    EXPECT_EQ(out[0].description, "A description");
    EXPECT_DOUBLE_EQ(out[0].unitPrice, 10);
    EXPECT_DOUBLE_EQ(out[0].qty, 1.5);
    EXPECT_EQ(out[0].vatCode, "B");
    EXPECT_EQ(out[0].vatPercent, 20);
    EXPECT_EQ(out[0].roundNumber, 0);
    EXPECT_TRUE(out[0].note.isEmpty());
    EXPECT_TRUE(out[0].discountType.isEmpty());
    EXPECT_FALSE(s.isFullReturn());
}

TEST(ReturnSelection, AFiscalSaleStartsWithEverythingThatRemains) {
    Ticket t = sale({line("ESP", 3, 1), line("TEA", 1, 2)});
    // An invoice number is what makes the sale fiscal. Without one, a new selection starts empty.
    t.invoiceNumber = "12/2026";
    const SaleReturnState state(t, {returned("inv1", {line("ESP", 1, 1)}, 1)});
    ReturnSelection s(state);
    EXPECT_TRUE(s.isFiscalized());
    EXPECT_DOUBLE_EQ(s.selected(0), 2);
    EXPECT_DOUBLE_EQ(s.selected(1), 1);
    EXPECT_TRUE(s.isFullReturn());

    // With nothing left to return, even a fiscal sale starts with an empty selection.
    const SaleReturnState done(t, {returned("inv1", {line("ESP", 3, 1), line("TEA", 1, 2)}, 5)});
    EXPECT_FALSE(ReturnSelection(done).anySelected());
}

TEST(ReturnQuantityText, ReadsPlainNumbersOnlyAndClampsToWhatRemains) {
    struct Case {
        QString text;
        double remaining;
        double qty;
    };
    // Too much is cut to what remains, so 7 gives 2. A decimal comma is not read as 1 or 1.5 but
    // gives 0. The words "nan" and "inf" can parse as numbers, so they need refusing: "inf" would
    // otherwise be cut to 2 and return everything.
    const Case cases[] = {{"7", 2, 2}, {"1.5", 2, 1.5}, {"1,5", 2, 0}, {"abc", 2, 0}, {"", 2, 0},
                          {"-3", 2, 0}, {" 2 ", 5, 2}, {"nan", 2, 0}, {"inf", 2, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(parseReturnQuantity(c.text, c.remaining), c.qty) << c.text.toStdString();
}

}  // namespace
}  // namespace tolv

/*
 * Checks how a bill is divided into groups, how lines or parts of lines then move between groups,
 * and that no unit or cent is lost on the way. Fixed cases pin the results of evenSplit, addPiece,
 * splitLineQty and moveLine, each of which returns a new value. A shared checker compares any
 * split with the sale it came from, using quantities, subtotals and discounts. The last test feeds
 * that checker from a seeded generator, starting with an even split and applying a chain of moves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numeric>

#include "features/sales/domain/bill_split.h"
#include "features/sales/domain/ticket.h"

namespace {

using namespace tolv;

// Builds an undiscounted line whose description equals its code, so a test can change the
// description alone and see which one survives a merge. Price, note and round are parameters
// because they decide whether two lines may merge.
TicketLine line(const char* code, double price, double qty, QString note = {}, int round = 0) {
    TicketLine l;
    l.itemCode = code;
    l.description = code;
    l.unitPrice = price;
    l.qty = qty;
    l.note = std::move(note);
    l.roundNumber = round;
    l.vatCode = "B";
    l.vatPercent = 20;
    return l;
}

// Takes the line by value and returns the changed copy, so the caller's line keeps its own
// discount fields.
TicketLine discounted(TicketLine l, const char* type, double value) {
    l.discountType = type;
    l.discountValue = value;
    return l;
}

std::vector<double> qtys(const SplitLines& g) {
    std::vector<double> q;
    for (const auto& l : g) q.push_back(l.qty);
    return q;
}

// Goes through Ticket rather than groupSubtotal, which gives the tests a second calculation to
// hold the group sums against.
double subtotalOf(const SplitLines& lines) {
    Ticket t;
    t.lines = lines;
    return t.subtotal();
}

// Sums discountAmount, which is money, and not discountValue, which for a percent discount is the
// percentage. Lines with both kinds can therefore be added up.
double lineDiscounts(const SplitLines& lines) {
    return std::accumulate(lines.begin(), lines.end(), 0.0,
                           [](double s, const TicketLine& l) { return s + l.discountAmount(); });
}

}  // namespace

// Lines are cut into pieces of one unit plus a remainder, and each piece goes to the group with
// the least so far. For A 1 x 10.00 and B 2 x 4.00, A fills group 0 to 10, the first B goes to
// group 1, and the second follows because 4 is less than 10.
TEST(EvenSplit, GreedyByGrossWithTiesToTheLowestGroup) {
    struct Case {
        const char* name;
        SplitLines lines;
        int n;
        std::vector<std::vector<std::pair<const char*, double>>> groups;  // item code and quantity
    };
    const Case cases[] = {
        {"3 units of 2.00 in 2", {line("A", 2, 3)}, 2, {{{"A", 2}}, {{"A", 1}}}},
        {"A 1 x 10.00, B 2 x 4.00", {line("A", 10, 1), line("B", 4, 2)}, 2, {{{"A", 1}}, {{"B", 2}}}},
        {"2.5 units cut into 1, 1 and 0.5", {line("A", 2, 2.5)}, 3, {{{"A", 1}}, {{"A", 1}}, {{"A", 0.5}}}},
        {"half a unit is one piece", {line("A", 2, 0.5)}, 2, {{{"A", 0.5}}, {}}},
        {"one group takes everything", {line("A", 2, 2), line("B", 1, 1)}, 1, {{{"A", 2}, {"B", 1}}}},
        {"largest first, stable on equal gross",
         {line("S", 1, 2), line("L", 3, 1), line("T", 1, 1)}, 2, {{{"L", 1}}, {{"S", 2}, {"T", 1}}}},
        {"more groups than pieces", {line("A", 2, 1)}, 3, {{{"A", 1}}, {}, {}}},
        {"no lines", {}, 2, {{}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Split s = evenSplit(c.lines, c.n);
        // Fatal, because the loops below index c.groups with the positions of s.
        ASSERT_EQ(s.size(), c.groups.size());
        for (size_t g = 0; g < s.size(); ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            ASSERT_EQ(s[g].size(), c.groups[g].size());
            for (size_t i = 0; i < s[g].size(); ++i) {
                EXPECT_EQ(s[g][i].itemCode, c.groups[g][i].first);
                EXPECT_DOUBLE_EQ(s[g][i].qty, c.groups[g][i].second);
            }
        }
    }
    // Zero groups yields an empty split, not one group holding everything.
    EXPECT_TRUE(evenSplit({line("A", 1, 1)}, 0).empty());
}

// With a single group all pieces meet again, so the result must equal the input line for line,
// including note and round. Three unit pieces of the first line become quantity 3 again.
TEST(EvenSplit, PiecesKeepTheLineAndInputsStayUnchanged) {
    const SplitLines lines{line("A", 2, 3, "no ice", 2), line("A", 2, 1, "lemon", 2)};
    const SplitLines before = lines;
    const Split s = evenSplit(lines, 1);
    EXPECT_EQ(lines, before);
    // Pieces of one line merge back; the same item with another note stays separate.
    ASSERT_EQ(s[0].size(), 2u);
    EXPECT_EQ(s[0][0], lines[0]);
    EXPECT_EQ(s[0][1], lines[1]);
}

TEST(EvenSplit, AValueDiscountIsSharedByQuantityAndAddsUpToTheLines) {
    // 0.33 + 0.33 go with the first two units, the remainder 0.34 with the last.
    const SplitLines lines{discounted(line("A", 2, 3), "value", 1)};
    const Split s = evenSplit(lines, 2);
    ASSERT_EQ(s[0].size(), 1u);
    ASSERT_EQ(s[1].size(), 1u);
    EXPECT_DOUBLE_EQ(s[0][0].qty, 2);
    EXPECT_NEAR(s[0][0].discountValue, 0.67, 1e-9);  // units 1 and 3
    EXPECT_NEAR(s[1][0].discountValue, 0.33, 1e-9);
    EXPECT_EQ(s[0][0].discountType, "value");
    EXPECT_NEAR(groupSubtotal(s[0]) + groupSubtotal(s[1]), subtotalOf(lines), 1e-9);

    // The share follows the quantity: 1.00 over 2.5 units is 0.40 per unit, so the pieces of 1, 1
    // and 0.5 get 0.40, 0.40 and 0.20.
    const SplitLines fractional{discounted(line("B", 4, 2.5), "value", 1)};
    const Split f = evenSplit(fractional, 3);
    EXPECT_NEAR(f[0][0].discountValue, 0.4, 1e-9);
    EXPECT_NEAR(f[1][0].discountValue, 0.4, 1e-9);
    EXPECT_NEAR(f[2][0].discountValue, 0.2, 1e-9);
}

// Take 5 cents over 10 units: a share of 0.005 rounded up to 0.01 would give out 0.09 in nine
// pieces and leave -0.04 for the tenth. The cases also cover shares that round down to nothing,
// such as 1 cent over 2.5 units.
TEST(EvenSplit, ValueSharesNeverGoNegativeWhenCentsRunShort) {
    // Shares rounded up would hand out more than the line's discount before the last
    // piece, leaving it a negative remainder.
    struct Case {
        const char* name;
        double qty;
        double value;
        int n;
    };
    // Each n equals the number of pieces the quantity is cut into (2.5 units make 3), so every
    // group gets exactly one piece and its share can be read from g[0].
    const Case cases[] = {
        {"5 cents over 10 units", 10, 0.05, 10},
        {"7 cents over 4 units", 4, 0.07, 4},
        {"2 cents over 3 units", 3, 0.02, 3},
        {"1 cent over 2.5 units", 2.5, 0.01, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitLines lines{discounted(line("A", 1, c.qty), "value", c.value)};
        const Split s = evenSplit(lines, c.n);
        double given = 0;
        for (const auto& g : s) {
            ASSERT_EQ(g.size(), 1u);
            EXPECT_GE(g[0].discountValue, 0);
            given += lineDiscounts(g);
        }
        EXPECT_NEAR(given, c.value, 1e-9);
    }
}

// A percentage is copied to each piece, not divided: 10 percent of three pieces at 2.00 is 3 x
// 0.20, the same 0.60 as on the whole line.
TEST(EvenSplit, APercentDiscountStaysOnEveryPiece) {
    const SplitLines lines{discounted(line("A", 2, 3), "percent", 10)};
    const Split s = evenSplit(lines, 3);
    double discounts = 0;
    for (const auto& g : s) {
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].discountType, "percent");
        EXPECT_EQ(g[0].discountValue, 10);
        discounts += lineDiscounts(g);
    }
    EXPECT_NEAR(discounts, lineDiscounts(lines), 1e-9);
}

TEST(EvenSplit, ALargeBillKeepsEveryUnitAndEveryCent) {
    SplitLines lines;
    for (int i = 0; i < 60; ++i) {
        // The modulo terms vary price and quantity out of step: quantities cycle through 1, 1.75,
        // 2.5 and 3.25, so most lines leave a fractional piece. The codes are all different, so no
        // two lines can merge and hide a loss.
        TicketLine l = line(QString("I%1").arg(i).toUtf8().constData(), 1 + (i % 7) * 0.35, 1 + (i % 4) * 0.75);
        if (i % 5 == 0) l = discounted(l, "value", 0.37 * (i % 3 + 1));
        if (i % 5 == 1) l = discounted(l, "percent", 12.5);
        lines.push_back(l);
    }
    for (int n : {2, 6, 7}) {
        SCOPED_TRACE(n);
        const Split s = evenSplit(lines, n);
        EXPECT_TRUE(isFullyAssigned(lines, s));
        double sum = 0;
        for (const auto& g : s) sum += groupSubtotal(g);
        // Wider than the tolerance used for single lines, since rounding errors of 60 lines in
        // several groups add up here.
        EXPECT_NEAR(sum, subtotalOf(lines), 1e-6);
    }
}

// Two lines merge when item, price, note, round and discount type agree, and for percent discounts
// the percentage too. A merge raises the quantity in place, while any difference appends a line at
// the end, which is why the expected quantities show {1.5, 1} or {1, 1, 1}.
TEST(AddPiece, MergesOnTheFullKeyOrAppends) {
    const SplitLines group{line("A", 2, 1), line("B", 3, 1, "hot")};
    struct Case {
        const char* name;
        TicketLine piece;
        std::vector<double> qtys;
    };
    TicketLine renamed = line("A", 2, 2);
    renamed.description = "renamed";
    const Case cases[] = {
        {"same key", line("A", 2, 0.5), {1.5, 1}},
        {"the description is not compared", renamed, {3, 1}},
        {"another price", line("A", 1.8, 1), {1, 1, 1}},
        {"another note", line("A", 2, 1, "cold"), {1, 1, 1}},
        {"another round", line("A", 2, 1, "", 1), {1, 1, 1}},
        {"a percent discount", discounted(line("A", 2, 1), "percent", 5), {1, 1, 1}},
        {"the second line", line("B", 3, 2, "hot"), {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitLines out = addPiece(group, c.piece);
        EXPECT_EQ(qtys(out), c.qtys);
        EXPECT_EQ(out[0].description, "A");  // the group's line keeps its own
    }
    // Percent discounts merge only with the same percentage; value shares add up.
    const SplitLines pct{discounted(line("A", 2, 1), "percent", 5)};
    EXPECT_EQ(addPiece(pct, discounted(line("A", 2, 1), "percent", 5)).size(), 1u);
    EXPECT_EQ(addPiece(pct, discounted(line("A", 2, 1), "percent", 6)).size(), 2u);
    const SplitLines val{discounted(line("A", 2, 1), "value", 0.33)};
    const SplitLines merged = addPiece(val, discounted(line("A", 2, 1), "value", 0.34));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_NEAR(merged[0].discountValue, 0.67, 1e-9);
}

// The terms are 2 x 3 = 6, 10 less 20 percent = 8, and 1.00 less 5.00, which counts as 0 and does
// not pull the group below zero.
TEST(GroupSubtotal, SubtractsLineDiscounts) {
    EXPECT_EQ(groupSubtotal({}), 0);
    EXPECT_DOUBLE_EQ(groupSubtotal({line("A", 2, 3), discounted(line("B", 10, 1), "percent", 20),
                                    discounted(line("C", 1, 1), "value", 5)}),
                     6 + 8 + 0);
}

// Prices and discounts play no part here, and it does not matter which group holds which part. A
// in round 0 without a note may be 2 in one group and 1 in the other, but A with the note "hot" is
// counted apart.
TEST(IsFullyAssigned, ComparesQuantitiesPerItemRoundAndNote) {
    const SplitLines sale{line("A", 2, 3), line("A", 2, 1, "hot"), line("B", 1, 1, "", 1)};
    struct Case {
        const char* name;
        Split split;
        bool full;
    };
    // The tolerance lies between the two near misses: 3.00005 still passes for 3, while 2.999 does
    // not. An empty group makes the answer false even if every unit is placed.
    const Case cases[] = {
        {"exact", {{line("A", 2, 2), line("B", 1, 1, "", 1)}, {line("A", 2, 1), line("A", 2, 1, "hot")}}, true},
        {"within 0.00005", {{line("A", 2, 3.00005), line("A", 2, 1, "hot")}, {line("B", 1, 1, "", 1)}}, true},
        {"off by 0.001", {{line("A", 2, 2.999), line("A", 2, 1, "hot")}, {line("B", 1, 1, "", 1)}}, false},
        {"an empty group", {{line("A", 2, 3), line("A", 2, 1, "hot"), line("B", 1, 1, "", 1)}, {}}, false},
        {"a unit missing", {{line("A", 2, 3)}, {line("B", 1, 1, "", 1)}}, false},
        {"an extra key", {{line("A", 2, 3), line("A", 2, 1, "hot")}, {line("B", 1, 1, "", 1), line("C", 1, 1)}}, false},
        {"wrong round", {{line("A", 2, 3), line("A", 2, 1, "hot")}, {line("B", 1, 1, "", 2)}}, false},
        {"discounts do not matter",
         {{discounted(line("A", 2, 3), "value", 1), line("A", 2, 1, "hot")}, {line("B", 1, 1, "", 1)}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isFullyAssigned(sale, c.split), c.full);
    }
    // One unit over three groups leaves two of them empty, and most of the sale is absent as well.
    EXPECT_FALSE(isFullyAssigned(sale, evenSplit({line("A", 2, 1)}, 3)));
}

// Taking 1 from the 3 of A leaves 2 in the source, and the target's 1 becomes 2. The line to split
// is passed as a value and looked up in the source group, not addressed by position.
TEST(SplitLineQty, MovesPartOfALine) {
    const Split split{{line("A", 2, 3), line("B", 1, 1)}, {line("A", 2, 1)}};
    const Split out = splitLineQty(split, 0, 1, split[0][0], 1);
    EXPECT_EQ(qtys(out[0]), (std::vector<double>{2, 1}));
    EXPECT_EQ(qtys(out[1]), (std::vector<double>{2}));  // merged into the target's line
    EXPECT_EQ(qtys(split[0]), (std::vector<double>{3, 1}));  // input unchanged

    const Split toEmpty = splitLineQty(Split{{line("A", 2, 3)}, {}}, 0, 1, line("A", 2, 3), 0.5);
    EXPECT_EQ(qtys(toEmpty[0]), (std::vector<double>{2.5}));
    EXPECT_EQ(qtys(toEmpty[1]), (std::vector<double>{0.5}));
}

// An invalid request is answered with an equal split, not with an error. The quantity must lie
// strictly between zero and the line's own, so moving a whole line is left to moveLine.
TEST(SplitLineQty, ChangesNothingForWholeOrInvalidMoves) {
    const Split split{{line("A", 2, 3)}, {line("B", 1, 1)}};
    struct Case {
        const char* name;
        int from, to;
        TicketLine l;
        double qty;
    };
    const Case cases[] = {
        {"the whole quantity", 0, 1, line("A", 2, 3), 3},
        {"more than the line", 0, 1, line("A", 2, 3), 4},
        {"same group", 0, 0, line("A", 2, 3), 1},
        {"zero", 0, 1, line("A", 2, 3), 0},
        {"negative", 0, 1, line("A", 2, 3), -1},
        {"not in the source group", 0, 1, line("A", 2, 3, "hot"), 1},
        {"no such group", 0, 5, line("A", 2, 3), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitLineQty(split, c.from, c.to, c.l, c.qty), split);
    }
}

// One of three units takes a third of the value discount: 1.50 becomes 0.50 on the moved part and
// 1.00 on the rest. A percentage stays 10 on both parts, because it already scales with the
// quantity.
TEST(SplitLineQty, AValueDiscountGoesAlongInProportion) {
    const TicketLine a = discounted(line("A", 2, 3), "value", 1.5);
    const Split out = splitLineQty(Split{{a}, {}}, 0, 1, a, 1);
    EXPECT_NEAR(out[0][0].discountValue, 1.0, 1e-9);
    EXPECT_NEAR(out[1][0].discountValue, 0.5, 1e-9);
    EXPECT_NEAR(groupSubtotal(out[0]) + groupSubtotal(out[1]), subtotalOf({a}), 1e-9);

    const TicketLine p = discounted(line("A", 2, 3), "percent", 10);
    const Split pct = splitLineQty(Split{{p}, {}}, 0, 1, p, 1);
    EXPECT_EQ(pct[0][0].discountValue, 10);
    EXPECT_EQ(pct[1][0].discountValue, 10);
}

TEST(MoveLine, MovesTheGivenLineOnly) {
    // Two lines of A in round 0 without a note (one discounted) and one with a note.
    const Split split{{line("A", 2, 2), discounted(line("A", 2, 1), "percent", 10), line("A", 2, 1, "hot")},
                      {line("A", 2, 1)}};
    // The first line shares item, price, round and note with the discounted one behind it, so
    // matching on those alone could take the wrong line. The discounted line and the "hot" line
    // must stay behind in their old order.
    const Split out = moveLine(split, 0, 1, split[0][0]);
    ASSERT_EQ(out[0].size(), 2u);
    EXPECT_EQ(out[0][0], split[0][1]);
    EXPECT_EQ(out[0][1], split[0][2]);
    EXPECT_EQ(qtys(out[1]), (std::vector<double>{3}));  // merged into the target's line
    // Moving within one group leaves the split as it was; the line is neither doubled nor moved to
    // the end.
    EXPECT_EQ(moveLine(split, 1, 1, split[1][0]), split);
    EXPECT_EQ(moveLine(split, 0, 1, line("C", 1, 1)), split);  // not in the source group

    // The discounted line arrives beside the 3 undiscounted units and must be appended, since its
    // discount differs.
    const Split back = moveLine(out, 0, 1, out[0][0]);
    ASSERT_EQ(back[1].size(), 2u);
    EXPECT_EQ(back[1][1], split[0][1]);
    // The inner move brings the "hot" line over and empties group 0; the outer one then sends the
    // 3 plain units into that empty group, leaving the discounted and the "hot" unit behind.
    const Split emptied = moveLine(moveLine(back, 0, 1, back[0][0]), 1, 0, back[1][0]);
    EXPECT_EQ(qtys(emptied[0]), (std::vector<double>{3}));
    EXPECT_EQ(qtys(emptied[1]), (std::vector<double>{1, 1}));
}

// The split gives 0.67 to two units and 0.33 to one. Moving the single unit back has to restore 3
// units and the full 1.00, so the shares are added and not worked out anew.
TEST(MoveLine, ValueSharesMergeBackIntoTheLinesDiscount) {
    const TicketLine a = discounted(line("A", 2, 3), "value", 1);
    Split s = evenSplit({a}, 2);
    s = moveLine(s, 1, 0, s[1][0]);
    EXPECT_TRUE(s[1].empty());
    ASSERT_EQ(s[0].size(), 1u);
    EXPECT_DOUBLE_EQ(s[0][0].qty, 3);
    EXPECT_NEAR(s[0][0].discountValue, 1, 1e-9);
}

namespace {

// Quantities per item, round, note and unit price: what a split must neither lose nor gain.
std::map<std::string, double> unitsOf(const Split& split) {
    // The price is part of the key, so units that merged into a line of another price show up as a
    // missing key. Discounts are left out; the caller compares them as sums.
    std::map<std::string, double> sums;
    for (const auto& g : split)
        for (const auto& l : g)
            sums[QString("%1|%2|%3|%4").arg(l.itemCode).arg(l.roundNumber).arg(l.note).arg(l.unitPrice, 0, 'f', 2)
                     .toStdString()] += l.qty;
    return sums;
}

// Checks what every split of a sale must keep, whatever was moved.
void expectKeepsTheBill(const SplitLines& sale, const Split& split) {
    double subtotal = 0;
    double discounts = 0;
    for (const auto& g : split) {
        subtotal += groupSubtotal(g);
        discounts += lineDiscounts(g);
        for (const auto& l : g) {
            SCOPED_TRACE(l.itemCode.toStdString());
            // A line moved or split away completely must disappear instead of staying behind with
            // quantity 0.
            EXPECT_GT(l.qty, 0);
            EXPECT_GE(l.discountValue, 0);
            // No line may carry more discount than its own gross, even when the sum over all
            // groups would still be right.
            EXPECT_GE(l.lineTotal() - l.discountAmount(), -1e-9);
            if (l.discountType == "value") {
                // An exact comparison on purpose: a stored share must be the very double that
                // rounding to cents produces, so a sum such as 0.33 + 0.34 has to be rounded again
                // after merging.
                EXPECT_EQ(l.discountValue, std::round(l.discountValue * 100) / 100) << "whole cents";
            }
        }
    }
    EXPECT_NEAR(subtotal, subtotalOf(sale), 1e-6);
    EXPECT_NEAR(discounts, lineDiscounts(sale), 1e-6);
    // The sale is wrapped as a split with one group. Equal key counts together with every wanted
    // key being found rule out extra keys too.
    const auto want = unitsOf({sale});
    const auto got = unitsOf(split);
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [key, qty] : want) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(got.count(key));
        EXPECT_NEAR(got.at(key), qty, 1e-9);
    }
}

}  // namespace

// Each case starts from evenSplit and applies one step. The expected subtotal is written out by
// hand, so an error shared by the split and the reference calculation would still show.
TEST(BillSplit, KeepsEveryCentAndUnitOfTheBill) {
    struct Case {
        const char* name;
        SplitLines sale;
        int n;
        std::function<Split(const Split&)> step;  // applied to the even split
        double subtotal;
        std::vector<size_t> groupSizes;  // empty: not checked
    };
    const auto none = [](const Split& s) { return s; };
    // The pizza at 5.00 fills group 0, and both beers go to group 1 (2.00, then 3.80, still below
    // 5.00). There they have to remain two lines, hence the sizes {1, 2} and the total of 8.80.
    const SplitLines twoBeers{line("BEER", 2, 1), line("BEER", 1.8, 1), line("PIZZA", 5, 1)};
    // The step puts both lines of A in group 0 and B in group 1, then moves the plain A. It must
    // land beside B as its own line: 4.00 + 1.80 + 1.00 = 6.80.
    const SplitLines twoAs{line("A", 2, 2), discounted(line("A", 2, 1), "percent", 10), line("B", 1, 1)};
    // Splitting one unit off the 1.80 line must not touch the 2.00 line in front of it. Source and
    // target end with 2 and 1 lines, and 4.00 + 5.40 = 9.40 is kept.
    const SplitLines twoPrices{line("A", 2, 2), line("A", 1.8, 3)};
    const Case cases[] = {
        {"3 x 1.00 less 2.99 in 3", {discounted(line("A", 1, 3), "value", 2.99)}, 3, none, 0.01, {}},
        {"10 x 1.00 less 9.99 in 2", {discounted(line("A", 1, 10), "value", 9.99)}, 2, none, 0.01, {}},
        {"20 x 0.50 less 9.99 in 2", {discounted(line("A", 0.5, 20), "value", 9.99)}, 2, none, 0.01, {}},
        {"3 x 1.00 less 2.95: shares add up in whole cents",
         {discounted(line("A", 1, 3), "value", 2.95)}, 2, none, 0.05, {}},
        {"a value above the gross", {discounted(line("A", 2, 1.5), "value", 5)}, 2, none, 0, {}},
        {"two beer prices never merge", twoBeers, 2, none, 8.8, {1, 2}},
        {"two value lines of one item stay apart",
         {discounted(line("A", 2, 2), "value", 1), discounted(line("A", 2, 1), "value", 0.5)}, 1, none, 4.5, {2}},
        {"move a line beside another of its key", twoAs, 1,
         [](const Split& s) { return moveLine(Split{{s[0][0], s[0][1]}, {s[0][2]}}, 0, 1, s[0][0]); },
         6.8, {1, 2}},
        {"split the second of two lines of one key", twoPrices, 1,
         [](const Split& s) { return splitLineQty(Split{s[0], {}}, 0, 1, s[0][1], 1); }, 9.4, {2, 1}},
        {"split a fully discounted unit in halves",
         {discounted(line("A", 0.33, 3), "value", 0.98)}, 3,
         [](const Split& s) { return splitLineQty(s, 0, 1, s[0][0], 0.5); }, 0.01, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Split s = c.step(evenSplit(c.sale, c.n));
        expectKeepsTheBill(c.sale, s);
        double subtotal = 0;
        for (const auto& g : s) subtotal += groupSubtotal(g);
        // Tighter than the 1e-6 in expectKeepsTheBill, as these bills have few lines and some
        // totals are a single cent.
        EXPECT_NEAR(subtotal, c.subtotal, 1e-9);
        // isFullyAssigned is asked just where sizes are given, because it also refuses splits with
        // an empty group.
        if (!c.groupSizes.empty()) {
            ASSERT_EQ(s.size(), c.groupSizes.size());
            for (size_t g = 0; g < s.size(); ++g) EXPECT_EQ(s[g].size(), c.groupSizes[g]);
            EXPECT_TRUE(isFullyAssigned(c.sale, s));
        }
    }
}

namespace {

// A small deterministic generator, so that a failing bill can be found again by its seed.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    // Unsigned arithmetic wraps on overflow, which the additions and multiplications here rely on.
    // Each call advances state_, so adding or removing one draw changes every later value of that
    // seed.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns 0 to n - 1. n must be positive: zero would be a division by zero, so callers check
    // for empty containers first.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

// Takes the generator by reference; a copy would make every line of a sale repeat the same draws.
// Quantities are multiples of 0.5 from 0.5 to 5, and about a third of the prices stay below 1.00,
// where cents run short soonest.
TicketLine randomLine(SplitMix& rng) {
    static const char* const kCodes[] = {"A", "B", "C"};
    const int priceCents = rng.chance(30) ? 1 + rng.below(99) : 1 + rng.below(3000);
    TicketLine l = line(kCodes[rng.below(3)], priceCents / 100.0, (1 + rng.below(10)) / 2.0,
                        rng.chance(20) ? "hot" : "", rng.below(2));
    const int gross = static_cast<int>(std::llround(l.unitPrice * l.qty * 100));
    switch (rng.below(4)) {
        case 0: break;
        case 1: {
            // Leans towards the edges of the range; the last entry adds steps of 12.5 from 0 to
            // 100.
            const double limits[] = {0, 0.5, 99.5, 100, 12.5 * rng.below(9)};
            l = discounted(l, "percent", limits[rng.below(5)]);
            break;
        }
        default: {
            // Picks amounts around the gross: one cent less, exactly the gross, and 1.00 more,
            // which has to be capped. The max below keeps the discount from going negative when
            // gross - 1 does.
            const int cents[] = {1, gross - 1, gross, gross + 100, rng.below(gross + 1), gross / 2};
            l = discounted(l, "value", std::max(cents[rng.below(6)], 0) / 100.0);
        }
    }
    return l;
}

}  // namespace

TEST(BillSplit, RandomMovesNeverChangeTheBill) {
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SplitMix rng(seed);
        SplitLines sale;
        for (int i = 1 + rng.below(6); i > 0; --i) sale.push_back(randomLine(rng));
        // Between 2 and 6 groups, so there is always another group to move to.
        Split split = evenSplit(sale, 2 + rng.below(5));
        expectKeepsTheBill(sale, split);
        for (int step = 0; step < 25 && !testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int from = rng.below(static_cast<int>(split.size()));
            // An empty group has no line to pick, and below(0) must not be called.
            if (split[from].empty()) continue;
            // A copy, because split is replaced by the result of the move.
            const TicketLine l = split[from][rng.below(static_cast<int>(split[from].size()))];
            const int to = rng.below(static_cast<int>(split.size()));
            // Quantities stay multiples of 0.5 through every step. A line of 2.5 has 5 halves, so
            // the split takes 0.5 to 2.0 and never the whole line; a line with a single half can
            // just be moved.
            const int halves = static_cast<int>(l.qty * 2);
            if (halves > 1 && rng.chance(60))
                split = splitLineQty(split, from, to, l, (1 + rng.below(halves - 1)) / 2.0);
            else
                split = moveLine(split, from, to, l);
            expectKeepsTheBill(sale, split);
        }
        // Stops at the first failing seed, so its trace is not buried under those of later ones.
        if (testing::Test::HasFailure()) break;
    }
}

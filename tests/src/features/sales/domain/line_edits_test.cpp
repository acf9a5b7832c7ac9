/*
 * Checks adding an item to a list of lines and setting an item's quantity, with and without the
 * limit to pending lines. A stub pricer with a step at quantity 2 makes repricing visible, and
 * results are reduced to code, quantity, round and price before they are compared in order.
 */
#include <gtest/gtest.h>

#include "features/sales/domain/line_edits.h"

using namespace tolv;

namespace {

// Every line starts at price 1, so a 2 in a result proves that the pricer was applied.
TicketLine line(const QString& code, double qty, int round = 0, QString discountType = {}) {
    TicketLine l;
    l.itemCode = code;
    l.unitPrice = 1;
    l.qty = qty;
    l.roundNumber = round;
    l.discountType = std::move(discountType);
    if (!l.discountType.isEmpty()) l.discountValue = 10;
    return l;
}

// Price 2 from quantity 2 on, else 1.
const Pricer kPricer = [](const QString&, double qty) { return std::optional<double>(qty >= 2 ? 2.0 : 1.0); };

// Holds just the fields these edits may change; the defaulted comparison lets whole vectors be
// compared at once.
struct Shape {
    QString code;
    double qty;
    int round;
    double price;
    bool operator==(const Shape&) const = default;
};

std::vector<Shape> shapeOf(const std::vector<TicketLine>& lines) {
    std::vector<Shape> out;
    for (const auto& l : lines) out.push_back({l.itemCode, l.qty, l.roundNumber, l.unitPrice});
    return out;
}

}  // namespace

TEST(LineEdits, AddingAnItem) {
    const ItemToAdd esp{"ESP", "Espresso", 1, "B", 20};
    struct Case {
        const char* what;
        std::vector<TicketLine> lines;
        LineMatch match;
        std::vector<Shape> expected;
    };
    // Raising ESP from 1 to 2 crosses the price step and gives price 2, unless the line has a
    // discount, which keeps it at 1. With pendingOnly, a line in round 1 counts as sent and round
    // 0 as pending, so a sent ESP gets a second line beside it.
    const Case cases[] = {
        {"new item appended", {line("TEA", 1)}, LineMatch::anyRound, {{"TEA", 1, 0, 1}, {"ESP", 1, 0, 1}}},
        {"existing line raised and repriced", {line("ESP", 1)}, LineMatch::anyRound, {{"ESP", 2, 0, 2}}},
        {"a discounted line keeps its price", {line("ESP", 1, 0, "percent")}, LineMatch::anyRound, {{"ESP", 2, 0, 1}}},
        {"order: a sent line is never raised", {line("ESP", 1, 1)}, LineMatch::pendingOnly,
         {{"ESP", 1, 1, 1}, {"ESP", 1, 0, 1}}},
        {"order: the pending line is raised", {line("ESP", 1, 1), line("ESP", 1)}, LineMatch::pendingOnly,
         {{"ESP", 1, 1, 1}, {"ESP", 2, 0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = addOrIncrementLine(c.lines, esp, kPricer, c.match);
        EXPECT_EQ(shapeOf(out), c.expected);
    }
    const auto added = addOrIncrementLine({}, esp, kPricer, LineMatch::anyRound);
    EXPECT_EQ(added[0].description, "Espresso");
    EXPECT_EQ(added[0].vatCode, "B");
    EXPECT_EQ(added[0].vatPercent, 20.0);
    EXPECT_TRUE(added[0].note.isEmpty());
    EXPECT_TRUE(added[0].discountType.isEmpty());
}

TEST(LineEdits, SettingAQuantity) {
    struct Case {
        const char* what;
        std::vector<TicketLine> lines;
        double qty;
        LineMatch match;
        std::vector<Shape> expected;
    };
    // Zero or less removes every matching line, while a positive quantity is set on the first
    // match alone: two lines of 1 set to 3 become 3 at price 2 and an untouched 1 at price 1.
    // Without a match no line is added, and pendingOnly leaves sent lines as they are.
    const Case cases[] = {
        {"0 removes every line of the item", {line("ESP", 1), line("TEA", 1), line("ESP", 3)}, 0,
         LineMatch::anyRound, {{"TEA", 1, 0, 1}}},
        {"negative removes too", {line("ESP", 1)}, -1, LineMatch::anyRound, {}},
        {"the first line takes the quantity", {line("ESP", 1), line("ESP", 1)}, 3, LineMatch::anyRound,
         {{"ESP", 3, 0, 2}, {"ESP", 1, 0, 1}}},
        {"an item not on the sale changes nothing", {line("TEA", 1)}, 4, LineMatch::anyRound, {{"TEA", 1, 0, 1}}},
        {"order: 0 keeps the sent lines", {line("ESP", 2, 1), line("ESP", 1)}, 0, LineMatch::pendingOnly,
         {{"ESP", 2, 1, 1}}},
        {"order: no pending line, nothing changes", {line("ESP", 2, 1)}, 5, LineMatch::pendingOnly,
         {{"ESP", 2, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shapeOf(setLineQty(c.lines, "ESP", c.qty, kPricer, c.match)), c.expected);
    }
}

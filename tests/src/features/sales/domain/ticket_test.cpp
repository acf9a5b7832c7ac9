/*
 * Covers reading a ticket from its document and computing its amounts. Absent and null fields take
 * defaults, while a wrong kind in a checked field fails the whole ticket; a few fields are read
 * more leniently. The amounts build on the lines: each line's discount comes off first, then the
 * ticket's own discount is taken from the subtotal. The helpers lineMap and ticketWith go through
 * fromDoc, so the amount tests depend on reading as well.
 */
#include <gtest/gtest.h>

#include "core/records/record_format_error.h"
#include "features/sales/domain/ticket.h"

namespace {

using tolv::Ticket;
using tolv::TicketLine;

// Leaves the round at 0 unless told otherwise, so lines made here are pending by default.
store::Map lineMap(double price, double qty, const char* type = "", double value = 0, int round = 0) {
    return {{"itemCode", "X"}, {"unitPrice", price}, {"qty", qty},
            {"discountType", type}, {"discountValue", value}, {"roundNumber", round}};
}

// The lines are taken by value and then moved, so a list passed by name is copied and can be used
// again for the next ticket.
Ticket ticketWith(store::List lines, const char* type = "", double value = 0) {
    return Ticket::fromDoc("t1", {{"lines", std::move(lines)}, {"discountType", type}, {"discountValue", value}});
}

}  // namespace

TEST(Ticket, EmptyDocumentTakesEveryDefault) {
    const Ticket t = Ticket::fromDoc("table-7", {});
    EXPECT_EQ(t.id, "table-7");
    EXPECT_EQ(t.label, "table-7");  // label falls back to the id
    EXPECT_EQ(t.customerCode, "");
    EXPECT_FALSE(t.buyer);
    EXPECT_TRUE(t.lines.empty());
    EXPECT_EQ(t.paymentMethod, "");
    EXPECT_EQ(t.discountValue, 0);
    EXPECT_FALSE(t.completedAt);
    EXPECT_FALSE(t.createdAt);
    EXPECT_FALSE(t.tableId);
    EXPECT_EQ(t.currentRound, 0);
    EXPECT_FALSE(t.invoiceNumber);
    EXPECT_FALSE(t.iic);
    EXPECT_FALSE(t.nonFiscal);
    EXPECT_EQ(t.status, tolv::TicketStatus::open);

    EXPECT_EQ(Ticket::fromDoc("x", {{"label", ""}}).label, "");  // an empty label stays empty
    EXPECT_EQ(Ticket::fromDoc("x", {{"label", nullptr}}).label, "x");
}

TEST(Ticket, ReadsAFullDocument) {
    const store::Timestamp created{1'700'000'000, 500'000'000};
    const store::Timestamp completed{1'700'000'600, 0};
    const Ticket t = Ticket::fromDoc(
        "T9", {{"label", "Table 9"},
               {"customerCode", "C1"},
               {"buyer", store::Map{{"nipt", "L123"}, {"name", "Acme"}}},
               {"locationCode", "L1"},
               {"lines", store::List{lineMap(2, 3), lineMap(1, 1, "", 0, 1)}},
               {"operatorUid", "u1"},
               {"operatorName", "Ana"},
               {"paymentMethod", "card"},
               {"discountType", "percent"},
               {"discountValue", 10},
               {"note", "window"},
               {"completedAt", completed},
               {"createdAt", created},
               {"tableId", "T9"},
               {"currentRound", 2.7},
               {"fiscal", store::Map{{"invoiceNumber", "12/2024"}, {"iic", "ABC"}, {"link", "https://v"}}},
               {"nonFiscal", true},
               {"status", "completed"},
               {"zoneId", "Z1"},
               {"totals", store::Map{{"anything", 1}}}});
    EXPECT_EQ(t.label, "Table 9");
    EXPECT_EQ(t.customerCode, "C1");
    // Stops the test if there is no buyer, because the following lines dereference it.
    ASSERT_TRUE(t.buyer);
    EXPECT_EQ(t.buyer->nipt, "L123");
    // The buyer's map has no town, which reads as an empty text rather than failing the buyer.
    EXPECT_EQ(t.buyer->town, "");
    EXPECT_EQ(t.locationCode, "L1");
    ASSERT_EQ(t.lines.size(), 2u);
    EXPECT_EQ(t.lines[1].roundNumber, 1);
    EXPECT_EQ(t.operatorUid, "u1");
    EXPECT_EQ(t.operatorName, "Ana");
    EXPECT_EQ(t.paymentMethod, "card");
    EXPECT_EQ(t.note, "window");
    EXPECT_EQ(t.createdAt, created.toDateTime());
    // QDateTime equality compares moments, not time zones, so the comparison above would pass for
    // a UTC value too. Local time has to be checked on its own.
    EXPECT_EQ(t.createdAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(t.completedAt, completed.toDateTime());
    EXPECT_EQ(t.tableId, QString("T9"));
    EXPECT_EQ(t.currentRound, 2);  // truncated
    EXPECT_EQ(t.invoiceNumber, QString("12/2024"));
    EXPECT_EQ(t.iic, QString("ABC"));
    EXPECT_EQ(t.fiscalLink, QString("https://v"));
    EXPECT_TRUE(t.nonFiscal);
    EXPECT_EQ(t.status, tolv::TicketStatus::completed);
    EXPECT_EQ(t.zoneId, QString("Z1"));
    EXPECT_TRUE(t.hasPendingLines());  // the first line is round 0
}

// completedAt wins when it holds a time; absent or null, it gives way to invoicedAt. The two
// stamps differ, so the last check shows which one was taken.
TEST(Ticket, CompletionTimeFallsBackToTheInvoicingTime) {
    const store::Timestamp invoiced{1'700'000'000, 0};
    const store::Timestamp completed{1'700'000'100, 0};
    EXPECT_EQ(Ticket::fromDoc("i", {{"invoicedAt", invoiced}}).completedAt, invoiced.toDateTime());
    EXPECT_EQ(Ticket::fromDoc("i", {{"completedAt", nullptr}, {"invoicedAt", invoiced}}).completedAt,
              invoiced.toDateTime());
    EXPECT_EQ(Ticket::fromDoc("i", {{"completedAt", completed}, {"invoicedAt", invoiced}}).completedAt,
              completed.toDateTime());
}

TEST(Ticket, PendingServerTimestampsReadAsNone) {
    // A server timestamp that has no value yet is accepted and read as no time, whereas a text or
    // number in the same field throws.
    const Ticket t = Ticket::fromDoc("t", {{"createdAt", store::Value::serverTimestamp()},
                                           {"completedAt", store::Value::serverTimestamp()}});
    EXPECT_FALSE(t.createdAt);
    EXPECT_FALSE(t.completedAt);
}

TEST(Ticket, StrayValuesAreReadLeniently) {
    struct Case {
        const char* name;
        store::Map doc;
        bool nonFiscal;
        tolv::TicketStatus status;
        size_t lines;
    };
    // An unrecognised status text falls back to open, and the match is exact, so "Completed" is
    // open too. nonFiscal is true only for a real boolean: 1 and "true" both give false. Of the
    // four list elements, only the two maps become lines.
    const Case cases[] = {
        {"nonFiscal as the text true", {{"nonFiscal", "true"}}, false, tolv::TicketStatus::open, 0},
        {"nonFiscal as 1", {{"nonFiscal", 1}}, false, tolv::TicketStatus::open, 0},
        {"nonFiscal false", {{"nonFiscal", false}}, false, tolv::TicketStatus::open, 0},
        {"unknown status", {{"status", "archived"}}, false, tolv::TicketStatus::open, 0},
        {"cancelled", {{"status", "cancelled"}}, false, tolv::TicketStatus::cancelled, 0},
        {"Completed in capitals", {{"status", "Completed"}}, false, tolv::TicketStatus::open, 0},
        {"lines with a text and a number", {{"lines", store::List{lineMap(1, 1), "oops", 3, lineMap(2, 1)}}},
         false, tolv::TicketStatus::open, 2},
        {"fiscal without numbers", {{"fiscal", store::Map{}}}, false, tolv::TicketStatus::open, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ticket t = Ticket::fromDoc("t", c.doc);
        EXPECT_EQ(t.nonFiscal, c.nonFiscal);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.lines.size(), c.lines);
    }
}

TEST(Ticket, AValueOfTheWrongKindFailsTheWholeTicket) {
    // Leniency ends at the kind of the value: an unknown status text is read as open, but the
    // number 1 throws. The case with qty "1" shows that one bad line rejects the entire ticket.
    const store::Map cases[] = {
        {{"label", 5}},
        {{"customerCode", 12}},
        {{"buyer", "L123"}},
        {{"buyer", store::Map{{"nipt", 123}}}},
        {{"lines", store::Map{}}},
        {{"lines", store::List{store::Map{{"qty", "1"}}}}},
        {{"discountValue", "10"}},
        {{"createdAt", "2024-01-01"}},
        {{"completedAt", 1700000000}},
        {{"tableId", 7}},
        {{"currentRound", "2"}},
        {{"fiscal", "12/2024"}},
        {{"fiscal", store::Map{{"invoiceNumber", 12}}}},
        {{"status", 1}},
        {{"zoneId", true}},
    };
    for (const auto& doc : cases) {
        SCOPED_TRACE(doc.keys().front().toStdString());
        EXPECT_THROW(Ticket::fromDoc("t", doc), tolv::RecordFormatError);
    }
}

TEST(Ticket, TotalsFollowTheLinesAndTheWholeTicketDiscount) {
    struct Case {
        const char* name;
        Ticket t;
        double subtotal;
        double discount;
    };
    const store::List two{lineMap(10, 2), lineMap(5, 1, "value", 1)};  // 20 + (5 - 1) = 24
    // With the subtotal of 24, 25 percent takes 6 and leaves 18, while 150 percent and a value of
    // 100 are both held at 24, so the total never drops below zero here. In the last case 30 less
    // 10 percent gives 27, and the ticket's 7 then leaves 20.
    const Case cases[] = {
        {"no lines, percent", ticketWith({}, "percent", 50), 0, 0},
        {"no lines, value", ticketWith({}, "value", 5), 0, 0},
        {"no discount", ticketWith(two), 24, 0},
        {"percent", ticketWith(two, "percent", 25), 24, 6},
        {"percent of 150 takes everything", ticketWith(two, "percent", 150), 24, 24},
        {"negative percent", ticketWith(two, "percent", -10), 24, 0},
        {"value", ticketWith(two, "value", 4), 24, 4},
        {"value above the subtotal", ticketWith(two, "value", 100), 24, 24},
        {"negative value", ticketWith(two, "value", -4), 24, 0},
        {"Percent with a capital", ticketWith(two, "Percent", 25), 24, 0},
        {"line percent and ticket value", ticketWith({lineMap(10, 3, "percent", 10)}, "value", 7), 27, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.t.subtotal(), c.subtotal);
        EXPECT_DOUBLE_EQ(c.t.discountAmount(), c.discount);
        // The total is derived from the two expected figures, so no case needs a third number.
        EXPECT_DOUBLE_EQ(c.t.total(), c.subtotal - c.discount);
    }
}

TEST(Ticket, AmountsStayUnrounded) {
    // The discount is about 0.0999999. Rounding to two places would give 0.10, which lies outside
    // the tolerance of EXPECT_DOUBLE_EQ and would fail.
    const Ticket t = ticketWith({lineMap(0.1, 3)}, "percent", 33.3333);
    EXPECT_DOUBLE_EQ(t.subtotal(), 0.1 * 3);
    EXPECT_DOUBLE_EQ(t.discountAmount(), 0.1 * 3 * 33.3333 / 100);
}

TEST(Ticket, PendingLinesAreThoseOfRoundZero) {
    EXPECT_FALSE(ticketWith({}).hasPendingLines());
    // Lines from rounds 1 and 2 have both been sent, so nothing is pending; a single line of round
    // 0 among sent ones is enough to change the answer.
    EXPECT_FALSE(ticketWith({lineMap(1, 1, "", 0, 1), lineMap(1, 1, "", 0, 2)}).hasPendingLines());
    EXPECT_TRUE(ticketWith({lineMap(1, 1, "", 0, 1), lineMap(1, 1)}).hasPendingLines());
    // An absent round number reads as 0.
    EXPECT_TRUE(ticketWith({store::Map{{"itemCode", "X"}}}).hasPendingLines());
}

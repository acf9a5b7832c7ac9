/*
 * Checks that a return document is read into its lines and total, that quantities can be summed by
 * item code, and that a field of the wrong kind throws instead of taking a default.
 */
#include <gtest/gtest.h>

#include "core/records/record_format_error.h"
#include "features/sales/domain/ticket_return.h"

using tolv::TicketReturn;

TEST(TicketReturn, KeepsSourceLinesAndTotal) {
    const TicketReturn r = TicketReturn::fromDoc(
        {{"sourceCollection", "invoices"}, {"sourceId", "inv1"}, {"shiftId", "s1"}, {"operatorUid", "u"},
         {"operatorName", "Ana"},
         {"lines", store::List{store::Map{{"itemCode", "A"}, {"qty", 2}}, "skip",
                               store::Map{{"itemCode", "B"}, {"qty", 1}}, store::Map{{"itemCode", "A"}, {"qty", 0.5}}}},
         {"total", 7.5}, {"isFullReturn", false}, {"reasonCode", "wrong_item"}, {"note", ""},
         {"fiscal", store::Map{{"invoiceNumber", "9/2024"}}}});
    EXPECT_EQ(r.sourceId, "inv1");
    // The text "skip" is dropped from the four list elements, leaving three lines.
    EXPECT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.total, 7.5);
    // Item A is on two lines, so its quantities add up to 2 + 0.5 = 2.5; a code that is on no line
    // gives 0.
    EXPECT_DOUBLE_EQ(r.qtyFor("A"), 2.5);
    EXPECT_DOUBLE_EQ(r.qtyFor("B"), 1);
    EXPECT_EQ(r.qtyFor("C"), 0);

    const TicketReturn empty = TicketReturn::fromDoc({});
    EXPECT_EQ(empty.sourceId, "");
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.total, 0);
}

TEST(TicketReturn, EveryDocumentKeyIsCheckedForItsKind) {
    // The last case reaches into the nested fiscal map: the map itself is of the right kind, but
    // its number is not, and that still fails the document.
    const store::Map cases[] = {
        {{"sourceId", 1}},         {{"sourceCollection", 1}}, {{"shiftId", 1}},
        {{"operatorUid", 1}},      {{"operatorName", 1}},     {{"lines", "A"}},
        {{"total", "7.5"}},        {{"isFullReturn", "yes"}}, {{"reasonCode", 2}},
        {{"note", 3}},             {{"fiscal", "x"}},         {{"fiscal", store::Map{{"invoiceNumber", 9}}}},
    };
    for (const auto& doc : cases) {
        SCOPED_TRACE(doc.keys().front().toStdString());
        EXPECT_THROW(TicketReturn::fromDoc(doc), tolv::RecordFormatError);
    }
}

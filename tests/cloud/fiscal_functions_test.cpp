// The sales functions of the local cloud: the documents and results each one writes,
// and what each refuses.
#include <gtest/gtest.h>

#include <QDate>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "tests/cloud/fiscal_test_support.h"

namespace {

using namespace cloudtest;

// The form of an "iic": exactly 32 hex digits in upper case. The anchors refuse longer text that
// merely contains such a run.
const QRegularExpression kHex32(QStringLiteral("^[0-9A-F]{32}$"));
// The form of a "fic": lower-case hex in groups of 8, 4, 4, 4 and 12. Only the layout is checked,
// not the UUID's version digits.
const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// The year part of expected numbers, taken from the machine's date because these tests set no
// clock of their own.
QString year() { return QString::number(QDate::currentDate().year()); }

// Checks a stored fiscal map against itself as well as against the expected values: the link must
// carry the same "iic" and number as the fields beside it. The total is signed, so a correction
// passes a negative one.
void expectFiscalMap(const store::Map& fiscal, const QString& number, double total) {
    EXPECT_EQ(fiscal.value("invoiceNumber").toString(), number);
    EXPECT_TRUE(kHex32.match(fiscal.value("iic").toString()).hasMatch()) << fiscal.value("iic").toString().toStdString();
    EXPECT_TRUE(kUuid.match(fiscal.value("fic").toString()).hasMatch()) << fiscal.value("fic").toString().toStdString();
    const QUrlQuery query(QUrl(fiscal.value("link").toString()).query());
    EXPECT_EQ(query.queryItemValue("iic"), fiscal.value("iic").toString());
    // Decoded fully, since the slash in a number such as 1/2026 may be percent-encoded in the
    // link.
    EXPECT_EQ(query.queryItemValue("number", QUrl::FullyDecoded), number);
    EXPECT_DOUBLE_EQ(fiscal.value("totalPrice").toDouble(), total);
}

TEST(FiscalizeOrderRound, StampsThePendingLinesWithTheNextRoundAndRecordsIt) {
    FiscalCloud f;
    // The last argument of storeLine is the round. KAFE was sent in round 1, while the other two
    // lines carry none and are therefore pending.
    f.putOrder("S1", {storeLine("KAFE", 100, 2, 1), storeLine("BIRRA", 250, 2), storeLine("UJE", 80, 1)}, 1);
    const auto reply = f.call("fiscalizeOrderRound", unitArgs(kRestaurant, {{"tableId", "S1"}, {"opId", "op-round-1"}}), f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();

    const store::Map order = f.read(f.unitDoc(kRestaurant, "orders/S1"));
    // The order stood at round 1, so a call that names no round opens round 2 and stamps the
    // pending lines with it.
    EXPECT_EQ(order.value("currentRound").toInt(), 2);
    const store::List lines = order.value("lines").toList();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].toMap().value("roundNumber").toInt(), 1);  // sent before, kept
    EXPECT_EQ(lines[1].toMap().value("roundNumber").toInt(), 2);
    EXPECT_EQ(lines[2].toMap().value("roundNumber").toInt(), 2);
    const store::List rounds = order.value("fiscalOrders").toList();
    ASSERT_EQ(rounds.size(), 1u);
    const store::Map round = rounds[0].toMap();
    EXPECT_EQ(round.value("roundNumber").toInt(), 2);
    // BIRRA 2 x 250 plus UJE 1 x 80. The 200 for KAFE belongs to round 1 and stays out.
    EXPECT_DOUBLE_EQ(round.value("total").toDouble(), 580);
    EXPECT_EQ(round.value("invoiceNumber").toString(), "1/" + year());
    EXPECT_TRUE(round.value("createdAt").isTimestamp());
    // The receipt finds the round by the result's "iic".
    EXPECT_EQ(reply.result().value("iic").toString(), round.value("iic").toString());
    EXPECT_TRUE(kHex32.match(round.value("iic").toString()).hasMatch());

    // A second round without anything new has nothing to fiscalise; orders number on.
    const auto empty = f.call("fiscalizeOrderRound", unitArgs(kRestaurant, {{"tableId", "S1"}, {"opId", "op-round-2"}}), f.arta);
    EXPECT_EQ(empty.errorStatus(), "NOT_FOUND");
    // An update replaces the whole array, so the stamped lines are written back as they were read.
    // Without their stamps they would count as pending again.
    testsupport::await(f.unitDoc(kRestaurant, "orders/S1").update({{"lines", store::List{lines[0], lines[1], lines[2], storeLine("KAFE", 100, 1)}}}));
    const auto next = f.call("fiscalizeOrderRound", unitArgs(kRestaurant, {{"tableId", "S1"}, {"opId", "op-round-3"}}), f.arta);
    ASSERT_EQ(next.httpStatus, 200) << next.raw.toStdString();
    // The call with nothing pending used up no number, so this round gets 2 and not 3.
    EXPECT_EQ(next.result().value("invoiceNumber").toString(), "2/" + year());
    EXPECT_EQ(f.read(f.unitDoc(kRestaurant, "orders/S1")).value("fiscalOrders").toList().size(), 2u);
}

TEST(FiscalizeOrderRound, ANumberedRoundFiscalisesExactlyItsOwnLinesOnce) {
    FiscalCloud f;
    // The till has sent rounds 1 and 2 while the service was away and took a third item.
    f.putOrder("S3", {storeLine("KAFE", 100, 2, 1), storeLine("BIRRA", 250, 1, 2), storeLine("UJE", 80, 1)}, 2);
    // Names the round explicitly, unlike the calls of the test above, and varies the operation id
    // so that repeats can be told from new operations.
    const auto round = [&](int n, const QString& opId) {
        return f.call("fiscalizeOrderRound", unitArgs(kRestaurant, {{"tableId", "S3"}, {"roundNumber", n}, {"opId", opId}}),
                      f.arta);
    };
    const auto first = round(1, "op-r1");
    ASSERT_EQ(first.httpStatus, 200) << first.raw.toStdString();
    EXPECT_EQ(first.result().value("roundNumber").toInt(), 1);
    // Only KAFE, 2 x 100. BIRRA belongs to round 2 and the unsent UJE to none.
    EXPECT_DOUBLE_EQ(first.result().value("total").toDouble(), 200);
    const auto second = round(2, "op-r2");
    ASSERT_EQ(second.httpStatus, 200) << second.raw.toStdString();
    EXPECT_DOUBLE_EQ(second.result().value("total").toDouble(), 250);

    const store::Map order = f.read(f.unitDoc(kRestaurant, "orders/S3"));
    const store::List lines = order.value("lines").toList();
    // A line without a stamp reads as 0 here. Calls that name a round must not sweep up pending
    // lines as a call without a number does.
    EXPECT_EQ(lines[2].toMap().value("roundNumber").toInt(), 0) << "the next round's line is left for it";
    // Fiscalising rounds 1 and 2 leaves the counter where the till had put it.
    EXPECT_EQ(order.value("currentRound").toInt(), 2);
    const store::List rounds = order.value("fiscalOrders").toList();
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[0].toMap().value("roundNumber").toInt(), 1);
    EXPECT_EQ(rounds[1].toMap().value("roundNumber").toInt(), 2);

    // A round fiscalised already is answered from its record, under any operation.
    const auto again = round(1, "op-r1-again");
    ASSERT_EQ(again.httpStatus, 200) << again.raw.toStdString();
    EXPECT_EQ(again.result().value("iic").toString(), first.result().value("iic").toString());
    EXPECT_EQ(f.read(f.unitDoc(kRestaurant, "orders/S3")).value("fiscalOrders").toList().size(), 2u);
    // Three calls have succeeded so far, but only two documents were issued.
    EXPECT_EQ(f.issued(kRestaurant), 2);

    // A round whose stamp has not reached the server waits; one that has no line is gone.
    EXPECT_EQ(round(3, "op-r3").errorStatus(), "UNAVAILABLE");
    EXPECT_EQ(round(2, "op-r2-gone").httpStatus, 200);
    // Now the order has reached round 3 but no line is stamped with it, so the same question gets
    // a final answer instead of a request to wait.
    testsupport::await(f.unitDoc(kRestaurant, "orders/S3").update({{"currentRound", 3}}));
    EXPECT_EQ(round(3, "op-r3-empty").errorStatus(), "NOT_FOUND");
    // A fraction is refused and not cut down to 1, which would have been answered from the record
    // of round 1.
    const auto bad = f.call("fiscalizeOrderRound",
                            unitArgs(kRestaurant, {{"tableId", "S3"}, {"roundNumber", 1.5}, {"opId", "op-bad"}}), f.arta);
    EXPECT_EQ(bad.errorStatus(), "INVALID_ARGUMENT");
}

TEST(FiscalizeSales, TheInvoiceNamesTheOperatorWhoseShiftTakesThePayment) {
    FiscalCloud f;
    // Besnik opened the ticket and the order; Arta takes both payments into her shift.
    f.put(f.unitDoc(kBeachBar, "shifts/sh-arta"), {{"operatorUid", "demo-arta"}, {"operatorName", "Arta Hoxha"}, {"status", "open"}});
    f.put(f.unitDoc(kRestaurant, "shifts/sh-arta"), {{"operatorUid", "demo-arta"}, {"operatorName", "Arta Hoxha"}, {"status", "open"}});
    f.putTicket(kBeachBar, "tb", {storeLine("KAFE", 100, 1)}, {{"operatorUid", "demo-besnik"}, {"operatorName", "Besnik"}});
    f.putOrder("S4", {storeLine("KAFE", 100, 1, 1)}, 1, {{"operatorName", "Besnik"}});
    // The shift passed in the call decides the operator written on the sale, over the one stored
    // when the ticket was opened.
    ASSERT_EQ(f.call("fiscalizeSimpleTicket", unitArgs(kBeachBar, {{"ticketId", "tb"}, {"shiftId", "sh-arta"}, {"opId", "op-tb"}}), f.arta)
                  .httpStatus,
              200);
    const store::Map ticket = f.read(f.unitDoc(kBeachBar, "tickets/tb"));
    EXPECT_EQ(ticket.value("operatorUid").toString(), "demo-arta");
    EXPECT_EQ(ticket.value("operatorName").toString(), "Arta Hoxha");
    // The order is deleted once it is invoiced, so the operator's name is checked on the invoice
    // that the result points to.
    const auto invoiced = f.call("fiscalizeTableInvoice",
                                 unitArgs(kRestaurant, {{"tableId", "S4"}, {"shiftId", "sh-arta"}, {"opId", "op-s4"}}), f.arta);
    ASSERT_EQ(invoiced.httpStatus, 200) << invoiced.raw.toStdString();
    const store::Map invoice = f.read(f.unitDoc(kRestaurant, "invoices/" + invoiced.result().value("invoiceId").toString()));
    EXPECT_EQ(invoice.value("operatorName").toString(), "Arta Hoxha");
}

TEST(FiscalizeTableInvoice, TurnsTheOrderIntoOneFiscalInvoiceAndFreesTheTable) {
    FiscalCloud f;
    // The lines come to 450. Payment method, discount and the nonFiscal mark sit on the order and
    // are not sent with the call, so the invoice has to take the first two from there.
    f.putOrder("S2", {storeLine("KAFE", 100, 2, 1), storeLine("BIRRA", 250, 1, 1)}, 1,
               {{"discountType", "percent"}, {"discountValue", 10}, {"paymentMethod", "card"}, {"nonFiscal", true}});
    // The call uses the buyer's field names, while the stored invoice keeps the number under
    // "nipt", as checked below.
    const QJsonObject buyer{{"buyerIDType", "NUIS"}, {"buyerIDNum", "L32516089H"}, {"buyerName", "Hotel Adriatik Blu sh.p.k."},
                            {"buyerAddress", "Rruga Pavarësia 120"}, {"buyerTown", "Durrës"}, {"buyerCountry", "ALB"},
                            {"buyerCountryCode", "AL"}};
    const auto reply = f.call("fiscalizeTableInvoice",
                              unitArgs(kRestaurant, {{"tableId", "S2"}, {"shiftId", "shift-1"}, {"buyer", buyer}, {"opId", "op-inv"}}),
                              f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    EXPECT_FALSE(f.exists(f.unitDoc(kRestaurant, "orders/S2")));

    const QString invoiceId = reply.result().value("invoiceId").toString();
    ASSERT_FALSE(invoiceId.isEmpty());
    const store::Map invoice = f.read(f.unitDoc(kRestaurant, "invoices/" + invoiceId));
    EXPECT_EQ(invoice.value("tableId").toString(), "S2");
    EXPECT_EQ(invoice.value("paymentMethod").toString(), "card");
    EXPECT_EQ(invoice.value("shiftId").toString(), "shift-1");
    EXPECT_EQ(invoice.value("lines").toList().size(), 2u);
    // The mark must not be copied along with the order's other fields, because the document is
    // fiscal from now on.
    EXPECT_FALSE(invoice.contains("nonFiscal"));
    EXPECT_TRUE(invoice.value("invoicedAt").isTimestamp());
    EXPECT_DOUBLE_EQ(invoice.value("total").toDouble(), 405);  // 450 less 10 %
    EXPECT_EQ(invoice.value("buyer").toMap().value("nipt").toString(), "L32516089H");
    EXPECT_EQ(invoice.value("customerCode").toString(), "");
    expectFiscalMap(invoice.value("fiscal").toMap(), "1/" + year(), 405);
    // The caller gets the identifier that was stored, so it can find the invoice by it.
    EXPECT_EQ(reply.result().value("iic").toString(), invoice.value("fiscal").toMap().value("iic").toString());
}

TEST(FiscalizeSimpleTicket, CompletesTheOpenTicketOnly) {
    FiscalCloud f;
    f.putTicket(kBeachBar, "t1", {storeLine("KAFE", 100, 3)});
    const auto reply = f.call("fiscalizeSimpleTicket", unitArgs(kBeachBar, {{"ticketId", "t1"}, {"shiftId", "sh"}, {"opId", "op-t1"}}), f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    const store::Map ticket = f.read(f.unitDoc(kBeachBar, "tickets/t1"));
    EXPECT_EQ(ticket.value("status").toString(), "completed");
    EXPECT_EQ(ticket.value("shiftId").toString(), "sh");
    EXPECT_TRUE(ticket.value("completedAt").isTimestamp());
    expectFiscalMap(ticket.value("fiscal").toMap(), "1/" + year(), 300);
    EXPECT_EQ(reply.result().value("ticketId").toString(), "t1");

    // A cancelled ticket, and below it one that has no lines to sell.
    f.putTicket(kBeachBar, "t2", {storeLine("KAFE", 100, 1)}, {{"status", "cancelled"}});
    f.putTicket(kBeachBar, "t3", {});
    struct Case { QString ticketId; QString status; };
    // Three kinds of unfit ticket share one status, while a ticket that does not exist gets
    // another.
    const Case cases[] = {{"t1", "FAILED_PRECONDITION"},  // already completed, under another operation
                          {"t2", "FAILED_PRECONDITION"},
                          {"t3", "FAILED_PRECONDITION"},
                          {"missing", "NOT_FOUND"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticketId.toStdString());
        // Each attempt has its own operation id. With "op-t1" again, the first case would ask for
        // a repeat of the finished sale instead of a second one.
        const auto refused = f.call("fiscalizeSimpleTicket",
                                    unitArgs(kBeachBar, {{"ticketId", c.ticketId}, {"shiftId", "sh"}, {"opId", "op-x-" + c.ticketId}}), f.arta);
        EXPECT_EQ(refused.errorStatus(), c.status);
    }
    // Only the sale of t1 counts; the four refusals issued nothing.
    EXPECT_EQ(f.issued(kBeachBar), 1);
}

// Of a sale of KAFE x2 at 100, BIRRA x1 at 250 and UJE x0.5 at 80, with 20 off.
QJsonArray twoGroups(int round = 0) {
    // The first group comes to 2 x 100 less 20 = 180, the second to 250 + 0.5 x 80 = 290. The
    // shares add up to the discount of 20 on the whole sale. Orders pass the round their stored
    // lines carry; tickets leave it at 0.
    return {QJsonObject{{"lines", QJsonArray{line("KAFE", 100, 2, round)}}, {"discountShare", 20}, {"paymentMethod", "cash"}},
            QJsonObject{{"lines", QJsonArray{line("BIRRA", 250, 1, round), line("UJE", 80, 0.5, round)}}, {"discountShare", 0},
                        {"paymentMethod", "card"}}};
}

TEST(FiscalizeSplitOrder, WritesOneFiscalInvoicePerGroupAndDeletesTheOrder) {
    FiscalCloud f;
    // The stored order matches the groups: 200 + 250 + 40 less 20 is 470, which is 180 + 290. The
    // note is on the order only, so finding it on both invoices shows that it is copied to each.
    f.putOrder("T4", {storeLine("KAFE", 100, 2, 1), storeLine("BIRRA", 250, 1, 1), storeLine("UJE", 80, 0.5, 1)}, 1,
               {{"note", "pa akull"}, {"discountType", "value"}, {"discountValue", 20}});
    const auto reply = f.call("fiscalizeSplitOrder",
                              unitArgs(kRestaurant, {{"tableId", "T4"}, {"shiftId", "sh"}, {"groups", twoGroups(1)}, {"opId", "op-so"}}),
                              f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    EXPECT_FALSE(f.exists(f.unitDoc(kRestaurant, "orders/T4")));
    const QJsonArray invoices = reply.result().value("invoices").toArray();
    ASSERT_EQ(invoices.size(), 2);
    const double totals[] = {180, 290};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The receipt looks each invoice up by its "iic".
        const auto found = testsupport::await(
            f.db().collection("companies/demo-bregdeti/businessUnits/restaurant/invoices")
                .where("fiscal.iic", "==", invoices[i].toObject().value("iic").toString())
                .get(store::Source::Server));
        ASSERT_EQ(found.size(), 1);
        const store::Map inv = found.docs[0].data();
        // The group's position out of two, in the order in which the groups were sent: "1/2", then
        // "2/2".
        EXPECT_EQ(inv.value("splitGroup").toString(), QStringLiteral("%1/2").arg(i + 1));
        EXPECT_EQ(inv.value("note").toString(), "pa akull");
        EXPECT_EQ(inv.value("tableId").toString(), "T4");
        EXPECT_DOUBLE_EQ(inv.value("total").toDouble(), totals[i]);
        // The groups take consecutive invoice numbers in the same order, each with its own total
        // and identifiers.
        expectFiscalMap(inv.value("fiscal").toMap(), QStringLiteral("%1/").arg(i + 1) + year(), totals[i]);
    }
    const store::Map first = f.read(f.unitDoc(kRestaurant, "invoices/" + invoices[0].toObject().value("invoiceId").toString()));
    // The group's share of the discount is stored as a fixed amount: the 20 sent as discountShare
    // becomes a "value" discount on this invoice.
    EXPECT_EQ(first.value("discountType").toString(), "value");
    EXPECT_DOUBLE_EQ(first.value("discountValue").toDouble(), 20);
    EXPECT_EQ(first.value("paymentMethod").toString(), "cash");
}

TEST(FiscalizeSplitTicket, TheTicketCarriesTheFirstGroupAndNewTicketsTheOthers) {
    FiscalCloud f;
    // Lines on a ticket have no round, which is why twoGroups is called without one below.
    f.putTicket(kBeachBar, "tk", {storeLine("KAFE", 100, 2), storeLine("BIRRA", 250, 1), storeLine("UJE", 80, 0.5)},
                {{"discountType", "value"}, {"discountValue", 20}});
    const auto reply = f.call("fiscalizeSplitTicket",
                              unitArgs(kBeachBar, {{"ticketId", "tk"}, {"shiftId", "sh"}, {"groups", twoGroups()}, {"opId", "op-st"}}),
                              f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    const QJsonArray parts = reply.result().value("invoices").toArray();
    ASSERT_EQ(parts.size(), 2);
    // The first group stays on the original ticket, so its id does not change; only the second
    // needs a new document.
    EXPECT_EQ(parts[0].toObject().value("ticketId").toString(), "tk");
    const store::Map first = f.read(f.unitDoc(kBeachBar, "tickets/tk"));
    EXPECT_EQ(first.value("label").toString(), QString::fromUtf8("Banak 1 · 1/2"));
    EXPECT_EQ(first.value("status").toString(), "completed");
    // The ticket held three lines. It keeps KAFE, and the other two move to the new ticket.
    EXPECT_EQ(first.value("lines").toList().size(), 1u);
    EXPECT_EQ(first.value("fiscal").toMap().value("iic").toString(), parts[0].toObject().value("iic").toString());
    // The id of the new ticket is known only from the result, where the parts follow the order of
    // the groups.
    const store::Map second = f.read(f.unitDoc(kBeachBar, "tickets/" + parts[1].toObject().value("ticketId").toString()));
    EXPECT_EQ(second.value("label").toString(), QString::fromUtf8("Banak 1 · 2/2"));
    EXPECT_EQ(second.value("status").toString(), "completed");
    // The new ticket points back to the one it was split from, so the two sales can be traced to
    // each other.
    EXPECT_EQ(second.value("splitFromTicketId").toString(), "tk");
    EXPECT_EQ(second.value("operatorUid").toString(), "demo-arta");
    EXPECT_EQ(second.value("shiftId").toString(), "sh");
    expectFiscalMap(second.value("fiscal").toMap(), "2/" + year(), 290);
}

TEST(FiscalizeCancelInvoice, WritesTheCorrectionUnderTheChosenReturnIdOnce) {
    FiscalCloud f;
    f.putTicket(kBeachBar, "tc", {storeLine("KAFE", 100, 2)}, {{"paymentMethod", "cash"}});
    ASSERT_EQ(f.call("fiscalizeSimpleTicket", unitArgs(kBeachBar, {{"ticketId", "tc"}, {"shiftId", "sh"}, {"opId", "op-sale"}}), f.arta).httpStatus, 200);
    // Read before the cancellation, for the "iic" that the correction must refer to.
    const store::Map sale = f.read(f.unitDoc(kBeachBar, "tickets/tc"));

    // Builds a full set of arguments in which only the source, the return id and the operation id
    // vary. The shift is "sh2", while the sale was taken in "sh", so the two can be told apart on
    // the return.
    auto cancelArgs = [](const QString& sourceId, const QString& returnId, const QString& opId) {
        return unitArgs(kBeachBar, {{"sourceCollection", "tickets"}, {"sourceId", sourceId}, {"shiftId", "sh2"},
                                    {"returnId", returnId}, {"reasonCode", "wrong_item"}, {"note", "gabim"},
                                    {"operatorName", "Arta Hoxha"}, {"opId", opId}});
    };
    const auto reply = f.call("fiscalizeCancelInvoice", cancelArgs("tc", "ret-1", "op-cancel"), f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    EXPECT_EQ(reply.result().value("returnId").toString(), "ret-1");
    // The caller chooses the return's document id, so it can be read directly without searching.
    const store::Map ret = f.read(f.unitDoc(kBeachBar, "returns/ret-1"));
    EXPECT_EQ(ret.value("sourceCollection").toString(), "tickets");
    EXPECT_EQ(ret.value("sourceId").toString(), "tc");
    EXPECT_EQ(ret.value("shiftId").toString(), "sh2");
    // The arguments carry only the operator's name, so the uid has to come from the signed-in
    // caller.
    EXPECT_EQ(ret.value("operatorUid").toString(), "demo-arta");
    EXPECT_EQ(ret.value("reasonCode").toString(), "wrong_item");
    EXPECT_EQ(ret.value("note").toString(), "gabim");
    EXPECT_TRUE(ret.value("isFullReturn").toBool());
    // The return itself states a positive 200. The sign turns only in its fiscal map, where the
    // total is -200.
    EXPECT_DOUBLE_EQ(ret.value("total").toDouble(), 200);
    EXPECT_EQ(ret.value("lines").toList().size(), 1u);
    EXPECT_EQ(ret.value("paymentMethod").toString(), "cash");
    const store::Map fiscal = ret.value("fiscal").toMap();
    expectFiscalMap(fiscal, "2/" + year(), -200);  // corrections are numbered with the invoices
    // Ties the correction to the sale it cancels by the sale's own identifier.
    EXPECT_EQ(fiscal.value("correctsIic").toString(), sale.value("fiscal").toMap().value("iic").toString());

    // Completed, but without a fiscal map, so there is no identifier that a correction could refer
    // to.
    f.putTicket(kBeachBar, "plain", {storeLine("KAFE", 100, 1)}, {{"status", "completed"}});
    struct Case { QJsonObject args; QString status; };
    // Each attempt has its own return id and operation id. None can pass as a repeat of the first,
    // and a document written by mistake would show up in the count below.
    const Case cases[] = {{cancelArgs("tc", "ret-2", "op-cancel-2"), "FAILED_PRECONDITION"},    // cancelled already
                          {cancelArgs("plain", "ret-3", "op-cancel-3"), "FAILED_PRECONDITION"},  // not fiscal
                          {cancelArgs("gone", "ret-4", "op-cancel-4"), "NOT_FOUND"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.value("opId").toString().toStdString());
        EXPECT_EQ(f.call("fiscalizeCancelInvoice", c.args, f.arta).errorStatus(), c.status);
    }
    // Only "ret-1" exists; the refused calls left no return behind.
    EXPECT_EQ(f.docs(kBeachBar, "returns").size(), 1u);
}

TEST(FiscalizeBalanceInitiate, DeclaresTheOpeningCash) {
    FiscalCloud f;
    const auto reply = f.call("fiscalizeBalanceInitiate", unitArgs(kRestaurant, {{"amount", 5000}, {"opId", "op-cash"}}), f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    // The declaration is answered with a "fic" of the same form as the one on a sale.
    EXPECT_TRUE(kUuid.match(reply.result().value("fic").toString()).hasMatch());
    EXPECT_EQ(reply.result().value("amount").toDouble(), 5000);
}

TEST(UpsertB2bCustomer, StoresTheBuyerUnderItsTaxNumber) {
    FiscalCloud f;
    const QJsonObject buyer{{"nipt", "L54738201L"}, {"name", "Lumi Transport sh.p.k."}, {"address", "Rruga e Elbasanit 210"},
                            {"town", "Tiranë"}, {"country", ""}};
    ASSERT_EQ(f.call("upsertB2bCustomer", unitArgs(kRestaurant, buyer), f.arta).httpStatus, 200);
    // The tax number is the document id, and the path lies under the company, not the unit,
    // although the call names a unit.
    const store::Map saved =
        f.read(f.db().doc("companies/demo-bregdeti/B2B_CUSTOMERS/L54738201L"));
    EXPECT_EQ(saved.value("name").toString(), "Lumi Transport sh.p.k.");
    EXPECT_EQ(saved.value("town").toString(), QString::fromUtf8("Tiranë"));
    EXPECT_EQ(saved.value("country").toString(), "");
}

TEST(VantriGetTaxpayers, SearchesTheRegisterByTaxNumberOrName) {
    FiscalCloud f;
    // Part of a number in lower case finds L32516089H, so the search ignores case and needs no
    // complete number.
    const auto byNumber = f.call("vantriGetTaxpayers", unitArgs(kRestaurant, {{"searchTerm", "l3251608"}}), f.arta);
    ASSERT_EQ(byNumber.httpStatus, 200) << byNumber.raw.toStdString();
    const QJsonArray found = byNumber.result().value("taxpayers").toArray();
    ASSERT_EQ(found.size(), 1);
    const QJsonObject hotel = found[0].toObject();
    EXPECT_EQ(hotel.value("Tin").toString(), "L32516089H");
    EXPECT_EQ(hotel.value("Name").toString(), "Hotel Adriatik Blu sh.p.k.");
    EXPECT_EQ(hotel.value("Town").toString(), QString::fromUtf8("Durrës"));
    EXPECT_EQ(hotel.value("Country").toString(), "ALB");
    EXPECT_FALSE(hotel.value("Address").toString().isEmpty());

    // The same field also searches names: a single word is enough, and exactly one entry of the
    // register has it.
    const auto byName = f.call("vantriGetTaxpayers", unitArgs(kRestaurant, {{"searchTerm", "catering"}}), f.arta);
    ASSERT_EQ(byName.result().value("taxpayers").toArray().size(), 1);
    // Finding nobody is an ordinary answer with an empty list, not an error.
    const auto none = f.call("vantriGetTaxpayers", unitArgs(kRestaurant, {{"searchTerm", "Z99999999Z"}}), f.arta);
    EXPECT_EQ(none.httpStatus, 200);
    EXPECT_TRUE(none.result().value("taxpayers").toArray().isEmpty());
}

// Every malformed call is refused before anything is read or written.
TEST(SalesFunctions, RefuseMalformedArgumentsAndWriteNothing) {
    FiscalCloud f;
    // The order and the ticket really exist, so a call that slipped past the argument checks would
    // have something to change.
    f.putOrder("S1", {storeLine("KAFE", 100, 1)});
    f.putTicket(kRestaurant, "t1", {storeLine("KAFE", 100, 1)});
    const QJsonObject goodGroup{{"lines", QJsonArray{line("KAFE", 100, 1)}}, {"paymentMethod", "cash"}};
    // Takes the arguments by value, so the shared valid sets below stay intact. An undefined value
    // removes the key, which tells a missing argument from a null one.
    auto with = [](QJsonObject args, const QString& key, const QJsonValue& value) {
        if (value.isUndefined())
            args.remove(key);
        else
            args.insert(key, value);
        return args;
    };
    // This and the sets that follow are the well-formed starting points; each case in the table
    // spoils one of them.
    const QJsonObject round = unitArgs(kRestaurant, {{"tableId", "S1"}, {"opId", "op1"}});
    const QJsonObject invoice = unitArgs(kRestaurant, {{"tableId", "S1"}, {"shiftId", "sh"}, {"opId", "op1"}});
    const QJsonObject ticket = unitArgs(kRestaurant, {{"ticketId", "t1"}, {"shiftId", "sh"}, {"opId", "op1"}});
    const QJsonObject split = with(ticket, "groups", QJsonArray{goodGroup});
    const QJsonObject splitOrder = with(invoice, "groups", QJsonArray{goodGroup});
    const QJsonObject cancel = unitArgs(kRestaurant, {{"sourceCollection", "tickets"}, {"sourceId", "t1"}, {"shiftId", "sh"},
                                                      {"returnId", "r1"}, {"reasonCode", "other"}, {"note", ""},
                                                      {"operatorName", "A"}, {"opId", "op1"}});
    const QJsonObject cash = unitArgs(kRestaurant, {{"amount", 100}, {"opId", "op1"}});
    const QJsonObject buyer = unitArgs(kRestaurant, {{"nipt", "L54738201L"}, {"name", "Lumi"}, {"address", ""},
                                                     {"town", ""}, {"country", ""}});
    const QJsonValue gone(QJsonValue::Undefined);  // the key is removed
    struct Case { const char* function; QJsonObject args; };
    // Covers missing keys, wrong types, malformed ids and values outside the accepted words or
    // ranges. Types are not converted: a quantity of "2" and an amount of "100" are refused as
    // text. Case counts as well: "Percent" and a tax number in lower case are refused.
    const Case cases[] = {
        {"fiscalizeOrderRound", with(round, "opId", gone)},
        {"fiscalizeOrderRound", with(round, "opId", "has space")},
        {"fiscalizeOrderRound", with(round, "tableId", "a/b")},
        {"fiscalizeOrderRound", with(round, "tableId", 7)},
        {"fiscalizeOrderRound", with(round, "companyId", "")},
        {"fiscalizeTableInvoice", with(invoice, "shiftId", gone)},
        {"fiscalizeTableInvoice", with(invoice, "buyer", "L32516089H")},
        {"fiscalizeTableInvoice", with(invoice, "buyer", QJsonObject{{"buyerName", "No number"}})},
        {"fiscalizeSimpleTicket", with(ticket, "ticketId", gone)},
        {"fiscalizeSimpleTicket", with(ticket, "businessUnitId", QJsonValue())},
        {"fiscalizeSplitTicket", with(ticket, "groups", QJsonArray{})},
        {"fiscalizeSplitTicket", with(ticket, "groups", QJsonArray{QJsonObject{{"lines", QJsonArray{}}, {"paymentMethod", "cash"}}})},
        {"fiscalizeSplitTicket", with(ticket, "groups", QJsonArray{with(goodGroup, "paymentMethod", "bitcoin")})},
        {"fiscalizeSplitTicket", with(ticket, "groups", QJsonArray{with(goodGroup, "discountShare", -5)})},
        {"fiscalizeSplitTicket", with(ticket, "groups", QJsonArray{with(goodGroup, "lines", QJsonArray{"KAFE"})})},
        {"fiscalizeSplitTicket", with(ticket, "groups", QJsonArray{with(goodGroup, "lines", QJsonArray{with(line("K", 1, 1), "qty", "2")})})},
        {"fiscalizeSplitTicket", with(ticket, "groups", QJsonArray{with(goodGroup, "lines", QJsonArray{with(line("K", -1, 1), "unitPrice", -1)})})},
        {"fiscalizeSplitTicket", with(ticket, "groups", QJsonArray{with(goodGroup, "lines", QJsonArray{with(line("K", 1, 1), "discountType", "Percent")})})},
        {"fiscalizeSplitTicket", with(split, "groups", gone)},
        {"fiscalizeSplitOrder", with(splitOrder, "groups", QJsonObject{})},
        {"fiscalizeCancelInvoice", with(cancel, "sourceCollection", "orders")},
        {"fiscalizeCancelInvoice", with(cancel, "reasonCode", "because")},
        {"fiscalizeCancelInvoice", with(cancel, "returnId", gone)},
        {"fiscalizeCancelInvoice", with(cancel, "note", gone)},
        {"fiscalizeBalanceInitiate", with(cash, "amount", "100")},
        {"fiscalizeBalanceInitiate", with(cash, "amount", -1)},
        {"upsertB2bCustomer", with(buyer, "nipt", "12345")},
        {"upsertB2bCustomer", with(buyer, "nipt", "l54738201l")},
        {"upsertB2bCustomer", with(buyer, "name", " ")},
        {"upsertB2bCustomer", with(buyer, "town", gone)},
        {"vantriGetTaxpayers", unitArgs(kRestaurant, {{"searchTerm", "   "}})},
        {"vantriGetTaxpayers", unitArgs(kRestaurant, {{"searchTerm", 42}})},
    };
    // Taken before the calls, so that the comparison at the end catches a change to any field and
    // not just a deletion.
    const store::Map orderBefore = f.read(f.unitDoc(kRestaurant, "orders/S1"));
    const store::Map ticketBefore = f.read(f.unitDoc(kRestaurant, "tickets/t1"));
    for (const auto& c : cases) {
        // Names the function together with its arguments, because many cases share a function and
        // would look alike in a failure.
        SCOPED_TRACE(std::string(c.function) + " " + QJsonDocument(c.args).toJson(QJsonDocument::Compact).toStdString());
        const auto reply = f.call(c.function, c.args, f.arta);
        EXPECT_EQ(reply.errorStatus(), "INVALID_ARGUMENT") << reply.raw.toStdString();
    }
    // A refused call must not use up a number either, not just leave the documents alone.
    EXPECT_EQ(f.issued(kRestaurant), 0);
    EXPECT_TRUE(f.read(f.unitDoc(kRestaurant, "orders/S1")) == orderBefore);
    EXPECT_TRUE(f.read(f.unitDoc(kRestaurant, "tickets/t1")) == ticketBefore);
    EXPECT_TRUE(f.docs(kRestaurant, "returns").empty());
    // This is where the well-formed tax number in several of the spoiled buyer cases would have
    // been stored.
    EXPECT_FALSE(f.exists(f.db().doc("companies/demo-bregdeti/B2B_CUSTOMERS/L54738201L")));
}

TEST(SalesFunctions, NeedASignedInOperatorOfTheBusinessUnit) {
    FiscalCloud f;
    f.putOrder("S1", {storeLine("KAFE", 100, 1)});
    // Without this token the check for an operator of another unit would turn into a second check
    // for a caller who is not signed in.
    ASSERT_FALSE(f.dritan.isEmpty());
    // One set that holds what each of the nine functions asks for, so that no refusal below can be
    // put down to a missing argument. The keys a function does not use do no harm.
    const QJsonObject args = unitArgs(kRestaurant, {{"tableId", "S1"}, {"shiftId", "sh"}, {"ticketId", "t1"}, {"opId", "op1"},
                                                    {"groups", QJsonArray{QJsonObject{{"lines", QJsonArray{line("K", 1, 1)}}, {"paymentMethod", "cash"}}}},
                                                    {"sourceCollection", "tickets"}, {"sourceId", "t1"}, {"returnId", "r1"},
                                                    {"reasonCode", "other"}, {"note", ""}, {"operatorName", ""}, {"amount", 1},
                                                    {"nipt", "L54738201L"}, {"name", "Lumi"}, {"address", ""}, {"town", ""},
                                                    {"country", ""}, {"searchTerm", "L5"}});
    const char* functions[] = {"fiscalizeOrderRound", "fiscalizeTableInvoice", "fiscalizeSimpleTicket",
                               "fiscalizeSplitOrder", "fiscalizeSplitTicket", "fiscalizeCancelInvoice",
                               "fiscalizeBalanceInitiate", "upsertB2bCustomer", "vantriGetTaxpayers"};
    for (const char* function : functions) {
        SCOPED_TRACE(function);
        EXPECT_EQ(f.call(function, args, {}).errorStatus(), "UNAUTHENTICATED");
        // This caller is signed in, but not as an operator of this unit, so the answer differs
        // from the one for a call without a token.
        EXPECT_EQ(f.call(function, args, f.dritan).errorStatus(), "PERMISSION_DENIED");
        // The reverse case: a valid operator who names a company that is not theirs. The id is
        // well formed, so only the membership can fail.
        QJsonObject elsewhere = args;
        elsewhere.insert("companyId", "other-company");
        EXPECT_EQ(f.call(function, elsewhere, f.arta).errorStatus(), "PERMISSION_DENIED");
    }
    EXPECT_EQ(f.issued(kRestaurant), 0);
    // A successful table invoice or split would have deleted the order.
    EXPECT_TRUE(f.exists(f.unitDoc(kRestaurant, "orders/S1")));
}

// The unit's ids, then the function's own arguments, then the operation id: the first bad
// one is named, before anything is read (the caller here works elsewhere).
TEST(SalesFunctions, NameTheFirstBadArgumentBeforeLookingUpTheOperator) {
    FiscalCloud f;
    const QJsonObject group{{"lines", QJsonArray{line("K", 1, 1)}}, {"paymentMethod", "cash"}};
    // "own" is the function's own argument to spoil, "badOwn" its bad value and "args" the valid
    // set. upsertB2bCustomer and vantriGetTaxpayers are not in the table, as the calls above send
    // them no operation id.
    struct Case { const char* function; const char* own; QJsonValue badOwn; QJsonObject args; };
    const Case cases[] = {
        {"fiscalizeOrderRound", "tableId", "a/b", {{"tableId", "S1"}}},
        {"fiscalizeTableInvoice", "tableId", "a/b", {{"tableId", "S1"}, {"shiftId", "sh"}}},
        {"fiscalizeSimpleTicket", "ticketId", "a/b", {{"ticketId", "t1"}, {"shiftId", "sh"}}},
        {"fiscalizeSplitOrder", "tableId", "a/b", {{"tableId", "S1"}, {"shiftId", "sh"}, {"groups", QJsonArray{group}}}},
        {"fiscalizeSplitTicket", "ticketId", "a/b", {{"ticketId", "t1"}, {"shiftId", "sh"}, {"groups", QJsonArray{group}}}},
        {"fiscalizeCancelInvoice", "sourceCollection", "orders",
         {{"sourceCollection", "tickets"}, {"sourceId", "t1"}, {"shiftId", "sh"}, {"returnId", "r1"},
          {"reasonCode", "other"}, {"note", ""}, {"operatorName", ""}}},
        {"fiscalizeBalanceInitiate", "amount", -1, {{"amount", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        QJsonObject args = unitArgs(kRestaurant, c.args);
        // Starts with two bad arguments at once, the function's own and the operation id, so the
        // reply shows which of them is checked first.
        args.insert("opId", "has space");
        args.insert(c.own, c.badOwn);
        QJsonObject badUnit = args;
        badUnit.insert("companyId", "a/b");
        QJsonObject badOpId = args;
        // Puts the valid value back, which leaves the operation id as the only bad argument.
        badOpId.insert(c.own, c.args.value(c.own));
        // The faults fall from three to two to one: first the company id must be named, then the
        // function's own argument, then "opId".
        const std::pair<QJsonObject, QString> steps[] = {{badUnit, "companyId"}, {args, c.own}, {badOpId, "opId"}};
        for (const auto& [sent, named] : steps) {
            // This caller would get PERMISSION_DENIED for sound arguments, so INVALID_ARGUMENT
            // shows that the arguments are judged before the operator.
            const auto reply = f.call(c.function, sent, f.dritan);
            EXPECT_EQ(reply.errorStatus(), "INVALID_ARGUMENT") << reply.raw.toStdString();
            // The status is the same in the three steps; only the name in the message tells which
            // argument was found first.
            EXPECT_TRUE(reply.errorMessage().contains(named)) << reply.errorMessage().toStdString();
        }
    }
    EXPECT_EQ(f.issued(kRestaurant), 0);
}

}  // namespace

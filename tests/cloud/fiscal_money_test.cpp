// The money the sales functions fiscalise, called as a till or a hostile client could:
// a split must be of the stored sale, every amount is bounded and checked, totals are
// whole cents, every document gets an NSLF of its own and a correction reverses its
// invoice under the same signed total it names.
#include <gtest/gtest.h>

#include <QDate>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>
#include <limits>

#include "tests/cloud/fiscal_test_support.h"

namespace {

using namespace cloudtest;

// Expected invoice numbers have the form "1/<year>", so the tests take the year from the current
// date rather than fixing one.
QString year() { return QString::number(QDate::currentDate().year()); }

// One group of a split. The share is this group's part of the sale's discount in money, not a
// percentage, so a sale without a discount leaves it at 0.
QJsonObject group(QJsonArray lines, double share = 0, const QString& method = "cash") {
    return {{"lines", lines}, {"discountShare", share}, {"paymentMethod", method}};
}

// Returns the text of the link's "total" parameter, not a number, so callers also check the
// decimals and the sign: "8.21", "-19.00". A link without the parameter gives an empty string,
// which fails those comparisons.
QString linkTotal(const QString& link) {
    return QUrlQuery(QUrl(link).query()).queryItemValue("total");
}

// PIZZA x2 at 7.50 and BIRRE x3 at 2.50: 22.50, the order at table T1 and the ticket "tk".
struct SplitSale {
    FiscalCloud f;
    // Order and ticket get the same lines and the same extra fields, such as a discount, so one
    // set of groups is right or wrong for both split functions alike.
    SplitSale(store::Map extra = {}) {
        const store::List lines{storeLine("PIZZA", 7.5, 2, 1), storeLine("BIRRE", 2.5, 3, 1)};
        f.putOrder("T1", lines, 1, extra);
        f.putTicket(kRestaurant, "tk", lines, extra);
    }
    // Only the name fiscalizeSplitOrder addresses the order; any other name is sent with the
    // ticket's id. The caller chooses opId and must use a fresh one for each attempt, because a
    // known id sent with other arguments is refused for that alone.
    testsupport::CallableReply split(const QString& function, const QJsonArray& groups, const QString& opId) {
        const bool order = function == QLatin1String("fiscalizeSplitOrder");
        return f.call(function,
                      unitArgs(kRestaurant, {{order ? "tableId" : "ticketId", order ? "T1" : "tk"},
                                             {"shiftId", "sh"}, {"groups", groups}, {"opId", opId}}),
                      f.arta);
    }
};

const char* const kSplitFunctions[] = {"fiscalizeSplitOrder", "fiscalizeSplitTicket"};

// A discount of 3 on 22.50 leaves 19.50 to be invoiced. Refusals fall in two kinds:
// FAILED_PRECONDITION where the groups do not match the stored lines, INVALID_ARGUMENT where a
// quantity or the shares cannot be right.
TEST(FiscalSplit, GroupsThatAreNotExactlyTheStoredSaleAreRefusedAndNothingIsIssuedOrDeleted) {
    SplitSale s({{"discountType", "value"}, {"discountValue", 3}});
    // The correct split is pizzas 15.00 with share 2 and beers 7.50 with share 1, so the shares
    // add up to the discount of 3. The cases below each depart from it.
    const QJsonObject pizzas = group({line("PIZZA", 7.5, 2, 1)}, 2);
    const QJsonObject beers = group({line("BIRRE", 2.5, 3, 1)}, 1);
    struct Case { const char* what; QJsonArray groups; const char* status; };
    // The first case moves the whole discount of 3 to the pizzas, so that only the missing beers
    // are wrong. With 1e-9 the beers still add up to 3, so comparing summed quantities would not
    // catch it. In the last case the shares are 0 and 1 against a discount of 3. In the cent case
    // the shares also exceed their groups' 0.02 and 0.03, yet the mismatch with the sale is what
    // must be reported.
    const Case cases[] = {
        {"the beers left out", {group({line("PIZZA", 7.5, 2, 1)}, 3)}, "FAILED_PRECONDITION"},
        {"a cent for each", {group({line("PIZZA", 0.01, 2, 1)}, 2), group({line("BIRRE", 0.01, 3, 1)}, 1)}, "FAILED_PRECONDITION"},
        {"a unit more than sold", {pizzas, group({line("BIRRE", 2.5, 4, 1)}, 1)}, "FAILED_PRECONDITION"},
        {"an item not sold", {pizzas, beers, group({line("UJE", 1, 1, 1)})}, "FAILED_PRECONDITION"},
        {"another round", {group({line("PIZZA", 7.5, 2, 2)}, 2), beers}, "FAILED_PRECONDITION"},
        {"quantity 0", {pizzas, beers, group({line("BIRRE", 2.5, 0, 1)})}, "INVALID_ARGUMENT"},
        {"quantity 1e-9", {pizzas, group({line("BIRRE", 2.5, 3 - 1e-9, 1)}, 1), group({line("BIRRE", 2.5, 1e-9, 1)})}, "INVALID_ARGUMENT"},
        {"a share of 100 on 7.50", {pizzas, group({line("BIRRE", 2.5, 3, 1)}, 100)}, "INVALID_ARGUMENT"},
        {"shares below the discount", {group({line("PIZZA", 7.5, 2, 1)}), beers}, "INVALID_ARGUMENT"},
    };
    // Both documents are kept whole before the first call and compared whole after the last one,
    // so a change to any field by any of the refused splits shows up.
    const store::Map orderBefore = s.f.read(s.f.unitDoc(kRestaurant, "orders/T1"));
    const store::Map ticketBefore = s.f.read(s.f.unitDoc(kRestaurant, "tickets/tk"));
    int n = 0;
    for (const char* function : kSplitFunctions) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(function) + ": " + c.what);
            // The counter runs on across both functions, giving op-bad-1 to op-bad-18. A reused id
            // would be answered with INVALID_ARGUMENT whatever the groups hold and would hide the
            // check under test.
            const auto reply = s.split(function, c.groups, QStringLiteral("op-bad-%1").arg(++n));
            EXPECT_EQ(reply.errorStatus(), c.status) << reply.raw.toStdString();
        }
    }
    EXPECT_EQ(s.f.issued(kRestaurant), 0);
    EXPECT_TRUE(s.f.read(s.f.unitDoc(kRestaurant, "orders/T1")) == orderBefore);
    EXPECT_TRUE(s.f.read(s.f.unitDoc(kRestaurant, "tickets/tk")) == ticketBefore);
    EXPECT_TRUE(s.f.docs(kRestaurant, "invoices").empty());
    // The stored ticket must still be the only one: a refused split may not leave tickets behind
    // for its groups.
    EXPECT_EQ(s.f.docs(kRestaurant, "tickets").size(), 1u);
}

// The groups are right for the 22.50 they were made from, but the stored sale has become 23.50.
// The comparison has to be with the sale as stored at the time of the call, or the coffee would
// never be invoiced.
TEST(FiscalSplit, ASaleChangedSinceTheSplitIsRefused) {
    SplitSale s;
    const QJsonArray groups{group({line("PIZZA", 7.5, 2, 1)}), group({line("BIRRE", 2.5, 3, 1)})};
    // Another till adds a coffee after the split was made.
    const store::List changed{storeLine("PIZZA", 7.5, 2, 1), storeLine("BIRRE", 2.5, 3, 1), storeLine("KAFE", 1, 1)};
    // The update replaces the whole list of lines, so the two old lines are written again beside
    // the new one. It is awaited so that the change is stored before the split is sent.
    testsupport::await(s.f.unitDoc(kRestaurant, "orders/T1").update({{"lines", changed}}));
    testsupport::await(s.f.unitDoc(kRestaurant, "tickets/tk").update({{"lines", changed}}));
    for (const char* function : kSplitFunctions) {
        SCOPED_TRACE(function);
        EXPECT_EQ(s.split(function, groups, QStringLiteral("op-stale-") + function).errorStatus(), "FAILED_PRECONDITION");
    }
    EXPECT_EQ(s.f.issued(kRestaurant), 0);
    // Success would show differently in the two documents: a split order is deleted, while a split
    // ticket stays in place. So the order is checked for existence and the ticket for its status.
    EXPECT_TRUE(s.f.exists(s.f.unitDoc(kRestaurant, "orders/T1")));
    EXPECT_EQ(s.f.read(s.f.unitDoc(kRestaurant, "tickets/tk")).value("status").toString(), "open");
}

// Two pizzas sold as one line may be divided between groups, as long as the pieces add up to the
// stored quantity: 1 + 1 = 2.
TEST(FiscalSplit, AnExactSplitIsInvoicedWithTheStoredLinesAndItsShares) {
    // 10% off 22.50: 2.25, shared 1.50 and 0.75 as the till does; a pizza in each group.
    SplitSale s({{"discountType", "percent"}, {"discountValue", 10}});
    // Only VAT and description are forged; price, quantity and round stay those of the sale. The
    // split is therefore accepted and the stored values win, where a forged price would have it
    // refused.
    QJsonObject forged = line("PIZZA", 7.5, 1, 1);
    forged.insert("vatPercent", 0);  // VAT and description are the sale's, not the caller's
    forged.insert("description", "free");
    const QJsonArray groups{group({forged}, 0.75), group({line("PIZZA", 7.5, 1, 1), line("BIRRE", 2.5, 3, 1)}, 1.5, "card")};
    for (const char* function : kSplitFunctions) {
        SCOPED_TRACE(function);
        const auto reply = s.split(function, groups, QStringLiteral("op-ok-") + function);
        ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
        const QJsonArray invoices = reply.result().value("invoices").toArray();
        ASSERT_EQ(invoices.size(), 2);
        // The first group is 7.50 - 0.75 = 6.75, the second 7.50 + 7.50 - 1.50 = 13.50. Together
        // they make 20.25, which is 22.50 less the discount of 2.25.
        const double totals[] = {6.75, 13.50};
        for (int i = 0; i < 2; ++i) {
            EXPECT_DOUBLE_EQ(invoices[i].toObject().value("totalPrice").toDouble(), totals[i]);
        }
        const bool order = QString(function) == "fiscalizeSplitOrder";
        // An order's groups become documents in "invoices", found by the id in the reply. For a
        // ticket the first group is stored in the ticket itself, so "tk" now holds only that
        // group's lines and total.
        const store::Map first =
            order ? s.f.read(s.f.unitDoc(kRestaurant, "invoices/" + invoices[0].toObject().value("invoiceId").toString()))
                  : s.f.read(s.f.unitDoc(kRestaurant, "tickets/tk"));
        const store::Map piece = first.value("lines").toList().at(0).toMap();
        // The stored VAT of 20 and the stored description must appear here, not the 0 and "free"
        // that were sent.
        EXPECT_EQ(piece.value("vatPercent").toDouble(), 20);
        EXPECT_EQ(piece.value("description").toString(), "PIZZA item");
        EXPECT_EQ(piece.value("qty").toDouble(), 1);
        EXPECT_DOUBLE_EQ(first.value("total").toDouble(), 6.75);
    }
    EXPECT_FALSE(s.f.exists(s.f.unitDoc(kRestaurant, "orders/T1")));
}

// These values come from the caller's arguments and are all finite, since JSON has no NaN or
// infinity. Those two can only come from a stored sale and are tried in the next test.
TEST(FiscalAmounts, ArgumentsBeyondAVenuesBoundsAreRefusedNamingTheField) {
    SplitSale s;
    // Replaces one field of the pizza line and leaves the rest of the split correct, so the
    // changed field is the only reason for a refusal.
    auto withLine = [](const char* key, const QJsonValue& value) {
        QJsonObject l = line("PIZZA", 7.5, 2, 1);
        l.insert(key, value);
        return QJsonArray{group({l}), group({line("BIRRE", 2.5, 3, 1)})};
    };
    struct Case { QString function; QJsonObject args; const char* field; };
    // Base arguments without the part under test. The lambdas below copy them and add "amount" or
    // "groups", so no case alters the arguments of another.
    const QJsonObject cash = unitArgs(kRestaurant, {{"opId", "op-cash"}});
    const QJsonObject tk = unitArgs(kRestaurant, {{"ticketId", "tk"}, {"shiftId", "sh"}, {"opId", "op-arg"}});
    auto split = [&](QJsonArray groups) {
        QJsonObject a = tk;
        a.insert("groups", groups);
        return a;
    };
    auto amount = [&](const QJsonValue& v) {
        QJsonObject a = cash;
        a.insert("amount", v);
        return a;
    };
    // Two cases sit close to the limits: a price of 10000000.01 and a quantity of 10001 are
    // refused, while the next test relies on 9999999 and 10000 being allowed for a line. The
    // others are far outside, where arithmetic on the values would lose cents or overflow.
    const Case cases[] = {
        {"fiscalizeSplitTicket", split(withLine("unitPrice", 1e300)), "unitPrice"},
        {"fiscalizeSplitTicket", split(withLine("unitPrice", 10000000.01)), "unitPrice"},
        {"fiscalizeSplitTicket", split(withLine("qty", 10001)), "qty"},
        {"fiscalizeSplitTicket", split(withLine("discountValue", 1e300)), "discountValue"},
        {"fiscalizeSplitTicket", split(withLine("vatPercent", 1000)), "vatPercent"},
        {"fiscalizeSplitTicket", split({group({line("PIZZA", 7.5, 2, 1)}, 2e9), group({line("BIRRE", 2.5, 3, 1)})}), "discountShare"},
        {"fiscalizeBalanceInitiate", amount(1e20), "amount"},
        {"fiscalizeBalanceInitiate", amount(1e300), "amount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.args).toJson(QJsonDocument::Compact).toStdString());
        const auto reply = s.f.call(c.function, c.args, s.f.arta);
        EXPECT_EQ(reply.errorStatus(), "INVALID_ARGUMENT") << reply.raw.toStdString();
        // INVALID_ARGUMENT alone would also fit a refusal for some other reason. The quoted field
        // name in the message ties it to the value that was changed.
        EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("\"%1\"").arg(c.field))) << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(s.f.issued(kRestaurant), 0);
}

// A stored sale is checked as strictly as an argument: what the database holds is not taken to be
// a usable amount merely because it is stored.
TEST(FiscalAmounts, StoredSalesWithAmountsThatAreNotAmountsAreNotFiscalised) {
    FiscalCloud f;
    // Starts from a valid line and replaces only the price. The parameter is a store::Value so
    // that text can be stored where a number belongs.
    auto priced = [](const store::Value& price) {
        store::Map l = storeLine("KAFE", 1, 1).toMap();
        l.insert("unitPrice", price);
        return store::List{l};
    };
    // The same for the quantity. An empty value is inserted under "qty", so the key is there but
    // holds no number.
    auto counted = [](const store::Value& qty) {
        store::Map l = storeLine("KAFE", 1, 1).toMap();
        l.insert("qty", qty);
        return store::List{l};
    };
    struct Case { const char* id; store::List lines; store::Map extra; const char* field; };
    // The id doubles as ticket id, trace label and end of the operation id, so it must be unique.
    // The text "9.99" reads like a price but must not be converted. In "too-much" 9999999 times
    // 10000 is 99999990000, which only a check of the sum can catch, so the field named is
    // "total".
    const Case cases[] = {
        {"negative", priced(-5.0), {}, "unitPrice"},
        {"nan", priced(std::numeric_limits<double>::quiet_NaN()), {}, "unitPrice"},
        {"infinite", priced(std::numeric_limits<double>::infinity()), {}, "unitPrice"},
        {"text", priced(QStringLiteral("9.99")), {}, "unitPrice"},
        {"huge", priced(1e300), {}, "unitPrice"},
        {"zero-qty", counted(0.0), {}, "qty"},
        {"no-qty", counted(store::Value()), {}, "qty"},
        // Each line within its bounds, together beyond what a sale may reach.
        {"too-much", store::List{storeLine("A", 9999999, 10000)}, {}, "total"},
        {"discount", store::List{storeLine("KAFE", 1, 1)}, {{"discountType", "value"}, {"discountValue", 1e300}}, "discountValue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        f.putTicket(kBeachBar, c.id, c.lines, c.extra);
        const auto reply = f.call("fiscalizeSimpleTicket",
                                  unitArgs(kBeachBar, {{"ticketId", c.id}, {"shiftId", "sh"}, {"opId", QStringLiteral("op-") + c.id}}),
                                  f.arta);
        EXPECT_EQ(reply.errorStatus(), "INVALID_ARGUMENT") << reply.raw.toStdString();
        EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("\"%1\"").arg(c.field))) << reply.errorMessage().toStdString();
        // The refused ticket stays open, so it can still be corrected and invoiced.
        EXPECT_EQ(f.read(f.unitDoc(kBeachBar, QStringLiteral("tickets/") + c.id)).value("status").toString(), "open");
    }
    // The same holds for a table's order, invoiced or sent as a round.
    f.putOrder("T9", priced(-1.0), 0);
    // Both calls work on the same order: the round's refusal must leave it in place for the
    // invoice call that follows.
    EXPECT_EQ(f.call("fiscalizeOrderRound", unitArgs(kRestaurant, {{"tableId", "T9"}, {"opId", "op-r9"}}), f.arta).errorStatus(),
              "INVALID_ARGUMENT");
    EXPECT_EQ(f.call("fiscalizeTableInvoice", unitArgs(kRestaurant, {{"tableId", "T9"}, {"shiftId", "sh"}, {"opId", "op-i9"}}), f.arta)
                  .errorStatus(),
              "INVALID_ARGUMENT");
    EXPECT_EQ(f.issued(kBeachBar), 0);
    EXPECT_EQ(f.issued(kRestaurant), 0);
}

// A price with more than two decimals shows whether the stored total, the fiscal record and the
// link all use the same rounded amount.
TEST(FiscalAmounts, TotalsAreWholeCentsWhereverTheyAreStoredSignedOrLinked) {
    FiscalCloud f;
    double invoiced = 0;
    for (const char* id : {"a", "b", "c"}) {
        f.putTicket(kBeachBar, id, {storeLine("KAFE", 8.21275, 1)});
        const auto reply = f.call("fiscalizeSimpleTicket",
                                  unitArgs(kBeachBar, {{"ticketId", id}, {"shiftId", "sh"}, {"opId", QStringLiteral("op-") + id}}), f.arta);
        ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
        const store::Map ticket = f.read(f.unitDoc(kBeachBar, QStringLiteral("tickets/") + id));
        // An exact comparison on purpose: the stored number has to be the double nearest to 8.21,
        // not 8.21275 and not a value that merely prints the same.
        EXPECT_EQ(ticket.value("total").toDouble(), 8.21);
        EXPECT_EQ(ticket.value("fiscal").toMap().value("totalPrice").toDouble(), 8.21);
        EXPECT_EQ(linkTotal(ticket.value("fiscal").toMap().value("link").toString()), "8.21");
        invoiced += ticket.value("total").toDouble();
    }
    // Three invoices of 8.21 make 24.63, while the unrounded prices would add up to 24.63825, or
    // 2464 cents. Rounding each total is what keeps the sum equal to the documents. llround
    // removes the binary error of the addition.
    EXPECT_EQ(std::llround(invoiced * 100), 2463);
    // A round of 3 x 0.3333 is 1.00.
    f.putOrder("R1", {storeLine("UJE", 0.3333, 3)});
    const auto round = f.call("fiscalizeOrderRound", unitArgs(kRestaurant, {{"tableId", "R1"}, {"opId", "op-round"}}), f.arta);
    ASSERT_EQ(round.httpStatus, 200) << round.raw.toStdString();
    // The exact sum is 0.9999. Rounding the unit price first would give 3 x 0.33 = 0.99, so
    // rounding must come after the multiplication.
    EXPECT_EQ(round.result().value("total").toDouble(), 1);
    // Opening cash is declared in cents.
    const auto cash = f.call("fiscalizeBalanceInitiate", unitArgs(kRestaurant, {{"amount", 100.004}, {"opId", "op-cash"}}), f.arta);
    // The amount is rounded rather than refused: 100.004 becomes 100.00.
    EXPECT_EQ(cash.result().value("amount").toDouble(), 100);
}

// The documents agree in time, number and amount, so the code has to depend on something more,
// such as the unit and the kind of document.
TEST(FiscalSignatures, NoTwoIssuedDocumentsShareAnNslf) {
    // Declared before the cloud, which is given only a plain pointer to it, so that the clock is
    // destroyed after its user.
    const auto clock = manualClockAtNow();  // everything below is issued in the same second
    InProcessCloud::Options options;
    options.scheduler = clock.get();
    FiscalCloud f(options);
    QStringList iics;
    // An ASSERT in a lambda leaves only the lambda, and the test carries on. A failed call then
    // adds nothing to the list, which the size check below catches.
    auto keep = [&](const testsupport::CallableReply& reply, const QString& number) {
        ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
        EXPECT_EQ(reply.result().value("invoiceNumber").toString(), number);
        iics << reply.result().value("iic").toString();
    };
    // Invoice 1 of 1.00 at two business units of one company, and an order round 1 of 1.00.
    for (const QString& unit : {kRestaurant, kBeachBar}) {
        // Both units use the same ticket id and the same line. Each is expected to issue number 1,
        // because numbers count per unit.
        f.putTicket(unit, "one", {storeLine("KAFE", 1, 1)});
        keep(f.call("fiscalizeSimpleTicket", unitArgs(unit, {{"ticketId", "one"}, {"shiftId", "sh"}, {"opId", "op-one-" + unit}}), f.arta),
             "1/" + year());
    }
    f.putOrder("T1", {storeLine("KAFE", 1, 1)});
    // The restaurant has already issued invoice 1, yet its first round is number 1 as well: rounds
    // are numbered apart from invoices.
    keep(f.call("fiscalizeOrderRound", unitArgs(kRestaurant, {{"tableId", "T1"}, {"opId", "op-round"}}), f.arta), "1/" + year());
    // Checked before duplicates are removed, so that a missing code is not mistaken for two equal
    // ones.
    ASSERT_EQ(iics.size(), 3);
    iics.removeDuplicates();
    EXPECT_EQ(iics.size(), 3);
}

// The sale is 2 x 9.50 = 19.00. The correction has to carry -19 in the reply, the stored record
// and the link, while the return's own total stays positive.
TEST(FiscalCorrection, CarriesMinusTheInvoicedTotalEverywhereAndNamesTheInvoiceItCorrects) {
    FiscalCloud f;
    f.putTicket(kBeachBar, "tc", {storeLine("PIZZA", 9.5, 2)}, {{"paymentMethod", "cash"}});
    const auto sale = f.call("fiscalizeSimpleTicket", unitArgs(kBeachBar, {{"ticketId", "tc"}, {"shiftId", "sh"}, {"opId", "op-sale"}}), f.arta);
    ASSERT_EQ(sale.httpStatus, 200) << sale.raw.toStdString();
    // The invoice is named by its source document, here ticket "tc", not by its number. The caller
    // also chooses "ret", the id under which the return is stored.
    const auto reply = f.call("fiscalizeCancelInvoice",
                              unitArgs(kBeachBar, {{"sourceCollection", "tickets"}, {"sourceId", "tc"}, {"shiftId", "sh"},
                                                   {"returnId", "ret"}, {"reasonCode", "wrong_item"}, {"note", ""},
                                                   {"operatorName", "Arta Hoxha"}, {"opId", "op-cancel"}}),
                              f.arta);
    ASSERT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    const store::Map ret = f.read(f.unitDoc(kBeachBar, "returns/ret"));
    const store::Map fiscal = ret.value("fiscal").toMap();
    EXPECT_EQ(reply.result().value("totalPrice").toDouble(), -19);
    EXPECT_EQ(fiscal.value("totalPrice").toDouble(), -19);
    // The link must carry the sign and both decimals, in agreement with the stored total.
    EXPECT_EQ(linkTotal(fiscal.value("link").toString()), "-19.00");
    EXPECT_EQ(ret.value("total").toDouble(), 19);  // the refund
    const QString number = sale.result().value("invoiceNumber").toString();
    const QString iic = sale.result().value("iic").toString();
    // The expected values come from the sale's own reply, so the reference must be to that very
    // invoice. It is checked both in the stored return and in the reply to the caller.
    EXPECT_EQ(fiscal.value("correctsInvoiceNumber").toString(), number);
    EXPECT_EQ(fiscal.value("correctsIic").toString(), iic);
    EXPECT_EQ(reply.result().value("correctsInvoiceNumber").toString(), number);
    EXPECT_EQ(reply.result().value("correctsIic").toString(), iic);
}

}  // namespace

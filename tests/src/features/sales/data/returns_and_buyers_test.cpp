/*
 * Runs the repository's return, shift-sales, cancellation, opening-cash and buyer operations
 * against a document store and a scripted HTTP server, both held by the fixture. A test seeds
 * documents or scripts the server's answer, awaits the repository call, and then looks where its
 * effects can land: the store, the requests the server received and the local fiscal queue. The
 * main contrast is what happens when the service is unreachable. A cancellation is queued and
 * reported as queued, an opening balance is queued silently, and buyer calls raise the failure and
 * queue nothing.
 */
#include <gtest/gtest.h>

#include "tests/src/features/sales/support/sales_fixture.h"
#include "tests/support/log_capture.h"

using namespace tolv;
using namespace salestest;
using testsupport::await;
using testsupport::HttpRequest;

namespace {

// The unit price is fixed at 2, so a line of quantity 1 agrees with the total of 2 that the return
// test passes beside it.
TicketLine line(const QString& code, double qty) {
    TicketLine l;
    l.itemCode = code;
    l.unitPrice = 2;
    l.qty = qty;
    return l;
}

class ReturnsAndBuyersTest : public SalesFixture {};

}  // namespace

TEST_F(ReturnsAndBuyersTest, ARecordedReturnIsWrittenWholeAndReadBackForItsShift) {
    await(repo().recordReturn(kScope, "tickets", "K1", "sh1", "u1", "Ana", {line("ESP", 1)}, 2, false,
                              "wrong_item", "spilt"));
    // A second shift's return, with no lines and an empty note: both are accepted, and the read
    // for sh1 below has to leave it out.
    await(repo().recordReturn(kScope, "invoices", "I1", "sh2", "u1", "Ana", {}, 5, true, "other", ""));
    const auto docs = docsOf("returns");
    ASSERT_EQ(docs.size(), 2u);
    // The listing order of the two documents is not relied on; the one for sh1 is picked by its
    // field.
    const store::Map& first = docs[0].data().value("shiftId").toString() == "sh1" ? docs[0].data() : docs[1].data();
    // The vectors are compared in order, so moving a field in the written record fails here just
    // as adding or dropping one does.
    EXPECT_EQ(first.keys(), (std::vector<QString>{"sourceCollection", "sourceId", "shiftId", "operatorUid",
                                                  "operatorName", "lines", "total", "isFullReturn", "reasonCode",
                                                  "note", "createdAt"}));
    const auto returns = await(repo().fetchShiftReturns(kScope, "sh1"));
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0].sourceId, "K1");
    EXPECT_EQ(returns[0].qtyFor("ESP"), 1);
    EXPECT_EQ(returns[0].total, 2);
}

TEST_F(ReturnsAndBuyersTest, ShiftSalesListInvoicesFirstThenTickets) {
    // The ticket is stored before the invoices, so the invoices-first result cannot come from the
    // order of writing. I3 belongs to another shift and K2 has no shiftId at all; neither may
    // appear.
    await(unitDoc("tickets", "K1").set({{"shiftId", "sh1"}, {"label", "K1"}}));
    await(unitDoc("invoices", "I1").set({{"shiftId", "sh1"}}));
    await(unitDoc("invoices", "I2").set({{"shiftId", "sh1"}}));
    await(unitDoc("invoices", "I3").set({{"shiftId", "other"}}));
    await(unitDoc("tickets", "K2").set({{"status", "open"}}));
    const auto sales = await(repo().fetchShiftSales(kScope, "sh1"));
    std::vector<std::pair<QString, QString>> got;
    for (const auto& s : sales) got.emplace_back(s.ticket.id, s.collection);
    EXPECT_EQ(got, (std::vector<std::pair<QString, QString>>{{"I1", "invoices"}, {"I2", "invoices"}, {"K1", "tickets"}}));
}

TEST_F(ReturnsAndBuyersTest, AFiscalCancellationKeepsItsReturnIdThroughTheQueue) {
    server.setHandler([](const HttpRequest&) { return errorReply(503, "UNAVAILABLE", "down"); });
    // A 503 counts as unreachable: the caller gets an exception with the queued operation's label,
    // not the service's error.
    EXPECT_EQ(outcomeOf(repo().cancelFiscalInvoice(kScope, "invoices", "I1", "sh1", "customer_request", "n", "Ana")),
              QString::fromUtf8("queued:Queued (offline): Cancel invoice — I1"));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject sent = sentData(server.requests()[0]);
    EXPECT_EQ(sent.keys().size(), 10);  // the nine arguments and the operation id
    // The id is in the first request already and again in the queued arguments, so a retry names
    // the same return as the attempt whose outcome is unknown.
    const QString returnId = sent.value("returnId").toString();
    EXPECT_EQ(returnId.size(), 20);
    const auto ops = queued();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].data.keys(), (std::vector<QString>{"companyId", "businessUnitId", "sourceCollection", "sourceId",
                                                        "shiftId", "returnId", "reasonCode", "note", "operatorName",
                                                        "opId"}));
    EXPECT_EQ(ops[0].data.value("returnId").toString(), returnId);
    // These arguments have no tableId or ticketId, so the entity is taken from sourceId.
    EXPECT_EQ(ops[0].entityId(), QString("I1"));
    EXPECT_TRUE(docsOf("returns").empty());  // the function writes it, not the till
}

TEST_F(ReturnsAndBuyersTest, TheOpeningCashDeclarationReportsOnlyWhatTheQueueCannotTake) {
    struct Case {
        const char* what;
        testsupport::HttpReply reply;
        QString outcome;
        std::size_t queued;
        int logged;
    };
    const Case cases[] = {
        {"declared", jsonReply(200, R"({"result":{}})"), "ok", 0, 0},
        {"unreachable: queued, not an error", errorReply(503, "UNAVAILABLE", "down"), "ok", 1, 0},
        {"refused: logged and reported", errorReply(500, "INTERNAL", "no fiscal token"), "callable:internal", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The queue persists in the preferences under the unit's key. Without this, the operation
        // queued by the second case would still be there in the third, which expects none.
        await(prefs->remove(FiscalQueueRepository::_key(kUnit)));
        server.setHandler([&](const HttpRequest&) { return c.reply; });
        // Made anew for each case, so the count below covers this call alone.
        testsupport::LogCapture log;
        EXPECT_EQ(outcomeOf(repo().initiateDailyBalance(kScope, 150)), c.outcome);
        const auto ops = queued();
        ASSERT_EQ(ops.size(), c.queued);
        if (!ops.empty()) {
            EXPECT_EQ(ops[0].functionName, "fiscalizeBalanceInitiate");
            EXPECT_EQ(ops[0].label, QString::fromUtf8("Opening balance — bu1"));
            EXPECT_EQ(ops[0].data.value("amount").toDouble(), 150);
        }
        EXPECT_EQ(log.startingWith("Opening balance declaration failed: [firebase_functions/internal] no fiscal token").size(),
                  c.logged);
    }
}

TEST_F(ReturnsAndBuyersTest, StoredBuyersAreFoundByTaxNumberPrefix) {
    // L1 lies outside the prefix, and the lower-case k1 shows that the match is case-sensitive.
    for (const char* nipt : {"K1", "K10", "K11", "L1", "k1"})
        await(db.doc(QStringLiteral("companies/co1/B2B_CUSTOMERS/%1").arg(nipt)).set({{"nipt", nipt}, {"name", "B"}}));
    // Twelve documents, M00 to M11, share one number, two more than a search returns.
    for (int i = 0; i < 12; ++i)
        await(db.doc(QStringLiteral("companies/co1/B2B_CUSTOMERS/M%1").arg(i, 2, 10, QChar('0'))).set({{"nipt", "M"}}));
    // The rules see each store request, so they can count list queries; returning nullopt lets the
    // request through. An empty search text must answer without any query.
    int reads = 0;
    db.setRules([&](const store::RuleRequest& r) -> std::optional<QString> {
        if (r.operation == store::RuleRequest::Operation::List) ++reads;
        return std::nullopt;
    });
    EXPECT_TRUE(await(repo().searchB2bCustomers(kCompany, "")).empty());
    EXPECT_EQ(reads, 0);
    QStringList found;
    for (const auto& b : await(repo().searchB2bCustomers(kCompany, "K1"))) found << b.nipt;
    EXPECT_EQ(found, (QStringList{"K1", "K10", "K11"}));
    // Twelve match and ten come back: the search is capped.
    EXPECT_EQ(await(repo().searchB2bCustomers(kCompany, "M")).size(), 10u);
}

TEST_F(ReturnsAndBuyersTest, TaxpayersAndTheBuyerUpsertGoThroughTheirFunctions) {
    server.setHandler([](const HttpRequest& r) {
        // The list mixes in a string where an object belongs. It is skipped, so three elements
        // give two buyers, and a field absent from an object, such as Town in the first, becomes
        // an empty string.
        if (r.path == "/vantriGetTaxpayers")
            return jsonReply(200, R"({"result":{"taxpayers":[{"Tin":"K1","Name":"One","Address":"A","Country":"ALB"},
                                                            "junk",{"Tin":"K2","Name":"Two","Town":"Durres"}]}})");
        return jsonReply(200, R"({"result":{"ok":true}})");
    });
    const auto found = await(repo().fetchTaxpayers(kScope, "K"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (B2bBuyer{"K1", "One", "A", "", "ALB"}));
    EXPECT_EQ(found[1].town, "Durres");
    EXPECT_EQ(sentData(server.requests()[0]).value("searchTerm").toString(), "K");

    const auto result = await(repo().upsertB2bCustomer(kScope, {"K9", "Nine", "Rr", "Vlore", ""}));
    EXPECT_TRUE(result.value("ok").toBool());
    const QJsonObject sent = sentData(server.requests()[1]);
    EXPECT_EQ(sent.value("nipt").toString(), "K9");
    // An empty country is sent as it is, neither left out nor replaced by a default.
    EXPECT_EQ(sent.value("country").toString(), "");

    // A successful answer without a taxpayers list means no matches, not a failure.
    server.setHandler([](const HttpRequest&) { return jsonReply(200, R"({"result":{}})"); });
    EXPECT_TRUE(await(repo().fetchTaxpayers(kScope, "K")).empty());
    server.setHandler([](const HttpRequest&) { return errorReply(503, "UNAVAILABLE", "down"); });
    EXPECT_EQ(outcomeOf(repo().fetchTaxpayers(kScope, "K")), "callable:unavailable");
    EXPECT_EQ(outcomeOf(repo().upsertB2bCustomer(kScope, {"K9", "", "", "", ""})), "callable:unavailable");
    EXPECT_TRUE(queued().empty());  // never queued
}

/*
 * Follows a table's order through the sales repository: the first item, edits, rounds, merging,
 * transfer, splitting, invoicing and cancelling. Most tests put an order document in the store,
 * call the repository and read the documents back, so what is checked is what was stored. On a
 * line, round 0 means still pending and a higher number is the round it was sent in; the order's
 * currentRound holds the last number used. Non-fiscal invoices are written straight away, while
 * fiscal rounds and invoices are queued and examined through queued().
 */
#include <gtest/gtest.h>

#include "features/sales/domain/sale_state_error.h"
#include "tests/src/features/sales/support/sales_fixture.h"

using namespace tolv;
using namespace salestest;
using testsupport::await;

namespace {

// Gives 2.0 for whatever item and quantity. The espresso's own price is 1.2 and line() uses 1, so
// a stored price of 2 shows that the pricer was asked.
const Pricer kPricer = [](const QString&, double) { return std::optional<double>(2.0); };
const ItemToAdd kEspresso{"ESP", "Espresso", 1.2, "B", 20};

// Sets just what these tests look at; the fixed price of 1 also shows when a line has not been
// priced again.
TicketLine line(const QString& code, double qty, int round) {
    TicketLine l;
    l.itemCode = code;
    l.unitPrice = 1;
    l.qty = qty;
    l.roundNumber = round;
    return l;
}

class OrderOperationsTest : public SalesFixture {
public:
    // The values for an order that does not exist yet. When the table already has one, the stored
    // values must win over these.
    SalesRepository::NewOrder newOrder{"Table 7", "C1", std::nullopt, "L1", "u1", "Ana", "z1", false};

    store::DocumentReference order(const QString& table = "t7") { return unitDoc("orders", table); }
    Ticket readOrder(const QString& table = "t7") { return Ticket::fromDoc(table, stored(order(table))); }
    // Writes the order document directly, past the repository, so a test can start from a state
    // that would otherwise take several calls. The fields in extra are added last.
    void putOrder(const QString& table, std::vector<TicketLine> lines, int round, store::Map extra = {}) {
        store::List maps;
        for (const auto& l : lines) maps.emplace_back(l.toMap());
        store::Map doc{{"label", "Table " + table}, {"lines", maps}, {"currentRound", round}, {"tableId", table},
                       {"operatorUid", "u1"}};
        for (const auto& [k, v] : extra) doc.insert(k, v);
        await(order(table).set(doc));
    }
    // Reduces a ticket to code and round in line order, leaving out quantity and price, which the
    // round tests do not turn on.
    std::vector<std::pair<QString, int>> shapeOf(const Ticket& t) {
        std::vector<std::pair<QString, int>> out;
        for (const auto& l : t.lines) out.emplace_back(l.itemCode, l.roundNumber);
        return out;
    }
};

}  // namespace

TEST_F(OrderOperationsTest, TheFirstItemOccupiesTheTableAndLaterOnesUpdateTheLines) {
    std::vector<std::vector<TicketLine>> shown;
    // The screen's lines are passed as empty, which is how a free table looks, and so newOrder
    // supplies the rest of the document.
    auto first = repo().addOrIncrementOrderItem(kScope, "t7", {}, kEspresso, kPricer,
                                                [&](const auto& l) { shown.push_back(l); }, newOrder);
    ASSERT_EQ(shown.size(), 1u);  // before anything is written
    EXPECT_FALSE(first.isReady());
    await(first);
    const store::Map doc = stored(order());
    // The list also fixes the order of the fields and shows what is absent: neither a buyer nor a
    // non-fiscal mark is stored when not given.
    EXPECT_EQ(doc.keys(), (std::vector<QString>{"label", "customerCode", "locationCode", "lines", "operatorUid",
                                                "operatorName", "tableId", "zoneId", "currentRound", "createdAt",
                                                "updatedAt"}));
    // Adding an item sends nothing, so the order starts at round 0.
    EXPECT_EQ(doc.value("currentRound").toInt(), 0);
    EXPECT_EQ(doc.value("operatorName").toString(), "Ana");
    EXPECT_EQ(doc.value("tableId").toString(), "t7");

    const auto createdAt = doc.value("createdAt");
    // Time has to move, otherwise a createdAt written a second time could equal the first and go
    // unnoticed.
    clock.advance(5s);
    await(repo().addOrIncrementOrderItem(kScope, "t7", readOrder().lines, kEspresso, kPricer, nullptr, newOrder));
    const store::Map after = stored(order());
    EXPECT_EQ(after.value("createdAt"), createdAt);
    // The same item on a pending line raises its quantity from 1 to 2 instead of adding a line.
    EXPECT_EQ(readOrder().lines.at(0).qty, 2);
    EXPECT_EQ(readOrder().lines.at(0).unitPrice, 2);

    // With a buyer: the customer code is empty and the buyer stored; non-fiscal is marked.
    newOrder.buyer = B2bBuyer{"K1", "B", "", "", ""};
    newOrder.nonFiscal = true;
    await(repo().addOrIncrementOrderItem(kScope, "t8", {}, kEspresso, kPricer, nullptr, newOrder));
    const Ticket t8 = readOrder("t8");
    // newOrder still carries C1, so the empty code comes from the buyer taking its place.
    EXPECT_EQ(t8.customerCode, "");
    EXPECT_EQ(t8.buyer, newOrder.buyer);
    EXPECT_TRUE(t8.nonFiscal);
}

TEST_F(OrderOperationsTest, EachEditWritesTheFieldsItWritesOnATicket) {
    // A ticket and an order that hold the same, each edit applied to both in its form.
    const B2bBuyer buyer{"K12345678A", "Buyer sh.p.k.", "Rr. 1", "Tirana", ""};
    const store::DocumentReference ticket = unitDoc("tickets", "k1");
    using Edit = std::function<async::Future<void>(SalesRepository&, bool onOrder)>;
    struct Case {
        const char* what;
        Edit edit;
        QString field;  // one the edit must change
    };
    const std::vector<TicketLine> lines{line("ESP", 3, 0)};
    // Each edit picks its order or ticket form by the flag, with the same arguments, so any
    // difference in the result comes from the repository.
    const Case cases[] = {
        {"lines", [&](SalesRepository& r, bool o) {
             return o ? r.updateOrderLines(kScope, "t7", lines) : r.updateTicketLines(kScope, "k1", lines);
         }, "lines"},
        {"note", [](SalesRepository& r, bool o) {
             return o ? r.updateOrderNote(kScope, "t7", "window") : r.updateTicketNote(kScope, "k1", "window");
         }, "note"},
        {"discount", [](SalesRepository& r, bool o) {
             return o ? r.updateOrderDiscount(kScope, "t7", "percent", 10)
                      : r.updateTicketDiscount(kScope, "k1", "percent", 10);
         }, "discountValue"},
        {"payment", [](SalesRepository& r, bool o) {
             return o ? r.updateOrderPaymentMethod(kScope, "t7", "card")
                      : r.updateTicketPaymentMethod(kScope, "k1", "card");
         }, "paymentMethod"},
        {"buyer", [&](SalesRepository& r, bool o) {
             return o ? r.updateOrderBuyer(kScope, "t7", buyer) : r.updateTicketBuyer(kScope, "k1", buyer);
         }, "buyer"},
        {"no buyer", [](SalesRepository& r, bool o) {
             return o ? r.updateOrderBuyer(kScope, "t7", std::nullopt) : r.updateTicketBuyer(kScope, "k1", std::nullopt);
         }, "customerCode"},
        {"customer", [&](SalesRepository& r, bool o) {
             return o ? r.updateOrderCustomer(kScope, "t7", "C9", lines)
                      : r.updateTicketCustomer(kScope, "k1", "C9", lines);
         }, "customerCode"},
        {"non-fiscal on", [](SalesRepository& r, bool o) {
             return o ? r.setOrderNonFiscal(kScope, "t7", true) : r.setTicketNonFiscal(kScope, "k1", true);
         }, "nonFiscal"},
    };
    // The start holds a buyer, a customer and a line so that clearing or replacing them is a
    // visible change.
    const store::Map start{{"status", "open"},
                           {"label", "Tab"},
                           {"customerCode", "C1"},
                           {"buyer", B2bBuyer{"K0", "Old", "", "", ""}.toMap()},
                           {"lines", store::List{line("TEA", 1, 0).toMap()}},
                           {"updatedAt", store::Timestamp{1, 0}}};
    // Checks that the edit moved the change time past second 1, then removes it, because the two
    // edits may be stamped at different moments and the rest has to be equal.
    const auto withoutChangeTime = [](store::Map m) {
        EXPECT_GT(m.value("updatedAt").toTimestamp().seconds, 1);
        m.remove("updatedAt");
        return m;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both documents are put back before each case, so that edits do not build up.
        await(ticket.set(start));
        await(order().set(start));
        await(c.edit(repo(), false));
        await(c.edit(repo(), true));
        const store::Map onTicket = withoutChangeTime(stored(ticket));
        // Without this, two edits that did nothing would also leave equal documents and pass.
        EXPECT_NE(onTicket.value(c.field), start.value(c.field));
        EXPECT_EQ(withoutChangeTime(stored(order())), onTicket);
    }
}

TEST_F(OrderOperationsTest, AStaleScreenNeverReplacesAStoredOrder) {
    for (bool online : {true, false}) {
        SCOPED_TRACE(online);
        // A sent tea and a pending espresso, with an operator and a round that differ from
        // newOrder, so that an overwrite would show in each of them.
        putOrder("t7", {line("TEA", 1, 1), line("ESP", 1, 0)}, 1, {{"operatorName", "Ben"}});
        db.setNetworkEnabled(online);
        // The screen still shows the table free: no lines.
        auto tap = repo().addOrIncrementOrderItem(kScope, "t7", {}, kEspresso, kPricer, nullptr, newOrder);
        // The tap is not awaited here, since in the offline pass the stored order must already be
        // right before the network returns.
        settle();
        const Ticket t = readOrder();
        EXPECT_EQ(shapeOf(t), (std::vector<std::pair<QString, int>>{{"TEA", 1}, {"ESP", 0}}));
        EXPECT_EQ(t.lines.at(1).qty, 2);  // the tap landed on the stored order
        EXPECT_EQ(t.operatorName, "Ben");
        // A document built from newOrder would have started again at round 0 and named Ana as the
        // operator.
        EXPECT_EQ(t.currentRound, 1);
        db.setNetworkEnabled(true);
        await(tap);
    }
}

TEST_F(OrderOperationsTest, ARefusedFirstWriteReachesTheScreen) {
    // Reading a single order stays allowed and other operations on orders are refused. The
    // repository can therefore find the table free and fails only when it writes.
    db.setRules([](const store::RuleRequest& r) -> std::optional<QString> {
        if (r.path.contains("/orders/") && r.operation != store::RuleRequest::Operation::Get) return QStringLiteral("held");
        return std::nullopt;
    });
    // The refusal has to come back through the returned future; if it were dropped, the screen
    // would go on showing an item that was never stored.
    EXPECT_EQ(outcomeOf(repo().addOrIncrementOrderItem(kScope, "t7", {}, kEspresso, kPricer, nullptr, newOrder)),
              "store:permission-denied");
}

TEST_F(OrderOperationsTest, QuantitiesAndRoundsTouchOnlyPendingLines) {
    // Espresso appears twice: two already sent in round 1 and one still pending.
    putOrder("t7", {line("ESP", 2, 1), line("ESP", 1, 0), line("TEA", 1, 0)}, 2);
    std::vector<TicketLine> shown;
    // Quantity 0 removes the pending espresso line. The sent one has the same code and must stay.
    await(repo().setOrderItemQty(kScope, "t7", readOrder().lines, "ESP", 0,
                                 [&](const auto& l) { shown = l; }, kPricer));
    EXPECT_EQ(shapeOf(readOrder()), (std::vector<std::pair<QString, int>>{{"ESP", 1}, {"TEA", 0}}));
    // The screen is given the same two lines that were stored.
    EXPECT_EQ(shown.size(), 2u);

    // The last round is 2, so the pending tea becomes round 3 and the espresso keeps round 1.
    await(repo().sendOrderRoundNonFiscal(kScope, "t7", readOrder().lines, 2));
    EXPECT_EQ(shapeOf(readOrder()), (std::vector<std::pair<QString, int>>{{"ESP", 1}, {"TEA", 3}}));
    EXPECT_EQ(readOrder().currentRound, 3);
    // The round advances even with nothing pending.
    await(repo().sendOrderRoundNonFiscal(kScope, "t7", readOrder().lines, 3));
    EXPECT_EQ(readOrder().currentRound, 4);
}

TEST_F(OrderOperationsTest, MergeShiftsTheSourcesRoundsPastTheTargets) {
    struct Case {
        const char* what;
        std::vector<TicketLine> source;
        std::vector<std::pair<QString, int>> lines;
        int round;
    };
    // The target has reached round 3, so that number is added to the source's sent rounds: 1
    // becomes 4 and 2 becomes 5. A pending line stays at 0, since shifting it would mark it as
    // sent.
    const Case cases[] = {
        {"sent rounds 1 and 2 become 4 and 5", {line("A", 1, 1), line("B", 1, 2), line("C", 1, 0)},
         {{"T", 3}, {"A", 4}, {"B", 5}, {"C", 0}}, 5},
        {"only pending lines keep the target's round", {line("C", 1, 0)}, {{"T", 3}, {"C", 0}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putOrder("t1", {line("T", 1, 3)}, 3, {{"note", "target"}});
        // The source's counter is 2 in both cases. With only pending lines the merged round is
        // still 3, so the result follows the rounds on the lines and not this counter.
        putOrder("t2", c.source, 2, {{"note", "source"}, {"nonFiscal", true}});
        await(repo().mergeOrders(kScope, "t2", "t1"));
        const Ticket merged = readOrder("t1");
        EXPECT_EQ(shapeOf(merged), c.lines);
        EXPECT_EQ(merged.currentRound, c.round);
        // Note and non-fiscal mark are the target's own; nothing but lines and rounds crosses
        // over.
        EXPECT_EQ(merged.note, "target");
        EXPECT_FALSE(merged.nonFiscal);
        EXPECT_FALSE(exists(order("t2")));
    }
}

TEST_F(OrderOperationsTest, MergeAndTransferRefusals) {
    putOrder("t1", {line("A", 1, 1)}, 1);
    putOrder("t3", {line("B", 1, 0)}, 0);
    // The whole document is kept for comparison, so that a refused call which changed any field
    // would be noticed.
    const store::Map before1 = stored(order("t1"));
    struct Case {
        const char* what;
        std::function<async::Future<void>(SalesRepository&)> op;
        QString outcome;
    };
    // Tables t1 and t3 hold orders, t2 and t4 are free. Each refusal leaves them that way, which
    // lets the cases share one setup.
    const Case cases[] = {
        {"merge from a free table", [](SalesRepository& r) { return r.mergeOrders(kScope, "t2", "t1"); },
         "error:Both tables must have an active order to merge"},
        {"merge into a free table", [](SalesRepository& r) { return r.mergeOrders(kScope, "t1", "t2"); },
         "error:Both tables must have an active order to merge"},
        {"merge into itself", [](SalesRepository& r) { return r.mergeOrders(kScope, "t1", "t1"); },
         "error:A table cannot be merged into itself"},
        {"transfer to an occupied table",
         [](SalesRepository& r) { return r.transferOrder(kScope, "t1", "t3", std::nullopt, std::nullopt); },
         "error:Target table already has an order"},
        {"transfer from a free table",
         [](SalesRepository& r) { return r.transferOrder(kScope, "t2", "t4", std::nullopt, std::nullopt); },
         "error:Source table has no order to transfer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcomeOf(c.op(repo())), c.outcome);
        EXPECT_EQ(stored(order("t1")), before1);
        EXPECT_TRUE(exists(order("t3")));
        // A refusal must not leave a half-made order on the free table either.
        EXPECT_FALSE(exists(order("t2")));
    }
}

TEST_F(OrderOperationsTest, TransferMovesTheWholeOrderToAFreeTable) {
    putOrder("t1", {line("A", 1, 1)}, 1, {{"zoneId", "z1"}, {"note", "window"}});
    // A label is given and a zone is not, so one is replaced and the other has to survive the
    // move.
    await(repo().transferOrder(kScope, "t1", "t9", QString("Terrace 9"), std::nullopt));
    EXPECT_FALSE(exists(order("t1")));
    const store::Map moved = stored(order("t9"));
    EXPECT_EQ(moved.value("tableId").toString(), "t9");
    EXPECT_EQ(moved.value("label").toString(), "Terrace 9");
    EXPECT_EQ(moved.value("zoneId").toString(), "z1");  // not given: kept
    EXPECT_EQ(moved.value("note").toString(), "window");
    // The round moves along with the order; starting again from 0 would give numbers already used
    // on its lines.
    EXPECT_EQ(readOrder("t9").currentRound, 1);
}

TEST_F(OrderOperationsTest, NonFiscalInvoiceAndSplitTurnTheOrderIntoInvoices) {
    putOrder("t7", {line("A", 1, 1), line("B", 2, 1)}, 1, {{"note", "n"}, {"zoneId", "z1"}});
    // Read before the split, because the order is gone by the time the invoices are compared with
    // it.
    const store::Map orderDoc = stored(order("t7"));
    // Each group has its lines, a discount and a payment method. The first has 0.5 off, the second
    // nothing.
    const std::vector<SplitGroup> groups{{{line("A", 1, 1)}, 0.5, "cash"}, {{line("B", 2, 1)}, 0, "card"}};
    await(repo().splitOrderNonFiscal(kScope, "t7", groups, "sh1"));
    EXPECT_FALSE(exists(order("t7")));
    // One call with two documents: the invoices of a split are handed over together and not one by
    // one.
    ASSERT_EQ(nonFiscalCalls.size(), 1u);
    ASSERT_EQ(nonFiscalCalls[0].size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const store::Map inv = stored(nonFiscalCalls[0][static_cast<std::size_t>(i)]);
        // The groups are numbered from one, so the two invoices read "1/2" and "2/2".
        EXPECT_EQ(inv.value("splitGroup").toString(), QStringLiteral("%1/2").arg(i + 1));
        EXPECT_EQ(inv.value("paymentMethod").toString(), groups[static_cast<std::size_t>(i)].paymentMethod);
        // A discount of 0.5 is stored with the type "value". With no discount the type reads as
        // empty.
        EXPECT_EQ(inv.value("discountType").toString(), i == 0 ? "value" : "");
        EXPECT_EQ(inv.value("note").toString(), "n");
        EXPECT_EQ(inv.value("zoneId").toString(), "z1");
        EXPECT_EQ(inv.value("label"), orderDoc.value("label"));
        EXPECT_TRUE(inv.value("nonFiscal").toBool());
        EXPECT_TRUE(inv.value("invoicedAt").isTimestamp());
    }

    // The split freed the table, so the same one can take a new order.
    putOrder("t7", {line("A", 1, 1)}, 1);
    await(repo().createInvoiceNonFiscal(kScope, "t7", "sh1"));
    EXPECT_FALSE(exists(order("t7")));
    ASSERT_EQ(nonFiscalCalls.size(), 2u);
    const store::Map inv = stored(nonFiscalCalls[1].at(0));
    // The order's fields are carried over in their stored order and the invoice's own come after
    // them. There is no splitGroup, as the order was not split.
    EXPECT_EQ(inv.keys(), (std::vector<QString>{"label", "lines", "currentRound", "tableId", "operatorUid", "nonFiscal",
                                                "shiftId", "invoicedAt"}));
    // Invoicing removed the order, so a second attempt, whole or split, is refused and cannot
    // produce another invoice.
    EXPECT_EQ(outcomeOf(repo().createInvoiceNonFiscal(kScope, "t7", "sh1")),
              "error:This table has no active order");
    EXPECT_EQ(outcomeOf(repo().splitOrderNonFiscal(kScope, "t7", groups, "sh1")),
              "error:This table has no active order");
}

TEST_F(OrderOperationsTest, CancellingArchivesTheOrderWithItsAuditRecord) {
    await(repo().cancelOrder(kScope, "t5", "Ana", "u1"));  // no order: nothing written
    EXPECT_TRUE(docsOf("cancelledOrders").empty());
    EXPECT_TRUE(await(db.collection("companies/co1/auditLog").get()).empty());

    putOrder("t7", {line("A", 1, 1)}, 1);
    // With the label empty, the audit record has to name the order some other way; the checks
    // below expect the table id in its place.
    await(order("t7").update({{"label", ""}}));
    await(repo().cancelOrder(kScope, "t7", "Ana", "u1"));
    EXPECT_FALSE(exists(order("t7")));
    const auto archived = docsOf("cancelledOrders");
    ASSERT_EQ(archived.size(), 1u);
    // The archive keeps the table and the person who cancelled, since the order document that held
    // the table is deleted.
    EXPECT_EQ(archived[0].data().value("status").toString(), "cancelled");
    EXPECT_EQ(archived[0].data().value("originalTableId").toString(), "t7");
    EXPECT_EQ(archived[0].data().value("cancelledByName").toString(), "Ana");
    const auto audit = await(db.collection("companies/co1/auditLog").get()).docs;
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].data().value("targetId").toString(), archived[0].id());  // the archive, not the table
    EXPECT_EQ(audit[0].data().value("targetLabel").toString(), "t7");
    EXPECT_EQ(audit[0].data().value("summary").toString(), "Ana cancelled order \"t7\"");
    EXPECT_EQ(audit[0].data().value("action").toString(), "order.cancelled");
}

TEST_F(OrderOperationsTest, FiscalRoundsAreStampedAndQueuedByNumberAndInvoicesOnce) {
    putOrder("t7", {line("ESP", 2, 0)}, 0);
    // Stamps the pending espresso with round 1 and queues that round.
    await(repo().sendOrderRound(kScope, "t7", readOrder().lines, 0));
    // The next round is taken while the first one waits in the queue.
    await(order("t7").update({{"lines", store::List{line("ESP", 2, 1).toMap(), line("TEA", 1, 0).toMap()}}}));
    await(repo().sendOrderRound(kScope, "t7", readOrder().lines, readOrder().currentRound));
    EXPECT_EQ(shapeOf(readOrder()), (std::vector<std::pair<QString, int>>{{"ESP", 1}, {"TEA", 2}}));
    EXPECT_EQ(readOrder().currentRound, 2);
    // Nothing pending: nothing stamped, nothing queued.
    EXPECT_THROW(await(repo().sendOrderRound(kScope, "t7", readOrder().lines, 2)), SaleStateError);
    // The refused call used up no number. The non-fiscal form differs here, as it moves on even
    // with nothing pending.
    EXPECT_EQ(readOrder().currentRound, 2);
    // Asked for twice on purpose. The queue must end with three entries, two rounds and a single
    // invoice, so the repeat adds nothing.
    await(repo().createInvoice(kScope, "t7", "sh1", std::nullopt));
    await(repo().createInvoice(kScope, "t7", "sh1", std::nullopt));
    const auto ops = queued();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].functionName, "fiscalizeOrderRound");
    EXPECT_EQ(ops[0].label, QString::fromUtf8("Send order — t7"));
    // The entries stand in the order of the calls, each with its own number, although the second
    // was queued while the first was waiting.
    EXPECT_EQ(ops[0].data.value("roundNumber").toInt(), 1);
    EXPECT_EQ(ops[1].functionName, "fiscalizeOrderRound");
    EXPECT_EQ(ops[1].data.value("roundNumber").toInt(), 2);
    EXPECT_EQ(ops[2].functionName, "fiscalizeTableInvoice");
    // The last argument of createInvoice was left empty, and no key is stored for it.
    EXPECT_EQ(ops[2].data.keys(), (std::vector<QString>{"companyId", "businessUnitId", "tableId", "shiftId", "opId"}));
}

TEST_F(OrderOperationsTest, OpenOrdersAreListedByTable) {
    // Both orders are without lines and still count as open: having a document is enough to be
    // listed.
    putOrder("t1", {}, 0);
    putOrder("t2", {}, 0);
    std::vector<Ticket> seen;
    // The result is held in sub so that the listening lasts to the end of the test. Each new list
    // replaces the one in seen.
    auto sub = repo().watchOpenOrders(kScope).listen([&](const std::vector<Ticket>& t) { seen = t; });
    settle();
    ASSERT_EQ(seen.size(), 2u);
    // The ticket's id is the table's id, as an order document is stored under its table.
    EXPECT_EQ(seen[0].id, "t1");
    EXPECT_EQ(seen[1].label, "Table t2");
}

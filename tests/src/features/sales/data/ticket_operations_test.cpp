/*
 * Runs the sales repository's counter-ticket calls against a test store and checks what each
 * leaves behind: the ticket document, the audit record, the queue and the calls to the service.
 * SetUp opens one ticket per test, and the helpers act on it through ticketId unless given another
 * id. Results are read back in two ways: as a parsed Ticket for values, and as the raw map where
 * the presence of a key or the whole list of fields matters. Fiscal work shows up as server
 * requests or queued operations, non-fiscal completion as entries in nonFiscalCalls. Time moves
 * through the fixture's clock, so waits and orderings are set by the tests.
 */
#include <gtest/gtest.h>

#include "features/sales/domain/sale_state_error.h"
#include "tests/src/features/sales/support/sales_fixture.h"

using namespace tolv;
using namespace salestest;
using testsupport::await;

namespace {

// One price for every code, and different from the default of 1 in line(), so a line that was
// priced again can be told from one that was not.
const Pricer kPricer = [](const QString&, double) { return std::optional<double>(1.5); };

// Builds a line in memory only. The description repeats the code, and fields not set here keep
// their defaults.
TicketLine line(const QString& code, double qty, double price = 1) {
    TicketLine l;
    l.itemCode = code;
    l.description = code;
    l.unitPrice = price;
    l.qty = qty;
    return l;
}

class TicketOperationsTest : public SalesFixture {
public:
    // The ticket that the helpers below fall back on. A test may point it to another ticket, and
    // they follow.
    QString ticketId;

    void SetUp() override {
        ticketId = await(repo().createTicket(kScope, "Tab 1", "C1", "L1", "u1", "Ana"));
    }
    // An empty id stands for ticketId, so a mistakenly empty id reads the default ticket instead
    // of failing.
    store::DocumentReference ticket(const QString& id = {}) { return unitDoc("tickets", id.isEmpty() ? ticketId : id); }
    Ticket readTicket(const QString& id = {}) { return Ticket::fromDoc(id.isEmpty() ? ticketId : id, stored(ticket(id))); }
    // Writes straight to the store, past the repository's checks, and touches the status alone: no
    // completion time or shift comes with it.
    void putStatus(const QString& status) { await(ticket().update({{"status", status}})); }
};

}  // namespace

TEST_F(TicketOperationsTest, ANewTicketIsWrittenWholeAndOpen) {
    const store::Map doc = stored(ticket());
    // The whole list is compared, order included, so a field that is added, dropped or moved fails
    // the test.
    EXPECT_EQ(doc.keys(), (std::vector<QString>{"status", "label", "customerCode", "locationCode", "lines",
                                                "operatorUid", "operatorName", "createdAt", "updatedAt"}));
    EXPECT_EQ(doc.value("status").toString(), "open");
    EXPECT_EQ(doc.value("label").toString(), "Tab 1");
    EXPECT_TRUE(doc.value("lines").toList().empty());
    EXPECT_TRUE(doc.value("createdAt").isTimestamp());
    EXPECT_EQ(ticketId.size(), 20);
}

TEST_F(TicketOperationsTest, EachEditWritesItsFieldsAndTheChangeTime) {
    const B2bBuyer buyer{"K12345678A", "Buyer sh.p.k.", "Rr. 1", "Tirana", ""};
    // op makes one repository call. check then gets the parsed ticket for values and the raw map
    // for keys that must be absent.
    struct Case {
        const char* what;
        std::function<async::Future<void>(SalesRepository&, const QString&)> op;
        std::function<void(const Ticket&, const store::Map&)> check;
    };
    // The cases run in this order on a single ticket, and what one writes is still there for the
    // next. "Non-fiscal off" must follow "non-fiscal on", or the key it expects to be gone would
    // never have been stored.
    const Case cases[] = {
        {"add an item", [](SalesRepository& r, const QString& id) {
             // The stored ticket has no lines at this point. The ESP line in the result comes from
             // the list passed in, so the caller's lines are the base of the edit.
             return r.addOrIncrementItem(kScope, id, {line("ESP", 1)}, {"TEA", "Tea", 2, "B", 20}, kPricer);
         },
         [](const Ticket& t, const store::Map&) {
             ASSERT_EQ(t.lines.size(), 2u);
             EXPECT_EQ(t.lines[0].qty, 1);
             EXPECT_EQ(t.lines[1].itemCode, "TEA");
         }},
        {"raise an item", [](SalesRepository& r, const QString& id) {
             // The quantity goes from 1 to 2, and the whole line takes the pricer's 1.5, although
             // both the old line and the item say 1.
             return r.addOrIncrementItem(kScope, id, {line("ESP", 1)}, {"ESP", "Espresso", 1, "B", 20}, kPricer);
         },
         [](const Ticket& t, const store::Map&) {
             ASSERT_EQ(t.lines.size(), 1u);
             EXPECT_EQ(t.lines[0].qty, 2);
             EXPECT_EQ(t.lines[0].unitPrice, 1.5);
         }},
        {"quantity", [](SalesRepository& r, const QString& id) {
             // A quantity of 0 removes the line rather than keeping it at zero, which leaves only
             // TEA of the two lines passed.
             return r.setItemQty(kScope, id, {line("ESP", 1), line("TEA", 1)}, "ESP", 0, kPricer);
         },
         [](const Ticket& t, const store::Map&) {
             ASSERT_EQ(t.lines.size(), 1u);
             EXPECT_EQ(t.lines[0].itemCode, "TEA");
         }},
        {"note", [](SalesRepository& r, const QString& id) { return r.updateTicketNote(kScope, id, "window"); },
         [](const Ticket& t, const store::Map&) { EXPECT_EQ(t.note, "window"); }},
        {"discount", [](SalesRepository& r, const QString& id) {
             return r.updateTicketDiscount(kScope, id, "percent", 10);
         },
         [](const Ticket& t, const store::Map&) {
             EXPECT_EQ(t.discountType, "percent");
             EXPECT_EQ(t.discountValue, 10);
         }},
        {"payment", [](SalesRepository& r, const QString& id) {
             return r.updateTicketPaymentMethod(kScope, id, "card");
         },
         [](const Ticket& t, const store::Map&) { EXPECT_EQ(t.paymentMethod, "card"); }},
        {"buyer", [buyer](SalesRepository& r, const QString& id) { return r.updateTicketBuyer(kScope, id, buyer); },
         [buyer](const Ticket& t, const store::Map&) {
             EXPECT_EQ(t.buyer, buyer);
             // Naming a buyer empties the customer code, which SetUp had stored as C1.
             EXPECT_EQ(t.customerCode, "");
         }},
        {"no buyer", [](SalesRepository& r, const QString& id) {
             return r.updateTicketBuyer(kScope, id, std::nullopt);
         },
         [](const Ticket& t, const store::Map& doc) {
             // The key itself has to go, not just its value. The loop puts a buyer back before
             // each case, so its absence is this call's doing.
             EXPECT_FALSE(doc.contains("buyer"));
             EXPECT_EQ(t.customerCode, "");
         }},
        {"customer", [](SalesRepository& r, const QString& id) {
             // The caller supplies lines already priced for the new customer, and they are stored
             // as given: 3, not the pricer's 1.5. Choosing a customer also drops the buyer, the
             // reverse of the buyer case.
             return r.updateTicketCustomer(kScope, id, "C9", {line("ESP", 1, 3)});
         },
         [](const Ticket& t, const store::Map& doc) {
             EXPECT_EQ(t.customerCode, "C9");
             EXPECT_FALSE(doc.contains("buyer"));
             EXPECT_EQ(t.lines.at(0).unitPrice, 3);
         }},
        {"non-fiscal on", [](SalesRepository& r, const QString& id) { return r.setTicketNonFiscal(kScope, id, true); },
         [](const Ticket& t, const store::Map&) { EXPECT_TRUE(t.nonFiscal); }},
        {"non-fiscal off", [](SalesRepository& r, const QString& id) { return r.setTicketNonFiscal(kScope, id, false); },
         [](const Ticket&, const store::Map& doc) { EXPECT_FALSE(doc.contains("nonFiscal")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the change time back to second 1, so that a later value can only come from the call
        // under test, and restores the buyer for the cases that must remove it.
        await(ticket().update({{"buyer", buyer.toMap()}, {"updatedAt", store::Timestamp{1, 0}}}));
        await(c.op(repo(), ticketId));
        const store::Map doc = stored(ticket());
        c.check(readTicket(), doc);
        EXPECT_GT(doc.value("updatedAt").toTimestamp().seconds, 1);
    }
}

TEST_F(TicketOperationsTest, AFinishedOrQueuedTicketIsNotChangedAgain) {
    // arrange gets the fixture itself, because it has to act on the ticket that the loop has just
    // stored in ticketId. message is the text expected after the "error:" prefix.
    struct State {
        const char* what;
        std::function<void(TicketOperationsTest&)> arrange;
        QString message;
    };
    const State states[] = {
        {"completed", [](TicketOperationsTest& t) { t.putStatus("completed"); },
         "This ticket is already completed and can no longer be changed"},
        {"cancelled", [](TicketOperationsTest& t) { t.putStatus("cancelled"); },
         "This ticket was cancelled and can no longer be changed"},
        {"completion queued", [](TicketOperationsTest& t) {
             // Queuing a fiscal completion leaves the stored status open, so here the refusal has
             // to come from the waiting operation and not from the document.
             await(t.repo().completeTicket(kScope, t.ticketId, std::nullopt, "sh1"));
         },
         "This ticket is waiting for fiscalization and can no longer be changed"},
    };
    // Every call that must be refused, each tried in all three states. They receive a freshly read
    // ticket, so a refusal cannot be put down to outdated lines.
    const std::vector<std::pair<const char*, std::function<async::Future<void>(SalesRepository&, const Ticket&)>>> ops = {
        {"add", [](SalesRepository& r, const Ticket& t) {
             return r.addOrIncrementItem(kScope, t.id, t.lines, {"ESP", "Espresso", 1, "B", 20}, kPricer);
         }},
        {"qty", [](SalesRepository& r, const Ticket& t) { return r.setItemQty(kScope, t.id, t.lines, "ESP", 0, kPricer); }},
        {"lines", [](SalesRepository& r, const Ticket& t) { return r.updateTicketLines(kScope, t.id, {}); }},
        {"note", [](SalesRepository& r, const Ticket& t) { return r.updateTicketNote(kScope, t.id, "x"); }},
        {"non-fiscal", [](SalesRepository& r, const Ticket& t) { return r.setTicketNonFiscal(kScope, t.id, true); }},
        {"cancel", [](SalesRepository& r, const Ticket& t) { return r.cancelTicket(kScope, t.id, "Ana", "u1", t.label); }},
        {"complete non-fiscal", [](SalesRepository& r, const Ticket& t) {
             return r.completeTicketNonFiscal(kScope, t.id, "sh1");
         }},
        {"split", [](SalesRepository& r, const Ticket& t) {
             return r.splitTicketNonFiscal(kScope, {SplitGroup{t.lines, 0, "cash"}}, t, "sh1");
         }},
        {"split fiscal", [](SalesRepository& r, const Ticket& t) {
             return r.splitTicket(kScope, {SplitGroup{t.lines, 0, "cash"}}, t, "sh1");
         }},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.what);
        // Each state needs a ticket of its own, since none of them can be edited back to open.
        ticketId = await(repo().createTicket(kScope, "Tab", "", "", "u1", "Ana"));
        // Has to come before arrange, after which this very call would be refused. The line also
        // gives the split calls a group that is not empty.
        await(repo().updateTicketLines(kScope, ticketId, {line("ESP", 2)}));
        st.arrange(*this);
        // Taken after arrange, so that only the effect of the refused calls is compared.
        const store::Map before = stored(ticket());
        // Zero for the first two states and one for the third, whose own arrangement queues an
        // operation.
        const std::size_t queuedBefore = queued().size();
        for (const auto& [name, op] : ops) {
            SCOPED_TRACE(name);
            // "error:" marks a refusal by the repository itself, unlike the "store:" outcome of a
            // write that the rules turn down.
            EXPECT_EQ(outcomeOf(op(repo(), readTicket())), "error:" + st.message);
        }
        // The whole document is compared, so a refused call may not even touch the change time.
        EXPECT_EQ(stored(ticket()), before);
        EXPECT_EQ(queued().size(), queuedBefore);
        // Neither service may have been called. Both records run on through all the states, so one
        // stray call would also fail the later rounds.
        EXPECT_TRUE(nonFiscalCalls.empty());
        EXPECT_EQ(server.requests().size(), 0);
    }
    // Completing fiscally again while the first waits is not an error, and queues nothing.
    EXPECT_EQ(outcomeOf(repo().completeTicket(kScope, ticketId, std::nullopt, "sh1")), "ok");
    // ticketId still names the last state's ticket, and the one operation is the completion queued
    // by its arrangement.
    EXPECT_EQ(queued().size(), 1u);
}

TEST_F(TicketOperationsTest, CancellingWritesTheStatusAndTheAuditRecordTogether) {
    // A refused audit record leaves the ticket open.
    db.setRules([](const store::RuleRequest& r) -> std::optional<QString> {
        // A returned text refuses the write and nullopt allows it. Only the audit path is refused,
        // so the status write would pass if it were sent by itself.
        if (r.path.contains("/auditLog/")) return QStringLiteral("no audit");
        return std::nullopt;
    });
    EXPECT_EQ(outcomeOf(repo().cancelTicket(kScope, ticketId, "Ana", "u1", "Tab 1")), "store:permission-denied");
    // Still open although its own write was allowed: the status and the audit record stand or fall
    // together.
    EXPECT_EQ(readTicket().status, TicketStatus::open);

    // With the rule lifted the same call succeeds, which it can only do because the failed attempt
    // left the ticket open.
    db.setRules(nullptr);
    await(repo().cancelTicket(kScope, ticketId, "Ana", "u1", "Tab 1"));
    EXPECT_EQ(readTicket().status, TicketStatus::cancelled);
    const auto audit = await(db.collection("companies/co1/auditLog").get()).docs;
    // Exactly one record for two attempts, so the refused one left nothing behind.
    ASSERT_EQ(audit.size(), 1u);
    const store::Map& a = audit[0].data();
    EXPECT_EQ(a.keys(), (std::vector<QString>{"action", "actorUid", "actorName", "actorRole", "businessUnitId",
                                              "targetType", "targetId", "targetLabel", "summary", "createdAt"}));
    EXPECT_EQ(a.value("action").toString(), "ticket.cancelled");
    EXPECT_EQ(a.value("targetId").toString(), ticketId);
    EXPECT_EQ(a.value("summary").toString(), "Ana cancelled ticket \"Tab 1\"");
}

TEST_F(TicketOperationsTest, TheFiscalCompletionIsQueuedOnceWithTheServicesBuyer) {
    const B2bBuyer buyer{"K12345678A", "Buyer", "Rr. 1", "Tirana", ""};
    await(repo().completeTicket(kScope, ticketId, buyer, "sh1"));
    // The repeat succeeds without adding a second operation, so pressing the button twice cannot
    // complete the ticket twice.
    await(repo().completeTicket(kScope, ticketId, buyer, "sh1"));
    const auto ops = queued();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].functionName, "fiscalizeSimpleTicket");
    EXPECT_EQ(ops[0].label, QString::fromUtf8("Complete ticket — ") + ticketId);
    EXPECT_EQ(ops[0].data.keys(), (std::vector<QString>{"companyId", "businessUnitId", "ticketId", "shiftId", "buyer", "opId"}));
    // Nothing in the buyer above says ALB. The country is filled in when the buyer is put into the
    // form sent to the service, and the stored form is not what is queued.
    EXPECT_EQ(ops[0].data.value("buyer").toMap().value("buyerCountry").toString(), "ALB");
    EXPECT_EQ(readTicket().status, TicketStatus::open);  // until the function has run
}

TEST_F(TicketOperationsTest, ANonFiscalCompletionIsInTheNameOfWhoTookThePayment) {
    // Ana opened the ticket; Besa completes it into her own shift.
    await(repo().completeTicketNonFiscal(kScope, ticketId, "sh-besa", "u2", "Besa"));
    const Ticket t = readTicket();
    EXPECT_EQ(t.operatorUid, "u2");
    EXPECT_EQ(t.operatorName, "Besa");
    EXPECT_EQ(stored(ticket()).value("shiftId").toString(), "sh-besa");
}

TEST_F(TicketOperationsTest, NonFiscalCompletionReturnsWithinThreeSecondsOffline) {
    db.setNetworkEnabled(false);
    auto done = repo().completeTicketNonFiscal(kScope, ticketId, "sh1");
    settle();
    // Checked before the clock moves: without a network the call must really be waiting, or the
    // three seconds below would prove nothing.
    EXPECT_FALSE(done.isReady());
    // Moves the fixture's clock, so the limit is reached without a real wait.
    clock.advance(3s);
    ASSERT_EQ(outcomeOf(done), "ok");
    // The service is told of the ticket even though the store never confirmed the write. Each
    // entry is the list of references passed in one call.
    ASSERT_EQ(nonFiscalCalls.size(), 1u);
    EXPECT_EQ(nonFiscalCalls[0].at(0).id(), ticketId);
    const Ticket t = readTicket();  // from the cache, as the receipt reads it
    EXPECT_EQ(t.status, TicketStatus::completed);
    EXPECT_EQ(stored(ticket()).value("shiftId").toString(), "sh1");
    db.setNetworkEnabled(true);
}

TEST_F(TicketOperationsTest, ANonFiscalSplitWritesEveryPartInOneBatch) {
    const B2bBuyer buyer{"K1", "B", "", "", ""};
    // Set directly in the store, so that the parts can show which of these values are carried over
    // and which stay behind.
    await(ticket().update({{"buyer", buyer.toMap()}, {"note", "n"}, {"nonFiscal", true}}));
    // Read after the update, because the split works from the ticket it is given.
    const Ticket t = readTicket();
    // Only the first group has a discount share. The differing codes and payment methods tie each
    // part to its group.
    const std::vector<SplitGroup> groups{{{line("ESP", 1)}, 0.5, "cash"}, {{line("TEA", 1)}, 0, "card"},
                                         {{line("MOC", 2)}, 0, "cash"}};
    await(repo().splitTicketNonFiscal(kScope, groups, t, "sh1"));
    // One call with three references, rather than one call for each part.
    ASSERT_EQ(nonFiscalCalls.size(), 1u);
    const auto& refs = nonFiscalCalls[0];
    ASSERT_EQ(refs.size(), 3u);
    // The first group reuses the original ticket, so a split into three creates two new documents.
    EXPECT_EQ(refs[0].id(), ticketId);
    const QStringList labels{QString::fromUtf8("Tab 1 · 1/3"), QString::fromUtf8("Tab 1 · 2/3"),
                             QString::fromUtf8("Tab 1 · 3/3")};
    for (int i = 0; i < 3; ++i) {
        const store::Map doc = stored(refs[static_cast<std::size_t>(i)]);
        const Ticket part = Ticket::fromDoc(refs[static_cast<std::size_t>(i)].id(), doc);
        EXPECT_EQ(part.label, labels[i]);
        EXPECT_EQ(part.status, TicketStatus::completed);
        EXPECT_EQ(part.lines.at(0).itemCode, groups[static_cast<std::size_t>(i)].lines[0].itemCode);
        EXPECT_EQ(part.paymentMethod, groups[static_cast<std::size_t>(i)].paymentMethod);
        // The share of 0.5 turns into a discount of type "value" on the first part. A share of 0
        // leaves the type empty.
        EXPECT_EQ(part.discountType, i == 0 ? "value" : "");
        EXPECT_EQ(part.buyer.has_value(), i == 0);  // the buyer stays on the first part only
        EXPECT_TRUE(part.nonFiscal);
        EXPECT_EQ(doc.value("shiftId").toString(), "sh1");
        // Only the new documents point back to the ticket they came from. They start without its
        // note, and have neither a note nor a buyer key.
        if (i > 0) {
            EXPECT_EQ(doc.value("splitFromTicketId").toString(), ticketId);
            EXPECT_EQ(part.note, "");
            EXPECT_EQ(doc.keys(), (std::vector<QString>{"label", "status", "customerCode", "locationCode", "lines",
                                                        "paymentMethod", "discountType", "discountValue", "nonFiscal",
                                                        "operatorUid", "operatorName", "shiftId", "splitFromTicketId",
                                                        "createdAt", "completedAt", "updatedAt"}));
        }
    }

    const QString single = await(repo().createTicket(kScope, "Solo", "", "", "u1", "Ana"));
    await(repo().splitTicketNonFiscal(kScope, {{{line("ESP", 1)}, 0, "cash"}}, readTicket(single), "sh1"));
    // A single group completes the ticket under its own label, without a "1/1" suffix.
    EXPECT_EQ(readTicket(single).label, "Solo");
    await(repo().splitTicketNonFiscal(kScope, {}, readTicket(single), "sh1"));
    // One call for the three-way split and one for the single group. The empty list of groups adds
    // none.
    EXPECT_EQ(nonFiscalCalls.size(), 2u);
}

TEST_F(TicketOperationsTest, AFiscalSplitCallsTheServiceOrQueuesWhenItCannotBeReached) {
    // The second group carries a share of 1, which the test looks for again in the request body.
    const std::vector<SplitGroup> groups{{{line("ESP", 1)}, 0, "cash"}, {{line("TEA", 1)}, 1, "card"}};
    server.setHandler([](const testsupport::HttpRequest&) {
        return jsonReply(200, R"({"result":{"invoices":[{"iic":"a"},{"iic":"b"}]}})");
    });
    await(repo().splitTicket(kScope, groups, readTicket(), "sh1"));
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject sent = sentData(server.requests()[0]);
    EXPECT_EQ(sent.value("ticketId").toString(), ticketId);
    EXPECT_EQ(sent.value("groups").toArray().size(), 2);
    EXPECT_EQ(sent.value("groups").toArray()[1].toObject().value("discountShare").toDouble(), 1.0);
    // Without a buyer the key is left out of the request altogether.
    EXPECT_FALSE(sent.contains("buyer"));
    ASSERT_EQ(fiscalCalls.size(), 1u);

    // The reply above changed nothing in the store, so the ticket is still open and can be split
    // again, this time with the service down.
    server.setHandler([](const testsupport::HttpRequest&) { return errorReply(503, "UNAVAILABLE", "down"); });
    EXPECT_EQ(outcomeOf(repo().splitTicket(kScope, groups, readTicket(), "sh1")),
              QString::fromUtf8("queued:Queued (offline): Split ticket — ") + ticketId);
    // Only the second call is queued; the one that was answered left nothing here.
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].functionName, "fiscalizeSplitTicket");
}

TEST_F(TicketOperationsTest, OpenTicketsAreListedOldestFirst) {
    // Moves time on before each further ticket, so that the creation times differ and the expected
    // order is definite.
    clock.advance(1s);
    const QString second = await(repo().createTicket(kScope, "Tab 2", "", "", "u1", "Ana"));
    clock.advance(1s);
    const QString third = await(repo().createTicket(kScope, "Tab 3", "", "", "u1", "Ana"));
    // Gives the list a ticket it has to leave out, so two of the three remain.
    await(repo().completeTicketNonFiscal(kScope, third, "sh1"));
    std::vector<std::vector<Ticket>> seen;
    // The callback writes to seen by reference. seen is declared first and therefore outlives the
    // subscription.
    auto sub = repo().watchOpenTickets(kScope).listen([&](const std::vector<Ticket>& t) { seen.push_back(t); });
    settle();
    // back() is undefined on an empty vector, so this has to stop the test. Only the latest list
    // is checked, as the watcher may report more than once.
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.back().size(), 2u);
    EXPECT_EQ(seen.back()[0].id, ticketId);
    EXPECT_EQ(seen.back()[1].id, second);
}

// The sales repository's own writes, made under the deployment's rules as a till makes
// them: each of them is allowed, and the sale documents end as the rules demand.
#include <gtest/gtest.h>

#include "core/store_rules/deployment_rules.h"
#include "tests/src/features/sales/support/sales_fixture.h"

using namespace tolv;
using namespace salestest;
using testsupport::await;

namespace {

// The prices of these two items agree with kPricer and with the ITEM documents that SetUp stores:
// 1.5 for ESP and 1 for WAT. A change to one place needs the same change in the others.
const ItemToAdd kEspresso{"ESP", "Espresso", 1.5, "B", 20};
const ItemToAdd kWater{"WAT", "Water", 1, "B", 20};
// The quantity is ignored, and every code other than ESP costs 1.0.
const Pricer kPricer = [](const QString& code, double) { return std::optional<double>(code == "ESP" ? 1.5 : 1.0); };

class SalesWritesUnderRules : public SalesFixture {
public:
    // Handed over with every add, so each table's order is opened with the same label, customer
    // and operator. The uid in it is the one SetUp signs in with.
    SalesRepository::NewOrder newOrder{"Table", "C1", std::nullopt, "L1", "u1", "Ana", "z1", false};

    void SetUp() override {
        // What the back office and the cloud wrote; then the till writes as its operator.
        await(db.doc("companies/co1/users/u1").set({{"businessUnitIds", store::List{"bu1"}}, {"canVoidInvoices", true}}));
        await(db.doc("companies/co1/ITEM/ESP").set({{"Code", "ESP"}, {"BasePrice", 1.5}}));
        await(db.doc("companies/co1/ITEM/WAT").set({{"Code", "WAT"}, {"BasePrice", 1}}));
        await(db.doc("companies/co1/businessUnits/bu1").set({{"fiscalTokenConfigured", true}}));
        // The seed documents above are written before this line, so the rules do not judge them.
        // Every later write in a test is judged as coming from u1.
        db.setRules(&store_rules::evaluate);
        db.setAuthUid("u1");
    }

    // Reads the stored document anew on each call. The repository takes the current lines from its
    // caller, so an older copy would undo later adds.
    Ticket order(const QString& table) { return Ticket::fromDoc(table, stored(unitDoc("orders", table))); }
    void addToOrder(const QString& table, const ItemToAdd& item) {
        // The first add for a table runs while no order is stored there, so the lines passed are
        // those of a document still to be created.
        await(repo().addOrIncrementOrderItem(kScope, table, order(table).lines, item, kPricer, {}, newOrder));
    }
    Ticket ticket(const QString& id) { return Ticket::fromDoc(id, stored(unitDoc("tickets", id))); }
    QString ticketWith(std::initializer_list<ItemToAdd> items) {
        const QString id = await(repo().createTicket(kScope, "Bar", "C1", "L1", "u1", "Ana"));
        for (const ItemToAdd& item : items)
            await(repo().addOrIncrementItem(kScope, id, ticket(id).lines, item, kPricer));
        return id;
    }
};

TEST_F(SalesWritesUnderRules, TableOrdersAreOpenedMovedMergedInvoicedAndCancelled) {
    addToOrder("t1", kEspresso);
    addToOrder("t1", kEspresso);
    addToOrder("t1", kWater);
    await(repo().sendOrderRoundNonFiscal(kScope, "t1", order("t1").lines, 0));
    await(repo().transferOrder(kScope, "t1", "t2", QStringLiteral("Terrace"), std::nullopt));
    EXPECT_FALSE(exists(unitDoc("orders", "t1")));

    addToOrder("t3", kWater);
    // The source table comes first and the target second: t3 disappears and its line joins those
    // of t2.
    await(repo().mergeOrders(kScope, "t3", "t2"));
    EXPECT_FALSE(exists(unitDoc("orders", "t3")));
    ASSERT_EQ(order("t2").lines.size(), 3u);

    await(repo().setOrderNonFiscal(kScope, "t2", true));
    // Kept before the split, which removes the order document. The two groups then cover each line
    // exactly once.
    const std::vector<TicketLine> lines = order("t2").lines;
    await(repo().splitOrderNonFiscal(kScope, "t2", {{{lines[0]}, 0, "cash"}, {{lines[1], lines[2]}, 0, "card"}},
                                     "sh1"));
    EXPECT_FALSE(exists(unitDoc("orders", "t2")));
    EXPECT_EQ(docsOf("invoices").size(), 2u);

    addToOrder("t4", kWater);
    await(repo().setOrderNonFiscal(kScope, "t4", true));
    await(repo().createInvoiceNonFiscal(kScope, "t4", "sh1"));
    // Invoices add up over the test: two from the split of t2, one from t4.
    EXPECT_EQ(docsOf("invoices").size(), 3u);

    addToOrder("t5", kEspresso);
    await(repo().cancelOrder(kScope, "t5", "Ana", "u1"));
    EXPECT_FALSE(exists(unitDoc("orders", "t5")));
    EXPECT_EQ(docsOf("cancelledOrders").size(), 1u);
}

TEST_F(SalesWritesUnderRules, CounterTicketsAreCompletedSplitCancelledAndReturned) {
    const QString whole = ticketWith({kEspresso, kWater});
    await(repo().setTicketNonFiscal(kScope, whole, true));
    await(repo().completeTicketNonFiscal(kScope, whole, "sh1"));
    EXPECT_EQ(ticket(whole).status, TicketStatus::completed);

    // Three adds make two lines, because the second water raises the first. Each line then goes to
    // its own group.
    const QString split = ticketWith({kEspresso, kWater, kWater});
    await(repo().setTicketNonFiscal(kScope, split, true));
    const Ticket t = ticket(split);
    ASSERT_EQ(t.lines.size(), 2u);
    await(repo().splitTicketNonFiscal(kScope, {{{t.lines[0]}, 0, "cash"}, {{t.lines[1]}, 0, "card"}}, t, "sh1"));
    // One for the completed ticket and two for the split, whose first part stays in the original
    // document.
    EXPECT_EQ(docsOf("tickets").size(), 3u);

    const QString dropped = ticketWith({kWater});
    await(repo().cancelTicket(kScope, dropped, "Ana", "u1", "Bar"));
    // A cancelled ticket stays stored with a new status, whereas a cancelled order's document is
    // deleted.
    EXPECT_EQ(ticket(dropped).status, TicketStatus::cancelled);

    // The line comes from the completed ticket with quantity 1, so the refund of 1.5 is 1 × 1.5
    // and uses up all that was sold.
    TicketLine espresso = ticket(whole).lines[0];
    await(repo().recordReturn(kScope, "tickets", whole, "sh1", "u1", "Ana", {espresso}, 1.5, false, "x", ""));
    // The very same return is refused by the store's rules, as the "store:" prefix shows.
    EXPECT_EQ(outcomeOf(repo().recordReturn(kScope, "tickets", whole, "sh1", "u1", "Ana", {espresso}, 1.5, false,
                                            "x", "")),
              "store:permission-denied")
        << "the espresso was returned already";
}

}  // namespace

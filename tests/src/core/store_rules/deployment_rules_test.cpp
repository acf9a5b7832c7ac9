// The deployment's store rules, on a real database: each case is one read or write (or
// one commit of several) of a till's operator, allowed or refused with "permission-denied".
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/store_rules/deployment_rules.h"
#include "platform/store/store.h"
#include "tests/support/async_helpers.h"

namespace {

const QString kBu1 = QStringLiteral("companies/c1/businessUnits/bu1");

// The defaults stand here alone, since a later declaration in the same scope may not repeat them.
// line("KAFE") is therefore one undiscounted piece at 100, the item's seeded BasePrice, so a plain
// line gives the price checks nothing to refuse.
store::Map line(const char* code, const char* discountType = "", double discountValue = 0, double qty = 1,
               double price = 100);

// A nullopt for `rights` leaves the four keys out, which is not the same as storing false: "plain"
// gets only displayName and businessUnitIds, so the rules must apply their own default to each
// right, while "none" has all four stored as false.
store::Map user(std::initializer_list<const char*> units, std::optional<bool> rights) {
    store::List list;
    for (const char* u : units) list.emplace_back(u);
    store::Map doc{{"displayName", "x"}, {"businessUnitIds", list}};
    if (rights)
        for (const char* key : {"canApplyDiscounts", "canVoidInvoices", "canSkipFiscalization", "canCancelOrders"})
            doc.insert(key, *rights);
    return doc;
}

store::Map line(const char* code, const char* discountType, double discountValue, double qty, double price) {
    return {{"itemCode", code}, {"unitPrice", price}, {"qty", qty}, {"roundNumber", 0},
            {"discountType", discountType}, {"discountValue", discountValue}};
}

// Takes `m` by value, so shared constants such as kOrderT1 stay as they are. The cases count on
// `more` winning where both have a key: with(kOrderT1, {{"tableId", "T8"}}) has to be the stored
// order with T8 in place of T1.
store::Map with(store::Map m, const store::Map& more) {
    for (const auto& [key, value] : more) m.insert(key, value);
    return m;
}

// Both the seeded order T1 and the base of the moves and cancellations in the commit test. Sharing
// it keeps a copied order equal to the stored one in the fields a case does not name, above all
// the round record with iic A1.
const store::Map kOrderT1{{"operatorUid", "all"}, {"tableId", "T1"}, {"lines", store::List{line("KAFE")}},
                         {"fiscalOrders", store::List{store::Map{{"iic", "A1"}, {"roundNumber", 1}}}}};
// Two lines of 100 with 5 off the first leave 195, and 10 percent of that is 19.5. The completions
// that must pass stay below it: a share of 3 on the whole ticket, or parts with 5 and 4.5,
// together 9.5. The parts that must be refused ask for 50 each, 100 together.
const store::Map kTicketK2{{"status", "open"}, {"operatorUid", "none"}, {"nonFiscal", true},
                           {"discountType", "percent"}, {"discountValue", 10},
                           {"lines", store::List{line("KAFE", "value", 5), line("UJE")}}};
// Seeded as R0 and also written again as a new return. S1 sold two KAFE and R0 took back one, so
// the same map once more brings the count to 1 + 1 = 2 and is the last that fits.
const store::Map kReturnOfS1{{"sourceCollection", "tickets"}, {"sourceId", "S1"}, {"operatorUid", "all"},
                             {"lines", store::List{line("KAFE")}}, {"total", 100}};

// For a cancelled order the target is the id of the new cancelledOrders document ("x"), not the id
// of the deleted order; for a cancelled ticket it is the ticket's own id ("K1").
store::Map audit(const char* uid, const char* action, const char* target) {
    return {{"actorUid", uid}, {"action", action}, {"targetId", target}};
}

// The deployment's data as the back office and the cloud left it.
void seed(const store::Database& admin) {
    // Waits for each write before the next. A write that fails throws out of seed(), which
    // expectOutcome() calls outside its try block, so broken seed data cannot pass for a refusal
    // by the rules.
    auto put = [&](const QString& path, const store::Map& data) { testsupport::await(admin.doc(path).set(data)); };
    put("companies/c1", {{"name", "C1"}});
    put("companies/c2", {{"name", "C2"}});
    put("companies/c1/users/all", user({"bu1", "bu2"}, true));
    put("companies/c1/users/none", user({"bu1"}, false));
    put("companies/c1/users/plain", user({"bu1"}, std::nullopt));  // every right at its default
    put("companies/c2/users/other", user({"bu9"}, true));
    put("companies/c1/businessUnits/bu2", {{"name", "BU2"}});
    // KAFE has two catalogue prices, the BasePrice of 100 and a value of 150 inside the JSON text
    // of SalesPrices. A line at 150 is thus accepted from an operator without the discount right,
    // while one lowered to 1 is not.
    put("companies/c1/ITEM/KAFE", {{"Code", "KAFE"}, {"BasePrice", 100},
                                   {"SalesPrices", R"([{"priceLevel":"2","quantity":1,"value":150}])"}});
    put("companies/c1/ITEM/UJE", {{"Code", "UJE"}, {"BasePrice", 100}});
    put(kBu1, {{"name", "BU1"}, {"fiscalTokenConfigured", true}});
    put(kBu1 + "/orders/T1", kOrderT1);
    put(kBu1 + "/orders/T2", {{"operatorUid", "none"}, {"tableId", "T2"}, {"lines", store::List{line("KAFE")}}});
    put(kBu1 + "/orders/T3", {{"operatorUid", "plain"}, {"tableId", "T3"}, {"lines", store::List{line("KAFE", "", 0, 2)}}});
    put(kBu1 + "/orders/T4", {{"operatorUid", "all"}, {"tableId", "T4"}, {"lines", store::List{line("UJE")}}});
    // Open with no discount and no nonFiscal mark, so a case that adds either one is adding
    // something new. Held by "none", yet "all" and "plain" may also change it: tickets, unlike
    // orders, are not closed to other operators of the unit.
    put(kBu1 + "/tickets/K1", {{"status", "open"}, {"operatorUid", "none"}, {"lines", store::List{line("KAFE")}}});
    put(kBu1 + "/tickets/K2", kTicketK2);
    put(kBu1 + "/invoices/I1", {{"fiscal", store::Map{{"iic", "B2"}}}});
    // Two non-fiscal sales already made, the first with one of its two coffees returned.
    put(kBu1 + "/tickets/S1", {{"status", "completed"}, {"nonFiscal", true}, {"operatorUid", "all"},
                               {"lines", store::List{line("KAFE", "", 0, 2)}}});
    // Sold at 1 and not at the catalogue's 100, so a return claiming 50 is far above what was paid
    // even though the item and quantity match.
    put(kBu1 + "/tickets/S2", {{"status", "completed"}, {"nonFiscal", true}, {"operatorUid", "all"},
                               {"lines", store::List{line("UJE", "", 0, 1, 1)}}});
    put(kBu1 + "/returns/R0", kReturnOfS1);
}

enum class Do { Get, List, Set, Update, Delete };

// `path` names a collection for List and a document for the other operations. `data` is read for
// Set and Update only, so the rest pass {}.
struct Case {
    const char* name;
    QString uid;
    Do op;
    QString path;
    store::Map data;
    bool allowed;
};

// One write of a commit.
struct Step {
    Do op;
    QString path;
    store::Map data;
};

// `steps` go into one batch in the order given, and `allowed` is the outcome of the commit as a
// whole, so a failing case does not tell which of its writes decided it.
struct BatchCase {
    const char* name;
    QString uid;
    std::vector<Step> steps;
    bool allowed;
};

// Gives each case a fresh folder and database, so cases cannot affect one another and may run in
// any order. `act` has to wait for its operation: a refusal counts only if it is thrown inside the
// try block. Exceptions of other types are not caught here and fail the test.
void expectOutcome(const std::function<void(store::Database&)>& act, const QString& uid, bool allowed) {
    QTemporaryDir dir;
    const QString file = dir.filePath("store.db");
    store::Database::Settings adminSettings;
    adminSettings.admin = true;
    // The admin database is a temporary that ends with this statement, so it is gone before the
    // till opens the same file. The rules are set on the till's database only, after the seed,
    // which writes documents the rules deny to operators.
    seed(store::Database(file, adminSettings));
    store::Database till(file);
    till.setRules(&tolv::store_rules::evaluate);
    till.setAuthUid(uid);
    try {
        act(till);
        EXPECT_TRUE(allowed) << "allowed, should be refused";
    } catch (const store::StoreException& e) {
        // Checked for every store error, also in cases that expect a refusal: an operation that
        // failed for another reason would otherwise pass as one.
        EXPECT_EQ(e.code(), "permission-denied") << e.message().toStdString();
        EXPECT_FALSE(allowed) << "refused: " << e.message().toStdString();
    }
}

void run(const Case& c) {
    expectOutcome(
        [&](store::Database& till) {
            switch (c.op) {
            case Do::Get: testsupport::await(till.doc(c.path).get(store::Source::Server)); break;
            case Do::List: testsupport::await(till.collection(c.path).get(store::Source::Server)); break;
            case Do::Set: testsupport::await(till.doc(c.path).set(c.data)); break;
            case Do::Update: testsupport::await(till.doc(c.path).update(c.data)); break;
            case Do::Delete: testsupport::await(till.doc(c.path).remove()); break;
            }
        },
        c.uid, c.allowed);
}

// Collects the steps and sends them with one commit(), so the rules can weigh a deletion together
// with the write that makes up for it. A step with Get or List matches none of the three tests
// below and would be left out without a word.
void run(const BatchCase& c) {
    expectOutcome(
        [&](store::Database& till) {
            store::WriteBatch batch = till.batch();
            // Step order is kept because a case may touch one document twice: T1 is deleted and
            // then set again with forged round records.
            for (const Step& s : c.steps) {
                if (s.op == Do::Set) batch.set(till.doc(s.path), s.data);
                if (s.op == Do::Update) batch.update(till.doc(s.path), s.data);
                if (s.op == Do::Delete) batch.remove(till.doc(s.path));
            }
            testsupport::await(batch.commit());
        },
        c.uid, c.allowed);
}

// "all" has all four rights and is still refused writes to master data, user documents and the
// unit document, so no right opens these to a till. The audit log works one way: an operator may
// add a record naming itself as actor, but even "all" cannot list it.
TEST(DeploymentRules, WhoReachesWhat) {
    const Case cases[] = {
        {"signed out", "", Do::Get, "companies/c1", {}, false},
        {"own company", "all", Do::Get, "companies/c1", {}, true},
        {"another company", "all", Do::Get, "companies/c2", {}, false},
        {"another company's user", "other", Do::List, kBu1 + "/orders", {}, false},
        {"own business unit", "none", Do::Get, kBu1, {}, true},
        {"a unit not assigned", "none", Do::Get, "companies/c1/businessUnits/bu2", {}, false},
        {"a unit not assigned, its tickets", "none", Do::List, "companies/c1/businessUnits/bu2/tickets", {}, false},
        {"master data read", "none", Do::List, "companies/c1/ITEM", {}, true},
        {"master data written", "all", Do::Set, "companies/c1/ITEM/KAFE", {{"Code", "X"}}, false},
        {"user documents written", "all", Do::Update, "companies/c1/users/none", {{"canApplyDiscounts", true}}, false},
        {"B2B buyers read", "none", Do::List, "companies/c1/B2B_CUSTOMERS", {}, true},
        {"B2B buyers written", "all", Do::Set, "companies/c1/B2B_CUSTOMERS/L12345678A", {{"nipt", "L12345678A"}}, false},
        {"own audit record", "none", Do::Set, "companies/c1/auditLog/a1", {{"actorUid", "none"}}, true},
        {"someone else's audit record", "none", Do::Set, "companies/c1/auditLog/a1", {{"actorUid", "all"}}, false},
        {"audit log read", "all", Do::List, "companies/c1/auditLog", {}, false},
        {"the cloud's private records", "all", Do::Get, "_fiscalOperations/op1", {}, false},
        {"print jobs of the own unit", "none", Do::Set, kBu1 + "/printJobs/j1", {{"status", "pending"}}, true},
        {"the business unit document written", "all", Do::Update, kBu1, {{"name", "Mine"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// A whole-document Set that names "none" as operator is refused as well, which shows that the
// holder is taken from the stored order and not from the data being written. A table with no order
// has no holder, so T9 can be taken.
TEST(DeploymentRules, ATableHeldByAnotherOperatorIsRefused) {
    // Keeps the stored KAFE line and adds UJE at its catalogue price, so neither price nor
    // discount decides these cases; only the operator differs between the refused and the accepted
    // edit.
    const store::Map lines{{"lines", store::List{line("KAFE"), line("UJE")}}};
    const Case cases[] = {
        {"another's order edited", "none", Do::Update, kBu1 + "/orders/T1", lines, false},
        {"another's order replaced", "none", Do::Set, kBu1 + "/orders/T1", {{"operatorUid", "none"}}, false},
        {"another's order deleted", "none", Do::Delete, kBu1 + "/orders/T1", {}, false},
        {"own order edited", "all", Do::Update, kBu1 + "/orders/T1", lines, true},
        {"a free table taken", "none", Do::Set, kBu1 + "/orders/T9", {{"operatorUid", "none"}, {"lines", store::List{}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// "none" has each right stored as false and "plain" has none stored, which brings out the
// defaults: without the key a discount and a return are refused, but a non-fiscal sale is allowed.
// What counts is the change, so "none" may rewrite K2's lines while the 5 off KAFE stays as it
// was.
TEST(DeploymentRules, RightsOfTheUserDocument) {
    const store::Map discount{{"discountType", "percent"}, {"discountValue", 10}};
    const store::Map lineDiscount{{"lines", store::List{line("KAFE", "percent", 50)}}};
    const store::Map nonFiscal{{"nonFiscal", true}};
    const store::Map& ret = kReturnOfS1;  // the second of its two coffees
    const Case cases[] = {
        {"a discount without the right", "none", Do::Update, kBu1 + "/tickets/K1", discount, false},
        {"a discount by default", "plain", Do::Update, kBu1 + "/tickets/K1", discount, false},
        {"a discount with the right", "all", Do::Update, kBu1 + "/tickets/K1", discount, true},
        {"a line discount without the right", "none", Do::Update, kBu1 + "/orders/T2", lineDiscount, false},
        {"lines without discounts", "none", Do::Update, kBu1 + "/orders/T2", {{"lines", store::List{line("KAFE"), line("UJE")}}}, true},
        {"an existing discount kept on new lines", "none", Do::Update, kBu1 + "/tickets/K2",
         {{"lines", store::List{line("KAFE", "value", 5), line("UJE")}}}, true},
        {"a discounted ticket completed with a share of its discount", "plain", Do::Update, kBu1 + "/tickets/K2",
         {{"status", "completed"}, {"discountType", "value"}, {"discountValue", 3}}, true},
        {"non-fiscal without the right", "none", Do::Update, kBu1 + "/tickets/K1", nonFiscal, false},
        {"non-fiscal by default", "plain", Do::Update, kBu1 + "/tickets/K1", nonFiscal, true},
        {"a non-fiscal first item without the right", "none", Do::Set, kBu1 + "/orders/T7",
         {{"operatorUid", "none"}, {"nonFiscal", true}}, false},
        {"a return without the right", "plain", Do::Set, kBu1 + "/returns/r1", ret, false},
        {"a return with it", "all", Do::Set, kBu1 + "/returns/r1", ret, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// The operator here is always "all", so no refusal is for want of a right. T1 may be edited as
// long as fiscalOrders stays as stored, whereas I1 refuses even an added note. The invoice of no
// order carries no fiscal member; what it lacks is an order leaving in the same write, which the
// whole-order invoice in the commit test has.
TEST(DeploymentRules, FiscalMembersAreTheCloudsAlone) {
    const store::Map fiscal{{"fiscal", store::Map{{"iic", "FAKE"}, {"invoiceNumber", "9/2026"}}}};
    const Case cases[] = {
        {"a ticket given fiscal numbers", "all", Do::Update, kBu1 + "/tickets/K1", fiscal, false},
        {"an invoice made with fiscal numbers", "all", Do::Set, kBu1 + "/invoices/I2", fiscal, false},
        {"an invoice of no order", "all", Do::Set, kBu1 + "/invoices/I2", {{"nonFiscal", true}}, false},
        {"an invoice changed", "all", Do::Update, kBu1 + "/invoices/I1", {{"note", "x"}}, false},
        {"an invoice deleted", "all", Do::Delete, kBu1 + "/invoices/I1", {}, false},
        {"round records changed", "all", Do::Update, kBu1 + "/orders/T1", {{"fiscalOrders", store::List{}}}, false},
        {"round records kept while editing", "all", Do::Update, kBu1 + "/orders/T1", {{"note", "x"}}, true},
        {"a return with fiscal numbers", "all", Do::Set, kBu1 + "/returns/r1", fiscal, false},
        {"fiscal numbers on any other document", "all", Do::Set, kBu1 + "/shifts/s1", fiscal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// Each document is judged on what the whole commit leaves of it, with the commit's other
// documents in view: the attacks of a hostile till beside the writes the till makes.
TEST(DeploymentRules, ACommitIsJudgedOnWhatItLeaves) {
    const QString orders = kBu1 + "/orders/";
    const QString tickets = kBu1 + "/tickets/";
    const QString invoices = kBu1 + "/invoices/";
    // S1 has one coffee left to return. A single KAFE passes; two in one document, or one in each
    // of two documents of the same commit, make 1 + 2 = 3 returned of 2 sold. Price counts too:
    // KAFE went for 100, so a line at 900 is refused.
    const QString returns = kBu1 + "/returns/";
    // A cancellation needs its audit record in the same commit, while an order may go without one
    // when its content lives on: moved to T8, merged into T4 with its KAFE line, or sold by
    // invoice.
    const QString auditLog = QStringLiteral("companies/c1/auditLog/");
    const store::Map t2{{"operatorUid", "none"}, {"tableId", "T2"}, {"lines", store::List{line("KAFE")}}};
    // T3 holds two KAFE, and the invoices that replace it must add up to that: 1 + 1 in two parts
    // passes and so does 2 in one. An invoice for 5 sells too many, and one for 1 leaves a coffee
    // unaccounted for once T3 is deleted.
    const store::Map t3{{"operatorUid", "plain"}, {"tableId", "T3"}, {"lines", store::List{line("KAFE", "", 0, 2)}}};
    // The "none" case puts its own uid over this cancelledByUid, so it is refused for the missing
    // right and not for naming someone else.
    const store::Map cancelled{{"status", "cancelled"}, {"cancelledByUid", "all"}};
    // Its iic differs from the seeded A1, so it can be told from the stored record even when T1 is
    // deleted and set again in the same commit.
    const store::Map fakeRound{{"invoiceNumber", "777/2026"}, {"iic", "DEADBEEF"}, {"roundNumber", 1}};
    // Several refusals sit beside a near twin that passes, so that one detail decides. Merging T1
    // into T4 passes when T4 gains the KAFE line and fails when T4 only gets a note; "plain" may
    // complete K1 as non-fiscal under its holder "none" or under itself, but not under "all".
    // After a change to the rules, look at both halves of such a pair.
    const BatchCase cases[] = {
        // Discounts and prices.
        {"a discount written with the completion", "plain", {{Do::Update, tickets + "K1",
            {{"status", "completed"}, {"nonFiscal", true}, {"discountType", "percent"}, {"discountValue", 90}}}}, false},
        {"a line's price lowered", "none", {{Do::Update, orders + "T2", {{"lines", store::List{line("KAFE", "", 0, 1, 1)}}}}}, false},
        {"a price no catalogue gives on a new line", "none",
            {{Do::Update, orders + "T2", {{"lines", store::List{line("KAFE"), line("UJE", "", 0, 1, 7)}}}}}, false},
        {"a negative quantity", "none", {{Do::Update, orders + "T2", {{"lines", store::List{line("KAFE", "", 0, -3)}}}}}, false},
        {"a line repriced by the catalogue", "none",
            {{Do::Update, orders + "T2", {{"lines", store::List{line("KAFE", "", 0, 1, 150)}}}}}, true},
        {"a price changed with the discount right", "all", {{Do::Update, orders + "T1",
            {{"lines", store::List{line("KAFE", "", 0, 1, 1)}}}}}, true},
        // Round records and other fiscal members.
        {"an order removed and made again with forged round records", "all",
            {{Do::Delete, orders + "T1", {}},
             {Do::Set, orders + "T1", with(kOrderT1, {{"fiscalOrders", store::List{fakeRound}}})}}, false},
        {"an order moved to another table with its round records", "all",
            {{Do::Set, orders + "T8", with(kOrderT1, {{"tableId", "T8"}})}, {Do::Delete, orders + "T1", {}}}, true},
        {"an order moved with forged round records", "all",
            {{Do::Set, orders + "T8", with(kOrderT1, {{"tableId", "T8"}, {"fiscalOrders", store::List{fakeRound}}})},
             {Do::Delete, orders + "T1", {}}}, false},
        {"a fiscal total written on an order", "all", {{Do::Update, orders + "T1", {{"total", 1}}}}, false},
        // Removing an order or a ticket.
        {"an order deleted outright", "none", {{Do::Delete, orders + "T2", {}}}, false},
        {"an order cancelled without the right", "none",
            {{Do::Set, kBu1 + "/cancelledOrders/x", with(t2, with(cancelled, {{"originalTableId", "T2"}, {"cancelledByUid", "none"}}))},
             {Do::Delete, orders + "T2", {}}, {Do::Set, auditLog + "a1", audit("none", "order.cancelled", "x")}}, false},
        {"an order cancelled with the right and its audit record", "all",
            {{Do::Set, kBu1 + "/cancelledOrders/x", with(kOrderT1, with(cancelled, {{"originalTableId", "T1"}}))},
             {Do::Delete, orders + "T1", {}}, {Do::Set, auditLog + "a1", audit("all", "order.cancelled", "x")}}, true},
        {"an order cancelled without its audit record", "all",
            {{Do::Set, kBu1 + "/cancelledOrders/x", with(kOrderT1, with(cancelled, {{"originalTableId", "T1"}}))},
             {Do::Delete, orders + "T1", {}}}, false},
        {"a ticket cancelled without the right", "none",
            {{Do::Update, tickets + "K1", {{"status", "cancelled"}}},
             {Do::Set, auditLog + "a1", audit("none", "ticket.cancelled", "K1")}}, false},
        {"a ticket cancelled without its audit record", "plain", {{Do::Update, tickets + "K1", {{"status", "cancelled"}}}}, false},
        {"a ticket cancelled with the right and its audit record", "plain",
            {{Do::Update, tickets + "K1", {{"status", "cancelled"}}},
             {Do::Set, auditLog + "a1", audit("plain", "ticket.cancelled", "K1")}}, true},
        {"an order merged into another", "all",
            {{Do::Update, orders + "T4", {{"lines", store::List{line("UJE"), line("KAFE")}}}}, {Do::Delete, orders + "T1", {}}}, true},
        {"an order merged into another that drops its lines", "all",
            {{Do::Update, orders + "T4", {{"note", "x"}}}, {Do::Delete, orders + "T1", {}}}, false},
        // Invoices and completions.
        {"a non-fiscal invoice without the right, with a full discount", "none",
            {{Do::Set, invoices + "I2", with(t2, {{"nonFiscal", true}, {"discountType", "percent"}, {"discountValue", 100}})},
             {Do::Delete, orders + "T2", {}}}, false},
        {"a non-fiscal invoice with a discount the order did not have", "plain",
            {{Do::Set, invoices + "I2", with(t3, {{"nonFiscal", true}, {"discountType", "percent"}, {"discountValue", 100}})},
             {Do::Delete, orders + "T3", {}}}, false},
        {"a non-fiscal invoice of the whole order", "plain",
            {{Do::Set, invoices + "I2", with(t3, {{"nonFiscal", true}})}, {Do::Delete, orders + "T3", {}}}, true},
        {"an order split into two non-fiscal invoices", "plain",
            {{Do::Set, invoices + "I2", with(t3, {{"nonFiscal", true}, {"lines", store::List{line("KAFE")}}, {"splitGroup", "1/2"}})},
             {Do::Set, invoices + "I3", with(t3, {{"nonFiscal", true}, {"lines", store::List{line("KAFE")}}, {"splitGroup", "2/2"}})},
             {Do::Delete, orders + "T3", {}}}, true},
        {"an invoice selling more than the order", "plain",
            {{Do::Set, invoices + "I2", with(t3, {{"nonFiscal", true}, {"lines", store::List{line("KAFE", "", 0, 5)}}})},
             {Do::Delete, orders + "T3", {}}}, false},
        {"an invoice of part of the order, the rest dropped", "plain",
            {{Do::Set, invoices + "I2", with(t3, {{"nonFiscal", true}, {"lines", store::List{line("KAFE")}}})},
             {Do::Delete, orders + "T3", {}}}, false},
        {"an order opened under another operator", "none",
            {{Do::Set, orders + "T9", {{"operatorUid", "all"}, {"lines", store::List{}}}}}, false},
        {"a ticket completed neither fiscal nor marked non-fiscal", "plain", {{Do::Update, tickets + "K1", {{"status", "completed"}}}}, false},
        {"a ticket completed non-fiscal with the right", "plain",
            {{Do::Update, tickets + "K1", {{"status", "completed"}, {"nonFiscal", true}}}}, true},
        {"a ticket completed in the name of the operator who takes the payment", "plain",
            {{Do::Update, tickets + "K1", {{"status", "completed"}, {"nonFiscal", true}, {"operatorUid", "plain"}}}}, true},
        {"a ticket completed in a third operator's name", "plain",
            {{Do::Update, tickets + "K1", {{"status", "completed"}, {"nonFiscal", true}, {"operatorUid", "all"}}}}, false},
        {"an open ticket taken over by another operator", "plain", {{Do::Update, tickets + "K1", {{"operatorUid", "plain"}}}}, false},
        {"a discounted ticket paid in two parts, each with a share", "plain",
            {{Do::Update, tickets + "K2", {{"status", "completed"}, {"lines", store::List{line("KAFE", "value", 5)}},
                                          {"discountType", "value"}, {"discountValue", 5}}},
             {Do::Set, tickets + "K3", with(kTicketK2, {{"status", "completed"}, {"splitFromTicketId", "K2"},
                                                       {"lines", store::List{line("UJE")}}, {"discountType", "value"},
                                                       {"discountValue", 4.5}})}}, true},
        {"a ticket's parts with more discount than it had", "plain",
            {{Do::Update, tickets + "K2", {{"status", "completed"}, {"lines", store::List{line("KAFE", "value", 5)}},
                                          {"discountType", "value"}, {"discountValue", 50}}},
             {Do::Set, tickets + "K3", with(kTicketK2, {{"status", "completed"}, {"splitFromTicketId", "K2"},
                                                       {"lines", store::List{line("UJE")}}, {"discountType", "value"},
                                                       {"discountValue", 50}})}}, false},
        {"a completed ticket made from nothing", "plain",
            {{Do::Set, tickets + "K9", with(kTicketK2, {{"status", "completed"}})}}, false},
        {"a completed ticket reopened", "all", {{Do::Update, tickets + "S1", {{"status", "open"}}}}, false},
        // Returns.
        {"a return of 50.00 against a 1.00 sale", "all",
            {{Do::Set, returns + "r1", with(kReturnOfS1, {{"sourceId", "S2"}, {"lines", store::List{line("UJE", "", 0, 1, 1)}},
                                                          {"total", 50}})}}, false},
        {"a second full return of a sale", "all",
            {{Do::Set, returns + "r1", with(kReturnOfS1, {{"lines", store::List{line("KAFE", "", 0, 2)}}, {"total", 200}})}}, false},
        {"two returns in one commit past what was sold", "all",
            {{Do::Set, returns + "r1", kReturnOfS1}, {Do::Set, returns + "r2", kReturnOfS1}}, false},
        {"a return at a higher price than sold", "all",
            {{Do::Set, returns + "r1", with(kReturnOfS1, {{"lines", store::List{line("KAFE", "", 0, 1, 900)}}})}}, false},
        {"a return under another operator", "all",
            {{Do::Set, returns + "r1", with(kReturnOfS1, {{"operatorUid", "none"}})}}, false},
        {"a fiscalised sale returned without its correction invoice", "all",
            {{Do::Set, returns + "r1", with(kReturnOfS1, {{"sourceCollection", "invoices"}, {"sourceId", "I1"}, {"lines", store::List{}},
                                                          {"total", 0}})}}, false},
        {"the rest of a sale returned", "all", {{Do::Set, returns + "r1", kReturnOfS1}}, true},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

}  // namespace

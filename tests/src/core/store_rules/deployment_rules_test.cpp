// The deployment's store rules, on a real database: each case is one read or write of
// a till's operator, allowed or refused with "permission-denied".
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/store_rules/deployment_rules.h"
#include "platform/store/store.h"
#include "tests/support/async_helpers.h"

namespace {

const QString kBu1 = QStringLiteral("companies/c1/businessUnits/bu1");

store::Map user(std::initializer_list<const char*> units, std::optional<bool> rights) {
    store::List list;
    for (const char* u : units) list.emplace_back(u);
    store::Map doc{{"displayName", "x"}, {"businessUnitIds", list}};
    if (rights)
        for (const char* key : {"canApplyDiscounts", "canVoidInvoices", "canSkipFiscalization", "canCancelOrders"})
            doc.insert(key, *rights);
    return doc;
}

store::Map line(const char* code, const char* discountType = "", double discountValue = 0) {
    return {{"itemCode", code}, {"unitPrice", 100}, {"qty", 1}, {"roundNumber", 0},
            {"discountType", discountType}, {"discountValue", discountValue}};
}

// The deployment's data as the back office and the cloud left it.
void seed(const store::Database& admin) {
    auto put = [&](const QString& path, const store::Map& data) { testsupport::await(admin.doc(path).set(data)); };
    put("companies/c1", {{"name", "C1"}});
    put("companies/c2", {{"name", "C2"}});
    put("companies/c1/users/all", user({"bu1", "bu2"}, true));
    put("companies/c1/users/none", user({"bu1"}, false));
    put("companies/c1/users/plain", user({"bu1"}, std::nullopt));  // every right at its default
    put("companies/c2/users/other", user({"bu9"}, true));
    put(kBu1, {{"name", "BU1"}});
    put("companies/c1/businessUnits/bu2", {{"name", "BU2"}});
    put("companies/c1/ITEM/KAFE", {{"Code", "KAFE"}});
    put(kBu1 + "/orders/T1", {{"operatorUid", "all"}, {"lines", store::List{line("KAFE")}},
                              {"fiscalOrders", store::List{store::Map{{"iic", "A1"}, {"roundNumber", 1}}}}});
    put(kBu1 + "/orders/T2", {{"operatorUid", "none"}, {"lines", store::List{line("KAFE")}}});
    put(kBu1 + "/tickets/K1", {{"status", "open"}, {"operatorUid", "none"}, {"lines", store::List{line("KAFE")}}});
    put(kBu1 + "/tickets/K2", {{"status", "open"}, {"discountType", "percent"}, {"discountValue", 10},
                               {"lines", store::List{line("KAFE", "value", 5)}}});
    put(kBu1 + "/invoices/I1", {{"fiscal", store::Map{{"iic", "B2"}}}});
}

enum class Do { Get, List, Set, Update, Delete };

struct Case {
    const char* name;
    QString uid;
    Do op;
    QString path;
    store::Map data;
    bool allowed;
};

void run(const Case& c) {
    QTemporaryDir dir;
    const QString file = dir.filePath("store.db");
    store::Database::Settings adminSettings;
    adminSettings.admin = true;
    seed(store::Database(file, adminSettings));
    store::Database till(file);
    till.setRules(&tolv::store_rules::evaluate);
    till.setAuthUid(c.uid);
    try {
        switch (c.op) {
        case Do::Get: testsupport::await(till.doc(c.path).get(store::Source::Server)); break;
        case Do::List: testsupport::await(till.collection(c.path).get(store::Source::Server)); break;
        case Do::Set: testsupport::await(till.doc(c.path).set(c.data)); break;
        case Do::Update: testsupport::await(till.doc(c.path).update(c.data)); break;
        case Do::Delete: testsupport::await(till.doc(c.path).remove()); break;
        }
        EXPECT_TRUE(c.allowed) << "allowed, should be refused";
    } catch (const store::StoreException& e) {
        EXPECT_EQ(e.code(), "permission-denied");
        EXPECT_FALSE(c.allowed) << "refused: " << e.message().toStdString();
    }
}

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

TEST(DeploymentRules, ATableHeldByAnotherOperatorIsRefused) {
    const store::Map lines{{"lines", store::List{line("KAFE"), line("UJE")}}};
    const Case cases[] = {
        {"another's order edited", "none", Do::Update, kBu1 + "/orders/T1", lines, false},
        {"another's order replaced", "none", Do::Set, kBu1 + "/orders/T1", {{"operatorUid", "none"}}, false},
        {"another's order deleted", "none", Do::Delete, kBu1 + "/orders/T1", {}, false},
        {"own order edited", "all", Do::Update, kBu1 + "/orders/T1", lines, true},
        {"a free table taken", "none", Do::Set, kBu1 + "/orders/T9", {{"operatorUid", "none"}, {"lines", store::List{}}}, true},
        {"a moved order keeps its round records", "all", Do::Set, kBu1 + "/orders/T8",
         {{"operatorUid", "all"}, {"fiscalOrders", store::List{store::Map{{"iic", "A1"}}}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST(DeploymentRules, RightsOfTheUserDocument) {
    const store::Map cancelled{{"status", "cancelled"}};
    const store::Map discount{{"discountType", "percent"}, {"discountValue", 10}};
    const store::Map lineDiscount{{"lines", store::List{line("KAFE", "percent", 50)}}};
    const store::Map nonFiscal{{"nonFiscal", true}};
    const store::Map cancelledCopy{{"status", "cancelled"}, {"originalTableId", "T2"}};
    const store::Map ret{{"sourceId", "I1"}, {"total", 100}};
    const Case cases[] = {
        {"cancel a ticket without the right", "none", Do::Update, kBu1 + "/tickets/K1", cancelled, false},
        {"cancel a ticket with it", "all", Do::Update, kBu1 + "/tickets/K1", cancelled, true},
        {"cancel a ticket by default", "plain", Do::Update, kBu1 + "/tickets/K1", cancelled, true},
        {"cancel an order without the right", "none", Do::Set, kBu1 + "/cancelledOrders/x", cancelledCopy, false},
        {"cancel an order by default", "plain", Do::Set, kBu1 + "/cancelledOrders/x", cancelledCopy, true},
        {"a discount without the right", "none", Do::Update, kBu1 + "/tickets/K1", discount, false},
        {"a discount by default", "plain", Do::Update, kBu1 + "/tickets/K1", discount, false},
        {"a discount with the right", "all", Do::Update, kBu1 + "/tickets/K1", discount, true},
        {"a line discount without the right", "none", Do::Update, kBu1 + "/orders/T2", lineDiscount, false},
        {"lines without discounts", "none", Do::Update, kBu1 + "/orders/T2", {{"lines", store::List{line("KAFE"), line("UJE")}}}, true},
        {"an existing discount kept on new lines", "none", Do::Update, kBu1 + "/tickets/K2",
         {{"lines", store::List{line("KAFE", "value", 5), line("UJE")}}}, true},
        {"a discounted ticket completed in parts", "none", Do::Update, kBu1 + "/tickets/K2",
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

TEST(DeploymentRules, FiscalMembersAreTheCloudsAlone) {
    const store::Map fiscal{{"fiscal", store::Map{{"iic", "FAKE"}, {"invoiceNumber", "9/2026"}}}};
    const Case cases[] = {
        {"a ticket given fiscal numbers", "all", Do::Update, kBu1 + "/tickets/K1", fiscal, false},
        {"an invoice made with fiscal numbers", "all", Do::Set, kBu1 + "/invoices/I2", fiscal, false},
        {"a non-fiscal invoice", "all", Do::Set, kBu1 + "/invoices/I2", {{"nonFiscal", true}}, true},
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

}  // namespace

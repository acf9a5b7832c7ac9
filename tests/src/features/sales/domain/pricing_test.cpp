/*
 * Checks pricing against a whole catalogue, where customer codes must first be turned into price
 * levels. priceForCode works on an item at hand, while pricerFor returns a function that looks the
 * item up by code and can be handed to TicketLine::withQty. Most tests start from the catalogue
 * built by catalog(), whose item order and duplicate codes are part of what is tested. The last
 * two tests turn to the catalogue's own group filter, sales mode and empty state.
 */
#include <gtest/gtest.h>

#include "features/sales/domain/pricing.h"
#include "features/sales/domain/sales_catalog.h"

namespace {

using namespace tolv;

PosItem item(const char* code, double basePrice, std::vector<SalesPriceEntry> rows) {
    PosItem i;
    i.code = code;
    i.basePrice = basePrice;
    i.salesPrices = std::move(rows);
    return i;
}

// Level "2" for the hotel, level "3" for the default walk-in customer.
SalesCatalog catalog() {
    SalesCatalog c;
    c.items = std::make_shared<const CatalogItems>(std::vector<PosItem>{
        item("ESP", 0, {{"2", 1.1, 0}, {"2", 0.9, 10}, {"3", 1.4, 0}}),
        item("TEA", 2, {{"2", 1.5, 0}}),
        item("WATER", 0, {{"3", 0.8, 0}}),
        item("DUP", 5, {}),
        item("DUP", 6, {}),
    });
    // HOTEL appears twice so that the level shows which entry was used: the first gives "2", and
    // no item has rows for "9".
    c.customers = {{"HOTEL", "Hotel", "2"}, {"WALKIN", "Walk-in", "3"}, {"HOTEL", "Shadowed", "9"}, {"NOLEVEL", "x", ""}};
    c.defaultCustomerCode = "WALKIN";
    return c;
}

}  // namespace

TEST(PriceForCode, LevelsComeFromTheCustomerAndTheDefaultCustomer) {
    const SalesCatalog c = catalog();
    // Items are taken by position, so reordering the list in catalog() would change what the cases
    // below test. The references stay valid because c keeps the list alive.
    const PosItem& esp = c.items->list()[0];
    const PosItem& water = c.items->list()[2];
    struct Case {
        const char* name;
        const PosItem& item;
        std::optional<QString> customer;
        double qty;
        double price;
    };
    const Case cases[] = {
        {"customer's level (first match wins)", esp, "HOTEL", 1, 1.1},
        {"customer's level at a quantity", esp, "HOTEL", 12, 0.9},
        {"unknown customer: no level 1, no base price, default level", esp, "NOBODY", 1, 1.4},
        {"no customer code", esp, std::nullopt, 1, 1.4},
        {"customer without level", esp, "NOLEVEL", 1, 1.4},
        {"default level of another item", water, "HOTEL", 1, 0.8},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.name);
        EXPECT_DOUBLE_EQ(priceForCode(x.item, x.customer, c, x.qty), x.price);
    }
    EXPECT_DOUBLE_EQ(priceForCode(esp, "HOTEL", c), 1.1);  // quantity 1 by default
}

TEST(PriceForCode, DefaultCustomerUnsetOrUnmatchedGivesNoDefaultLevel) {
    SalesCatalog c = catalog();
    const PosItem esp = c.items->list()[0];
    c.defaultCustomerCode.reset();
    // ESP has no level-1 row and a base price of 0, so without a default level nothing remains and
    // the price is 0.
    EXPECT_EQ(priceForCode(esp, std::nullopt, c), 0);
    c.defaultCustomerCode = "GONE";
    EXPECT_EQ(priceForCode(esp, std::nullopt, c), 0);
    EXPECT_EQ(priceForCode(esp, "HOTEL", c), 1.1);
}

TEST(PricerFor, FindsItemsByCodeAndPricesThemLikePriceForCode) {
    const SalesCatalog c = catalog();
    const Pricer hotel = pricerFor(QString("HOTEL"), c);
    EXPECT_EQ(hotel("ESP", 1), 1.1);
    EXPECT_EQ(hotel("ESP", 10), 0.9);
    EXPECT_EQ(hotel("TEA", 1), 1.5);
    EXPECT_EQ(hotel("GONE", 1), std::nullopt);
    // Duplicate items resolve the opposite way from duplicate customers, where the first entry
    // wins.
    EXPECT_EQ(hotel("DUP", 1), 6.0);  // of two items with one code the later wins

    const Pricer walkIn = pricerFor(std::nullopt, c);
    for (const PosItem& i : c.items->list()) {
        SCOPED_TRACE(i.code.toStdString());
        // The loop would hand the first DUP to priceForCode and get 5, while the pricer finds the
        // later one and says 6, so the comparison holds only for unique codes.
        if (i.code == "DUP") continue;
        EXPECT_EQ(walkIn(i.code, 3), priceForCode(i, std::nullopt, c, 3));
    }
}

TEST(PricerFor, RepricesLinesThroughWithQty) {
    const SalesCatalog c = catalog();
    TicketLine l;
    l.itemCode = "ESP";
    l.unitPrice = 1.1;
    l.qty = 1;
    const TicketLine ten = l.withQty(10, pricerFor(QString("HOTEL"), c));
    EXPECT_EQ(ten.unitPrice, 0.9);
    l.itemCode = "GONE";
    EXPECT_EQ(l.withQty(10, pricerFor(QString("HOTEL"), c)).unitPrice, 1.1);  // no price: kept
}

TEST(PricerFor, OutlivesTheCatalogueItCameFrom) {
    Pricer p;
    {
        // The catalogue is destroyed at the end of this block, before the pricer is called. The
        // pricer must therefore keep the items and levels it needs itself; a reference to c would
        // dangle.
        const SalesCatalog c = catalog();
        p = pricerFor(QString("HOTEL"), c);
    }
    EXPECT_EQ(p("TEA", 1), 1.5);
}

TEST(SalesCatalog, VisibleGroupsAndTablesMode) {
    SalesCatalog c;
    c.groups = {{"BAR", "Bar"}, {"FOOD", "Food"}, {"WINE", "Wine"}};
    EXPECT_EQ(c.visibleGroups(), c.groups);  // no list shows all
    // Codes in the list act only as a filter: "GONE" matches no group and is ignored, and the
    // order of the list has no effect on the result.
    c.visibleItemGroupCodes = QStringList{"WINE", "BAR", "GONE"};
    EXPECT_EQ(c.visibleGroups(), (std::vector<ItemGroup>{{"BAR", "Bar"}, {"WINE", "Wine"}}));  // catalogue order
    c.visibleItemGroupCodes = QStringList{};
    EXPECT_TRUE(c.visibleGroups().empty());  // an empty list hides every group

    EXPECT_FALSE(c.isTablesMode());  // "simple" by default
    // The mode is compared exactly, so capitals do not switch tables on.
    c.salesMode = "TABLES";
    EXPECT_FALSE(c.isTablesMode());
    c.salesMode = "tables";
    EXPECT_TRUE(c.isTablesMode());
}

TEST(SalesCatalog, EmptyCatalogueHasNoItems) {
    const SalesCatalog c;
    // A default catalogue still holds a list object. The assertion stops the test here if it does
    // not, since the next lines dereference it.
    ASSERT_TRUE(c.items);
    EXPECT_TRUE(c.items->list().empty());
    EXPECT_EQ(c.items->findByCode("X"), nullptr);
    EXPECT_EQ(pricerFor(QString("A"), c)("X", 1), std::nullopt);
}

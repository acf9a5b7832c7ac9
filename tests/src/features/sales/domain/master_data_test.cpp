/*
 * Checks how master-data records are read from store maps. The fromDoc readers take the record's
 * code as a separate argument, whereas Zone::fromMap finds the id inside the map itself. Absent
 * fields take defaults, and a value of the wrong kind throws RecordFormatError. Each test builds
 * its own data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "core/records/record_format_error.h"
#include "features/sales/domain/item_category.h"
#include "features/sales/domain/item_group.h"
#include "features/sales/domain/pos_customer.h"
#include "features/sales/domain/pos_location.h"
#include "features/sales/domain/zone.h"

using namespace tolv;

TEST(MasterData, BlankDescriptionsFallBackToTheIdentity) {
    struct Case {
        const char* name;
        store::Map data;
        const char* description;
    };
    const Case cases[] = {
        {"described", {{"description", " Bar "}}, " Bar "},
        {"absent", {}, "K1"},
        {"null", {{"description", nullptr}}, "K1"},
        {"blank", {{"description", "  "}}, "K1"},
    };
    // One map goes through all four readers, so they must share one fallback rule. Blankness is
    // judged on trimmed text, but the stored text keeps its spaces, as " Bar " shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ItemGroup::fromDoc("K1", c.data), (ItemGroup{"K1", c.description}));
        EXPECT_EQ(PosLocation::fromDoc("K1", c.data), (PosLocation{"K1", c.description}));
        EXPECT_EQ(PosCustomer::fromDoc("K1", c.data).description, c.description);
        EXPECT_EQ(ItemCategory::fromDoc("K1", c.data).description, c.description);
    }
}

TEST(MasterData, CustomersAndCategories) {
    EXPECT_EQ(PosCustomer::fromDoc("C1", {{"description", "Hotel"}, {"priceLevel", "2"}}),
              (PosCustomer{"C1", "Hotel", "2"}));
    EXPECT_EQ(PosCustomer::fromDoc("C1", {}).priceLevel, "");

    // The elements of the list are turned into text whatever their kind, so 10 becomes "10" and
    // null becomes "null" instead of being dropped.
    const ItemCategory c =
        ItemCategory::fromDoc("HOT", {{"groupCodes", store::List{"BAR", 10, 1.5, true, nullptr}}});
    EXPECT_EQ(c.groupCodes, (QStringList{"BAR", "10", "1.5", "true", "null"}));
    EXPECT_TRUE(ItemCategory::fromDoc("HOT", {}).groupCodes.isEmpty());
}

TEST(MasterData, WrongKindsFailTheRecord) {
    EXPECT_THROW(ItemGroup::fromDoc("G", {{"description", 1}}), RecordFormatError);
    EXPECT_THROW(PosLocation::fromDoc("L", {{"description", true}}), RecordFormatError);
    EXPECT_THROW(PosCustomer::fromDoc("C", {{"priceLevel", 2}}), RecordFormatError);
    // A lone text is not wrapped into a list of one; the field itself must be a list.
    EXPECT_THROW(ItemCategory::fromDoc("K", {{"groupCodes", "BAR"}}), RecordFormatError);
    EXPECT_THROW(Zone::fromMap({{"id", 1}}), RecordFormatError);
    EXPECT_THROW(Zone::fromMap({{"tables", store::Map{}}}), RecordFormatError);
    // A bad field inside one table fails the whole zone, although an element that is no map at all
    // is merely skipped.
    EXPECT_THROW(Zone::fromMap({{"tables", store::List{store::Map{{"name", 5}}}}}), RecordFormatError);
}

TEST(Zone, ReadsItsTablesInOrderSkippingNonMaps) {
    const Zone z = Zone::fromMap(
        {{"id", "Z1"},
         {"name", "Terrace"},
         {"tables", store::List{store::Map{{"id", "T2"}, {"name", "2"}}, "T3", store::Map{{"id", "T1"}}, 4}}});
    EXPECT_EQ(z.id, "Z1");
    EXPECT_EQ(z.name, "Terrace");
    // "T3" and 4 are dropped, T2 stays ahead of T1 without sorting, and T1's absent name reads as
    // "".
    EXPECT_EQ(z.tables, (std::vector<ZoneTable>{{"T2", "2"}, {"T1", ""}}));

    const Zone bare = Zone::fromMap({});
    EXPECT_EQ(bare.id, "");
    EXPECT_EQ(bare.name, "");
    EXPECT_TRUE(bare.tables.empty());
}

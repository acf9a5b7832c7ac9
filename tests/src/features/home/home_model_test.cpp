/*
 * Checks the home screen's decisions without any widgets: which view to show, which zones and
 * tables an operator sees, what the statistics count and who may open an occupied table. The
 * functions under test take their data as arguments, so zone() and order() build small inputs in
 * place; the exception is the language, a global that the last test changes and puts back.
 */
#include <gtest/gtest.h>

#include "core/i18n/app_lang.h"
#include "features/home/domain/home_choice.h"
#include "features/home/domain/tables_overview.h"

using namespace tolv;

namespace {

TEST(HomeChoice, TheShiftDecidesBeforeTheCatalogue) {
    using L = LoadState;
    using V = HomeView;
    struct Case {
        L shift;
        bool open;
        L catalog;
        const char* mode;
        V view;
    };
    // The rows follow the order of the decision: a failed shift wins even when marked open, a
    // loaded but closed shift leads to opening one whatever the catalogue's state, and the mode
    // counts once both are loaded. It must equal tables exactly; an empty mode or Tables gives the
    // counter.
    const Case cases[] = {
        {L::loading, false, L::loaded, "tables", V::loading},
        {L::failed, false, L::loaded, "tables", V::shiftFailed},
        {L::failed, true, L::failed, "tables", V::shiftFailed},
        {L::loaded, false, L::loading, "tables", V::openShift},
        {L::loaded, false, L::failed, "tables", V::openShift},
        {L::loaded, true, L::loading, "tables", V::loading},
        {L::loaded, true, L::failed, "tables", V::catalogFailed},
        {L::loaded, true, L::loaded, "tables", V::tables},
        {L::loaded, true, L::loaded, "simple", V::counter},
        {L::loaded, true, L::loaded, "", V::counter},
        {L::loaded, true, L::loaded, "Tables", V::counter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseHomeView(c.shift, c.open, c.catalog, c.mode), c.view)
            << int(c.shift) << c.open << int(c.catalog) << c.mode;
}

Zone zone(const QString& id, QStringList tables) {
    Zone z;
    z.id = id;
    z.name = "Zone " + id;
    for (const QString& t : tables) z.tables.push_back({t, "T" + t});
    return z;
}

// One line of quantity 1 makes the total equal the price. The id is the table's, so two orders for
// one table can differ in price alone.
Ticket order(const QString& table, double price, const QString& uid = "u1", const QString& name = "Arta") {
    Ticket t;
    t.id = table;
    t.tableId = table;
    t.operatorUid = uid;
    t.operatorName = name;
    TicketLine l;
    l.unitPrice = price;
    l.qty = 1;
    t.lines.push_back(l);
    return t;
}

TEST(TablesOverview, ZonesFollowTheOperatorsListForTheUnit) {
    const std::vector<Zone> zones{zone("z1", {"1"}), zone("z2", {"2"}), zone("z3", {"3"})};
    OperatorPermissions rights;
    EXPECT_EQ(visibleZones(zones, rights, "bu1").size(), 3u);
    rights.allowedZoneIds.insert("bu2", {"z1"});
    EXPECT_EQ(visibleZones(zones, rights, "bu1").size(), 3u) << "another unit's list does not apply";
    // The set filters and does not sort: the result keeps the order of the zones passed in.
    rights.allowedZoneIds.insert("bu1", {"z3", "z1"});
    const auto shown = visibleZones(zones, rights, "bu1");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, "z1");
    EXPECT_EQ(shown[1].id, "z3");
    // Insert replaces the unit's earlier list. A list that matches nothing hides all zones, unlike
    // a missing list, which shows them all.
    rights.allowedZoneIds.insert("bu1", {"elsewhere"});
    EXPECT_TRUE(visibleZones(zones, rights, "bu1").empty());
}

TEST(TablesOverview, FilterAppliesInTheSmartThemeOnly) {
    QMap<QString, Ticket> orders{{"1", order("1", 5)}};
    QSet<QString> pending{"1", "3"};
    // Holds pointers to the two locals, which must outlive it. Table 1 has an order, table 3 is
    // merely pending and table 2 is neither.
    const TableFacts facts{&orders, &pending};
    struct Case {
        TableFilter filter;
        QString table;
        bool passes;
    };
    const Case cases[] = {
        {TableFilter::all, "2", true},       {TableFilter::free, "1", false},     {TableFilter::free, "2", true},
        {TableFilter::occupied, "1", true},  {TableFilter::occupied, "2", false}, {TableFilter::pending, "3", true},
        {TableFilter::pending, "2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passesFilter(true, c.filter, c.table, facts), c.passes) << int(c.filter) << c.table.toStdString();
        EXPECT_TRUE(passesFilter(false, c.filter, c.table, facts));
    }
}

TEST(TablesOverview, StatisticsCountEachVisibleTableOnce) {
    const std::vector<Zone> visible{zone("z1", {"1", "2", "3"}), zone("z2", {"3", "4"})};
    const std::vector<Ticket> orders{order("1", 10.4), order("3", 5), order("9", 100), order("3", 7)};
    const TableStats s = tableStats(visible, orders, {"3", "4", "9"});
    // Table 3 is in both zones but counts once, giving 4 tables. Table 9 is in no visible zone, so
    // its order and pending mark are ignored. Of the two orders for table 3 the later one stands:
    // 10.4 + 7 = 17.4.
    EXPECT_EQ(s, (TableStats{4, 2, 2, 2, 17.4}));
    EXPECT_EQ(tableStats({}, orders, {}), (TableStats{0, 0, 0, 0, 0}));

    Ticket noTable = order("5", 3);
    noTable.tableId.reset();
    // The order without a table is dropped and the two for table 3 share one entry, which leaves
    // 1.
    EXPECT_EQ(ordersByTable({noTable, order("3", 5), order("3", 7)}).size(), 1u);
    EXPECT_DOUBLE_EQ(ordersByTable({order("3", 5), order("3", 7)}).value("3").total(), 7);
}

TEST(TablesOverview, PlanOrCardsAndWhoMayOpenATable) {
    EXPECT_TRUE(showsPlan(std::nullopt, true));
    EXPECT_FALSE(showsPlan(std::nullopt, false));
    EXPECT_TRUE(showsPlan(QString("plan"), false));
    EXPECT_FALSE(showsPlan(QString("grid"), true));

    const AppLang saved = AppI18n::lang();
    AppI18n::setLang(AppLang::en);
    const Ticket mine = order("1", 5, "u1", "Arta");
    const Ticket theirs = order("2", 5, "u2", "Besnik");
    const Ticket nameless = order("3", 5, "u2", "");
    EXPECT_EQ(occupiedRefusal(nullptr, QString("u1")), std::nullopt);
    EXPECT_EQ(occupiedRefusal(&mine, QString("u1")), std::nullopt);
    EXPECT_EQ(occupiedRefusal(&theirs, QString("u1")), QString("This table is occupied by Besnik"));
    EXPECT_EQ(occupiedRefusal(&nameless, QString("u1")), QString("This table is occupied by another operator"));
    // With no known operator even the order that passed for u1 is refused, as there is no uid to
    // match it with.
    EXPECT_EQ(occupiedRefusal(&mine, std::nullopt), QString("This table is occupied by Arta"));
    AppI18n::setLang(saved);
}

}  // namespace

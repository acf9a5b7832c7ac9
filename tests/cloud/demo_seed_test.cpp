// seed-demo: idempotent, and the demo's documents in the shapes the till reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <map>

#include "cloud/demo/demo_data.h"
#include "cloud/demo/demo_seeder.h"
#include "tests/cloud/in_process_cloud.h"

namespace {

using cloudtest::InProcessCloud;
using cloudtest::kTestPinSuffix;

// Every row of every table of the file, as text: the whole database.
std::map<QString, QStringList> dumpDatabase(const QString& path) {
    // Reads the file through a connection of its own, past the store's classes, so the comparison
    // does not rely on the code under test.
    sqlite3* db = nullptr;
    std::map<QString, QStringList> out;
    // Opening read-only does not create a missing file. A failure gives an empty map, which the
    // caller has to rule out before comparing two dumps.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
    QStringList tables;
    sqlite3_stmt* st = nullptr;
    // The table names are collected first and the statement is finalized, so the same handle can
    // serve the per-table queries below. The length -1 makes SQLite read the text up to its
    // terminating zero.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString& table : tables) {
        // The quotes make the name an identifier even where it would clash with an SQL keyword.
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\"";
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        QStringList rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            // Cells are read as bytes and written in hex, so binary content and zero bytes
            // survive, and the separator cannot occur inside a cell. SQLite turns a number into
            // its text first: the integer 12 becomes 3132.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                cells << QString::fromLatin1(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                                        sqlite3_column_bytes(st, c)).toHex());
            rows << cells.join(QLatin1Char('|'));
        }
        // Each prepared statement is finalized before the handle is reused for the next table; a
        // statement left open would also keep sqlite3_close from closing the connection.
        sqlite3_finalize(st);
        // A SELECT without ORDER BY promises no order, so the rows are sorted to make two dumps
        // comparable.
        rows.sort();
        out[table] = rows;
    }
    sqlite3_close(db);
    return out;
}

// Blocks until the read is done. The collection is given without a leading slash, because the
// prefix already ends in one, and may be nested, as in businessUnits/restaurant/printers.
store::QuerySnapshot query(InProcessCloud& cloud, const QString& collection) {
    return testsupport::await(cloud.services().db().collection(QStringLiteral("companies/demo-bregdeti/") + collection).get());
}

// Unlike in query, the path must begin with a slash: /ITEM/KAF-001 is appended to the company's
// own path as it stands.
store::DocumentSnapshot doc(InProcessCloud& cloud, const QString& path) {
    return testsupport::await(cloud.services().db().doc(QStringLiteral("companies/demo-bregdeti") + path).get());
}

TEST(SeedDemo, SeedingTwiceLeavesTheSameDatabase) {
    InProcessCloud cloud;  // seeded once
    const auto before = dumpDatabase(cloud.databasePath());
    // Two failed reads would both be empty and compare as equal, so an empty first dump ends the
    // test.
    ASSERT_FALSE(before.empty());
    const cloud::SeedReport again = testsupport::await(cloud::seedDemo(cloud.services(), kTestPinSuffix));
    // The report says that nothing was written; the dumps then check this against the file itself.
    EXPECT_EQ(again.total(), 0);
    const auto after = dumpDatabase(cloud.databasePath());
    EXPECT_EQ(before.size(), after.size());
    // Equal sizes, together with each earlier table being found again, mean that the set of tables
    // is the same. The lookup is asserted because at throws for a missing key.
    for (const auto& [table, rows] : before) {
        SCOPED_TRACE(table.toStdString());
        ASSERT_TRUE(after.count(table));
        EXPECT_EQ(rows, after.at(table));
    }
}

TEST(SeedDemo, RepairsWhatChangedAndOnlyThat) {
    // The cloud receives a plain pointer to the clock, so the clock is declared first and is
    // destroyed last.
    auto clock = cloudtest::manualClockAtNow();
    InProcessCloud cloud({.scheduler = clock.get()});
    store::Database db = cloud.services().db();
    const auto espresso = doc(cloud, QStringLiteral("/ITEM/KAF-001"));
    ASSERT_TRUE(espresso.exists());
    // All items were stamped by the same seeding, so this item's time can later be compared with
    // that of an item the test never touches.
    const store::Value stamp = espresso.data().value(QStringLiteral("syncedAt"));
    ASSERT_TRUE(stamp.isTimestamp());

    // The edits below cover different kinds of drift: a changed field, a document the demo does
    // not have, a removed document and, on the business unit, an additional key.
    testsupport::await(db.doc(QStringLiteral("companies/demo-bregdeti/ITEM/KAF-001")).update({{"BasePrice", 999.0}}));
    testsupport::await(db.doc(QStringLiteral("companies/demo-bregdeti/ITEM/OLD-1")).set({{"Code", "OLD-1"}}));
    testsupport::await(db.doc(QStringLiteral("companies/demo-bregdeti/users/demo-besnik")).remove());
    // A key the demo does not own survives on the business unit.
    testsupport::await(db.doc(QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant")).update({{"note", "kept"}}));

    const cloud::SeedReport report = testsupport::await(cloud::seedDemo(cloud.services(), kTestPinSuffix));
    // Four writes for four edits is a coincidence: the additional key on the business unit causes
    // none, and the SYNC_META document makes up the number.
    EXPECT_EQ(report.documentsWritten, 4);  // the item, the stale item, the user, SYNC_META
    EXPECT_EQ(report.accountsWritten, 0);
    EXPECT_EQ(report.pairingPasswordsWritten, 0);

    const auto repaired = doc(cloud, QStringLiteral("/ITEM/KAF-001"));
    // The price is back from 999 to the seeded 100, so a field that differs is overwritten and not
    // just reported.
    EXPECT_EQ(repaired.data().value(QStringLiteral("BasePrice")).toDouble(), 100.0);
    EXPECT_TRUE(repaired.data().value(QStringLiteral("syncedAt")).isTimestamp());
    EXPECT_FALSE(doc(cloud, QStringLiteral("/ITEM/OLD-1")).exists());
    EXPECT_TRUE(doc(cloud, QStringLiteral("/users/demo-besnik")).exists());
    // Business units are treated differently from the item collection: an unknown key is left
    // alone here, while an unknown item is deleted.
    EXPECT_EQ(doc(cloud, QStringLiteral("/businessUnits/restaurant")).data().value(QStringLiteral("note")).toString(), QStringLiteral("kept"));
    // Untouched items keep their synchronisation time.
    EXPECT_EQ(doc(cloud, QStringLiteral("/ITEM/KAF-002")).data().value(QStringLiteral("syncedAt")), stamp);
}

TEST(SeedDemo, AnotherPinSuffixResetsEveryAccountPassword) {
    InProcessCloud cloud;
    // Only the suffix differs from the first seeding. Each password is a PIN plus the suffix, so
    // all five accounts are rewritten, while no document depends on the suffix.
    const cloud::SeedReport report = testsupport::await(cloud::seedDemo(cloud.services(), QStringLiteral("#NEWS-UFX")));
    EXPECT_EQ(report.accountsWritten, 5);
    EXPECT_EQ(report.documentsWritten, 0);
    EXPECT_TRUE(cloud.canSignIn(QStringLiteral("dritan.shehu@bregdeti.example"), QStringLiteral("4444#NEWS-UFX")));
    // The new password replaces the old one; being able to sign in with the new one would not show
    // that by itself.
    EXPECT_FALSE(cloud.canSignIn(QStringLiteral("dritan.shehu@bregdeti.example"), QStringLiteral("4444") + kTestPinSuffix));
}

TEST(SeedDemo, EveryOperatorSignsInWithPinAndSuffix) {
    InProcessCloud cloud;
    // The credentials come from the same demo data the seeder uses, so an operator added there is
    // covered without changing this test.
    for (const auto& op : cloud::demoData().operators) {
        SCOPED_TRACE(op.email.toStdString());
        EXPECT_EQ(op.pin.size(), 4);
        EXPECT_TRUE(cloud.canSignIn(op.email, op.pin + kTestPinSuffix));
    }
}

TEST(DemoData, ItemsHaveTheSynchronisedShape) {
    InProcessCloud cloud;
    const auto items = query(cloud, QStringLiteral("ITEM"));
    const auto groups = query(cloud, QStringLiteral("ITEM_GROUP"));
    const auto categories = query(cloud, QStringLiteral("ITEM_CATEGORY"));
    // A range, with both ends allowed, lets the menu change a little without breaking the test;
    // the number of groups is fixed.
    EXPECT_GE(items.size(), 110);
    EXPECT_LE(items.size(), 130);
    EXPECT_EQ(groups.size(), 8);

    // The ids are gathered before the items are looked at, because each item's group and category
    // are checked against these sets.
    QSet<QString> groupIds, categoryIds, codes;
    for (const auto& g : groups.docs) {
        groupIds.insert(g.id());
        EXPECT_TRUE(g.data().value(QStringLiteral("description")).isString());
        EXPECT_TRUE(g.data().value(QStringLiteral("syncedAt")).isTimestamp());
    }
    QSet<QString> groupsInCategories;
    for (const auto& c : categories.docs) {
        categoryIds.insert(c.id());
        for (const auto& g : c.data().value(QStringLiteral("groupCodes")).toList()) groupsInCategories.insert(g.toString());
    }
    // Comparing the sets works in both directions: a group that no category lists fails, and so
    // does a category that names a group which does not exist.
    EXPECT_EQ(groupsInCategories, groupIds);

    std::map<QString, int> perGroup;
    for (const auto& item : items.docs) {
        const store::Map& d = item.data();
        SCOPED_TRACE(item.id().toStdString());
        const QString code = d.value(QStringLiteral("Code")).toString();
        // The check has to come before the insert, or each item would find its own code.
        EXPECT_FALSE(codes.contains(code));
        codes.insert(code);
        EXPECT_TRUE(d.value(QStringLiteral("Description")).isString());
        EXPECT_GT(d.value(QStringLiteral("BasePrice")).toDouble(), 0);
        EXPECT_TRUE(groupIds.contains(d.value(QStringLiteral("GroupCode")).toString()));
        EXPECT_TRUE(categoryIds.contains(d.value(QStringLiteral("CategoryCode")).toString()));
        const store::Value active = d.value(QStringLiteral("Active"));
        // The flag may be stored as a boolean or as an integer, and both forms are accepted; VAT
        // must be a number and ExemptFromVAT a text.
        EXPECT_TRUE(active.isBool() || active.isInt());
        EXPECT_TRUE(d.value(QStringLiteral("VAT")).isNumber());
        EXPECT_TRUE(d.value(QStringLiteral("ExemptFromVAT")).isString());
        EXPECT_TRUE(d.value(QStringLiteral("syncedAt")).isTimestamp());
        // The map's operator creates the count as 0 when a group is first met, so the first item
        // brings it to 1.
        ++perGroup[d.value(QStringLiteral("GroupCode")).toString()];

        // "SalesPrices": JSON text of rows with camelCase keys; level "1" at quantity 0
        // is the menu price.
        ASSERT_TRUE(d.value(QStringLiteral("SalesPrices")).isString());
        const QJsonDocument rows = QJsonDocument::fromJson(d.value(QStringLiteral("SalesPrices")).toString().toUtf8());
        ASSERT_TRUE(rows.isArray());
        bool menuRow = false;
        for (const auto& r : rows.array()) {
            const QJsonObject row = r.toObject();
            EXPECT_TRUE(row.value(QStringLiteral("priceLevel")).isString());
            EXPECT_GT(row.value(QStringLiteral("value")).toDouble(), 0);
            EXPECT_TRUE(row.value(QStringLiteral("quantity")).isDouble());
            // Rows for other levels or quantities leave menuRow as it is. For an item with
            // BasePrice 100, the row with level "1", quantity 0 and value 100 sets it to true.
            if (row.value(QStringLiteral("priceLevel")).toString() == QLatin1String("1") &&
                row.value(QStringLiteral("quantity")).toDouble() == 0)
                menuRow = row.value(QStringLiteral("value")).toDouble() == d.value(QStringLiteral("BasePrice")).toDouble();
        }
        EXPECT_TRUE(menuRow);
    }
    // The minimum applies to each group on its own, so a total within the range cannot hide a
    // group with only a few items.
    for (const auto& [group, count] : perGroup) EXPECT_GE(count, 10) << group.toStdString();
}

TEST(DemoData, BusinessUnitsCarryTheirSalesSettings) {
    InProcessCloud cloud;
    // The document ids serve as the codes here, so the defaults and visible groups named by a
    // business unit can be checked as references to documents that exist.
    QSet<QString> customers, locations, groups;
    for (const auto& c : query(cloud, QStringLiteral("CUSTOMER")).docs) {
        customers.insert(c.id());
        EXPECT_TRUE(c.data().value(QStringLiteral("priceLevel")).isString());
    }
    for (const auto& l : query(cloud, QStringLiteral("LOCATION")).docs) locations.insert(l.id());
    for (const auto& g : query(cloud, QStringLiteral("ITEM_GROUP")).docs) groups.insert(g.id());

    const store::Map restaurant = doc(cloud, QStringLiteral("/businessUnits/restaurant")).data();
    const store::Map bar = doc(cloud, QStringLiteral("/businessUnits/beach-bar")).data();
    EXPECT_EQ(restaurant.value(QStringLiteral("salesMode")).toString(), QStringLiteral("tables"));
    EXPECT_EQ(bar.value(QStringLiteral("salesMode")).toString(), QStringLiteral("simple"));
    // Both units need the same settings whatever their sales mode; the loop goes over pointers, so
    // the maps are not copied.
    for (const store::Map* bu : {&restaurant, &bar}) {
        EXPECT_TRUE(bu->value(QStringLiteral("name")).isString());
        EXPECT_TRUE(customers.contains(bu->value(QStringLiteral("defaultCustomerCode")).toString()));
        EXPECT_TRUE(locations.contains(bu->value(QStringLiteral("defaultLocationCode")).toString()));
        for (const auto& g : bu->value(QStringLiteral("visibleItemGroupCodes")).toList()) EXPECT_TRUE(groups.contains(g.toString()));
        EXPECT_TRUE(bu->value(QStringLiteral("fiscalTokenConfigured")).isBool());
    }

    const store::List& zones = restaurant.value(QStringLiteral("zones")).toList();
    // Asserted so that a missing or short list ends the test before the loop, where the checks for
    // each zone would simply not run.
    ASSERT_EQ(zones.size(), 3u);
    QSet<QString> tableIds;
    int tables = 0;
    for (const auto& z : zones) {
        const store::Map& zone = z.toMap();
        EXPECT_FALSE(zone.value(QStringLiteral("id")).toString().isEmpty());
        EXPECT_FALSE(zone.value(QStringLiteral("name")).toString().isEmpty());
        const store::List& list = zone.value(QStringLiteral("tables")).toList();
        // Between 6 and 12 tables per zone, both included, which gives the three zones 18 to 36
        // tables together.
        EXPECT_GE(list.size(), 6u);
        EXPECT_LE(list.size(), 12u);
        for (const auto& t : list) {
            // The set merges equal ids while the counter takes every table, so the two differ as
            // soon as an id repeats, even across zones: 24 tables with one id used twice give 23
            // ids.
            tableIds.insert(t.toMap().value(QStringLiteral("id")).toString());
            EXPECT_FALSE(t.toMap().value(QStringLiteral("name")).toString().isEmpty());
            ++tables;
        }
    }
    // A table id names its order document: unique across the business unit's zones.
    EXPECT_EQ(tableIds.size(), tables);
}

TEST(DemoData, UserDocumentsHoldPermissionsOfTheRightKinds) {
    InProcessCloud cloud;
    const auto users = query(cloud, QStringLiteral("users"));
    EXPECT_EQ(users.size(), 5);
    for (const auto& u : users.docs) {
        SCOPED_TRACE(u.id().toStdString());
        const store::Map& d = u.data();
        // The permissions must be real booleans; the integer form that is accepted for an item's
        // Active flag fails here.
        for (const char* key : {"canApplyDiscounts", "canVoidInvoices", "canSkipFiscalization", "canCancelOrders"})
            EXPECT_TRUE(d.value(QLatin1String(key)).isBool()) << key;
        ASSERT_TRUE(d.value(QStringLiteral("allowedZoneIds")).isMap());
        // Keys are business units and values are lists of zone ids. A unit that is present must
        // name at least one zone, while a user with an empty map passes, as there is nothing to
        // loop over.
        for (const auto& [bu, zoneIds] : d.value(QStringLiteral("allowedZoneIds")).toMap()) {
            ASSERT_TRUE(zoneIds.isList());
            EXPECT_FALSE(zoneIds.toList().empty());
        }
        EXPECT_TRUE(d.value(QStringLiteral("fiscalOperatorCode")).isString());
    }
    // Besnik serves two of the restaurant's zones only.
    const store::Map besnik = doc(cloud, QStringLiteral("/users/demo-besnik")).data();
    const store::List zones = besnik.value(QStringLiteral("allowedZoneIds")).toMap().value(QStringLiteral("restaurant")).toList();
    // Comparing whole lists also fixes the number of zones, so a third one would fail although
    // both expected ids are there.
    EXPECT_EQ(zones, (store::List{store::Value("salla"), store::Value("tarraca")}));
}

TEST(DemoData, CredentialsTextHasExactlyOnePinSuffixLine) {
    const QString text = cloud::demoCredentialsText(QStringLiteral("#ABCD-EFG"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The pattern is tied to the start of a line and filter returns whole lines, so comparing with
    // a one-element list checks the number of such lines and their full text at once. The program
    // test looks for the same line in seed-demo's output.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^PIN suffix:"))), QStringList{QStringLiteral("PIN suffix: #ABCD-EFG")});
    for (const auto& bu : cloud::demoData().businessUnits) EXPECT_TRUE(text.contains(bu.pairingPassword));
    // The two spaces before PIN belong to the expected format, which puts each operator's address
    // and PIN on the same line.
    for (const auto& op : cloud::demoData().operators) EXPECT_TRUE(text.contains(op.email + QStringLiteral("  PIN ") + op.pin));
}

}  // namespace

namespace {

TEST(SeedDemo, BusinessUnitsGetVirtualPrintersThatKeepTheirEdits) {
    InProcessCloud cloud;
    store::Database db = cloud.services().db();
    const auto printers = query(cloud, QStringLiteral("businessUnits/restaurant/printers"));
    std::map<QString, store::Map> byId;
    // Sorting the documents by id keeps the checks below independent of the order in which the
    // query returns them.
    for (const auto& d : printers.docs) byId[d.id()] = d.data();
    // The map's operator would insert an empty entry for a missing printer, so the number is
    // settled before any lookup.
    ASSERT_EQ(byId.size(), 3u);
    EXPECT_EQ(byId["receipt"].value(QStringLiteral("roles")).toList(), store::List{"receipt"});
    EXPECT_EQ(byId["kitchen"].value(QStringLiteral("port")).toInt(), 9101);
    EXPECT_EQ(byId["bar"].value(QStringLiteral("categoryCodes")).toList(), store::List{"PIJE"});

    const QString kitchen = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/printers/kitchen");
    testsupport::await(db.doc(kitchen).update({{"host", "192.168.1.40"}}));
    const cloud::SeedReport again = testsupport::await(cloud::seedDemo(cloud.services(), kTestPinSuffix));
    // A printer's changed host counts as the user's own setting, so seeding again writes nothing.
    // A changed item price, by contrast, is put back.
    EXPECT_EQ(again.documentsWritten, 0);
    EXPECT_EQ(testsupport::await(db.doc(kitchen).get()).data().value(QStringLiteral("host")).toString(), "192.168.1.40");
}

// On several machines 127.0.0.1 is each till itself: the printers' addresses come from
// the command line, over what an earlier seed or a till wrote there.
TEST(SeedDemo, GivenPrinterAddressesReplaceTheLoopbackOnesInBothBusinessUnits) {
    InProcessCloud cloud;
    store::Database db = cloud.services().db();
    const QString kitchen = QStringLiteral("companies/demo-bregdeti/businessUnits/restaurant/printers/kitchen");
    // Prepares one printer with two edits that must end differently: the name is to survive the
    // next seeding, while the connection has to become network again for the given address to be
    // used.
    testsupport::await(db.doc(kitchen).update({{"name", "Kuzhina"}, {"connection", "windows"}}));

    // The first entry leaves out the port and is expected to end up with 9100; the second states
    // 9101.
    const std::vector<cloud::DemoPrinterAddress> addresses{{"receipt", "192.168.1.21"}, {"kitchen", "192.168.1.22", 9101}};
    const cloud::SeedReport report = testsupport::await(cloud::seedDemo(cloud.services(), kTestPinSuffix, addresses));
    EXPECT_EQ(report.documentsWritten, 4);  // two printers in each business unit
    for (const char* unit : {"restaurant", "beach-bar"}) {
        SCOPED_TRACE(unit);
        const auto printers = query(cloud, QStringLiteral("businessUnits/%1/printers").arg(QLatin1String(unit)));
        std::map<QString, store::Map> byId;
        for (const auto& d : printers.docs) byId[d.id()] = d.data();
        EXPECT_EQ(byId["receipt"].value(QStringLiteral("host")).toString(), "192.168.1.21");
        EXPECT_EQ(byId["receipt"].value(QStringLiteral("port")).toInt(), 9100);
        EXPECT_EQ(byId["kitchen"].value(QStringLiteral("host")).toString(), "192.168.1.22");
        EXPECT_EQ(byId["kitchen"].value(QStringLiteral("port")).toInt(), 9101);
        EXPECT_EQ(byId["kitchen"].value(QStringLiteral("connection")).toString(), "network");
        // No address was given for this printer, so it keeps the loopback one and is not among the
        // four documents written.
        EXPECT_EQ(byId["bar"].value(QStringLiteral("host")).toString(), "127.0.0.1");
    }
    // The address replaces only the address.
    EXPECT_EQ(testsupport::await(db.doc(kitchen).get()).data().value(QStringLiteral("name")).toString(), "Kuzhina");
    // The same addresses given again find everything in place, so passing them does not by itself
    // cause a write.
    EXPECT_EQ(testsupport::await(cloud::seedDemo(cloud.services(), kTestPinSuffix, addresses)).total(), 0);

    // A printer the demo does not have fails the seed before anything is written.
    auto unknown = cloud::seedDemo(cloud.services(), QStringLiteral("#OTHE-RSF"), {{"printer-2", "192.168.1.30"}});
    // This seeding is meant to fail, so the test only waits for it to finish and then looks at its
    // state, without asking for a result.
    ASSERT_TRUE(testsupport::waitFor(unknown));
    EXPECT_TRUE(unknown.isFailed());
    // The failed call was given another suffix, and a seeding that had got as far as the accounts
    // would have reset their passwords. That the old one still works shows that it stopped
    // earlier.
    EXPECT_TRUE(cloud.canSignIn(QStringLiteral("dritan.shehu@bregdeti.example"), QStringLiteral("4444") + kTestPinSuffix));
}

TEST(DemoData, B2bBuyersAndTaxpayersHaveTaxNumbersOfTheRegistersShape) {
    InProcessCloud cloud;
    // One capital letter, eight digits and one more capital letter; the anchors refuse anything
    // before or after them, so ten characters is the only length that fits.
    const QRegularExpression nipt(QStringLiteral("^[A-Z][0-9]{8}[A-Z]$"));
    // The limit of 100 is far above the twelve entries expected, so the count below is not cut off
    // by it.
    const auto taxpayers = cloud.services().einvoicing().findTaxpayers(QString(), 100);
    EXPECT_EQ(taxpayers.size(), 12u);
    QSet<QString> registered;
    for (const auto& t : taxpayers) {
        SCOPED_TRACE(t.tin.toStdString());
        EXPECT_TRUE(nipt.match(t.tin).hasMatch());
        EXPECT_FALSE(t.name.isEmpty());
        EXPECT_FALSE(t.town.isEmpty());
        // Kept for the saved buyers below, each of whom must also be found in the register.
        registered.insert(t.tin);
    }
    const auto saved = testsupport::await(
        cloud.services().db().collection(QStringLiteral("companies/demo-bregdeti/B2B_CUSTOMERS")).get(store::Source::Server));
    EXPECT_EQ(saved.size(), 4);
    for (const auto& doc : saved.docs) {
        SCOPED_TRACE(doc.id().toStdString());
        // The tax number is both the document's id and a field in it, and the two must agree.
        EXPECT_EQ(doc.data().value(QStringLiteral("nipt")).toString(), doc.id());
        EXPECT_TRUE(registered.contains(doc.id()));
        // The keys are compared as a whole list, so an additional field, a missing one or another
        // order fails.
        EXPECT_EQ(doc.data().keys(), (std::vector<QString>{"nipt", "name", "address", "town", "country"}));
    }
}

}  // namespace

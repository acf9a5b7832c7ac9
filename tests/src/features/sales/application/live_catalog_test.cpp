/*
 * Runs the live sales catalogue against a local store and a clock moved by hand, from the first
 * load to the checks for deleted documents. A test writes documents, settles so that the change
 * arrives, then advances the clock through the 800 ms quiet wait and compares the catalogues
 * gathered in emitted. Some tests go through the stream that loads and then listens; others build
 * LiveCatalog directly to choose what the load is supposed to have found. The rest cover the
 * settings parser, the providers and how long a load may hold its repository.
 */
#include <gtest/gtest.h>

#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/live_catalog.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/domain/business_unit_defaults.h"
#include "tests/src/features/sales/support/sales_fixture.h"

using namespace tolv;
using namespace std::chrono_literals;
using testsupport::await;

namespace {

class LiveCatalogTest : public salestest::SalesFixture {
public:
    // Holds the catalogues in order of arrival, so a test can check how many came as well as what
    // the latest one contains.
    std::vector<SalesCatalog> emitted;
    int failures = 0;
    // Kept as a member because the listening has to go on after start() returns.
    async::Subscription sub;

    store::DocumentReference companyDoc(const QString& path) {
        return db.doc(QStringLiteral("companies/%1/%2").arg(salestest::kCompany, path));
    }
    // The time stamp is given in whole seconds, unlike the clock, which the tests read in
    // milliseconds.
    void putItem(const QString& id, const QString& code, std::int64_t syncedAt) {
        await(companyDoc("ITEM/" + id).set({{"Code", code}, {"syncedAt", store::Timestamp{syncedAt, 0}}}));
    }
    store::DocumentReference unit() {
        return db.doc(QStringLiteral("companies/%1/businessUnits/%2").arg(salestest::kCompany, salestest::kUnit));
    }
    void start() {
        sub = salesCatalogStream(sharedRepo(), salestest::kCompany, salestest::kUnit, &clock)
                  .listen([this](const SalesCatalog& c) { emitted.push_back(c); },
                          [this](std::exception_ptr) { ++failures; });
        settle();
    }
    QStringList codesOf(const SalesCatalog& c) {
        QStringList codes;
        for (const auto& i : c.items->list()) codes << i.code;
        return codes;
    }
    // The marker tells a stream that has emitted nothing from one that emitted a catalogue without
    // items, which gives an empty list.
    QStringList lastCodes() { return emitted.empty() ? QStringList{"<none>"} : codesOf(emitted.back()); }
};

}  // namespace

TEST_F(LiveCatalogTest, CachedThenServerThenOneCatalogueAfterEachQuietBurst) {
    // The item has to be stored before start(): with no cached items there is no cached catalogue,
    // and the server's would come first.
    putItem("i1", "ESP", 1000);
    await(unit().set({{"salesMode", "tables"}}));
    start();
    ASSERT_EQ(emitted.size(), 2u);  // the cache's, then the server's
    EXPECT_EQ(codesOf(emitted[0]), QStringList{"ESP"});
    EXPECT_TRUE(emitted[1].isTablesMode());

    putItem("i2", "LAT", 1001);
    settle();
    clock.advance(500ms);
    putItem("i3", "MOC", 1002);
    settle();
    // This ends 1299 ms after the first change but only 799 ms after the second. A wait that was
    // not restarted by the second change would already have emitted.
    clock.advance(799ms);
    EXPECT_EQ(emitted.size(), 2u);  // 800 ms of quiet have not passed since the last change
    clock.advance(1ms);
    ASSERT_EQ(emitted.size(), 3u);
    EXPECT_EQ(lastCodes(), (QStringList{"ESP", "LAT", "MOC"}));

    // A removal that matches a live query leaves at once (one burst later).
    await(companyDoc("ITEM/i3").remove());
    settle();
    clock.advance(800ms);
    ASSERT_EQ(emitted.size(), 4u);
    EXPECT_EQ(lastCodes(), (QStringList{"ESP", "LAT"}));
    EXPECT_EQ(failures, 0);
}

TEST_F(LiveCatalogTest, WithoutCachedItemsTheServerCatalogueComesFirst) {
    start();
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_TRUE(emitted[0].items->list().empty());
    // No business unit document was written, so this is the mode used when there is none.
    EXPECT_EQ(emitted[0].salesMode, "simple");
    // No time stamp held: the live queries start from now.
    clock.advance(10s);
    // Dividing drops the part of a second. The ten seconds advanced before keep the stamp later
    // than the start in spite of that.
    putItem("new", "NEW", clock.nowMs() / 1000);
    settle();
    clock.advance(800ms);
    EXPECT_EQ(lastCodes(), QStringList{"NEW"});
}

TEST_F(LiveCatalogTest, TheFirstBusinessUnitSnapshotOnlyCountsWhenTheLoadFoundNone) {
    await(unit().set({{"salesMode", "tables"}}));
    for (bool loadFoundIt : {true, false}) {
        SCOPED_TRACE(loadFoundIt);
        RawCatalog base;
        // The load's mode differs from the stored one on purpose: if the first snapshot were
        // counted, a tables catalogue would be emitted and the test would see it.
        if (loadFoundIt) base.setBusinessUnitDoc(store::Map{{"salesMode", "simple"}});
        emitted.clear();
        // Declared inside the loop, so the first pass's listeners are gone before the second pass
        // begins.
        LiveCatalog live(sharedRepo(), salestest::kCompany, salestest::kUnit, std::move(base),
                         [this](const SalesCatalog& c) { emitted.push_back(c); }, nullptr, clock);
        settle();
        clock.advance(800ms);
        if (loadFoundIt) {
            EXPECT_TRUE(emitted.empty());  // the snapshot repeats what the load read
        } else {
            ASSERT_EQ(emitted.size(), 1u);
            EXPECT_TRUE(emitted[0].isTablesMode());
        }
    }
    // A business unit that does not exist: its snapshots are ignored until it does.
    await(unit().remove());
    emitted.clear();
    // An empty base with no business unit document is the case where a first snapshot would count,
    // if the document existed.
    LiveCatalog live(sharedRepo(), salestest::kCompany, salestest::kUnit, RawCatalog{},
                     [this](const SalesCatalog& c) { emitted.push_back(c); }, nullptr, clock);
    settle();
    clock.advance(800ms);
    EXPECT_TRUE(emitted.empty());
    await(unit().set({{"salesMode", "tables"}}));
    settle();
    clock.advance(800ms);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_TRUE(emitted[0].isTablesMode());
}

TEST_F(LiveCatalogTest, DeletionsAreFoundOnTheSyncSignalAndEveryQuarterHour) {
    putItem("a", "A", 1000);
    putItem("b", "B", 1000);
    putItem("c", "C", 1000);
    await(companyDoc("SYNC_META/run").set({{"n", 1}}));
    start();
    // Taken straight after start(), because the quarter-hour period is measured from there.
    const auto started = clock.now();
    ASSERT_EQ(lastCodes(), (QStringList{"A", "B", "C"}));

    // Deleted without a new time stamp: no live query sees it, the counts do.
    await(companyDoc("ITEM/b").remove());
    settle();
    clock.advance(800ms);
    EXPECT_EQ(lastCodes(), (QStringList{"A", "B", "C"}));
    // This till's own write to the signal (pending) starts nothing; the synchronisation's,
    // seen from another connection, does.
    await(companyDoc("SYNC_META/run").set({{"n", 2}}));
    settle();
    clock.advance(800ms);
    EXPECT_EQ(lastCodes(), (QStringList{"A", "B", "C"}));
    // A second database object on the same file plays the part of the synchronisation, whose write
    // is not this till's own.
    store::Database sync(dir.filePath("store.db"));
    await(sync.doc(QStringLiteral("companies/%1/SYNC_META/run").arg(salestest::kCompany)).set({{"n", 3}}));
    clock.advance(200ms);
    settle();
    clock.advance(800ms);
    EXPECT_EQ(lastCodes(), (QStringList{"A", "C"}));

    await(companyDoc("ITEM/c").remove());
    settle();
    // The clock has moved at least 2.6 s since started, so the remaining time is worked out from
    // both, less 1 ms. The check made on the signal in between does not put off the periodic one.
    clock.advance(std::chrono::duration_cast<async::Duration>(started + kDeletionCheckPeriod - clock.now()) - 1ms);
    settle();
    EXPECT_EQ(lastCodes(), (QStringList{"A", "C"}));
    clock.advance(1ms);  // the quarter-hour tick
    settle();
    // What the check finds goes through the same quiet wait as a live change, so the tick alone
    // emits nothing.
    clock.advance(800ms);
    EXPECT_EQ(lastCodes(), QStringList{"A"});
}

TEST_F(LiveCatalogTest, ACheckStartedWhileOneRunsDoesNothingAndDisposeStopsEverything) {
    putItem("a", "A", 1000);
    // The base is loaded while the item still exists. Its later removal leaves the base one
    // document ahead of the store, which is what the check has to notice.
    RawCatalog base = await(RawCatalog::load(sharedRepo(), salestest::kCompany, salestest::kUnit,
                                             MasterDataSource::serverOnly));
    auto live = std::make_unique<LiveCatalog>(sharedRepo(), salestest::kCompany, salestest::kUnit, std::move(base),
                                              [this](const SalesCatalog& c) { emitted.push_back(c); }, nullptr, clock);
    await(companyDoc("ITEM/a").remove());
    int counts = 0;
    // The rule serves as a counter: it returns no refusal, so requests go on as usual while list
    // reads of ITEM are tallied.
    db.setRules([&](const store::RuleRequest& r) -> std::optional<QString> {
        if (r.operation == store::RuleRequest::Operation::List && r.path.endsWith("/ITEM")) ++counts;
        return std::nullopt;
    });
    auto first = live->checkDeletions();
    EXPECT_TRUE(live->isChecking());
    // Called before the first check has finished. It is expected to be ready by the time the first
    // one is, without reads of its own.
    auto second = live->checkDeletions();
    ASSERT_TRUE(testsupport::waitFor(first));
    ASSERT_TRUE(second.isReady());
    EXPECT_FALSE(live->isChecking());
    EXPECT_TRUE(live->base().collection("ITEM").isEmpty());
    EXPECT_EQ(counts, 3);  // one count, then the cache and the server read: the second check did nothing

    // The check has changed the base, but the clock is not advanced before this call, so the
    // catalogue waiting to be emitted is dropped as well.
    live->dispose();
    putItem("z", "Z", 5000);
    settle();
    clock.advance(kDeletionCheckPeriod);
    EXPECT_TRUE(emitted.empty());
    // A timer left behind would still call into the disposed object, so none may remain.
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(BusinessUnitDefaultsTest, ReadsTheSettingsTheCatalogueNeeds) {
    EXPECT_EQ(parseBusinessUnitDefaults(std::nullopt), BusinessUnitDefaults{});
    // The input mixes good and odd values: a mode in capitals, a group list that is present but
    // empty, and a zone list whose first entry is a text rather than a map.
    const auto d = parseBusinessUnitDefaults(store::Map{{"salesMode", "TABLES"},
                                                        {"visibleItemGroupCodes", store::List{}},
                                                        {"zones", store::List{store::Value("x"), store::Map{{"id", "z1"}}}},
                                                        {"defaultCustomerCode", "C1"}});
    EXPECT_EQ(d.salesMode, "TABLES");
    SalesCatalog c;
    c.salesMode = d.salesMode;
    c.visibleItemGroupCodes = d.visibleItemGroupCodes;
    c.groups = {{"G1", "Drinks"}};
    // The mode is kept as written and compared with case, so "TABLES" does not switch tables mode
    // on.
    EXPECT_FALSE(c.isTablesMode());
    EXPECT_TRUE(c.visibleGroups().empty());  // present and empty hides every group
    // The text entry is skipped without spoiling the zone after it.
    ASSERT_EQ(d.zones.size(), 1u);
    EXPECT_EQ(d.zones[0].id, "z1");
    EXPECT_EQ(d.defaultCustomerCode, QString("C1"));
    EXPECT_FALSE(d.defaultLocationCode);
}

namespace {

// Answers with a pairing chosen by the test, already complete, so that the providers depending on
// it need no stored pairing.
class FixedPairing : public PairedDeviceController {
public:
    explicit FixedPairing(std::optional<PairedDevice> d) : device_(std::move(d)) {}
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(device_); }

private:
    std::optional<PairedDevice> device_;
};

}  // namespace

TEST_F(LiveCatalogTest, ProvidersWithAndWithoutAPairing) {
    await(unit().set({{"fiscalTokenConfigured", true}}));
    putItem("a", "A", 1000);
    // The stored data is the same in both passes. Without a pairing the providers give an empty
    // catalogue and false instead of failing.
    for (bool paired : {false, true}) {
        SCOPED_TRACE(paired);
        std::optional<PairedDevice> device;
        if (paired) device = PairedDevice{salestest::kCompany, "", salestest::kUnit, ""};
        state::ProviderContainer c({pairedDeviceProvider.overrideWith([device] { return new FixedPairing(device); }),
                                    salesRepositoryProvider.overrideWithValue(sharedRepo())});
        const SalesCatalog catalog = await(c.future(salesCatalogProvider));
        EXPECT_EQ(codesOf(catalog), paired ? QStringList{"A"} : QStringList{});
        EXPECT_EQ(await(c.future(businessUnitFiscalProvider)), paired);
    }
}

TEST_F(LiveCatalogTest, ALoadStillReadingLetsItsRepositoryGoAndFails) {
    // The repository owns the database that holds the load's reads: a load that kept it
    // would keep both for ever once the till closes.
    putItem("i1", "ESP", 1000);
    // A weak pointer watches the repository without keeping it alive, so it can show when the last
    // owner lets go.
    const std::weak_ptr<const SalesRepository> held = sharedRepo();
    auto load = RawCatalog::load(sharedRepo(), salestest::kCompany, salestest::kUnit, MasterDataSource::cacheOnly);
    // The test proves something only if the load is still waiting when the repository goes.
    ASSERT_FALSE(load.isReady());
    repo_.reset();
    EXPECT_TRUE(held.expired()) << "the waiting load keeps the repository";
    ASSERT_TRUE(testsupport::waitFor(load));
    // The load has to end in failure; if it stayed pending, whoever waits for it would wait for
    // ever.
    EXPECT_TRUE(load.isFailed());
}

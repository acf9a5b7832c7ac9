/*
 * Checks the live map of floor plans, the controller that saves them and the remembered view mode
 * of the tables screen. The plan tests run a real database in a temporary folder and replace
 * pairing and sign-in through provider overrides, so a user pushed into the stream decides whether
 * plans are visible. Saves go through the controller and are confirmed both in the provider and in
 * the stored document. Time limits are tested with a hand-driven clock. The view mode tests build
 * a new container on the same file to stand for a restart.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/services/auth_client_provider.h"
#include "core/services/core_providers.h"
#include "core/services/database_provider.h"
#include "features/floor_plan/application/floor_plans_provider.h"
#include "features/floor_plan/application/tables_view_mode_provider.h"
#include "features/floor_plan/domain/floor_plan_state_error.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/scheduler.h"
#include "platform/async/stream.h"
#include "platform/prefs/preferences.h"
#include "platform/store/store_exception.h"
#include "tests/support/async_helpers.h"
#include "tests/support/failures.h"

namespace tolv {
namespace {

// Hands out the given pairing as an already completed future, so no stored pairing is needed. No
// value means an unpaired device.
class FixedPairing : public PairedDeviceController {
public:
    explicit FixedPairing(std::optional<PairedDevice> d) : device_(std::move(d)) {}
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(device_); }

private:
    std::optional<PairedDevice> device_;
};

const PairedDevice kDevice{"c1", "Acme", "bu1", "Beach"};
const auth::User kUser{"u1", "op@acme.test", "Ana"};
const QString kCollection = "companies/c1/businessUnits/bu1/floorPlans";

store::Database::Settings adminSettings() {
    auto s = clientDatabaseSettings();
    s.admin = true;
    return s;
}

// The position x is what tells two plans of the same zone apart, as with 30 and 50 in the refusal
// test. Both lists are filled so that losing either shows up.
FloorPlan planFor(const QString& zone, double x) {
    FloorPlan p;
    p.zoneId = zone;
    p.tables = {{"T1", x, 30, 110, 110, TableShape::round}};
    p.decor = {{"d1", DecorKind::bar, 0, 400, 320, 110, "Bar"}};
    return p;
}

class FloorPlansTest : public ::testing::Test {
protected:
    // The database file lies in dir_, which must therefore be declared before db_: it is created
    // first and removed after the database is closed.
    FloorPlansTest() : db_(dir_.filePath("tolv.db"), adminSettings()) {}

    std::unique_ptr<state::ProviderContainer> containerWith(std::optional<PairedDevice> device) {
        // The sign-in state comes from signIn_ and not from the auth object, which is overridden
        // with a null pointer. A test has to add a user to the stream after building the
        // container.
        auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            pairedDeviceProvider.overrideWith([device] { return new FixedPairing(device); }),
            authStateChangesProvider.overrideWith([this](state::Ref&) { return signIn_.stream(); }),
            firebaseAuthProvider.overrideWithValue(std::shared_ptr<auth::Auth>()),
            databaseProvider.overrideWithValue(db_)});
        // The subscriptions are stored in the fixture so that listening goes on after this
        // function returns.
        subs_.push_back(c->listen(floorPlansProvider, [](const auto&) {}));
        subs_.push_back(c->listen(floorPlansControllerProvider, [](const auto&) {}));
        return c;
    }

    // Checks isData first, so a provider that is loading or failed counts as not there yet and the
    // value is not touched.
    static bool hasPlans(state::ProviderContainer& c, std::size_t n) {
        const auto& v = c.read(floorPlansProvider);
        return v.isData() && v.value()->size() == n;
    }

    QTemporaryDir dir_;
    store::Database db_;
    async::StreamController<std::optional<auth::User>> signIn_;
    std::vector<state::ProviderSubscription> subs_;
};

TEST_F(FloorPlansTest, WithoutPairingOrUserThereAreNoPlansAndSavingIsRefused) {
    // A plan exists before the loop. Seeing zero plans then proves that access is held back, not
    // that the collection is empty.
    testsupport::await(db_.doc(kCollection + "/z1").set(planFor("z1", 30).toMap()));
    struct Case {
        const char* name;
        std::optional<PairedDevice> device;
        std::optional<auth::User> user;
    };
    const Case cases[] = {{"no pairing", std::nullopt, kUser}, {"nobody signed in", kDevice, std::nullopt},
                          {"neither", std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = containerWith(c.device);
        signIn_.add(c.user);
        ASSERT_TRUE(testsupport::waitUntil([&] { return hasPlans(*container, 0); }));
        // This save would move the table of z1 from 30 to 50; the last check of the test finds it
        // still at 30.
        auto save = container->read(floorPlansControllerProvider)->saveAll({planFor("z1", 50)});
        EXPECT_EQ(testsupport::failureOf<FloorPlanStateError>(save).message(),
                  "This device is not paired to a business unit.");
    }
    EXPECT_EQ(testsupport::await(db_.doc(kCollection + "/z1").get()).data(), planFor("z1", 30).toMap());
}

TEST_F(FloorPlansTest, SavedPlansComeBackLiveAndUnreadableDocumentsFailUntilFixed) {
    auto container = containerWith(kDevice);
    signIn_.add(kUser);
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasPlans(*container, 0); }));

    FloorPlan withPhoto = planFor("z2", 170);
    withPhoto.backgroundImage = "AAAA";
    const auto result = testsupport::await(container->read(floorPlansControllerProvider)->saveAll({planFor("z1", 30), withPhoto}));
    EXPECT_EQ(result.state, PlanSaveState::saved);
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasPlans(*container, 2); }));
    // The stored document also carries the two update members, yet the plan read from it equals
    // the one saved.
    EXPECT_EQ(container->read(floorPlansProvider).value()->at("z2"), withPhoto);
    const store::Map stored = testsupport::await(db_.doc(kCollection + "/z2").get()).data();
    EXPECT_TRUE(stored.value("updatedAt").isTimestamp());
    EXPECT_TRUE(stored.contains("updatedBy"));

    // The photo removed: stored as null, the whole document replaced.
    FloorPlan::Changes clear;
    clear.decor = std::vector<FloorDecor>{};
    clear.clearBackground = true;
    const FloorPlan cleared = withPhoto.copyWith(clear);
    testsupport::await(container->read(floorPlansControllerProvider)->saveAll({cleared}));
    const store::Map after = testsupport::await(db_.doc(kCollection + "/z2").get()).data();
    EXPECT_TRUE(after.value("backgroundImage").isNull());
    EXPECT_TRUE(after.value("decor").toList().empty());

    // One unreadable document puts the whole provider into its error state, although z1 and z2 can
    // still be read. Once it is replaced the provider recovers without a new subscription. A
    // document holding just an empty decor list is enough to count as a plan, which gives three.
    testsupport::await(db_.doc(kCollection + "/z3").set({{"decor", "not a list"}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(floorPlansProvider).hasError(); }));
    testsupport::await(db_.doc(kCollection + "/z3").set({{"decor", store::List{}}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasPlans(*container, 3); }));
}

TEST_F(FloorPlansTest, SaveStampsWhoSavedAndAnEmptySaveCompletes) {
    // This clock is not advanced, so the save limit cannot run out and a saved result means that
    // the commit itself finished.
    async::ManualScheduler clock;
    std::optional<QString> uid = "u7";
    FloorPlansController controller(db_, [&] { return uid; }, db_.collection(kCollection), clock);
    testsupport::await(controller.saveAll({planFor("a", 30)}));
    // The controller asks for the user id through the callback, so a change between two saves is
    // noticed. Without a user the member is still written, as null.
    uid.reset();
    testsupport::await(controller.saveAll({planFor("b", 30)}));
    EXPECT_EQ(testsupport::await(db_.doc(kCollection + "/a").get()).data().value("updatedBy"), store::Value("u7"));
    const store::Map b = testsupport::await(db_.doc(kCollection + "/b").get()).data();
    ASSERT_TRUE(b.contains("updatedBy"));
    EXPECT_TRUE(b.value("updatedBy").isNull());
    EXPECT_EQ(testsupport::await(controller.saveAll({})).state, PlanSaveState::saved);
}

TEST(PlanCommitWait, ASlowCommitIsStillSavingAndItsLaterRefusalSurfaces) {
    async::ManualScheduler clock;
    async::Promise<void> slow;
    auto waiting = awaitPlanCommit(slow.future(), kFloorPlanSaveWait, clock);
    // The limit is 5000 ms: at 4999 the save must still be waiting, and one more millisecond ends
    // the wait.
    clock.advance(std::chrono::milliseconds(4999));
    // Runs callbacks that are already queued, so that not being ready is a real result and not
    // just a delay in delivery.
    async::drainPosted();
    EXPECT_FALSE(waiting.isReady());
    clock.advance(std::chrono::milliseconds(1));
    const PlanSaveResult result = testsupport::await(waiting);
    EXPECT_EQ(result.state, PlanSaveState::stillSaving);
    // Running out of time does not cancel the commit. Its future is handed on in the result, and a
    // later refusal arrives there.
    EXPECT_FALSE(result.commit.isReady());
    slow.setException(store::StoreException("permission-denied", "refused"));
    EXPECT_EQ(testsupport::failureOf<store::StoreException>(result.commit).code(), "permission-denied");

    async::Promise<void> refused;  // a refusal within the wait fails the save itself
    auto failing = awaitPlanCommit(refused.future(), kFloorPlanSaveWait, clock);
    refused.setException(store::StoreException("permission-denied", "refused"));
    EXPECT_EQ(testsupport::failureOf<store::StoreException>(failing).code(), "permission-denied");
}

class TablesViewModeTest : public ::testing::Test {
protected:
    // Creates a new preferences object per call, so a second container on the same file knows only
    // what was written to disk.
    std::unique_ptr<state::ProviderContainer> containerAt(const QString& file) {
        auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            preferencesProvider.overrideWithValue(std::make_shared<prefs::Preferences>(file))});
        sub_ = c->listen(tablesViewModeProvider, [](const auto&) {});
        return c;
    }
    static std::optional<QString> modeOnceLoaded(state::ProviderContainer& c) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return c.read(tablesViewModeProvider).isData(); }));
        // The outer value says that loading is done; the inner optional is empty when no mode was
        // chosen.
        return *c.read(tablesViewModeProvider).value();
    }

    QTemporaryDir dir_;
    state::ProviderSubscription sub_;
};

TEST_F(TablesViewModeTest, TheChoiceShowsAtOnceAndLastsAcrossRestarts) {
    const QString file = dir_.filePath("prefs.json");
    {
        auto c = containerAt(file);
        EXPECT_EQ(modeOnceLoaded(*c), std::nullopt);
        // The future is kept and awaited only after the next check, which must already see the new
        // mode while the write is under way.
        auto written = c->notifier(tablesViewModeProvider).set(kTablesViewModeGrid);
        EXPECT_EQ(*c->read(tablesViewModeProvider).value(), kTablesViewModeGrid) << "before the write completes";
        testsupport::await(written);
    }
    auto restarted = containerAt(file);
    EXPECT_EQ(modeOnceLoaded(*restarted), kTablesViewModeGrid);
}

TEST_F(TablesViewModeTest, AStoreThatFailsReadsNoneAndKeepsTheChoiceForTheRun) {
    const QString blocked = dir_.filePath("blocked");
    ASSERT_TRUE(QDir().mkpath(blocked));  // a folder where the file should be: reads and writes fail
    auto c = containerAt(blocked);
    EXPECT_EQ(modeOnceLoaded(*c), std::nullopt);
    // The await must finish without an exception although nothing can be written. The choice then
    // lives in memory, and the failed read before it counted as no choice.
    testsupport::await(c->notifier(tablesViewModeProvider).set(kTablesViewModePlan));
    EXPECT_EQ(*c->read(tablesViewModeProvider).value(), kTablesViewModePlan);
}

}  // namespace
}  // namespace tolv

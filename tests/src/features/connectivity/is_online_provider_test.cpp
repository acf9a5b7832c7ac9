/*
 * Checks the online flag against a real store database in a temporary folder, and the banner that
 * shows it. The fixture runs isOnlineProvider in a container whose pairing, sign-in stream and
 * database are replaced, so a test drives the flag by switching the network, the pairing or the
 * signed-in user. The steps change something, pump the event loop until the effect shows, then
 * assert. The retry delay is tested on onlineFlagOf directly with a manual clock, and the banner
 * gets its flag from a plain stream.
 */
#include "features/connectivity/application/is_online_provider.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/connectivity/presentation/offline_banner.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/event_loop.h"
#include "platform/store/store.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

using testsupport::await;
using Flag = state::AsyncValue<bool>;

// build() gives the starting pairing at once; set() pushes a new state through setData() and
// leaves d_ alone, so a second build() would bring the starting pairing back.
class ControlledPairing : public PairedDeviceController {
public:
    explicit ControlledPairing(std::optional<PairedDevice> d) : d_(std::move(d)) {}
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(d_); }
    void set(std::optional<PairedDevice> d) { setData(std::move(d)); }

private:
    std::optional<PairedDevice> d_;
};

const PairedDevice kDevice{"c1", "Acme", "bu1", "Beach"};

class IsOnlineTest : public ::testing::Test {
protected:
    explicit IsOnlineTest(std::optional<PairedDevice> pairing = kDevice)
        : db_(dir_.filePath("tolv.db")),
          container_({pairedDeviceProvider.overrideWith([pairing] { return new ControlledPairing(pairing); }),
                      authStateChangesProvider.overrideWith([this](state::Ref&) { return signIn_.stream(); }),
                      databaseProvider.overrideWithValue(db_)}) {
        // Stored before a test body turns the network off or sets rules, so an offline listen
        // finds a cached copy and the write itself is not refused.
        await(db_.doc("companies/c1").set(store::Map{{"name", store::Value(QStringLiteral("Acme"))}}));
    }

    // Every distinct state the flag goes through while pumping.
    std::vector<Flag> record() {
        std::vector<Flag> seen;
        sub_ = container_.listen(isOnlineProvider, [this](const Flag& f) { seen_.push_back(f); }, true);
        return seen;
    }
    // Gives up quietly after 200 turns of 10 ms, about two seconds, so the caller has to assert
    // the condition afterwards.
    void pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) testsupport::pump(std::chrono::milliseconds(10));
    }
    // Loading and error states are left out, so an error between two values does not show here.
    std::vector<bool> values() const {
        std::vector<bool> v;
        for (const auto& f : seen_)
            if (f.isData()) v.push_back(*f.value());
        return v;
    }

    QTemporaryDir dir_;
    // Member order matters: dir_ comes first because db_ opens a file in it, and db_ and signIn_
    // precede container_, whose overrides use them.
    store::Database db_;
    async::StreamController<std::optional<auth::User>> signIn_;
    state::ProviderContainer container_;
    state::ProviderSubscription sub_;
    std::vector<Flag> seen_;
};

TEST_F(IsOnlineTest, FollowsCacheCacheServerSnapshots) {
    // The company document's own snapshots: cache, cache, server.
    db_.setNetworkEnabled(false);
    std::vector<bool> stream;
    auto direct = onlineFlagOf(db_.doc("companies/c1"), kOnlineRelistenDelay).listen([&](bool v) {
        stream.push_back(v);
    });
    record();
    pumpUntil([&] { return stream.size() >= 1 && !values().empty(); });
    ASSERT_EQ(stream, std::vector<bool>{false}) << "first snapshot from the cache";
    EXPECT_EQ(values(), std::vector<bool>{false});

    // Not awaited, as the network is still off; the test needs just the second cache snapshot that
    // the local change brings.
    db_.doc("companies/c1").update(store::Map{{"name", store::Value(QStringLiteral("Acme 2"))}}).ignore();
    pumpUntil([&] { return stream.size() >= 2; });
    db_.setNetworkEnabled(true);
    pumpUntil([&] { return stream.size() >= 3 && values().size() >= 2; });
    ASSERT_GE(stream.size(), 3u);
    EXPECT_EQ(std::vector<bool>(stream.begin(), stream.begin() + 3), (std::vector<bool>{false, false, true}));
    // The provider holds the flag: the repeated false is no change for its watchers.
    EXPECT_EQ(values(), (std::vector<bool>{false, true}));
}

TEST_F(IsOnlineTest, UnpairingMakesTheFlagTrue) {
    db_.setNetworkEnabled(false);
    record();
    pumpUntil([&] { return !values().empty(); });
    ASSERT_EQ(values().back(), false);
    static_cast<ControlledPairing&>(container_.notifier(pairedDeviceProvider)).set(std::nullopt);
    // The return type is needed: back() of a vector<bool> yields a proxy, and without `-> bool`
    // the lambda would return one pointing into a temporary that is already destroyed.
    pumpUntil([&]() -> bool { return values().back(); });
    EXPECT_TRUE(values().back());
}

TEST_F(IsOnlineTest, AListenRefusedBeforeSignInStartsAgainAtSignIn) {
    db_.setRules([](const store::RuleRequest& r) -> std::optional<QString> {
        if (r.authUid.isEmpty()) return QStringLiteral("company data only for its users");
        return std::nullopt;
    });
    signIn_.add(std::nullopt);
    record();
    pumpUntil([&] { return !seen_.empty() && seen_.back().hasError(); });
    ASSERT_TRUE(container_.read(isOnlineProvider).hasError());

    // Set before the sign-in event, so the listen that the event restarts already carries the uid
    // the rules ask for.
    db_.setAuthUid("u1");
    signIn_.add(auth::User{"u1", "op@acme", "Ana"});
    pumpUntil([&] { return container_.read(isOnlineProvider).isData(); });
    ASSERT_TRUE(container_.read(isOnlineProvider).isData());
    EXPECT_TRUE(*container_.read(isOnlineProvider).value());
}

TEST(OnlineFlag, AFailedListenStartsAgainAfterTheDelay) {
    QTemporaryDir dir;
    store::Database db(dir.filePath("tolv.db"));
    bool refuse = true;
    db.setRules([&refuse](const store::RuleRequest&) -> std::optional<QString> {
        if (refuse) return QStringLiteral("no");
        return std::nullopt;
    });
    async::ManualScheduler clock;
    int errors = 0;
    std::vector<bool> data;
    auto sub = onlineFlagOf(db.doc("companies/c1"), std::chrono::seconds(15), &clock)
                   .listen([&](bool v) { data.push_back(v); }, [&](std::exception_ptr) { ++errors; });
    for (int i = 0; i < 50 && errors == 0; ++i) testsupport::pump(std::chrono::milliseconds(10));
    ASSERT_EQ(errors, 1);
    // Lifting the refusal brings no data by itself; the flag has to wait for the new listen at 14
    // + 1 = 15 seconds.
    refuse = false;
    ASSERT_EQ(clock.activeTimers(), 1) << "the listen waits to start again";
    clock.advance(std::chrono::seconds(14));
    async::drainPosted();
    EXPECT_EQ(clock.activeTimers(), 1) << "not before the delay";
    EXPECT_TRUE(data.empty());
    clock.advance(std::chrono::seconds(1));
    for (int i = 0; i < 50 && data.empty(); ++i) testsupport::pump(std::chrono::milliseconds(10));
    // companies/c1 was never written in this database, so a snapshot of a missing document also
    // counts as online.
    EXPECT_EQ(data, std::vector<bool>{true});
    EXPECT_EQ(errors, 1);
}

TEST(OfflineBanner, ShowsTheStripOnlyWhileOffline) {
    async::StreamController<bool> flag;
    state::ProviderContainer c({isOnlineProvider.overrideWith([&flag](state::Ref&) { return flag.stream(); })});
    OfflineBanner banner;
    banner.setContainer(&c);
    banner.show();
    banner.rebuildNow();
    EXPECT_FALSE(banner.isStripShown()) << "loading";

    flag.add(false);
    async::drainPosted();
    EXPECT_TRUE(banner.isStripShown());
    EXPECT_EQ(banner.text(), "Offline — working from this device, will sync automatically");

    flag.add(true);
    async::drainPosted();
    EXPECT_FALSE(banner.isStripShown());
    EXPECT_EQ(banner.sizeHint().height(), 0);

    flag.add(false);
    async::drainPosted();
    ASSERT_TRUE(banner.isStripShown());
    // Sent while the strip is showing, so that its disappearance can only come from the error.
    flag.addError(std::make_exception_ptr(std::runtime_error("denied")));
    async::drainPosted();
    EXPECT_FALSE(banner.isStripShown()) << "a failed flag hides the strip";
}

}  // namespace
}  // namespace tolv

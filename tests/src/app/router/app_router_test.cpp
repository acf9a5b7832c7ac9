/*
 * Exercises the real router configuration in a container whose pairing and sign-in sources belong
 * to the test. A test feeds a state into either source, lets settle() drain the posted work, then
 * checks the location, page or depth the router ended on. Several tests call router() as a bare
 * statement so that the router exists before the states settle. Both sources start out loading,
 * and a test that feeds neither keeps them so.
 */
#include "app/router/app_router.h"

#include <gtest/gtest.h>

#include "app/pages/placeholder_page.h"
#include "app/router/route_guard.h"
#include "app/splash_screen.h"
#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/pairing/presentation/setup_screen.h"
#include "features/returns/presentation/returns_screen.h"
#include "platform/state/consumer_widget.h"
#include "platform/ui/icon_button.h"
#include "platform/async/event_loop.h"
#include "platform/async/stream.h"

namespace tolv {
namespace {

// The pairing under the test's control: loading until resolve().
class FakePairing : public PairedDeviceController {
public:
    explicit FakePairing(async::Promise<std::optional<PairedDevice>>* first) : first_(first) {}
    async::Future<std::optional<PairedDevice>> build() override { return first_->future(); }
    // Changes the pairing after the first load. build() hands out the future of one promise, so a
    // later change, such as unpairing a running till, goes through setData() instead.
    void set(std::optional<PairedDevice> d) { setData(std::move(d)); }

private:
    // Borrowed from the fixture's pairing_, not owned.
    async::Promise<std::optional<PairedDevice>>* first_;
};

const PairedDevice kDevice{"c1", "Acme", "bu1", "Beach"};
const auth::User kUser{"u1", "op@acme", "Ana"};

class AppRouterTest : public ::testing::Test {
protected:
    AppRouterTest()
        : container_({pairedDeviceProvider.overrideWith([this] { return new FakePairing(&pairing_); }),
                      authStateChangesProvider.overrideWith(
                          [this](state::Ref&) { return signIn_.stream(); })}) {}

    router::Router& router() { return *container_.read(routerProvider); }
    // The cast holds because the override in the constructor makes a FakePairing for this
    // provider.
    FakePairing& pairingController() { return static_cast<FakePairing&>(container_.notifier(pairedDeviceProvider)); }
    void settle() { async::drainPosted(); }

    // Both sources are declared before container_, so they are destroyed after it; the overrides
    // reach them through the fixture pointer for as long as the container lives.
    async::Promise<std::optional<PairedDevice>> pairing_;
    async::StreamController<std::optional<auth::User>> signIn_;
    state::ProviderContainer container_;
};

TEST_F(AppRouterTest, StartsAtTheSplashAndFollowsTheStatesAsTheyLoad) {
    EXPECT_EQ(router().location(), "/");
    EXPECT_NE(qobject_cast<SplashScreen*>(router().currentPage()), nullptr);

    pairing_.setValue(kDevice);
    settle();
    EXPECT_EQ(router().location(), "/") << "paired, sign-in still loading: stay";

    signIn_.add(std::nullopt);
    settle();
    EXPECT_EQ(router().location(), "/operators");

    signIn_.add(kUser);
    settle();
    EXPECT_EQ(router().location(), "/home");
}

TEST_F(AppRouterTest, UnpairedTillGoesToSetupOnceThePairingLoads) {
    router();
    pairing_.setValue(std::nullopt);
    settle();
    EXPECT_EQ(router().location(), "/setup");
    EXPECT_NE(qobject_cast<SetupScreen*>(router().currentPage()), nullptr);

    // The guard also runs on navigation: "/home" is turned back to "/setup" at once, with no
    // settle() in between.
    router().go("/home");
    EXPECT_EQ(router().location(), "/setup");
}

TEST_F(AppRouterTest, NavigationWhilePairingLoadsIsNotRedirected) {
    // pairing_ is never resolved here, so the guard has no answer yet and "/home" stands although
    // nobody has signed in.
    router().go("/home");
    settle();
    EXPECT_EQ(router().location(), "/home");
}

TEST_F(AppRouterTest, SigningOutOnATableLandsOnTheOperatorPicker) {
    pairing_.setValue(kDevice);
    signIn_.add(kUser);
    router();
    settle();
    // The id has a space to check both directions: it is encoded as "t%207" in the location and
    // arrives decoded as "t 7" on the page.
    router().go(tableLocation("t 7"));
    settle();
    ASSERT_EQ(router().location(), "/home/table/t%207");
    auto* table = router().currentPage();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->property("tableId").toString(), "t 7");

    signIn_.add(std::nullopt);  // the screen does nothing
    settle();
    EXPECT_EQ(router().location(), "/operators");
    // Depth 1 means the table page is not left beneath the picker, where going back could reach
    // it.
    EXPECT_EQ(router().depth(), 1);
}

TEST_F(AppRouterTest, UnpairingAnywhereReturnsToSetup) {
    pairing_.setValue(kDevice);
    signIn_.add(kUser);
    router();
    settle();
    router().push(kReturnsLocation);
    ASSERT_EQ(router().location(), "/home/returns");
    pairingController().set(std::nullopt);
    settle();
    EXPECT_EQ(router().location(), "/setup");
}

TEST_F(AppRouterTest, TheReturnsPageGoesBackToWhereItWasOpened) {
    state::bindContainer(router().view(), &container_);
    pairing_.setValue(kDevice);
    signIn_.add(kUser);
    settle();
    ASSERT_EQ(router().location(), "/home");
    // push() keeps "/home" beneath the returns page, which gives the back button a page to return
    // to. The final depth of 1 tells a real pop from a second "/home" laid on top.
    router().push(kReturnsLocation);
    auto* page = qobject_cast<ReturnsScreen*>(router().currentPage());
    ASSERT_NE(page, nullptr);
    page->backButton()->click();
    settle();
    EXPECT_EQ(router().location(), "/home");
    EXPECT_EQ(router().depth(), 1);
}

TEST_F(AppRouterTest, ARedirectLoopStopsAfterFiveRedirects) {
    int calls = 0;
    auto config = appRouterConfig(container_, nullptr);
    EXPECT_EQ(config.redirectLimit, 5);
    // Replaces the guard with one that never settles. From "/" the answers run "/home",
    // "/operators", "/home", "/operators", "/home"; the sixth, "/operators", is over the limit of
    // 5.
    config.redirect = [&calls](const QString& path) -> std::optional<QString> {
        ++calls;
        return path == "/home" ? QString("/operators") : QString("/home");
    };
    router::Router looping(std::move(config));
    EXPECT_EQ(looping.currentKind(), router::Router::PageKind::Error);
    EXPECT_TRUE(looping.errorText().contains("redirect loop")) << looping.errorText().toStdString();
    EXPECT_EQ(calls, 6) << "five redirects followed, the sixth refused";
}

TEST_F(AppRouterTest, TheRouterIsMadeOnceAndKeepsBothStatesAlive) {
    auto first = container_.read(routerProvider);
    pairing_.setValue(kDevice);
    signIn_.add(kUser);
    settle();
    EXPECT_EQ(container_.read(routerProvider), first);
    // The test listens to neither provider itself, so a count of at least 1 comes from what
    // reading the router set up.
    EXPECT_GE(container_.listenerCount(pairedDeviceProvider), 1);
    EXPECT_GE(container_.listenerCount(authStateChangesProvider), 1);
}

TEST_F(AppRouterTest, UnknownLocationShowsNotFound) {
    pairing_.setValue(kDevice);
    signIn_.add(kUser);
    router();
    settle();
    // Paired and signed in, the guard lets an unknown path through, so the router itself has to
    // answer; an unpaired till would be sent to "/setup" instead.
    router().go("/nowhere");
    EXPECT_EQ(router().currentKind(), router::Router::PageKind::NotFound);
}

}  // namespace
}  // namespace tolv

/*
 * Drives currentShiftProvider through a mounted screen fixture, with sign-in events and one stored
 * open shift for u1 as its inputs. Each change is asynchronous, so the test polls until the
 * provider catches up. The subscription taken in SetUp is held for the whole test.
 */
#include "features/shift/application/shift_providers.h"

#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;

class CurrentShiftTest : public ShiftScreenTest {
protected:
    void SetUp() override {
        testsupport::await(shiftDocs().doc("s1").set({{"operatorUid", "u1"}, {"operatorName", "Arta"}, {"status", "open"}}));
        mount(new QWidget);
        sub_ = container_->listen(currentShiftProvider, [](const auto&) {});
        settle();
        signIn.add(kArta);  // the sign-in state is first listened to just now
    }
    std::optional<QString> shown() {
        const auto& v = container_->read(currentShiftProvider);
        // Loading, failed and "no shift" all collapse to nullopt here, so an empty result alone
        // does not prove that the lookup has finished.
        if (!v.isData() || !v.value() || !v.value()->has_value()) return std::nullopt;
        return (*v.value())->id;
    }
    state::ProviderSubscription sub_;
};

TEST_F(CurrentShiftTest, FollowsTheSignedInOperator) {
    ASSERT_TRUE(eventually([&] { return shown() == QString("s1"); }));
    signIn.add(std::nullopt);
    ASSERT_TRUE(eventually([&] { return !shown(); })) << "signing out: no shift";
    signIn.add(auth::User{"u2", "besnik@venue.test", "Besnik"});
    // Wait for data first; otherwise the next check could pass merely because u2's lookup is still
    // loading.
    ASSERT_TRUE(eventually([&] { return container_->read(currentShiftProvider).isData(); }));
    EXPECT_FALSE(shown()) << "another operator has no open shift";
    signIn.add(kArta);
    ASSERT_TRUE(eventually([&] { return shown() == QString("s1"); })) << "the same operator finds the open shift again";
    testsupport::await(shiftDocs().doc("s1").update({{"status", "closed"}}));
    EXPECT_TRUE(eventually([&] { return !shown(); }));
}

}  // namespace
}  // namespace tolv

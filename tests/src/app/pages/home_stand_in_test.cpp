#include "app/pages/home_stand_in.h"

#include <QPushButton>
#include <QTest>

#include "features/shift/presentation/close_shift_screen.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "tests/src/features/shift/domain/shift_fixtures.h"
#include "tests/src/features/shift/presentation/shift_screen_fixture.h"

namespace tolv {
namespace {

using namespace shift_screens;

class HomeStandInTest : public ShiftScreenTest {
protected:
    void SetUp() override {
        home = new HomeStandIn;
        mount(home, {currentShiftProvider.overrideWith([this](state::Ref&) { return current.stream(); })});
    }
    HomeStandIn* home = nullptr;
    async::StreamController<std::optional<PosShift>> current;
};

TEST_F(HomeStandInTest, ShowsOpenShiftWithoutAShiftAndKeepsTheCloseScreenWhenTheShiftEnds) {
    current.add(std::nullopt);
    settle();
    EXPECT_NE(qobject_cast<OpenShiftScreen*>(home->current()), nullptr);

    current.add(shift_fixtures::shift("s1", "u1", "Arta", 10));
    settle();
    auto* closeShift = home->findChild<QPushButton*>("standInCloseShift");
    ASSERT_NE(closeShift, nullptr);
    QTest::mouseClick(closeShift, Qt::LeftButton);
    settle();
    // Kept for the last check, which compares pointers: replacing this screen with another one
    // would fail there, even with another CloseShiftScreen.
    auto* screen = qobject_cast<CloseShiftScreen*>(home->current());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->shift().id, "s1");

    // Closing turns the current shift into none at once; the close screen stays on top.
    current.add(std::nullopt);
    settle();
    EXPECT_EQ(home->current(), screen);
}

}  // namespace
}  // namespace tolv

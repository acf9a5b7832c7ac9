/*
 * Tests how CtaButton looks and reacts under the classic and the smart theme, with and without an
 * action to run. Each test picks a theme first, since the colours and the theme are state beyond
 * the button, then builds one under a shared host widget and reads its inner button, its box and
 * its graphics effect. Presses are simulated and counted through the captured action. The fixture
 * puts the earlier theme back after each test.
 */
#include "features/theme/presentation/cta_button.h"

#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/theme/app_theme.h"
#include "core/theme/app_colors.h"
#include "platform/ui/painting.h"

namespace tolv {
namespace {

QString hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper(); }

class CtaButtonTest : public ::testing::Test {
protected:
    // The theme id outlives the fixture, so without this pair the last theme set here would leak
    // into later tests of the same process.
    void SetUp() override { saved_ = AppColors::themeId(); }
    void TearDown() override {
        AppColors::apply(saved_);
        AppTheme::apply(&host_, saved_);
    }
    // Switches the look the way the application does: colours first, then the restyle.
    void switchTo(AppThemeId id) {
        AppColors::apply(id);
        AppTheme::apply(&host_, id);
    }
    CtaButton* make(std::function<void()> action) {
        // The host widget owns the button as its parent, so the tests keep plain pointers and
        // never delete them.
        auto* b = new CtaButton(QStringLiteral("Create Invoice"), std::move(action), &host_);
        b->resize(360, 70);
        return b;
    }

    QWidget host_;
    AppThemeId saved_;
};

TEST_F(CtaButtonTest, ClassicIsAPlainFilledButton) {
    switchTo(AppThemeId::classic);
    int presses = 0;
    CtaButton* b = make([&] { ++presses; });
    EXPECT_EQ(b->button()->property("variant").toString(), "filled");
    EXPECT_TRUE(b->button()->isEnabled());
    EXPECT_TRUE(b->button()->icon().isNull());
    EXPECT_FALSE(b->box()->decoration().gradient.has_value());
    EXPECT_EQ(b->graphicsEffect(), nullptr);
    QTest::mouseClick(b->button(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    // Empty braces make an empty std::function, which stands for "no action". In the classic theme
    // that disables the button but does not fade it.
    CtaButton* off = make({});
    EXPECT_FALSE(off->button()->isEnabled());
    EXPECT_DOUBLE_EQ(ui::widgetOpacity(off), 1.0);
}

TEST_F(CtaButtonTest, SmartEnabledHasGradientShadowAndIcon) {
    switchTo(AppThemeId::smart);
    int presses = 0;
    CtaButton* b = make([&] { ++presses; });
    const ui::BoxDecoration& d = b->box()->decoration();
    // Both checks are ASSERTs because the lines below dereference the optional and index its two
    // stops.
    ASSERT_TRUE(d.gradient.has_value());
    ASSERT_EQ(d.gradient->size(), 2u);
    EXPECT_EQ(hex((*d.gradient)[0].colour), "#FFF26B1D");
    EXPECT_EQ(hex((*d.gradient)[1].colour), "#FFD9540F");
    EXPECT_EQ(d.radius, 12);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(b->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    // rgb() reports the colour as opaque, so the alpha is checked by itself. The tolerance allows
    // for 8-bit rounding: 0.30 * 255 = 76.5, and 77 / 255 is about 0.302.
    EXPECT_EQ(shadow->color().rgb(), QColor::fromRgb(0xF26B1D).rgb());
    EXPECT_NEAR(shadow->color().alphaF(), 0.30, 0.01);
    EXPECT_EQ(shadow->offset(), QPointF(0, 4));
    EXPECT_EQ(shadow->blurRadius(), 10);
    EXPECT_FALSE(b->button()->icon().isNull());
    EXPECT_GE(b->button()->minimumHeight(), 50);
    EXPECT_DOUBLE_EQ(ui::widgetOpacity(b), 1.0);
    QTest::mouseClick(b->button(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST_F(CtaButtonTest, SmartWithoutActionIsFadedShadowlessAndWhite) {
    switchTo(AppThemeId::smart);
    CtaButton* b = make({});
    EXPECT_FALSE(b->button()->isEnabled());
    EXPECT_NEAR(ui::widgetOpacity(b), 0.45, 1e-6);
    // The cast gives null both for no effect and for an effect of another kind, so this rules out
    // a shadow and nothing else.
    EXPECT_EQ(qobject_cast<QGraphicsDropShadowEffect*>(b->graphicsEffect()), nullptr);
    // The label stays white while disabled.
    EXPECT_TRUE(b->button()->styleSheet().contains(QStringLiteral("QPushButton:disabled")));
    EXPECT_TRUE(b->button()->styleSheet().contains(QStringLiteral("color: white")));

    // Giving it an action later brings the full look back.
    b->setOnPressed([] {});
    EXPECT_TRUE(b->button()->isEnabled());
    EXPECT_DOUBLE_EQ(ui::widgetOpacity(b), 1.0);
    EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(b->graphicsEffect()), nullptr);
}

TEST_F(CtaButtonTest, FollowsAThemeSwitchInPlace) {
    switchTo(AppThemeId::classic);
    CtaButton* b = make([] {});
    QPushButton* inner = b->button();
    switchTo(AppThemeId::smart);
    // The same pointer after the switch shows that the inner button was restyled, not rebuilt.
    EXPECT_EQ(b->button(), inner);
    EXPECT_TRUE(b->box()->decoration().gradient.has_value());
    switchTo(AppThemeId::classic);
    EXPECT_FALSE(b->box()->decoration().gradient.has_value());
    EXPECT_TRUE(b->button()->styleSheet().isEmpty());
    EXPECT_EQ(b->graphicsEffect(), nullptr);
}

TEST_F(CtaButtonTest, AnActionMayReplaceItselfWhileRunning) {
    switchTo(AppThemeId::smart);
    // Declared before the lambda, which captures it by reference and reads it when the click
    // comes, after make() has assigned it.
    CtaButton* b = nullptr;
    int presses = 0;
    b = make([&] {
        ++presses;
        // This replaces the very action that is running; were its closure freed at once, the
        // captures would vanish under it.
        b->setOnPressed({});  // e.g. disabled while the invoice is being made
    });
    QTest::mouseClick(b->button(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(b->button()->isEnabled());
}

}  // namespace
}  // namespace tolv

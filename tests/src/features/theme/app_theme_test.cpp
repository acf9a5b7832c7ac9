/*
 * Checks the two looks at each level: the theme ids and their codes, the raw palettes, the
 * process-wide AppColors, the theme data built from them, the metrics for the platform widgets,
 * and finally buttons as they are drawn. Most checks compare exact colours, so a deliberate change
 * of a colour has to be made here too. Tests that apply a look or set a language change state
 * shared by the whole process and put it back at the end, while those that just build theme data
 * have nothing to restore.
 */
#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "core/i18n/app_lang.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_theme_id.h"
#include "platform/ui/widgets.h"
#include "tests/support/async_helpers.h"
#include "tests/support/screenshot.h"

namespace tolv {
namespace {

// Writes the alpha first, as #AARRGGBB in capitals, so a translucent colour does not pass for its
// opaque counterpart: accentSoft in the classic look is #1FE8683A, the accent is #FFE8683A.
QString hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper(); }

// Leaves the process-wide look as it found it.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = AppColors::themeId(); }
    void TearDown() override { AppColors::apply(saved_); }
    AppThemeId saved_;
};

TEST(AppThemeIdTest, FromCodeTakesOnlyExactCodes) {
    struct Case {
        std::optional<QString> code;
        AppThemeId expected;
    };
    // Matching is exact: a capital letter, a leading space, an unknown code, a null string and a
    // missing code all fall back to classic instead of failing.
    const Case cases[] = {
        {QStringLiteral("smart"), AppThemeId::smart},
        {QStringLiteral("classic"), AppThemeId::classic},
        {QStringLiteral("Smart"), AppThemeId::classic},
        {QStringLiteral("dark"), AppThemeId::classic},
        {QStringLiteral(" smart"), AppThemeId::classic},
        {QString(), AppThemeId::classic},
        {std::nullopt, AppThemeId::classic},
    };
    for (const auto& c : cases) {
        // value_or replaces just the missing code, so a null string shows up as empty text in the
        // trace and the two cases can be told apart.
        SCOPED_TRACE(c.code.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(AppThemeId::fromCode(c.code), c.expected);
    }
}

TEST(AppThemeIdTest, CodesLabelsAndTextForm) {
    // The language is process-wide. The checks below are all EXPECT, which carry on after a
    // failure, so the line that restores it is reached.
    const AppLang saved = AppI18n::lang();
    EXPECT_EQ(AppThemeId(AppThemeId::smart).code(), "smart");
    EXPECT_EQ(AppThemeId(AppThemeId::classic).index(), 0);
    EXPECT_EQ(AppThemeId(AppThemeId::smart).index(), 1);
    EXPECT_EQ(AppThemeId(AppThemeId::classic).toString(), "AppThemeId.classic");
    AppI18n::setLang(AppLang::en);
    EXPECT_EQ(AppThemeId(AppThemeId::classic).label(), "Default");
    // label() follows the language at the time of the call: the same id reads "Default" in English
    // and "Standarde" now.
    AppI18n::setLang(AppLang::sq);
    EXPECT_EQ(AppThemeId(AppThemeId::classic).label(), "Standarde");
    EXPECT_EQ(AppThemeId(AppThemeId::smart).label(), "Smart");
    // The description is the English key; the picker translates it.
    EXPECT_EQ(AppThemeId(AppThemeId::smart).description(), "Light, navy top bar, orange accents");
    AppI18n::setLang(saved);
}

TEST(AppPaletteTest, BothPalettesHoldTheirColours) {
    const ui::Palette& c = classicPalette();
    const ui::Palette& s = smartPalette();
    // Pairs a field's colour in both palettes with the expected text, so that one loop covers them
    // and the trace names the field that differs.
    struct Row {
        const char* field;
        QColor classic, smart;
        const char* classicHex;
        const char* smartHex;
    };
    const Row rows[] = {
        {"background", c.background, s.background, "#FF121212", "#FFF6F7FB"},
        {"surface", c.surface, s.surface, "#FF1A1A1A", "#FFFFFFFF"},
        {"surfaceHigh", c.surfaceHigh, s.surfaceHigh, "#FF232323", "#FFF8F9FC"},
        {"surfaceHighest", c.surfaceHighest, s.surfaceHighest, "#FF2E2E2E", "#FFEEF1F6"},
        {"border", c.border, s.border, "#FF383838", "#FFE3E6EE"},
        {"textPrimary", c.textPrimary, s.textPrimary, "#FFF2F2F0", "#FF111827"},
        {"textSecondary", c.textSecondary, s.textSecondary, "#FFA3A3A0", "#FF4B5563"},
        {"textMuted", c.textMuted, s.textMuted, "#FF8E8E8A", "#FF646B78"},
        {"accent", c.accent, s.accent, "#FFE8683A", "#FFF26B1D"},
        {"onAccent", c.onAccent, s.onAccent, "#FF1A1208", "#FFFFFFFF"},
        {"secondary", c.secondary, s.secondary, "#FF8A4A2E", "#FFFBD5B5"},
        {"accentSoft", c.accentSoft, s.accentSoft, "#1FE8683A", "#FFFFF1E5"},
        {"cardBorder", c.cardBorder, s.cardBorder, "#FF383838", "#FFF6CBA8"},
        {"topBar", c.topBar, s.topBar, "#FF121212", "#FF0F1A2E"},
        {"onTopBar", c.onTopBar, s.onTopBar, "#FFF2F2F0", "#FFFFFFFF"},
        {"inverseSurface", c.inverseSurface, s.inverseSurface, "#FF2E2E2E", "#FF0F1A2E"},
        {"error", c.error, s.error, "#FFE5484D", "#FFE11D48"},
        {"success", c.success, s.success, "#FF3DAA6E", "#FF16A34A"},
        {"info", c.info, s.info, "#FF4C8DF6", "#FF2563EB"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        EXPECT_EQ(hex(r.classic), r.classicHex);
        EXPECT_EQ(hex(r.smart), r.smartHex);
    }
    EXPECT_EQ(c.brightness, ui::Brightness::Dark);
    EXPECT_EQ(s.brightness, ui::Brightness::Light);
}

TEST_F(ThemeTest, ApplySwitchesPaletteFlagAndGradients) {
    AppColors::apply(AppThemeId::smart);
    EXPECT_TRUE(AppColors::isSmart());
    EXPECT_EQ(AppColors::themeId(), AppThemeId::smart);
    EXPECT_EQ(AppColors::palette(), smartPalette());
    EXPECT_EQ(hex(AppColors::background()), "#FFF6F7FB");
    EXPECT_EQ(hex(AppColors::onTopBar()), "#FFFFFFFF");
    // ASSERT instead of EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(AppColors::ctaGradient().has_value());
    const QLinearGradient cta = *AppColors::ctaGradient();
    // The gradient runs over a unit square, from corner to corner here, while the card gradient
    // below runs straight from top to bottom.
    EXPECT_EQ(cta.start(), QPointF(0, 0));
    EXPECT_EQ(cta.finalStop(), QPointF(1, 1));
    ASSERT_EQ(cta.stops().size(), 2);
    EXPECT_EQ(hex(cta.stops()[0].second), "#FFF26B1D");
    EXPECT_EQ(hex(cta.stops()[1].second), "#FFD9540F");
    ASSERT_TRUE(AppColors::cardGradient().has_value());
    const QLinearGradient card = *AppColors::cardGradient();
    EXPECT_EQ(card.finalStop(), QPointF(0, 1));
    EXPECT_EQ(hex(card.stops()[0].second), "#FFFFFFFF");
    EXPECT_EQ(hex(card.stops()[1].second), "#FFFFF6EE");

    AppColors::apply(AppThemeId::classic);
    EXPECT_FALSE(AppColors::isSmart());
    EXPECT_EQ(AppColors::palette(), classicPalette());
    EXPECT_EQ(hex(AppColors::accent()), "#FFE8683A");
    // Classic has no gradients at all, so code that paints with them has to check the optional
    // first.
    EXPECT_FALSE(AppColors::ctaGradient().has_value());
    EXPECT_FALSE(AppColors::cardGradient().has_value());
}

TEST_F(ThemeTest, StyleSheetForms) {
    // The value is read as alpha, red, green, blue: 1F is 31, E8 is 232, 68 is 104 and 3A is 58.
    // The style sheet text puts the alpha last and keeps it on the 0 to 255 scale.
    EXPECT_EQ(AppColors::css(QColor::fromRgba(0x1FE8683A)), "rgba(232, 104, 58, 31)");
    AppColors::apply(AppThemeId::smart);
    // The stops are the two accent shades from the test above: F26B1D is 242, 107, 29 and D9540F
    // is 217, 84, 15. The unit square coordinates go into the text unchanged.
    EXPECT_EQ(AppColors::css(*AppColors::ctaGradient()),
              "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(242, 107, 29, 255), stop:1 rgba(217, 84, 15, 255))");
}

TEST(AppThemeBuildTest, LooksDifferWhereTheyShould) {
    // Builds both looks side by side as plain data, without applying either to the application.
    const AppThemeData c = AppTheme::build(AppThemeId::classic);
    const AppThemeData s = AppTheme::build(AppThemeId::smart);

    EXPECT_EQ(c.scheme.brightness, ui::Brightness::Dark);
    EXPECT_EQ(s.scheme.brightness, ui::Brightness::Light);
    // The scheme's surface is the page background in both looks.
    EXPECT_EQ(hex(c.scheme.surface), "#FF121212");
    EXPECT_EQ(hex(s.scheme.surface), "#FFF6F7FB");
    EXPECT_EQ(hex(s.scheme.surfaceContainerLow), "#FFFFFFFF");
    // An invalid colour means the look sets none here. The same convention holds for the input
    // hint, the outlined button's background and the canvas below, so users of this data must test
    // isValid() before painting.
    EXPECT_FALSE(c.scheme.surfaceContainerLow.isValid());
    EXPECT_EQ(hex(c.scheme.surfaceContainerHigh), "#FF232323");

    EXPECT_EQ(c.input.radius, 10);
    EXPECT_EQ(s.input.radius, 12);
    EXPECT_EQ(c.filledButton.radius, 10);
    EXPECT_EQ(s.outlinedButton.radius, 12);
    // Smart draws input borders darker than its general border colour, #FFE3E6EE, which its cards
    // use; classic uses its general border colour for inputs.
    EXPECT_EQ(hex(s.input.enabledBorder), "#FFCBD2DE");
    EXPECT_EQ(hex(c.input.enabledBorder), "#FF383838");
    EXPECT_EQ(hex(c.input.focusedBorder), "#FFE8683A");
    EXPECT_FALSE(c.input.hint.isValid());
    EXPECT_EQ(hex(s.input.hint), "#FF646B78");

    EXPECT_EQ(c.appBar.title.weight, 600);
    EXPECT_EQ(s.appBar.title.weight, 800);
    EXPECT_EQ(hex(s.appBar.background), "#FF0F1A2E");
    EXPECT_EQ(c.filledButton.text.weight, 600);
    EXPECT_EQ(s.filledButton.text.weight, 700);
    EXPECT_EQ(s.filledButton.minHeight, 46);
    EXPECT_FALSE(c.outlinedButton.background.isValid());
    EXPECT_EQ(hex(s.outlinedButton.background), "#FFFFFFFF");

    EXPECT_FALSE(c.chip.themed);
    EXPECT_TRUE(s.chip.themed);
    EXPECT_EQ(s.dialog.radius, 16);
    EXPECT_FALSE(c.canvas.isValid());

    // The transient bar takes different roles in the two looks: the classic background equals
    // surfaceHigh, not the classic inverseSurface #FF2E2E2E, whereas the smart one equals both
    // topBar and inverseSurface.
    EXPECT_EQ(hex(c.transientBar.background), "#FF232323");
    EXPECT_EQ(hex(c.transientBar.text), "#FFF2F2F0");
    EXPECT_EQ(hex(s.transientBar.background), "#FF0F1A2E");
    EXPECT_EQ(hex(s.transientBar.text), "#FFFFFFFF");
    EXPECT_EQ(hex(s.card.side), "#FFE3E6EE");
}

TEST(AppThemeBuildTest, MapsOntoThePlatformTheme) {
    const AppThemeData c = AppTheme::build(AppThemeId::classic);
    const AppThemeData s = AppTheme::build(AppThemeId::smart);
    // The theme data goes to the platform in two parts, the palette here and the metrics further
    // down.
    const ui::Palette cp = AppTheme::uiPalette(c);
    const ui::Palette sp = AppTheme::uiPalette(s);
    EXPECT_TRUE(cp.isDark());
    EXPECT_FALSE(sp.isDark());
    EXPECT_EQ(hex(sp.topBar), "#FF0F1A2E");
    // The alpha of 1F has to survive the mapping, or the soft accent would turn into the full one.
    EXPECT_EQ(hex(cp.accentSoft), "#1FE8683A");

    // The metrics are resolved against the palette of the same look; mixing cp and sp would
    // combine the measures of one look with the colours of the other.
    const ui::ThemeMetrics cm = AppTheme::uiMetrics(c).resolve(cp);
    const ui::ThemeMetrics sm = AppTheme::uiMetrics(s).resolve(sp);
    EXPECT_EQ(cm.controlRadius, 10);
    EXPECT_EQ(sm.controlRadius, 12);
    EXPECT_EQ(cm.filledButtonWeight, 600);
    EXPECT_EQ(sm.filledButtonWeight, 700);
    EXPECT_EQ(sm.appBarTitleWeight, 800);
    EXPECT_EQ(sm.dialogRadius, 16);
    // Smart dialogs use the surface colour, while classic dialogs use the lighter surfaceHigh and
    // so stand out from classic menus, which use surface.
    EXPECT_EQ(hex(sm.dialogBackground), "#FFFFFFFF");
    EXPECT_EQ(hex(cm.dialogBackground), "#FF232323");
    EXPECT_EQ(hex(cm.menuBackground), "#FF1A1A1A");
    EXPECT_EQ(hex(sm.inputBorder), "#FFCBD2DE");
    EXPECT_EQ(hex(sm.outlinedButtonBackground), "#FFFFFFFF");
    // The background that classic leaves unset in its theme data arrives here as fully
    // transparent.
    EXPECT_EQ(cm.outlinedButtonBackground.alpha(), 0);
    EXPECT_EQ(hex(sm.barBackground), "#FF0F1A2E");
    EXPECT_EQ(hex(cm.barText), "#FFF2F2F0");
    EXPECT_EQ(hex(sm.chip.selectedBackground), "#FFF26B1D");
    EXPECT_EQ(hex(sm.chip.selectedLabel), "#FFFFFFFF");
    EXPECT_EQ(sm.chip.radius, 10);
}

// A button out of use must not look like one in use, whatever its tone: in each look a
// disabled button of a variant draws its text as the plain disabled one does, and unlike
// the enabled one.
TEST(AppThemeLookTest, DisabledButtonsLookDisabledInEveryToneAndLook) {
    // The look is changed for the whole application below, so it is kept for the tests that
    // follow.
    testsupport::KeepAppLook keep;
    const AppThemeId saved = AppColors::themeId();
    for (AppThemeId theme : {AppThemeId::classic, AppThemeId::smart}) {
        // Both calls are needed: the first switches the colours, the second applies the look to
        // the running QApplication.
        AppColors::apply(theme);
        AppTheme::apply(*qApp, theme);
        for (const char* variant : {"text", "filled", "outlined"}) {
            // A new window for each variant. Adding a button to its layout makes the window its
            // parent, so the buttons are deleted with it at the end of the pass.
            QWidget window;
            // Fills the window with its own background, so a button without a fill is grabbed over
            // the colour of the look.
            window.setAutoFillBackground(true);
            auto* column = new QVBoxLayout(&window);
            // The text colour of each button as drawn: the pixel farthest from its middle's left edge.
            const auto textColour = [&](const QString& tone, bool enabled) {
                auto* b = ui::button(QStringLiteral("Cancel order"), QString::fromLatin1(variant), tone);
                b->setEnabled(enabled);
                column->addWidget(b);
                window.resize(320, 240);
                window.show();
                // Lets the layout and the first painting happen; before that the button's geometry
                // is not final.
                testsupport::pump(std::chrono::milliseconds(5));
                const QImage image = window.grab(b->geometry()).toImage();
                // Three pixels in from the left at half height lies before the text, so this is
                // the ground the text is drawn on.
                const QColor ground = image.pixelColor(3, image.height() / 2);
                // The margin of 8 pixels cuts off the border, which could otherwise differ from
                // the ground more than the text does. Within the rest, the text is what stands out
                // most.
                const QColor c = testsupport::farthestColour(image, image.rect().adjusted(8, 8, -8, -8), ground);
                // Hidden so that the next button does not share the space and is laid out under
                // the same conditions.
                b->hide();
                return c;
            };
            // The reference is taken once per look and variant, since disabled text may differ
            // between variants but not between tones.
            const QColor plainDisabled = textColour({}, false);
            // The empty tone is the plain button. Its disabled text is compared with an equal
            // button, but the check against its enabled text still counts. In all, 2 looks, 3
            // variants and 4 tones give 24 combinations.
            for (const char* tone : {"", "error", "success", "info"}) {
                SCOPED_TRACE(theme.code().toStdString() + "/" + variant + "/" + tone);
                const QColor on = textColour(QString::fromLatin1(tone), true);
                const QColor off = textColour(QString::fromLatin1(tone), false);
                // Allows a small difference, as smoothed letter edges need not give the very same
                // pixel twice.
                EXPECT_LE(testsupport::colourDistance(off, plainDisabled), 12)
                    << off.name().toStdString() << " vs " << plainDisabled.name().toStdString();
                // The gap demanded here is five times the tolerance above, so a disabled button
                // cannot pass by being merely a shade off the enabled one.
                EXPECT_GT(testsupport::colourDistance(off, on), 60)
                    << off.name().toStdString() << " vs " << on.name().toStdString();
            }
        }
    }
    AppColors::apply(saved);
}

}  // namespace
}  // namespace tolv

/*
 * Turns a look into widget styling in two stages. A full theme description is first built from the
 * look's colour palette, then reduced to the palette and the measures that the platform's styling
 * takes. Roles that a look leaves alone stay invalid colours or zeros, and the second stage either
 * passes these on or puts a fallback in their place. Applying a look runs both stages afresh and
 * keeps no state between calls.
 */
#include "app/theme/app_theme.h"

#include <QApplication>

namespace tolv {

namespace {
// The values read 0xAARRGGBB, so the leading FF makes each colour opaque; 0xFFCBD2DE is red 203,
// green 210, blue 222.
const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kBlack = QColor::fromRgba(0xFF000000);
const QColor kSmartEnabledBorder = QColor::fromRgba(0xFFCBD2DE);
}  // namespace

AppThemeData AppTheme::build(AppThemeId id) {
    const bool smart = id == AppThemeId::smart;
    const ui::Palette& p = id.index() > 0 ? smartPalette() : classicPalette();
    // One corner radius is shared by the input fields and the filled and outlined buttons, so they
    // line up when placed side by side.
    const double r = smart ? 12 : 10;

    AppThemeData t;
    t.id = id;
    t.palette = &p;

    auto& s = t.scheme;
    s.brightness = smart ? ui::Brightness::Light : ui::Brightness::Dark;
    s.primary = p.accent;
    s.onPrimary = p.onAccent;
    s.secondary = p.secondary;
    s.onSecondary = p.textPrimary;
    s.error = p.error;
    s.onError = kWhite;
    s.surface = p.background;
    s.onSurface = p.textPrimary;
    s.outline = p.border;
    if (smart) {
        s.secondaryContainer = p.accentSoft;
        s.onSecondaryContainer = p.textPrimary;
        // The four lower container levels share one colour here, so only surfaceContainerHighest
        // stands out from the rest.
        s.surfaceContainerLowest = s.surfaceContainerLow = s.surfaceContainer = s.surfaceContainerHigh = p.surface;
        s.surfaceContainerHighest = p.surfaceHighest;
        s.onSurfaceVariant = p.textSecondary;
        s.outlineVariant = p.border;
        s.background = kWhite;
        s.onBackground = kBlack;
    } else {
        // The roles not set in this branch, such as secondaryContainer and outlineVariant, stay
        // invalid and so mean the toolkit's default.
        s.surfaceContainer = p.surface;
        s.surfaceContainerHigh = p.surfaceHigh;
        s.surfaceContainerHighest = p.surfaceHighest;
        s.background = QColor::fromRgba(0xFF121212);
        s.onBackground = kWhite;
    }

    t.scaffoldBackground = p.background;
    // Classic skips this block and keeps invalid overlay backgrounds. uiMetrics() then gives its
    // dialogs surfaceContainerHigh and its menus surfaceContainer, and the dialog radius of 0
    // leaves the metric's own default in place.
    if (smart) {
        t.canvas = p.surface;
        t.dialog = {p.surface, false, 16};
        t.bottomSheet = {p.surface, false, 0};
        t.popupMenu = {p.surface, false, 0};
    }

    // The values are colour, size, weight, letter spacing and line height, in the order
    // ThemeTextStyle declares them; reordering its fields would silently change these styles. A
    // line height of 1.4 at size 14 gives lines of 19.6.
    t.headlineSmall = {p.textPrimary, 24, 700, -0.3, 0};
    t.titleMedium = {p.textPrimary, 16, 600, 0, 0};
    t.bodyMedium = {p.textSecondary, 14, 400, 0, 1.4};
    t.labelLarge = {QColor(), 14, 600, 0, 0};

    t.appBar.background = p.topBar;
    t.appBar.foreground = p.onTopBar;
    t.appBar.elevation = 0;
    t.appBar.centerTitle = false;
    t.appBar.title = {p.onTopBar, 18, smart ? 800 : 600, 0, 0};
    if (smart) {
        t.appBar.surfaceTint = Qt::transparent;
        t.appBar.iconColor = t.appBar.actionsIconColor = p.onTopBar;
    }

    t.input.fill = p.surfaceHigh;
    // A size of 0 sets none; uiMetrics() passes on only the colour of this style.
    t.input.label = {p.textSecondary, 0, 400, 0, 0};
    if (smart) t.input.hint = p.textMuted;
    t.input.dense = false;
    t.input.contentPadding = QMargins(16, 14, 16, 14);
    t.input.radius = r;
    t.input.border = p.border;
    t.input.enabledBorder = smart ? kSmartEnabledBorder : p.border;
    t.input.focusedBorder = p.accent;
    t.input.focusedBorderWidth = 1.5;
    t.input.errorBorder = p.error;

    // The values follow the field order of Button: background, foreground, side, full width,
    // minimum height, radius, text. An invalid side colour names no border.
    t.filledButton = {p.accent, p.onAccent, QColor(), true, 46, r, {QColor(), 15, smart ? 700 : 600, 0, 0}};
    // The classic look leaves the background invalid, and uiMetrics() hands it on that way.
    t.outlinedButton = {smart ? p.surface : QColor(), p.textPrimary, smart ? kSmartEnabledBorder : p.border,
                        true, 46, r, {}};
    t.textButton = {QColor(), p.accent, QColor(), false, 0, 0, {QColor(), 0, 500, 0, 0}};

    // Without this block themed stays false, and uiMetrics() then leaves the chip measures at
    // their defaults instead of copying invalid colours over them.
    if (smart) {
        auto& c = t.chip;
        c.themed = true;
        c.background = p.surface;
        c.selected = c.secondarySelected = p.accent;
        c.checkmark = kWhite;
        c.side = p.border;
        c.radius = 10;
        c.label = {p.textPrimary, 0, 600, 0, 0};
        c.secondaryLabel = {kWhite, 0, 700, 0, 0};
        c.elevation = c.pressElevation = 0;
    }

    t.transientBar = {true, 8, smart ? p.inverseSurface : p.surfaceHigh, smart ? kWhite : p.textPrimary};
    t.divider = p.border;
    t.dividerThickness = 1;
    t.progressIndicator = p.accent;
    t.card = {p.surface, p.border, 0, 12};
    t.newComponentSet = true;
    return t;
}

// Works on a copy, because the brightness is written into it and the palette the theme points to
// must not change. A theme that was not made by build() may have no palette and gets the classic
// one.
ui::Palette AppTheme::uiPalette(const AppThemeData& theme) {
    ui::Palette u = theme.palette ? *theme.palette : classicPalette();
    u.brightness = theme.scheme.brightness;
    return u;
}

ui::ThemeMetrics AppTheme::uiMetrics(const AppThemeData& t) {
    ui::ThemeMetrics m;
    // The conversions to int cut off fractions. The radii and text sizes set in build() are whole
    // numbers, so nothing is lost today, but a radius of 10.5 would become 10.
    m.controlRadius = int(t.input.radius);
    m.buttonMinHeight = t.filledButton.minHeight;
    m.buttonTextSize = int(t.filledButton.text.size);
    m.filledButtonWeight = t.filledButton.text.weight;
    m.textButtonWeight = t.textButton.text.weight;
    // The light look's orange reaches only 3:1 on white; its text buttons take a deeper shade.
    if (t.id == AppThemeId::smart) m.textButtonColour = QColor::fromRgba(0xFFC2410C);
    m.outlinedButtonBackground = t.outlinedButton.background;  // unset: transparent
    m.outlinedButtonSide = t.outlinedButton.side;
    m.inputFill = t.input.fill;
    m.inputBorder = t.input.enabledBorder;
    m.inputHint = t.input.hint;  // classic: the platform's default
    m.inputLabel = t.input.label.color;
    // One horizontal and one vertical value stand for all four margins, which works only while
    // left equals right and top equals bottom, as 16 and 14 do in build().
    m.inputPaddingH = t.input.contentPadding.left();
    m.inputPaddingV = t.input.contentPadding.top();
    m.appBarTitleSize = int(t.appBar.title.size);
    m.appBarTitleWeight = t.appBar.title.weight;
    // Overlays without a colour of their own take the scheme's containers, as the toolkit does.
    m.dialogBackground = t.dialog.background.isValid() ? t.dialog.background : t.scheme.surfaceContainerHigh;
    // Only a radius above 0 replaces the default: smart sets 16, classic keeps what ThemeMetrics
    // starts with.
    if (t.dialog.radius > 0) m.dialogRadius = int(t.dialog.radius);
    m.sheetBackground = t.bottomSheet.background;
    m.menuBackground = t.popupMenu.background.isValid() ? t.popupMenu.background : t.scheme.surfaceContainer;
    m.barBackground = t.transientBar.background;
    m.barText = t.transientBar.text;
    m.barRadius = int(t.transientBar.radius);
    if (t.chip.themed) {
        m.chip.background = t.chip.background;
        m.chip.selectedBackground = t.chip.selected;
        m.chip.border = t.chip.side;
        m.chip.label = t.chip.label.color;
        m.chip.labelWeight = t.chip.label.weight;
        // The label of a selected chip comes from secondaryLabel, so in smart it is white at
        // weight 700 on the accent colour.
        m.chip.selectedLabel = t.chip.secondaryLabel.color;
        m.chip.selectedLabelWeight = t.chip.secondaryLabel.weight;
        m.chip.radius = int(t.chip.radius);
    }
    m.cardRadius = int(t.card.radius);
    m.cardSide = t.card.side;
    m.progress = t.progressIndicator;
    m.divider = t.divider;
    return m;
}

// The theme is a local that ends with this call, so applyTheme() gets a palette and metrics of
// their own rather than the theme itself.
void AppTheme::apply(QApplication& app, AppThemeId id) {
    const AppThemeData t = build(id);
    ui::applyTheme(app, uiPalette(t), uiMetrics(t));
}

void AppTheme::apply(QWidget* root, AppThemeId id) {
    const AppThemeData t = build(id);
    ui::applyTheme(root, uiPalette(t), uiMetrics(t));
}

}  // namespace tolv

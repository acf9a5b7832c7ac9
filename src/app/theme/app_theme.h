#pragma once
// The toolkit theme of a look, built from its palette. An invalid QColor means "the
// toolkit's default" for that role.
#include <QColor>
#include <QMargins>

#include "core/theme/app_palette.h"
#include "core/theme/app_theme_id.h"
#include "platform/ui/theme.h"

class QApplication;
class QWidget;

namespace tolv {

struct ThemeTextStyle {
    QColor color;
    double size = 0;
    int weight = 400;            // CSS-style weight, 100..900
    double letterSpacing = 0;
    double lineHeight = 0;       // multiple of the size; 0 = the font's own
};

struct AppThemeData {
    struct ColorScheme {
        ui::Brightness brightness = ui::Brightness::Dark;
        QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;
        QColor secondaryContainer, onSecondaryContainer;
        QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
            surfaceContainerHighest;
        QColor onSurfaceVariant, outline, outlineVariant, background, onBackground;
    };
    struct Overlay {  // dialogs, bottom sheets, pop-up menus
        QColor background;
        bool surfaceTint = true;
        double radius = 0;  // 0: the toolkit's default
    };
    struct AppBar {
        QColor background, foreground;
        double elevation = 0;
        bool centerTitle = false;
        ThemeTextStyle title;
        QColor surfaceTint;                 // transparent in smart
        QColor iconColor, actionsIconColor;
    };
    struct Input {
        QColor fill;
        ThemeTextStyle label;
        QColor hint;
        bool dense = false;
        QMargins contentPadding;            // left/right 16, top/bottom 14
        double radius = 0;
        QColor border, enabledBorder, focusedBorder, errorBorder;
        double focusedBorderWidth = 1.5;
    };
    struct Button {
        QColor background, foreground, side;
        bool fullWidth = false;
        int minHeight = 0;
        double radius = 0;
        ThemeTextStyle text;
    };
    struct Chip {  // smart only
        bool themed = false;
        QColor background, selected, secondarySelected, checkmark, side;
        double radius = 0;
        ThemeTextStyle label, secondaryLabel;
        double elevation = 0, pressElevation = 0;
    };
    struct TransientBar {
        bool floating = true;
        double radius = 8;
        QColor background, text;
    };
    struct Card {
        QColor color, side;
        double elevation = 0;
        double radius = 12;
    };

    AppThemeId id;
    const ui::Palette* palette = nullptr;
    ColorScheme scheme;
    QColor scaffoldBackground;
    QColor canvas;
    Overlay dialog, bottomSheet, popupMenu;
    ThemeTextStyle headlineSmall, titleMedium, bodyMedium, labelLarge;
    AppBar appBar;
    Input input;
    Button filledButton, outlinedButton, textButton;
    Chip chip;
    TransientBar transientBar;
    QColor divider;
    double dividerThickness = 1;
    QColor progressIndicator;
    Card card;
    bool newComponentSet = true;
};

class AppTheme {
public:
    static AppThemeData build(AppThemeId id);

    // The platform's form of a look: its colour roles and the measures that differ.
    static ui::Palette uiPalette(const AppThemeData& theme);
    static ui::ThemeMetrics uiMetrics(const AppThemeData& theme);

    // Restyles every live widget with that look (QPalette plus one style sheet). The
    // root variant limits it to one widget tree (tests, screenshots).
    static void apply(QApplication& app, AppThemeId id);
    static void apply(QWidget* root, AppThemeId id);
};

}  // namespace tolv

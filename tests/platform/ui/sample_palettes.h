/*
 * Supplies fixed theme data, so that tests can compare rendered pixels with known colours. Each
 * call builds a fresh value, and a test may change its copy without affecting another. The light
 * measures take their shared colours from the light palette, so the two stay in step when a colour
 * there changes.
 */
#pragma once
// Two palettes for the toolkit's tests: a dark one and a light one with a navy bar.
#include "platform/ui/theme.h"

namespace uitest {

// The value is read as 0xAARRGGBB. fromRgba keeps the alpha byte, which QColor's own QRgb
// constructor would replace with full opacity.
inline QColor argb(quint32 v) { return QColor::fromRgba(v); }

inline ui::Palette darkPalette() {
    ui::Palette p;
    p.brightness = ui::Brightness::Dark;
    p.background = argb(0xFF121212);
    p.surface = argb(0xFF1A1A1A);
    p.surfaceHigh = argb(0xFF232323);
    p.surfaceHighest = argb(0xFF2E2E2E);
    p.border = argb(0xFF383838);
    p.textPrimary = argb(0xFFF2F2F0);
    p.textSecondary = argb(0xFFA3A3A0);
    p.textMuted = argb(0xFF6E6E6B);
    p.accent = argb(0xFFE8683A);
    p.onAccent = argb(0xFF1A1208);
    p.secondary = argb(0xFF8A4A2E);
    // The one translucent colour here: alpha 0x1F is 31 of 255, about 12 % of the accent. The
    // light palette uses an opaque tint instead.
    p.accentSoft = argb(0x1FE8683A);
    p.cardBorder = argb(0xFF383838);
    // Same colour as the background, so the dark bar does not stand out from the page; the light
    // palette sets the two apart.
    p.topBar = argb(0xFF121212);
    p.onTopBar = argb(0xFFF2F2F0);
    p.inverseSurface = argb(0xFF2E2E2E);
    p.error = argb(0xFFE5484D);
    p.success = argb(0xFF3DAA6E);
    p.info = argb(0xFF4C8DF6);
    return p;
}

inline ui::Palette lightPalette() {
    ui::Palette p;
    p.brightness = ui::Brightness::Light;
    p.background = argb(0xFFF6F7FB);
    p.surface = argb(0xFFFFFFFF);
    p.surfaceHigh = argb(0xFFF8F9FC);
    p.surfaceHighest = argb(0xFFEEF1F6);
    p.border = argb(0xFFE3E6EE);
    p.textPrimary = argb(0xFF111827);
    p.textSecondary = argb(0xFF4B5563);
    p.textMuted = argb(0xFF9CA3AF);
    p.accent = argb(0xFFF26B1D);
    p.onAccent = argb(0xFFFFFFFF);
    p.secondary = argb(0xFFFBD5B5);
    p.accentSoft = argb(0xFFFFF1E5);
    p.cardBorder = argb(0xFFF6CBA8);
    p.topBar = argb(0xFF0F1A2E);
    p.onTopBar = argb(0xFFFFFFFF);
    p.inverseSurface = argb(0xFF0F1A2E);
    p.error = argb(0xFFE11D48);
    p.success = argb(0xFF16A34A);
    p.info = argb(0xFF2563EB);
    return p;
}

// The light theme's measures: larger radius, heavier titles, its own borders and chips.
inline ui::ThemeMetrics lightMetrics() {
    const ui::Palette p = lightPalette();
    // Measures not assigned below stay unset and are filled from palette roles by resolve().
    ui::ThemeMetrics m;
    m.controlRadius = 12;
    m.filledButtonWeight = 700;
    // The theme test expects this weight as QFont::ExtraBold, so the two change together.
    m.appBarTitleWeight = 800;
    m.outlinedButtonBackground = p.surface;
    m.outlinedButtonSide = argb(0xFFCBD2DE);
    m.inputBorder = argb(0xFFCBD2DE);
    m.dialogBackground = p.surface;
    m.dialogRadius = 16;
    m.sheetBackground = p.surface;
    m.menuBackground = p.surface;
    m.barBackground = p.inverseSurface;
    m.barText = Qt::white;
    m.chip.background = p.surface;
    m.chip.selectedBackground = p.accent;
    m.chip.border = p.border;
    m.chip.label = p.textPrimary;
    m.chip.labelWeight = 600;
    m.chip.selectedLabel = Qt::white;
    m.chip.selectedLabelWeight = 700;
    m.chip.radius = 10;
    return m;
}

}  // namespace uitest

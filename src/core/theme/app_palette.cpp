/*
 * Holds the two colour tables behind the theme, one dark and one light, each handed out by
 * reference to a single shared object. Both fill the same fields, so a colour read through either
 * is set whichever look is current. A field added to the palette type needs a value in both
 * tables, since a designated initialiser that leaves one out compiles and gives it its default.
 */
#include "core/theme/app_palette.h"

namespace tolv {

namespace {
// Colours are written ARGB, alpha first.
QColor argb(QRgb v) { return QColor::fromRgba(v); }
}  // namespace

const ui::Palette& classicPalette() {
    // Built on the first call and kept for the run, so its address can be stored. The fields must
    // stay in their declaration order. accentSoft is translucent here (alpha 0x1F, about 12%) and
    // takes on the surface below it.
    static const ui::Palette p{
        .brightness = ui::Brightness::Dark,
        .background = argb(0xFF121212),
        .surface = argb(0xFF1A1A1A),
        .surfaceHigh = argb(0xFF232323),
        .surfaceHighest = argb(0xFF2E2E2E),
        .border = argb(0xFF383838),
        .textPrimary = argb(0xFFF2F2F0),
        .textSecondary = argb(0xFFA3A3A0),
        .textMuted = argb(0xFF8E8E8A),  // 4.5:1 on the surfaces: muted text is small
        .accent = argb(0xFFE8683A),
        .onAccent = argb(0xFF1A1208),
        .secondary = argb(0xFF8A4A2E),
        .accentSoft = argb(0x1FE8683A),
        .cardBorder = argb(0xFF383838),
        .topBar = argb(0xFF121212),
        .onTopBar = argb(0xFFF2F2F0),
        .inverseSurface = argb(0xFF2E2E2E),
        .error = argb(0xFFE5484D),
        .success = argb(0xFF3DAA6E),
        .info = argb(0xFF4C8DF6),
    };
    return p;
}

const ui::Palette& smartPalette() {
    // Here accentSoft is opaque, so it looks the same on any surface.
    static const ui::Palette p{
        .brightness = ui::Brightness::Light,
        .background = argb(0xFFF6F7FB),
        .surface = argb(0xFFFFFFFF),
        .surfaceHigh = argb(0xFFF8F9FC),
        .surfaceHighest = argb(0xFFEEF1F6),
        .border = argb(0xFFE3E6EE),
        .textPrimary = argb(0xFF111827),
        .textSecondary = argb(0xFF4B5563),
        .textMuted = argb(0xFF646B78),  // 4.5:1 on the surfaces: muted text is small
        .accent = argb(0xFFF26B1D),
        .onAccent = argb(0xFFFFFFFF),
        .secondary = argb(0xFFFBD5B5),
        .accentSoft = argb(0xFFFFF1E5),
        .cardBorder = argb(0xFFF6CBA8),
        .topBar = argb(0xFF0F1A2E),
        .onTopBar = argb(0xFFFFFFFF),
        .inverseSurface = argb(0xFF0F1A2E),
        .error = argb(0xFFE11D48),
        .success = argb(0xFF16A34A),
        .info = argb(0xFF2563EB),
    };
    return p;
}

}  // namespace tolv

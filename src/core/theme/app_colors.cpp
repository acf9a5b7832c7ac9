/*
 * Serves the current theme's colours from two process-wide variables, which apply sets together.
 * Plain colours come through current() from the chosen palette, while the text shades and
 * gradients test isSmart() and use fixed values for the smart look. Colours are returned by value,
 * so one fetched before apply keeps the old look until it is asked for again. The css overloads
 * turn colours and gradients into style-sheet text.
 */
#include "core/theme/app_colors.h"

namespace tolv {

namespace {

AppThemeId gTheme = AppThemeId::classic;
// Null until the first apply. current() then falls back to the classic palette, which agrees with
// gTheme's starting value.
const ui::Palette* gPalette = nullptr;

const ui::Palette& current() { return gPalette ? *gPalette : classicPalette(); }

QLinearGradient gradient(QPointF from, QPointF to, QRgb start, QRgb end) {
    QLinearGradient g(from, to);
    // The end points become fractions of the painted shape: (0,0) to (1,1) runs corner to corner
    // at any size.
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, QColor::fromRgba(start));
    g.setColorAt(1, QColor::fromRgba(end));
    return g;
}

}  // namespace

void AppColors::apply(AppThemeId id) {
    gTheme = id;
    // Keeping the address is sound because both palettes are function statics that outlive every
    // caller.
    gPalette = id.index() > 0 ? &smartPalette() : &classicPalette();
}

AppThemeId AppColors::themeId() { return gTheme; }
const ui::Palette& AppColors::palette() { return current(); }
bool AppColors::isSmart() { return gTheme == AppThemeId::smart; }

QColor AppColors::background() { return current().background; }
QColor AppColors::surface() { return current().surface; }
QColor AppColors::surfaceHigh() { return current().surfaceHigh; }
QColor AppColors::surfaceHighest() { return current().surfaceHighest; }
QColor AppColors::border() { return current().border; }
QColor AppColors::cardBorder() { return current().cardBorder; }
QColor AppColors::textPrimary() { return current().textPrimary; }
QColor AppColors::textSecondary() { return current().textSecondary; }
QColor AppColors::textMuted() { return current().textMuted; }
QColor AppColors::accent() { return current().accent; }
QColor AppColors::onAccent() { return current().onAccent; }
QColor AppColors::accentSoft() { return current().accentSoft; }
QColor AppColors::inverseSurface() { return current().inverseSurface; }
QColor AppColors::onTopBar() { return current().onTopBar; }
QColor AppColors::error() { return current().error; }
QColor AppColors::success() { return current().success; }
// The light look's accent and green are fills: as small text on white they reach only
// about 3:1, so text takes their darker shades (4.5:1 and more).
QColor AppColors::accentText() { return isSmart() ? QColor::fromRgba(0xFFC2410C) : accent(); }
QColor AppColors::successText() { return isSmart() ? QColor::fromRgba(0xFF15803D) : success(); }
QColor AppColors::errorText() { return isSmart() ? QColor::fromRgba(0xFFBE123C) : error(); }
QColor AppColors::info() { return current().info; }

std::optional<QLinearGradient> AppColors::ctaGradient() {
    if (!isSmart()) return std::nullopt;
    // Deep enough at its light end for white text to stand out (3:1 and more).
    return gradient({0, 0}, {1, 1}, 0xFFF26B1D, 0xFFD9540F);
}

std::optional<QLinearGradient> AppColors::cardGradient() {
    if (!isSmart()) return std::nullopt;
    return gradient({0, 0}, {0, 1}, 0xFFFFFFFF, 0xFFFFF6EE);
}

QString AppColors::css(const QColor& c) {
    // Alpha is written as 0 to 255, not as a fraction: the classic accentSoft, 0x1FE8683A, gives
    // "rgba(232, 104, 58, 31)".
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString AppColors::css(const QLinearGradient& g) {
    QString stops;
    // Each stop brings its own leading comma, so the list joins directly onto y2: "y2:1, stop:0
    // rgba(242, 107, 29, 255), stop:1 ..." for ctaGradient.
    for (const auto& [at, colour] : g.stops())
        stops += QStringLiteral(", stop:%1 %2").arg(at).arg(css(colour));
    return QStringLiteral("qlineargradient(x1:%1, y1:%2, x2:%3, y2:%4%5)")
        .arg(g.start().x())
        .arg(g.start().y())
        .arg(g.finalStop().x())
        .arg(g.finalStop().y())
        .arg(stops);
}

}  // namespace tolv

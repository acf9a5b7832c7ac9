#pragma once
// The current look, process-wide: screens read it while they build. It changes only
// through AppThemeController::select (and once at start-up), after which the root
// application rebuilds every screen.
#include <QColor>
#include <QLinearGradient>
#include <QString>
#include <optional>

#include "core/theme/app_palette.h"
#include "core/theme/app_theme_id.h"

namespace tolv {

class AppColors {
public:
    // Makes id current: the smart palette for any theme above index 0, else classic.
    static void apply(AppThemeId id);

    static AppThemeId themeId();
    static const ui::Palette& palette();
    static bool isSmart();

    static QColor background();
    static QColor surface();
    static QColor surfaceHigh();
    static QColor surfaceHighest();
    static QColor border();
    static QColor cardBorder();
    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textMuted();
    static QColor accent();
    static QColor onAccent();
    static QColor accentSoft();
    static QColor inverseSurface();
    static QColor onTopBar();
    static QColor error();
    static QColor success();
    static QColor info();
    // accent(), success() and error() for text of any size on the surfaces and their
    // soft tints.
    static QColor accentText();
    static QColor successText();
    static QColor errorText();

    // Smart: FFF26B1D to FFD9540F, top left to bottom right; classic: none.
    // The gradients are in object-bounding coordinates, so they fill any rect they paint.
    static std::optional<QLinearGradient> ctaGradient();
    // Smart: white to FFFFF6EE, top to bottom; classic: none.
    static std::optional<QLinearGradient> cardGradient();

    // Style-sheet forms: "rgba(r, g, b, a)" and "qlineargradient(...)".
    static QString css(const QColor& c);
    static QString css(const QLinearGradient& g);
};

}  // namespace tolv

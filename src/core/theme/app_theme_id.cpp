/*
 * Maps a theme to its stored code and its display texts, and a stored code back to a theme.
 */
#include "core/theme/app_theme_id.h"

#include "core/i18n/tr.h"

namespace tolv {

// Stored preferences hold these strings; changing one would make saved choices read back as
// classic.
QString AppThemeId::code() const { return value_ == smart ? QStringLiteral("smart") : QStringLiteral("classic"); }

QString AppThemeId::englishLabel() const {
    return value_ == smart ? QStringLiteral("Smart") : QStringLiteral("Default");
}

QString AppThemeId::label() const { return tolv::tr(englishLabel()); }

QString AppThemeId::description() const {
    return value_ == smart ? QStringLiteral("Light, navy top bar, orange accents")
                           : QStringLiteral("The original dark look");
}

QString AppThemeId::toString() const { return QStringLiteral("AppThemeId.") + code(); }

AppThemeId AppThemeId::fromCode(const std::optional<QString>& code) {
    // The comparison is case-sensitive: "Smart" matches nothing and falls through to classic.
    if (code)
        for (Value v : values())
            if (AppThemeId(v).code() == *code) return v;
    return classic;
}

}  // namespace tolv

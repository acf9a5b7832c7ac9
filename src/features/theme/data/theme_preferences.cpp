#include "features/theme/data/theme_preferences.h"

#include <optional>

namespace tolv {

async::Future<AppThemeId> loadSavedTheme(prefs::Preferences& prefs) {
    std::optional<QString> code;
    try {
        code = co_await prefs.get(kAppThemePrefKey);
    } catch (...) {
        co_return AppThemeId::classic;
    }
    co_return AppThemeId::fromCode(code);
}

}  // namespace tolv

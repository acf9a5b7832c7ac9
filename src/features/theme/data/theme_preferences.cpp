/*
 * Ties the generic saved-choice helpers to one preference key, so that loading and saving the look
 * meet under the same name.
 */
#include "features/theme/data/theme_preferences.h"

#include "core/services/saved_choice.h"

namespace tolv {

async::Future<AppThemeId> loadSavedTheme(std::shared_ptr<prefs::Preferences> prefs) {
    return loadSavedChoice<AppThemeId>(std::move(prefs), kAppThemePrefKey);
}

async::Future<void> saveTheme(std::shared_ptr<prefs::Preferences> prefs, AppThemeId id) {
    return saveChoice(std::move(prefs), kAppThemePrefKey, id);
}

}  // namespace tolv

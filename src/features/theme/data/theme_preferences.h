#pragma once
// Where the chosen look is kept on the device.
#include <QString>
#include <memory>

#include "core/theme/app_theme_id.h"
#include "platform/async/future.h"
#include "platform/prefs/preferences.h"

namespace tolv {

inline const QString kAppThemePrefKey = QStringLiteral("app_theme");

// The saved look; no value, an unknown code or any store failure gives classic. Never fails.
async::Future<AppThemeId> loadSavedTheme(std::shared_ptr<prefs::Preferences> prefs);
// Stores the look; a store failure reaches the caller.
async::Future<void> saveTheme(std::shared_ptr<prefs::Preferences> prefs, AppThemeId id);

}  // namespace tolv

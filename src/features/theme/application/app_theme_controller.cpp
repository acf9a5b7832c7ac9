/*
 * Keeps the published look id in step with AppColors: build() seeds the state from it, and
 * select() changes it before setState, so listeners rebuilding on the new id read the new colours.
 */
#include "features/theme/application/app_theme_controller.h"

#include "core/services/core_providers.h"
#include "core/theme/app_colors.h"
#include "features/theme/data/theme_preferences.h"

namespace tolv {

const state::NotifierProvider<AppThemeController> appThemeProvider("appTheme");

AppThemeId AppThemeController::build() { return AppColors::themeId(); }

async::Future<void> AppThemeController::select(AppThemeId id) {
    if (id == state()) co_return;
    AppColors::apply(id);
    setState(id);
    co_await saveTheme(ref().read(preferencesProvider), id);
}

}  // namespace tolv

#pragma once
// The shared current look. Its state starts as the look start-up applied to AppColors;
// select() switches AppColors first, then publishes the new id (the root application
// restyles and rebuilds every screen), then stores the choice.
#include "core/theme/app_theme_id.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

class AppThemeController : public state::Notifier<AppThemeId> {
public:
    AppThemeId build() override;

    // Selecting the current look does nothing (stores nothing, rebuilds nothing). A
    // failure to store the choice reaches the caller after the switch, which stays.
    async::Future<void> select(AppThemeId id);
};

extern const state::NotifierProvider<AppThemeController> appThemeProvider;

}  // namespace tolv

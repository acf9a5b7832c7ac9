/*
 * Reads the stored mode through the preferences and writes a new one back, showing it before the
 * write.
 */
#include "features/floor_plan/application/tables_view_mode_provider.h"

#include "core/services/core_providers.h"
#include "platform/prefs/preferences.h"

namespace tolv {

async::Future<std::optional<QString>> TablesViewModeController::build() {
    // Watched, so a change of the preferences provider runs build() again; set() only reads it.
    auto prefs = ref().watch(preferencesProvider);
    try {
        co_return co_await prefs->get(kTablesViewModePrefKey);
    } catch (...) {
        co_return std::nullopt;
    }
}

async::Future<void> TablesViewModeController::set(QString mode) {
    // Published before the first co_await, so listeners never wait for the store.
    setData(mode);
    auto prefs = ref().read(preferencesProvider);
    try {
        co_await prefs->set(kTablesViewModePrefKey, mode);
    } catch (...) {
        // the choice lasts for this run only
    }
}

const state::AsyncNotifierProvider<TablesViewModeController> tablesViewModeProvider("tablesViewMode");

}  // namespace tolv

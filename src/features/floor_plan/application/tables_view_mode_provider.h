#pragma once
// Whether the tables overview shows table cards ("grid") or the floor plan ("plan") on
// this device; none until a mode was chosen here. Store failures are swallowed both
// ways: a failed read gives none, a failed write keeps the choice for this run only.
#include <QString>
#include <optional>

#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

inline const QString kTablesViewModePrefKey = QStringLiteral("tables_view_mode");
inline const QString kTablesViewModePlan = QStringLiteral("plan");
inline const QString kTablesViewModeGrid = QStringLiteral("grid");

class TablesViewModeController : public state::AsyncNotifier<std::optional<QString>> {
public:
    async::Future<std::optional<QString>> build() override;
    // Publishes the mode at once, then stores it. Never fails.
    async::Future<void> set(QString mode);
};

extern const state::AsyncNotifierProvider<TablesViewModeController> tablesViewModeProvider;

}  // namespace tolv

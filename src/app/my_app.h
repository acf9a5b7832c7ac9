#pragma once
// The root application: hosts the router's pages inside the page wrapper (language and
// theme rebuild scopes, the theme's background, the update overlay's place) and the
// root transient-bar host. Rebuilds when the router, the theme or the language changes.
#include <optional>

#include "core/i18n/app_lang.h"
#include "core/theme/app_theme_id.h"
#include "platform/state/consumer_widget.h"

namespace ui {
class OverlayHost;
}
namespace router {
class Router;
}

namespace tolv {

class LanguageRebuildScope;
class UpdateOverlay;
class ThemeRebuildScope;

inline const QString kAppTitle = QStringLiteral("TOLV Operations");

class MyApp : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    router::Router* router() const { return router_; }
    ui::OverlayHost* overlayHost() const { return overlay_; }
    LanguageRebuildScope* languageScope() const { return languageScope_; }
    ThemeRebuildScope* themeScope() const { return themeScope_; }
    // The box that will hold the update overlay above the routed page.
    QWidget* updateOverlaySlot() const { return updateSlot_; }
    UpdateOverlay* updateOverlay() const { return updateOverlay_; }
    // How often the toolkit theme was applied (once per distinct theme).
    int themeApplications() const { return themeApplications_; }

protected:
    void rebuild() override;

private:
    void applyTheme(AppThemeId id);

    LanguageRebuildScope* languageScope_;
    ThemeRebuildScope* themeScope_;
    QWidget* background_;
    QWidget* updateSlot_;
    ui::OverlayHost* overlay_ = nullptr;
    UpdateOverlay* updateOverlay_ = nullptr;
    router::Router* router_ = nullptr;
    std::optional<AppThemeId> appliedTheme_;
    int themeApplications_ = 0;
};

}  // namespace tolv

/*
 * Builds the window's fixed nesting once, from the outside in: language scope, theme scope,
 * background, then the slot that receives the router's view, with the overlay host installed on
 * the window itself. After that rebuild() does the updating: it watches the router, theme and
 * language, applies the theme, and hands the new values to the two scopes.
 */
#include "app/my_app.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

#include "app/rebuild_scope.h"
#include "app/root_message_bar.h"
#include "app/router/app_router.h"
#include "app/theme/app_theme.h"
#include "core/i18n/app_lang.h"
#include "core/i18n/app_lang_controller.h"
#include "core/theme/app_colors.h"
#include "features/desktop_update/presentation/update_overlay.h"
#include "features/theme/application/app_theme_controller.h"
#include "platform/router/router.h"
#include "platform/ui/overlay_host.h"

namespace tolv {
namespace {

// The margins are zeroed because each nested level would otherwise add the style's default gap
// around the page.
QVBoxLayout* fill(QWidget* w) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

}  // namespace

MyApp::MyApp(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(kAppTitle);
    // English (United States) only: the toolkit's own texts stay English in either language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    fill(this);
    languageScope_ = new LanguageRebuildScope(AppI18n::lang(), this);
    themeScope_ = new ThemeRebuildScope(AppColors::themeId());
    languageScope_->setChild(themeScope_);
    background_ = new QWidget;
    background_->setObjectName(QStringLiteral("pageBackground"));
    background_->setAutoFillBackground(true);
    fill(background_);
    themeScope_->setChild(background_);
    // The safe area has no insets on a desktop window; the update overlay comes into
    // this box, above the routed page.
    updateSlot_ = new QWidget(background_);
    updateSlot_->setObjectName(QStringLiteral("updateOverlaySlot"));
    fill(updateSlot_);
    background_->layout()->addWidget(updateSlot_);
    layout()->addWidget(languageScope_);
    overlay_ = ui::OverlayHost::install(this);
    rootMessageBar.attach(overlay_);
    // Above every page, sheet, dialog and bar.
    updateOverlay_ = new UpdateOverlay(overlay_);
}

// The destructor body runs before QWidget deletes the child widgets, so the message bar lets go of
// the overlay before that teardown.
MyApp::~MyApp() { rootMessageBar.detach(overlay_); }

void MyApp::applyTheme(AppThemeId id) {
    // appliedTheme_ starts empty, so the first call gets through whatever the id. Only a repeat of
    // the latest id is skipped: the sequence A, A, B, A applies three times.
    if (appliedTheme_ == id) return;
    appliedTheme_ = id;
    ++themeApplications_;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*app, id);
    else
        AppTheme::apply(this, id);
    // The auto-filled background paints with the Window role by default, so the page colour is set
    // there on each theme change.
    QPalette pal = background_->palette();
    pal.setColor(QPalette::Window, AppColors::background());
    background_->setPalette(pal);
}

void MyApp::rebuild() {
    const auto& router = watch(routerProvider);
    const AppThemeId theme = watch(appThemeProvider);
    const AppLang lang = watch(appLangProvider);

    // Applied before the scopes get their values, so that whatever they rebuild in response
    // already finds the new theme.
    applyTheme(theme);
    // A rebuild caused by the theme or language leaves the router's view where it is; the view is
    // added only when the router itself differs from the last one.
    if (router_ != router.get()) {
        router_ = router.get();
        updateSlot_->layout()->addWidget(router_->view());
    }
    languageScope_->setValue(lang);
    themeScope_->setValue(theme);
}

}  // namespace tolv

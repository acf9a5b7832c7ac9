/*
 * Shows the current language on a flat button and asks the shared controller for the other one on
 * a press. The press does not touch the label: the controller publishes the change, and the watch
 * in rebuild brings the new text.
 */
#include "core/i18n/language_toggle_button.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "core/i18n/app_lang_controller.h"
#include "core/theme/app_colors.h"
#include "platform/ui/icons.h"

namespace tolv {

LanguageToggleButton::LanguageToggleButton(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("languageToggle"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setProperty("variant", QStringLiteral("text"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setIconSize(QSize(18, 18));
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        // The state is read at the press, so the choice starts from the language current then.
        auto& controller = notifier(appLangProvider);
        const AppLang other = controller.state() == AppLang::en ? AppLang::sq : AppLang::en;
        controller.select(other);  // never fails
    });
}

void LanguageToggleButton::rebuild() {
    const AppLang lang = watch(appLangProvider);
    button_->setText(lang.code().toUpper());
    // The text button's foreground is the accent; the glyph follows it.
    button_->setIcon(ui::icon(QStringLiteral("translate"), 18, AppColors::accent()));
}

}  // namespace tolv

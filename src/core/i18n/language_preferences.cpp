#include "core/i18n/language_preferences.h"

#include <optional>

namespace tolv {

QString operatorLangPrefKey(const QString& uid) { return QStringLiteral("app_lang_") + uid; }

async::Future<AppLang> loadSavedLanguage(prefs::Preferences& prefs) {
    std::optional<QString> code;
    try {
        code = co_await prefs.get(kAppLangPrefKey);
    } catch (...) {
        co_return AppLang::en;
    }
    co_return AppLang::fromCode(code);
}

}  // namespace tolv

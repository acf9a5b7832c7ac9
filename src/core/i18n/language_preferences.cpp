/*
 * Reads and writes the language code under a device key and a key per operator, leaving the device
 * part to the saved-choice helpers.
 */
#include "core/i18n/language_preferences.h"

#include "core/services/saved_choice.h"

namespace tolv {

QString operatorLangPrefKey(const QString& uid) { return QStringLiteral("app_lang_") + uid; }

async::Future<AppLang> loadSavedLanguage(std::shared_ptr<prefs::Preferences> prefs) {
    return loadSavedChoice<AppLang>(std::move(prefs), kAppLangPrefKey);
}

async::Future<std::optional<AppLang>> loadOperatorLanguage(std::shared_ptr<prefs::Preferences> prefs, QString uid) {
    const std::optional<QString> code = co_await prefs->get(operatorLangPrefKey(uid));
    if (!code) co_return std::nullopt;
    // An unknown stored code counts as en, not as none.
    co_return AppLang::fromCode(code);
}

async::Future<void> saveLanguage(std::shared_ptr<prefs::Preferences> prefs, AppLang lang, std::optional<QString> uid) {
    std::exception_ptr failure;
    try {
        co_await saveChoice(prefs, kAppLangPrefKey, lang);
    } catch (...) {
        // Kept for later, so the operator write still runs; if that write throws too, its own
        // error reaches the caller instead.
        failure = std::current_exception();
    }
    if (uid) co_await saveChoice(prefs, operatorLangPrefKey(*uid), lang);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tolv

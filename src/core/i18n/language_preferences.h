#pragma once
// Where the chosen language is kept on the device: the last choice of the device, and
// the last choice of each operator.
#include <QString>
#include <memory>
#include <optional>

#include "core/i18n/app_lang.h"
#include "platform/async/future.h"
#include "platform/prefs/preferences.h"

namespace tolv {

inline const QString kAppLangPrefKey = QStringLiteral("app_lang");
// "app_lang_" followed by the operator's account uid.
QString operatorLangPrefKey(const QString& uid);

// The device's saved language; no value, an unknown code or any store failure gives en.
// Never fails.
async::Future<AppLang> loadSavedLanguage(std::shared_ptr<prefs::Preferences> prefs);
// The operator's saved language, none when none is stored. A store failure reaches the caller.
async::Future<std::optional<AppLang>> loadOperatorLanguage(std::shared_ptr<prefs::Preferences> prefs, QString uid);
// Stores lang for the device and, with a uid, for that operator too. Both writes are
// tried; a store failure reaches the caller.
async::Future<void> saveLanguage(std::shared_ptr<prefs::Preferences> prefs, AppLang lang,
                                 std::optional<QString> uid = std::nullopt);

}  // namespace tolv

#pragma once
// Where the chosen language is kept on the device: the last choice of the device, and
// the last choice of each operator.
#include <QString>

#include "core/i18n/app_lang.h"
#include "platform/async/future.h"
#include "platform/prefs/preferences.h"

namespace tolv {

inline const QString kAppLangPrefKey = QStringLiteral("app_lang");
// "app_lang_" followed by the operator's account uid.
QString operatorLangPrefKey(const QString& uid);

// The device's saved language; no value, an unknown code or any store failure gives en.
// Never fails.
async::Future<AppLang> loadSavedLanguage(prefs::Preferences& prefs);

}  // namespace tolv

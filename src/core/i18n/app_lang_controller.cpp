#include "core/i18n/app_lang_controller.h"

#include "core/i18n/language_preferences.h"
#include "core/services/auth_client_provider.h"
#include "core/services/core_providers.h"
#include "platform/prefs/preferences.h"

namespace tolv {

const state::NotifierProvider<AppLangController> appLangProvider("appLang");

namespace {

using SignInState = state::AsyncValue<std::optional<auth::User>>;

// The user a sign-in state names; a loading or failed state keeps the one before.
std::optional<std::optional<QString>> userOf(const SignInState& s) {
    if (!s.isData()) return std::nullopt;
    const auto& user = *s.value();
    return user ? std::optional<QString>(user->uid) : std::optional<QString>();
}

}  // namespace

AppLang AppLangController::build() {
    ref().listen(
        authStateChangesProvider,
        [this](const SignInState* /*previous*/, const SignInState& next) {
            if (auto uid = userOf(next)) onSignInState(*uid);
        },
        /*fireImmediately=*/true);
    return AppI18n::lang();
}

void AppLangController::onSignInState(const std::optional<QString>& uid) {
    const bool newOperator = uid && (!seenState_ || uid != lastUid_);
    seenState_ = true;
    lastUid_ = uid;
    if (newOperator) loadOperatorLanguage(*uid, ++generation_);
}

async::Future<void> AppLangController::loadOperatorLanguage(QString uid, int generation) {
    std::weak_ptr<char> alive = alive_;
    std::shared_ptr<prefs::Preferences> prefs = ref().read(preferencesProvider);
    std::optional<QString> code;
    try {
        code = co_await prefs->get(operatorLangPrefKey(uid));
    } catch (...) {
        co_return;
    }
    if (alive.expired() || generation != generation_ || !code) co_return;
    apply(AppLang::fromCode(code));
}

void AppLangController::apply(AppLang lang) {
    if (lang == state()) return;
    AppI18n::setLang(lang);
    setState(lang);
}

async::Future<void> AppLangController::select(AppLang lang) {
    ++generation_;
    apply(lang);
    std::shared_ptr<prefs::Preferences> prefs = ref().read(preferencesProvider);
    std::optional<QString> uid;
    if (auto user = userOf(ref().read(authStateChangesProvider)))
        uid = *user;
    else
        uid = lastUid_;  // loading or failed: the operator of the last known state
    try {
        co_await prefs->set(kAppLangPrefKey, lang.code());
    } catch (...) {
    }
    if (!uid) co_return;
    try {
        co_await prefs->set(operatorLangPrefKey(*uid), lang.code());
    } catch (...) {
    }
}

}  // namespace tolv

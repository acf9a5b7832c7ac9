/*
 * Keeps the published language in step with the operator's choice and the sign-in state. Sign-in
 * changes start a read of that operator's stored language, while select applies first and stores
 * afterwards. Both bump generation_, so only the latest request may still change the language.
 */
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
    // An empty outer result means "not known"; an empty inner one means "signed out".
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
    // For the states A, A, none, A, a read starts at the first and the last, since sign-out clears
    // lastUid_.
    const bool newOperator = uid && (!seenState_ || uid != lastUid_);
    seenState_ = true;
    lastUid_ = uid;
    if (newOperator) applyOperatorLanguage(*uid, ++generation_).ignore();
}

async::Future<void> AppLangController::applyOperatorLanguage(QString uid, int generation) {
    const std::weak_ptr<const void> alive = lifetime();
    std::optional<AppLang> saved;
    try {
        saved = co_await loadOperatorLanguage(ref().read(preferencesProvider), uid);
    } catch (...) {
        co_return;
    }
    // The controller may be gone after the await, so alive must be tested before generation_ is
    // touched.
    if (alive.expired() || generation != generation_ || !saved) co_return;
    apply(*saved);
}

void AppLangController::apply(AppLang lang) {
    if (lang == state()) return;
    AppI18n::setLang(lang);
    setState(lang);
}

async::Future<void> AppLangController::select(AppLang lang) {
    // Comes first, so that an operator read still under way is dropped.
    ++generation_;
    apply(lang);
    std::shared_ptr<prefs::Preferences> prefs = ref().read(preferencesProvider);
    std::optional<QString> uid;
    if (auto user = userOf(ref().read(authStateChangesProvider)))
        uid = *user;
    else
        uid = lastUid_;  // loading or failed: the operator of the last known state
    // Everything needed was fetched above; no member is used from here on.
    try {
        co_await saveLanguage(std::move(prefs), lang, uid);
    } catch (...) {
    }
}

}  // namespace tolv

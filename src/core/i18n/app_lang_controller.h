#pragma once
// The shared current language. Its state starts as AppI18n::lang() (what start-up set).
// When a different operator signs in, that operator's last language is applied, if one
// was stored; sign-out and a repeated state of the same operator change nothing.
// Applying a language sets AppI18n first, then publishes it, so that screens rebuilt by
// the change already translate into it.
#include <QString>
#include <memory>
#include <optional>

#include "core/i18n/app_lang.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

class AppLangController : public state::Notifier<AppLang> {
public:
    AppLang build() override;

    // Makes lang current at once, then stores it for the device and, while someone is
    // signed in, for that operator. Never fails: a store failure keeps the change.
    async::Future<void> select(AppLang lang);

private:
    void apply(AppLang lang);
    void onSignInState(const std::optional<QString>& uid);
    async::Future<void> applyOperatorLanguage(QString uid, int generation);

    bool seenState_ = false;
    std::optional<QString> lastUid_;
    // Bumped by every choice, so a slower per-operator read cannot undo a newer one.
    int generation_ = 0;
};

extern const state::NotifierProvider<AppLangController> appLangProvider;

}  // namespace tolv

#pragma once
// A choice kept on the device as one code under one preferences key: the look, the
// language. C has code() and a static fromCode(std::optional<QString>) that gives the
// default for none or an unknown code.
#include <QString>
#include <memory>
#include <optional>

#include "platform/async/future.h"
#include "platform/prefs/preferences.h"

namespace tolv {

// The saved choice; no value, an unknown code or any store failure gives C's default.
// Never fails.
template <class C>
async::Future<C> loadSavedChoice(std::shared_ptr<prefs::Preferences> prefs, QString key) {
    std::optional<QString> code;
    try {
        code = co_await prefs->get(key);
    } catch (...) {
        code.reset();
    }
    co_return C::fromCode(code);
}

// Stores choice's code; a store failure reaches the caller.
template <class C>
async::Future<void> saveChoice(std::shared_ptr<prefs::Preferences> prefs, QString key, C choice) {
    return prefs->set(key, choice.code());
}

}  // namespace tolv

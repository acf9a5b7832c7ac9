#pragma once
// The route guard: setup until paired, the operator picker until someone is signed in,
// the home gate once both hold. Pure, so that every combination is tested directly.
#include <QString>
#include <optional>

#include "features/pairing/domain/paired_device.h"
#include "platform/auth/user.h"
#include "platform/state/async_value.h"

namespace tolv {

inline const QString kSplashLocation = QStringLiteral("/");
inline const QString kSetupLocation = QStringLiteral("/setup");
inline const QString kOperatorsLocation = QStringLiteral("/operators");
inline const QString kHomeLocation = QStringLiteral("/home");
inline const QString kReturnsLocation = QStringLiteral("/home/returns");
// "/home/table/" followed by the table id.
QString tableLocation(const QString& tableId);

using PairingState = state::AsyncValue<std::optional<PairedDevice>>;
using SignInState = state::AsyncValue<std::optional<auth::User>>;

// Where to go instead of location (the matched path, no query), or none to stay.
// A failed state counts as absent, never as loading.
std::optional<QString> routeRedirect(const PairingState& pairing, const SignInState& signIn,
                                     const QString& location);

}  // namespace tolv

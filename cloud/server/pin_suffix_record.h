#pragma once
// Which PIN suffix the accounts in the server's file were made with, so that serve can
// refuse a suffix that would turn every correct PIN into a wrong password. Kept as an
// argon2id hash in a private table, never in the clear: with the suffix, an account's
// password is a four-digit PIN.
#include <QString>

#include "platform/auth/password_cost.h"

namespace cloud {

enum class PinSuffixMatch { Same, Different, Unknown };

// Remembers suffix as the accounts' one; an unchanged suffix keeps its stored hash.
// Returns true when something was written.
bool recordSeededPinSuffix(const QString& databasePath, const QString& suffix, const auth::PasswordCost& cost);

// Unknown: nothing recorded (a file seeded by an older build, or not seeded yet).
PinSuffixMatch matchSeededPinSuffix(const QString& databasePath, const QString& suffix);

}  // namespace cloud

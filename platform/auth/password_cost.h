#pragma once
// The argon2id work factor for new password hashes. Verification reads the factor from
// the stored hash, so lowering it in tests changes nothing for accounts made elsewhere.
#include "platform/crypto/password_hash.h"

namespace auth {

using PasswordCost = crypto::PasswordCost;

}  // namespace auth

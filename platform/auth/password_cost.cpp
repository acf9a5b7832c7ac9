/*
 * Fills the argon2id work factor from libsodium's interactive and minimum limits for operations
 * and memory.
 */
#include "platform/auth/password_cost.h"

#include <sodium.h>

namespace auth {

PasswordCost PasswordCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

}  // namespace auth

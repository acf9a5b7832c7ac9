#pragma once
// The argon2id work factor for new password hashes. Verification reads the factor from
// the stored hash, so lowering it in tests changes nothing for accounts made elsewhere.
#include <cstddef>

namespace auth {

struct PasswordCost {
    unsigned long long opsLimit;
    std::size_t memLimit;

    // libsodium's interactive limits (about 50-100 ms and 64 MiB per hash); the default.
    static PasswordCost interactive();
    // libsodium's minimum: for tests only, where each hash must take microseconds.
    static PasswordCost minimum();
};

}  // namespace auth

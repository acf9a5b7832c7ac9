#include "platform/crypto/random_id.h"

#include <sodium.h>

#include <stdexcept>

namespace crypto {

void ensureSodium() {
    // sodium_init is itself safe to call from several threads and more than once.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

QString randomId(int length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    ensureSodium();
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) out.append(QLatin1Char(kAlphabet[randombytes_uniform(62)]));
    return out;
}

QByteArray randomBytes(int count) {
    ensureSodium();
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), static_cast<size_t>(out.size()));
    return out;
}

}  // namespace crypto

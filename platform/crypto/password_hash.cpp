/*
 * Makes and checks argon2id password hashes, either directly or on a thread pool of its own. The
 * async forms run the direct ones through onWorker, and the pool's thread limit also bounds the
 * memory that their hashes take at once.
 */
#include "platform/crypto/password_hash.h"

#include <sodium.h>

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <stdexcept>

#include "platform/crypto/random_id.h"

namespace crypto {
namespace {

// At the interactive cost, 4 hashes hold 4 x 64 MiB, or 256 MiB.
constexpr int kMaxHashesAtOnce = 4;

}  // namespace

PasswordCost PasswordCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

PasswordCost PasswordCost::atLeastMinimum() const {
    return {std::max<unsigned long long>(opsLimit, crypto_pwhash_OPSLIMIT_MIN),
            std::max<std::size_t>(memLimit, crypto_pwhash_MEMLIMIT_MIN)};
}

bool isPasswordHash(const QByteArray& hash) { return hash.startsWith("$argon2id$"); }

QByteArray hashPassword(const QString& password, const PasswordCost& cost) {
    ensureSodium();
    // libsodium refuses limits below its minimum, which would surface below as an out-of-memory
    // error.
    const PasswordCost c = cost.atLeastMinimum();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), c.opsLimit,
                              c.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // libsodium ends the string with a NUL, so this copies the text and not the whole buffer.
    return QByteArray(out);
}

bool verifyPassword(const QByteArray& hash, const QString& password) {
    if (!isPasswordHash(hash)) return false;
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    // The stored text must be NUL-terminated for libsodium.
    const QByteArray terminated(hash.constData(), hash.size());
    return crypto_pwhash_str_verify(terminated.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

async::Future<QByteArray> hashPasswordAsync(const QString& password, const PasswordCost& cost) {
    // Captured by value: the caller's password and cost may be gone when the worker runs.
    return onWorker<QByteArray>([password, cost] { return hashPassword(password, cost); });
}

async::Future<bool> verifyPasswordAsync(const QByteArray& hash, const QString& password) {
    return onWorker<bool>([hash, password] { return verifyPassword(hash, password); });
}

QThreadPool& hashingPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process; workers end when idle
        // An ideal count of 16 gives 4 threads, 2 gives 2; further hashes wait in the pool's
        // queue.
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, kMaxHashesAtOnce));
        return p;
    }();
    return *pool;
}

namespace detail {

// std::function needs a copyable job, so the promise that onWorker captures must be copyable too.
void startOnWorker(std::function<void()> job) { hashingPool().start(std::move(job)); }

}  // namespace detail

}  // namespace crypto

#pragma once
// Password hashes: libsodium's encoded argon2id strings ("$argon2id$..."). A hash
// takes tens of milliseconds and tens of MiB, so the event loop uses the async forms,
// which run on a worker thread and complete on the loop.
#include <QByteArray>
#include <QString>
#include <QThreadPool>
#include <cstddef>
#include <functional>
#include <type_traits>

#include "platform/async/event_loop.h"
#include "platform/async/future.h"

namespace crypto {

struct PasswordCost {
    unsigned long long opsLimit;
    std::size_t memLimit;

    // libsodium's interactive limits (about 50-100 ms and 64 MiB per hash); the default.
    static PasswordCost interactive();
    // libsodium's minimum: for tests only, where each hash must take microseconds.
    static PasswordCost minimum();
    // Raised to libsodium's minimum where below it.
    PasswordCost atLeastMinimum() const;
};

// Throws std::runtime_error when the hash cannot be made (out of memory).
QByteArray hashPassword(const QString& password, const PasswordCost& cost);
// False for a wrong password and for anything that is not an argon2id hash. The cost
// is the one stored in the hash.
bool verifyPassword(const QByteArray& hash, const QString& password);
bool isPasswordHash(const QByteArray& hash);

// The same on a worker thread, completing on the event loop.
async::Future<QByteArray> hashPasswordAsync(const QString& password, const PasswordCost& cost);
async::Future<bool> verifyPasswordAsync(const QByteArray& hash, const QString& password);

// The pool the hashes run on: a few threads, so that hashes at once (64 MiB each at the
// interactive cost) stay within a few hundred MiB however many calls ask for them.
QThreadPool& hashingPool();

// Runs work on the hashing pool; its value or exception completes the future on the
// event loop. work must not touch objects of the loop's thread.
template <class T>
async::Future<T> onWorker(std::function<T()> work);

namespace detail {
void startOnWorker(std::function<void()> job);
}

template <class T>
async::Future<T> onWorker(std::function<T()> work) {
    async::Promise<T> promise;
    async::Future<T> result = promise.future();
    detail::startOnWorker([work = std::move(work), promise = std::move(promise)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                async::post([promise]() mutable { promise.setValue(); });
            } else {
                async::post([promise, value = work()]() mutable { promise.setValue(std::move(value)); });
            }
        } catch (...) {
            async::post([promise, e = std::current_exception()]() mutable { promise.setError(e); });
        }
    });
    return result;
}

}  // namespace crypto

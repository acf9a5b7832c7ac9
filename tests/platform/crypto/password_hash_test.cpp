/*
 * Checks password hashing, its asynchronous forms and the random ids. Hashes are made and verified
 * directly, then through futures whose work runs on a worker thread and whose results arrive on
 * the caller's event loop. The tests that await a future therefore have to keep that loop turning.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>
#include <stdexcept>

#include "platform/crypto/password_hash.h"
#include "platform/crypto/random_id.h"
#include "tests/support/async_helpers.h"

namespace {

// Argon2 is slow by design; the lowest cost keeps the tests quick and does not change which
// passwords match.
const crypto::PasswordCost kCheap = crypto::PasswordCost::minimum();

// Ä and A must stay different, so accents may not be folded away before hashing. Among the bad
// stored values is the very password being tried, which would match if verification ever fell back
// to comparing plain text.
TEST(PasswordHash, OnlyTheRightPasswordMatchesAnArgon2idHash) {
    const QByteArray hash = crypto::hashPassword(QStringLiteral("1234#Ä-suffix"), kCheap);
    EXPECT_TRUE(hash.startsWith("$argon2id$"));
    EXPECT_TRUE(crypto::verifyPassword(hash, QStringLiteral("1234#Ä-suffix")));
    EXPECT_FALSE(crypto::verifyPassword(hash, QStringLiteral("1234#A-suffix")));
    EXPECT_FALSE(crypto::verifyPassword(hash, QString()));
    EXPECT_NE(crypto::hashPassword(QStringLiteral("same"), kCheap), crypto::hashPassword(QStringLiteral("same"), kCheap))
        << "every hash has its own salt";
    // Anything else stored in place of a hash never matches.
    for (const QByteArray& stored : {QByteArray("1234#A-suffix"), QByteArray(), hash.left(hash.size() - 4),
                                     QByteArray(hash).replace("$argon2id$", "$argon2i$")})
        EXPECT_FALSE(crypto::verifyPassword(stored, QStringLiteral("1234#A-suffix"))) << stored.toStdString();
    // A cost below libsodium's minimum is raised to it rather than failing.
    EXPECT_TRUE(crypto::verifyPassword(crypto::hashPassword(QStringLiteral("x"), {0, 0}), QStringLiteral("x")));
}

TEST(PasswordHash, AsyncFormsRunOffTheLoopAndCompleteOnIt) {
    const QByteArray hash = crypto::hashPassword(QStringLiteral("pin"), kCheap);
    async::Future<bool> right = crypto::verifyPasswordAsync(hash, QStringLiteral("pin"));
    async::Future<bool> wrong = crypto::verifyPasswordAsync(hash, QStringLiteral("nip"));
    async::Future<QByteArray> made = crypto::hashPasswordAsync(QStringLiteral("pin"), kCheap);
    // Holds however fast the worker is, because completion waits for the loop and nothing has
    // turned it yet.
    EXPECT_FALSE(right.isReady()) << "completes only on a later turn of the loop";
    EXPECT_TRUE(testsupport::await(right));
    EXPECT_FALSE(testsupport::await(wrong));
    EXPECT_TRUE(crypto::verifyPassword(testsupport::await(made), QStringLiteral("pin")));

    QThread* const loopThread = QThread::currentThread();
    auto where = crypto::onWorker<QThread*>([] { return QThread::currentThread(); });
    EXPECT_NE(testsupport::await(where), loopThread);
    auto failing = crypto::onWorker<void>([] { throw std::runtime_error("out of memory"); });
    // Waits for the future to settle without taking its value, so the worker's exception can be
    // examined through error().
    ASSERT_TRUE(testsupport::waitFor(failing));
    EXPECT_THROW(std::rethrow_exception(failing.error()), std::runtime_error);
}

// With 62 possible characters in 20 places there are about 7e35 ids, so a repeat among 200 points
// to a broken generator, not to chance.
TEST(RandomId, LettersAndDigitsOfTheAskedLength) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{20}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = crypto::randomId(20);
        EXPECT_TRUE(pattern.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_EQ(crypto::randomBytes(32).size(), 32);
}

}  // namespace

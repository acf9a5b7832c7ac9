#pragma once
// Shared set-up of the auth tests: one database file, an admin with the cheapest
// password hashing, and tills (Auth objects) with their own data folders.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "platform/async/scheduler.h"
#include "platform/auth/admin.h"
#include "platform/auth/auth.h"
#include "tests/support/async_helpers.h"

namespace authtest {

inline const QString kPassword = QStringLiteral("1234#ABCD-EFG");

// The code of the AuthException that f failed with; empty when it succeeded.
template <class T>
QString failureCode(const async::Future<T>& f) {
    try {
        testsupport::await(f);
    } catch (const auth::AuthException& e) {
        return e.code();
    }
    return {};
}

template <class F>
QString thrownCode(F&& f) {
    try {
        f();
    } catch (const auth::AuthException& e) {
        return e.code();
    }
    return {};
}

class AuthFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    async::ManualScheduler clock;
    std::unique_ptr<auth::Admin> admin;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        admin = std::make_unique<auth::Admin>(dbPath(), auth::PasswordCost::minimum(), clock);
    }

    QString dbPath() const { return dir.filePath("tolv.db"); }
    QString tillFolder(const QString& till = "till1") const { return dir.filePath(till); }
    std::unique_ptr<auth::Auth> till(const QString& name = "till1") {
        return std::make_unique<auth::Auth>(dbPath(), tillFolder(name), clock);
    }
    QString createOperator(const QString& email = "ana@venue.test", const QString& name = "Ana") {
        return admin->createUser(std::nullopt, email, kPassword, name);
    }
};

}  // namespace authtest

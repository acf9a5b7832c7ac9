/*
 * Builds the services, the callable dispatcher and the HTTP server in one constructor, each
 * resting on the one before. Function calls travel over HTTP to the loopback port, while sign-ins
 * open auth clients directly on the same database file, so both see the same accounts. Log lines
 * from the dispatcher and the sign-in routes end up in one list. The object owns everything it
 * hands out, so references and client pointers are valid only as long as it lives.
 */
#pragma once
// An in-process tolv_cloud for tests: the real HTTP server on a free loopback port, over
// a temporary database seeded with the demo deployment (cheap password hashing).
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/demo/demo_seeder.h"
#include "cloud/server/callable_dispatcher.h"
#include "cloud/server/callable_http_server.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/function_registry.h"
#include "cloud/server/sign_in_routes.h"
#include "platform/auth/auth.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"

namespace cloudtest {

// An operator's password is the PIN followed by this suffix: PIN 1234 signs in as "1234#TEST-PIN".
inline const QString kTestPinSuffix = QStringLiteral("#TEST-PIN");
inline const QByteArray kTestEInvoiceKey = "test-einvoice-signing-key";

inline cloud::EInvoicingSettings testEInvoicing() {
    cloud::EInvoicingSettings s;
    s.key = kTestEInvoiceKey;
    return s;
}

class InProcessCloud {
public:
    // Tests name just the fields they change, as in {.seedDemo = false, .pinSuffix =
    // std::nullopt}. Designated initialisers must follow the order of declaration, so reordering
    // fields breaks such calls.
    struct Options {
        bool seedDemo = true;
        // Without a value the deployment has no suffix, and changeOwnPin is refused with
        // FAILED_PRECONDITION.
        std::optional<QString> pinSuffix = kTestPinSuffix;
        async::Scheduler* scheduler = nullptr;  // the services' clock; nullptr: the instance
        cloud::EInvoicingSettings einvoicing = testEInvoicing();
        QString databasePath;  // empty: a file in a temporary folder
    };

    explicit InProcessCloud(Options options) : options_(std::move(options)) {
        // A path given by the caller is used as it is and outlives this object. The default file
        // disappears with dir_.
        databasePath_ = options_.databasePath.isEmpty() ? dir_.filePath(QStringLiteral("cloud.db")) : options_.databasePath;
        // The settings are filled by position, so this list must keep the field order of
        // CloudSettings.
        services_ = std::make_unique<cloud::CloudServices>(cloud::CloudSettings{
            databasePath_, options_.pinSuffix, auth::PasswordCost::minimum(), options_.scheduler, options_.einvoicing});
        // Waits for the seeding, so the demo data is in place before the server takes its first
        // request. The seeder needs a suffix even when the deployment has none, hence the
        // fallback.
        if (options_.seedDemo) testsupport::await(cloud::seedDemo(*services_, options_.pinSuffix.value_or(kTestPinSuffix)));
        cloud::registerBuiltinFunctions(registry_);
        dispatcher_ = std::make_unique<cloud::CallableDispatcher>(registry_, *services_);
        // This callback and the one for the sign-in routes hold this, so the object must stay
        // where it was built.
        dispatcher_->setLog([this](const QString& line) { log_ << line; });
        server_ = std::make_unique<cloud::CallableHttpServer>(*dispatcher_);
        cloud::addSignInRoutes(server_->router(), services_->signIn(), [this](const QString& line) { log_ << line; });
        // Starts listening last, when all routes are in place. Port 0 asks the system for a free
        // port.
        port_ = server_->start(QHostAddress::LocalHost, 0);
    }
    InProcessCloud() : InProcessCloud(Options{}) {}

    quint16 port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    const QString& databasePath() const { return databasePath_; }
    cloud::CloudServices& services() { return *services_; }
    cloud::FunctionRegistry& registry() { return registry_; }
    const QStringList& log() const { return log_; }

    // Without a token the call is made as nobody, which functions that need a user answer with
    // 401.
    testsupport::CallableReply call(const QString& name, const QJsonValue& data, const QString& idToken = {}) {
        return testsupport::callFunction(baseUrl(), name, data, idToken);
    }

    // Signs in on a fresh till client; nullptr when the sign-in fails.
    auth::Auth* signIn(const QString& email, const QString& password) {
        // Each client has a folder of its own, so several can be signed in side by side.
        auto dir = std::make_unique<QTemporaryDir>();
        auto client = std::make_unique<auth::Auth>(databasePath_, dir->path());
        try {
            testsupport::await(client->signInWithEmailAndPassword(email, password));
        } catch (const std::exception&) {
            return nullptr;
        }
        // Only a successful client is kept. After a failure both locals are destroyed, the client
        // before its folder.
        clientDirs_.push_back(std::move(dir));
        clients_.push_back(std::move(client));
        return clients_.back().get();
    }
    // An ID token for the account, or empty when the sign-in fails.
    QString idTokenFor(const QString& email, const QString& password) {
        auth::Auth* client = signIn(email, password);
        return client ? testsupport::await(client->idToken()) : QString();
    }
    // Uses a throwaway client, so nothing is added to clients_. Any standard exception counts as
    // no, so false does not tell a wrong password from another failure.
    bool canSignIn(const QString& email, const QString& password) {
        auto dir = std::make_unique<QTemporaryDir>();
        auth::Auth client(databasePath_, dir->path());
        try {
            testsupport::await(client.signInWithEmailAndPassword(email, password));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    // Members are destroyed in reverse order, and the order here relies on it: clients go before
    // their folders, the server before the dispatcher, the dispatcher before the registry and
    // services, and the database folder after them all.
    Options options_;
    QTemporaryDir dir_;
    QString databasePath_;
    std::unique_ptr<cloud::CloudServices> services_;
    cloud::FunctionRegistry registry_;
    std::unique_ptr<cloud::CallableDispatcher> dispatcher_;
    std::unique_ptr<cloud::CallableHttpServer> server_;
    quint16 port_ = 0;
    QStringList log_;
    std::vector<std::unique_ptr<QTemporaryDir>> clientDirs_;
    std::vector<std::unique_ptr<auth::Auth>> clients_;
};

// A manual clock that starts at the real time, so that ID tokens issued by the real
// clock are valid on it.
inline std::unique_ptr<async::ManualScheduler> manualClockAtNow() {
    // The cast is needed because the system clock may tick in finer units than the scheduler's
    // TimePoint, and that conversion is not implicit. The clock then stands still until a test
    // advances it.
    return std::make_unique<async::ManualScheduler>(std::chrono::time_point_cast<async::TimePoint::duration>(
        std::chrono::system_clock::now()));
}

}  // namespace cloudtest

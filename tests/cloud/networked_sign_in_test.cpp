// A networked till signing in at the server: its store follows the sign-in, and its own
// rules, which read the user's documents, do not refuse before those have arrived.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "cloud/server/cloud_services.h"
#include "cloud/server/http_server.h"
#include "cloud/server/sign_in_routes.h"
#include "cloud/server/store_endpoint.h"
#include "platform/auth/auth.h"
#include "platform/store/store.h"
#include "tests/support/async_helpers.h"

namespace {

using testsupport::await;
using testsupport::waitUntil;

// Items are for users with a document of their own, which only they read, as the
// deployment's rules have it.
std::optional<QString> memberRules(const store::RuleRequest& r) {
    if (r.path.startsWith(QLatin1String("users/")))
        return r.path == QStringLiteral("users/") + r.authUid ? std::nullopt : std::optional<QString>("Not yours.");
    if (!r.path.startsWith(QLatin1String("items"))) return std::nullopt;
    if (r.authUid.isEmpty() || !r.read || !r.read(QStringLiteral("users/") + r.authUid))
        return QStringLiteral("Members only.");
    return std::nullopt;
}

TEST(NetworkedSignIn, AListenerOpenedJustAfterSigningInWaitsForTheUsersDocuments) {
    QTemporaryDir dir;
    cloud::CloudServices services(
        cloud::CloudSettings{dir.filePath("cloud.db"), std::nullopt, auth::PasswordCost::minimum()});
    const QString uid = services.accounts().createUser(std::nullopt, "ana@venue.test", "secret-12");
    await(services.db().doc("users/" + uid).set({{"name", "Ana"}}));
    await(services.db().doc("items/espresso").set({{"price", 100}}));
    cloud::HttpServer http(cloud::HttpServerSettings{});
    cloud::addSignInRoutes(http.router(), services.signIn());
    cloud::StoreEndpoint endpoint(services.db(), services.tokens(), &memberRules);
    endpoint.attach(http.router());
    const quint16 port = http.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
    const QUrl server(QStringLiteral("http://127.0.0.1:%1").arg(port));

    // The till as start-up links it: its store signs in with the sign-in client's token.
    auto signIn = std::make_shared<auth::Auth>(server, dir.filePath("till"));
    store::Database::Settings settings;
    settings.server = server;
    store::Database db(dir.filePath("till.db"), settings);
    db.setRules(&memberRules);
    std::weak_ptr<auth::Auth> weak = signIn;
    db.setIdTokenSource([weak](bool force) -> async::Future<QString> {
        const auto a = weak.lock();
        if (!a || !a->currentUser()) return async::makeReady(QString());
        return a->idToken(force);
    });
    ASSERT_TRUE(waitUntil([&] { return db.isNetworkEnabled(); }));

    const auth::User user = await(signIn->signInWithEmailAndPassword("ana@venue.test", "secret-12"));
    db.setAuthUid(user.uid);
    std::vector<QString> errors;
    std::vector<int> sizes;
    auto sub = db.collection("items").snapshots().listen(
        [&](const store::QuerySnapshot& s) { sizes.push_back(int(s.size())); },
        [&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const store::StoreException& x) {
                errors.push_back(x.code());
            } catch (...) {
                errors.push_back("other");
            }
        });
    EXPECT_TRUE(waitUntil([&] { return !sizes.empty() && sizes.back() == 1; }));
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();

    // Once synced, the till's own rules refuse at once again.
    db.setAuthUid(QString());
    EXPECT_TRUE(waitUntil([&] {
        auto f = db.collection("items").get(store::Source::Cache);
        return testsupport::waitFor(f) && f.isFailed();
    }));
}

}  // namespace

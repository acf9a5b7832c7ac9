/*
 * Checks the Callables client that functionsProvider builds from DeploymentSettings overridden in
 * a ProviderContainer. The first test calls a local server before and after a sign-in made through
 * the same container and compares the token sent; the second leaves the functions URL unset and
 * expects the default endpoint.
 */
#include "core/functions/functions_provider.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/services/core_providers.h"
#include "features/auth/application/auth_providers.h"
#include "platform/auth/admin.h"
#include "platform/auth/auth.h"
#include "tests/support/async_helpers.h"
#include "tests/support/http_responder.h"

namespace tolv {
namespace {

using testsupport::await;

TEST(FunctionsProvider, OneClientOfTheRegionOnTheDeploymentsEndpointWithTheOperatorsToken) {
    QTemporaryDir dir;
    testsupport::HttpResponder server([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        r.body = R"({"result":{"ok":true}})";
        return r;
    });
    DeploymentSettings settings;
    settings.databaseFile = dir.filePath("tolv.db");
    settings.dataFolder = dir.path();
    // The trailing slash must not show up in the request path checked below.
    settings.functionsBaseUrl = server.baseUrl() + "/";
    {
        // The user is written to the same database file that the container's settings name, and
        // the admin object is gone before the container is made.
        auth::Admin admin(settings.databaseFile, auth::PasswordCost::minimum());
        admin.createUser(QStringLiteral("u1"), "op@acme.test", "secret-1", "Ana");
    }
    state::ProviderContainer c({deploymentSettingsProvider.overrideWithValue(settings)});
    auto functions = c.read(functionsProvider);
    EXPECT_EQ(functions, c.read(functionsProvider)) << "made once";
    EXPECT_EQ(functions->region(), "europe-west8");

    await(functions->httpsCallable("listCompaniesForSetup").call());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/listCompaniesForSetup");
    EXPECT_FALSE(server.requests()[0].headers.contains("authorization")) << "nobody signed in";

    auto auth = c.read(firebaseAuthProvider);
    await(auth->signInWithEmailAndPassword("op@acme.test", "secret-1"));
    // This is the same client object as before the sign-in, so the token has to be looked up per
    // call and not fixed when the client was made.
    await(functions->httpsCallable("changeOwnPin").call());
    ASSERT_EQ(server.requests().size(), 2);
    const QByteArray header = server.requests()[1].headers.value("authorization");
    EXPECT_TRUE(header.startsWith("Bearer ")) << header.toStdString();
    // mid(7) skips the seven characters of "Bearer ", space included.
    EXPECT_EQ(header.mid(7), await(auth->idToken()).toUtf8());
}

TEST(FunctionsProvider, WithoutADeploymentEndpointUsesTheRegionAndProjectHost) {
    QTemporaryDir dir;
    DeploymentSettings settings;
    settings.databaseFile = dir.filePath("tolv.db");
    settings.dataFolder = dir.path();
    state::ProviderContainer c({deploymentSettingsProvider.overrideWithValue(settings)});
    EXPECT_EQ(c.read(functionsProvider)->baseUrl(), defaultFunctionsBaseUrl());
    EXPECT_TRUE(defaultFunctionsBaseUrl().startsWith("https://europe-west8-"));
}

}  // namespace
}  // namespace tolv

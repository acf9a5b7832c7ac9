/*
 * Checks the settings and makes the folders first, so that bad settings fail before the database
 * or the sign-in client is opened. The database then gets its rules, a token source and the
 * signed-in uid, and a listener carries later sign-in changes into it. The overrides hand these
 * same services to the state container.
 */
#include "app/startup/cloud_app.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "build_settings.h"
#include "core/services/auth_client_provider.h"
#include "core/services/core_providers.h"
#include "core/services/database_provider.h"
#include "core/store_rules/deployment_rules.h"
#include "features/auth/application/auth_providers.h"
#include "platform/auth/auth.h"
#include "platform/net/http_client.h"

namespace tolv {

CloudApp initializeCloudApp(const DeploymentSettings& settings) {
    if (QString::fromUtf8(build_settings::kProjectId).isEmpty())
        throw std::runtime_error("the build names no cloud project");
    if (settings.databaseFile.isEmpty()) throw std::runtime_error("no database file is set");
    if (settings.dataFolder.isEmpty()) throw std::runtime_error("no data folder is set");
    if (!QDir().mkpath(settings.dataFolder))
        throw std::runtime_error(QStringLiteral("the data folder %1 cannot be created")
                                     .arg(QDir::toNativeSeparators(settings.dataFolder))
                                     .toStdString());
    // The database file may lie outside the data folder, so its own folder is made too:
    // /srv/till/tolv.db needs /srv/till.
    const QString dbFolder = QFileInfo(settings.databaseFile).absolutePath();
    if (!QDir().mkpath(dbFolder))
        throw std::runtime_error(QStringLiteral("the database folder %1 cannot be created")
                                     .arg(QDir::toNativeSeparators(dbFolder))
                                     .toStdString());

    CloudApp cloud{store::Database(settings.databaseFile, clientDatabaseSettings(settings)),
                   openAuth(settings),
                   std::make_shared<net::HttpClient>(), nullptr};
    // The calls below go through this copy and must reach the returned database, so they rely on
    // copies sharing one state.
    store::Database db = cloud.database;
    db.setRules(&store_rules::evaluate);
    // A networked database signs in to the server with the user's token; nobody signed
    // in has none.
    std::weak_ptr<auth::Auth> weakAuth = cloud.auth;
    // The weak pointer keeps the database from holding the sign-in client alive, whose listener
    // below holds the database in turn.
    db.setIdTokenSource([weakAuth](bool forceRefresh) -> async::Future<QString> {
        const auto signIn = weakAuth.lock();
        if (!signIn || !signIn->currentUser()) return async::makeReady(QString());
        return signIn->idToken(forceRefresh);
    });
    const auto current = cloud.auth->currentUser();
    // Covers a user who is already signed in, without relying on the listener to report one.
    db.setAuthUid(current ? current->uid : QString());
    cloud.authUidLink = std::make_shared<async::Subscription>(
        cloud.auth->authStateChanges().listen([db](const std::optional<auth::User>& user) mutable {
            db.setAuthUid(user ? user->uid : QString());
        }));
    return cloud;
}

// authUidLink is not among the overrides: a copy of the CloudApp must be kept for as long as the
// uid has to follow sign-ins.
std::vector<state::Override> cloudOverrides(const CloudApp& cloud) {
    return {
        databaseProvider.overrideWithValue(cloud.database),
        firebaseAuthProvider.overrideWithValue(cloud.auth),
        httpClientProvider.overrideWithValue(cloud.http),
    };
}

}  // namespace tolv

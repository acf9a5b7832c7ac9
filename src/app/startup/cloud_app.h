#pragma once
// The cloud side of the till as one unit: the document database, the sign-in client
// and the HTTP client, opened with the build's options and the deployment's settings.
#include <memory>
#include <vector>

#include "core/config/deployment_settings.h"
#include "platform/async/stream.h"
#include "platform/state/state.h"
#include "platform/store/database.h"

namespace auth {
class Auth;
}
namespace net {
class HttpClient;
}

namespace tolv {

struct CloudApp {
    store::Database database;
    std::shared_ptr<auth::Auth> auth;
    std::shared_ptr<net::HttpClient> http;
    // Keeps the database's signed-in uid (for its rules) in step with the sign-in client.
    std::shared_ptr<async::Subscription> authUidLink;
};

// Opens all three; throws when one cannot be opened (nothing is kept then). The
// database gets the client settings.
CloudApp initializeCloudApp(const DeploymentSettings& settings);

// Binds the container's database, sign-in and HTTP providers to cloud's services.
std::vector<state::Override> cloudOverrides(const CloudApp& cloud);

}  // namespace tolv

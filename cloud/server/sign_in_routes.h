#pragma once
// Sign-in for the tills of a venue: POST /auth/v1/signIn, /auth/v1/token and
// /auth/v1/signOut (see platform/auth/sign_in_endpoint.h) on the server's port, within
// its limits. One log line per call (call, outcome, duration); e-mail addresses,
// passwords, session secrets and tokens are never logged.
#include <functional>

#include "cloud/server/http_server.h"
#include "platform/auth/sign_in_service.h"

namespace cloud {

// The service must outlive the router's server.
void addSignInRoutes(HttpRouter& router, auth::SignInService& service,
                     std::function<void(const QString& line)> log = {});

}  // namespace cloud

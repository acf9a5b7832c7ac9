#pragma once
// The services every feature reaches through the container. Start-up makes each of them
// once, in its own order, and binds them with overrides (see app/startup); the default
// factories here build the same from the deployment settings, for a container without
// start-up (tools, tests that only override the settings).
#include <memory>

#include "core/config/deployment_settings.h"
#include "platform/state/state.h"

namespace net {
class HttpClient;
}
namespace prefs {
class Preferences;
}

namespace tolv {

// The deployment's settings, read once per run. Default: deployment.json beside the
// program and the environment.
extern const state::Provider<DeploymentSettings> deploymentSettingsProvider;

// The device's preferences store: <dataFolder>/preferences.json.
extern const state::Provider<std::shared_ptr<prefs::Preferences>> preferencesProvider;

// The application's HTTP client (callable functions, update manifest and installer).
extern const state::Provider<std::shared_ptr<net::HttpClient>> httpClientProvider;

// Where the preferences file of a data folder lies.
QString preferencesFilePath(const DeploymentSettings& settings);

}  // namespace tolv

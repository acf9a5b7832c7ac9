#pragma once
// The till's self-update files as static files: GET (or HEAD) /desktop/version.json
// serves <folder>/version.json, and /desktop/<name> serves <folder>/<name> only when the
// manifest there names that file as its installer. Nothing else in the folder is served,
// no listing, no subfolder, no name outside it, and only regular files: a symbolic link
// is not followed. Files are opened off the event loop; the installer is streamed as the
// client takes it, never read whole.
#include <QString>
#include <functional>

#include "cloud/server/http_server.h"

namespace cloud {

inline const QString kUpdateRoutePrefix = QStringLiteral("/desktop/");

// The installer's file name that the manifest in folder names (a bare name, or a path
// relative to /desktop/version.json that stays in /desktop/); empty when it names none.
QString manifestInstallerName(const QString& folder);

// Adds the route for folder under kUpdateRoutePrefix. log, when set, gets a line for each
// request of an installer: which file, to which address, and what was answered.
void addUpdateFilesRoute(HttpRouter& router, const QString& folder, std::function<void(const QString&)> log = {});

}  // namespace cloud

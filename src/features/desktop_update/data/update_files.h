#pragma once
// The file and network side of the self-update: reading the manifest, downloading and
// verifying an installer into the update folder, the pending-update record and starting
// the installer silently.
//
// The update folder holds the installer ("TolvPOS-Setup-<version>+<build>" and the
// platform's ending), "<installer>.part" while it downloads, "pending.json" naming the
// verified installer, and "attempts", how often a pending installer was started without
// the till coming back on its build.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/desktop_update/data/installer_command.h"
#include "features/desktop_update/data/update_settings.h"
#include "features/desktop_update/domain/update_manifest.h"
#include "platform/async/future.h"

namespace net {
class HttpClient;
}

namespace tolv {

// What the controller needs of this unit; tests give a fake.
class UpdateService {
public:
    virtual ~UpdateService() = default;
    virtual qint64 runningBuild() const = 0;
    virtual async::Future<std::optional<UpdateManifest>> fetchUpdateManifest() = 0;
    virtual async::Future<void> downloadUpdate(UpdateManifest manifest) = 0;
    // Ends the process on success.
    virtual async::Future<void> installDownloadedUpdateAndExit(UpdateManifest manifest) = 0;
};

struct UpdateHooks {
    // Starts the installer and returns once it runs; throws when it cannot be started.
    std::function<void(const InstallerCommand&)> launch;
    // Ends the application with the code.
    std::function<void(int code)> exit;
    // Lets pending work finish (writes, saved counts) before an exit for an install.
    std::function<async::Future<void>()> quiesce;
    // Debug-log lines.
    std::function<void(const QString&)> log;
};

// Starts a detached process; throws when it cannot.
void launchDetached(const InstallerCommand& command);

class UpdateFiles : public UpdateService {
public:
    static constexpr int kMaxPendingStarts = 2;  // a first start and one retry

    UpdateFiles(UpdateSettings settings, std::shared_ptr<net::HttpClient> http, UpdateHooks hooks);

    const UpdateSettings& settings() const { return settings_; }
    qint64 runningBuild() const override { return settings_.running.build; }

    async::Future<std::optional<UpdateManifest>> fetchUpdateManifest() override;
    async::Future<bool> hasVerifiedDownload(const UpdateManifest& manifest);
    async::Future<void> downloadUpdate(UpdateManifest manifest) override;
    async::Future<void> installDownloadedUpdateAndExit(UpdateManifest manifest) override;
    // False whenever it does not start an installer; true when it did (the caller ends
    // the run). Never fails.
    async::Future<bool> installPendingUpdateIfAny();

    QString installerFile(const UpdateManifest& manifest) const;
    QString pendingFile() const;
    QString attemptsFile() const;

private:
    void cleanUp() const;
    void log(const QString& line) const;
    void launch(const QString& installer, const QString& sha256);
    async::Future<void> fetchInstaller(const UpdateManifest& manifest, const QString& partFile);

    UpdateSettings settings_;
    std::shared_ptr<net::HttpClient> http_;
    UpdateHooks hooks_;
};

// The file's SHA-256 as lower-case hexadecimal, read as a stream; throws when it cannot
// be read.
QString sha256OfFile(const QString& path);

// Runs files->installPendingUpdateIfAny() while keeping files alive.
async::Future<bool> installPendingUpdate(std::shared_ptr<UpdateFiles> files);

}  // namespace tolv

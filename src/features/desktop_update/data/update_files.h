#pragma once
// The file and network side of the self-update: reading the manifest, downloading and
// verifying an installer into the update folder, the pending-update record and starting
// the installer silently.
//
// The update folder holds the installer ("TolvPOS-Setup-<version>+<build>" and the
// platform's ending), "<installer>.part" while it downloads and "pending.json" naming the
// verified installer. Beside the folder, so that clearing it keeps them: "install.log",
// the install program's log, and "update-attempts.json", how often the installer of one
// build (its version and digest) was started without the till coming back on it. A build
// whose starts ran out is not offered again until another build is published.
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

// A build whose installation was given up, for the operator.
struct FailedUpdate {
    QString version;
    qint64 build = 0;
    QString reason;  // the install program's last failure, when it logged one
};

// What the controller needs of this unit; tests give a fake.
class UpdateService {
public:
    virtual ~UpdateService() = default;
    virtual qint64 runningBuild() const = 0;
    virtual QString runningVersion() const = 0;
    // True when the installation of this build (version and digest) was given up.
    virtual bool gaveUpOn(const UpdateManifest& manifest) const = 0;
    // The given-up build the operator has not been told of yet, newer than the running
    // one; it counts as told once returned.
    virtual std::optional<FailedUpdate> takeUntoldFailure() = 0;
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
    QString runningVersion() const override { return settings_.running.version; }
    bool gaveUpOn(const UpdateManifest& manifest) const override;
    std::optional<FailedUpdate> takeUntoldFailure() override;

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
    QString installLogFile() const;

private:
    struct Attempts;
    Attempts readAttempts() const;
    bool writeAttempts(const Attempts& attempts) const;
    // Counts one more start of this build's installer; false when the record cannot be written.
    bool countStart(const QString& version, qint64 build, const QString& sha256) const;
    void cleanUp() const;
    void log(const QString& line) const;
    void launch(const InstallerTarget& target);
    async::Future<void> fetchInstaller(const UpdateManifest& manifest, const QString& partFile);

    UpdateSettings settings_;
    std::shared_ptr<net::HttpClient> http_;
    UpdateHooks hooks_;
};

// The file's SHA-256 as lower-case hexadecimal, read as a stream; throws when it cannot
// be read.
QString sha256OfFile(const QString& path);
// The same on a pool thread, completing on the event loop: hashing 200 MB takes about a
// second, which the till's screen must not wait for.
async::Future<QString> sha256OfFileOffThread(const QString& path);

// Runs files->installPendingUpdateIfAny() while keeping files alive.
async::Future<bool> installPendingUpdate(std::shared_ptr<UpdateFiles> files);

}  // namespace tolv

/*
 * Answers the controller's questions from plain fields that a test sets beforehand, and records
 * what it was asked to do. Fetches, downloads and installations return futures that are complete
 * at once, unless a hold flag is set: then a promise is queued for the test to fulfil or fail
 * later.
 */
#pragma once
// An update service whose manifest, download and installation the test answers.
#include <deque>
#include <stdexcept>
#include <utility>

#include "features/desktop_update/data/update_files.h"
#include "platform/async/future.h"

namespace tolv::testing_update {

// The default minimum of 0 lies below the running build, so such an update is optional. The digest
// is fixed, so a test that needs the same version built anew must change it.
inline UpdateManifest manifestFor(qint64 build, qint64 minBuild = 0) {
    UpdateManifest m;
    m.version = QStringLiteral("1.0.%1").arg(build);
    m.build = build;
    m.minBuild = minBuild;
    m.installerUrl = QUrl(QStringLiteral("http://updates.test/desktop/setup-%1").arg(build));
    m.sha256 = QStringLiteral("ab");
    return m;
}

class FakeUpdateService : public UpdateService {
public:
    qint64 runningBuild() const override { return 38; }
    QString runningVersion() const override { return QStringLiteral("1.0.38"); }
    // Both version and digest must match; the build number and the minimum play no part.
    bool gaveUpOn(const UpdateManifest& m) const override {
        return givenUp && givenUp->version == m.version && givenUp->sha256 == m.sha256;
    }
    // Emptied as it is handed over, so a second call gets nothing.
    std::optional<FailedUpdate> takeUntoldFailure() override { return std::exchange(untold, std::nullopt); }

    async::Future<std::optional<UpdateManifest>> fetchUpdateManifest() override {
        ++fetches;
        if (failFetch) return async::makeFailed<std::optional<UpdateManifest>>(std::runtime_error("offline"));
        return async::makeReady(offered);
    }
    async::Future<void> downloadUpdate(UpdateManifest m) override {
        // Recorded before the outcome is chosen, so failed and held downloads count too. A hold
        // wins over failDownload.
        downloads.push_back(m);
        if (holdDownload) {
            held.emplace_back();
            return held.back().future();
        }
        if (failDownload) return async::makeFailed<void>(std::runtime_error("HTTP 503"));
        return async::makeReady();
    }
    async::Future<void> installDownloadedUpdateAndExit(UpdateManifest m) override {
        installs.push_back(m);
        if (holdInstall) {
            heldInstall.emplace_back();
            return heldInstall.back().future();
        }
        // There is no immediate success: an installation either waits for the test or fails.
        return async::makeFailed<void>(std::runtime_error("HTTP 403"));
    }

    std::optional<UpdateManifest> offered;
    std::optional<UpdateManifest> givenUp;
    std::optional<FailedUpdate> untold;
    bool failFetch = false;
    bool failDownload = false;
    bool holdDownload = false;
    bool holdInstall = false;
    int fetches = 0;
    std::vector<UpdateManifest> downloads;
    std::vector<UpdateManifest> installs;
    // Adding at the end of a deque does not move the promises already in it, so references to
    // earlier ones stay valid.
    std::deque<async::Promise<void>> held;
    std::deque<async::Promise<void>> heldInstall;
};

}  // namespace tolv::testing_update

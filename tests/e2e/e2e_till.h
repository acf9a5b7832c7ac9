#pragma once
// What every end-to-end suite needs to start a till against a running tolv_cloud.
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

#include "app/my_app.h"
#include "app/startup/app_runtime.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/application/print_queue_worker.h"
#include "features/printing/application/printers_provider.h"
#include "features/printing/data/print_failure.h"
#include "features/printing/data/printer_transport.h"
#include "platform/async/future.h"
#include "platform/router/router.h"
#include "platform/ui/overlay_host.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/printer_process.h"

namespace e2e {

// The build folder: the test's environment names it, else the one above the test binary.
inline QString buildDir() {
    const QString env = qEnvironmentVariable("TOLV_BUILD_DIR");
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
}

// A till's printing in a test: a network printer is only reached when the test process
// started it (testsupport::PrinterProcess); any other address, the demo's fixed printers
// among them, fails as an unreachable printer does, so no test prints into a running
// demo or into another suite's printer.
class TestPrintersOnly : public tolv::PrinterTransport {
public:
    using tolv::PrinterTransport::PrinterTransport;
    async::Future<void> sendToPrinter(const tolv::PrinterConfig& printer, const QByteArray& bytes) const override {
        if (!startedHere(printer))
            return async::makeFailed<void>(tolv::PrinterSocketError(
                QStringLiteral("Printer %1:%2 is not reachable (not a printer this test started).")
                    .arg(printer.host)
                    .arg(printer.port)));
        return tolv::PrinterTransport::sendToPrinter(printer, bytes);
    }
    async::Future<bool> takesDocuments(const tolv::PrinterConfig& printer) const override {
        if (!startedHere(printer)) return async::makeReady(false);
        return tolv::PrinterTransport::takesDocuments(printer);
    }

private:
    static bool startedHere(const tolv::PrinterConfig& printer) {
        return printer.connection != tolv::PrinterConnection::network ||
               testsupport::PrinterProcess::startedHere(printer.host, printer.port);
    }
};

// A till on cloud's database and functions, its own files in dataFolder; it never
// installs an update nor exits the test process. It prints only to the test's printers.
inline tolv::StartupOptions tillOptions(const testsupport::CloudProcess& cloud, const QString& dataFolder) {
    tolv::DeploymentSettings s;
    s.pinSuffix = cloud.pinSuffix();
    s.functionsBaseUrl = cloud.baseUrl();
    s.databaseFile = cloud.databasePath();
    s.dataFolder = dataFolder;
    QDir().mkpath(dataFolder);
    tolv::StartupOptions o;
    o.settings = s;
    o.dataDir = buildDir() + "/data";
    o.installPendingUpdateIfAny = [] { return async::makeReady(false); };
    o.exit = [](int) {};
    o.firstFrame = [] {};
    o.overrides.push_back(tolv::printerTransportProvider.overrideWith([](state::Ref& ref) {
        return std::static_pointer_cast<tolv::PrinterTransport>(
            std::make_shared<TestPrintersOnly>(ref.watch(tolv::spoolerProvider)));
    }));
    return o;
}

// A till of a venue with several: documents and sign-in from cloud's server, its own
// offline cache in dataFolder.
inline tolv::StartupOptions networkedTillOptions(const testsupport::CloudProcess& cloud, const QString& dataFolder) {
    tolv::StartupOptions o = tillOptions(cloud, dataFolder);
    o.settings->storeUrl = cloud.baseUrl();
    o.settings->databaseFile = QDir(dataFolder).filePath(QStringLiteral("cache.db"));
    return o;
}

// Runs a pass of the till's print queue now and waits for it to end. A job the pass
// printed is on the test's printer by then: a send completes only after the printer
// stored the document and closed its side.
inline void runPrintPass(state::ProviderContainer& container) {
    const std::shared_ptr<tolv::PrintQueueWorker> worker = container.read(tolv::printQueueWorkerProvider);
    worker->scan();
    testsupport::await(worker->idle(), std::chrono::seconds(60));
}

// The till's view of the pending and printing jobs is loaded and empty.
inline bool printQueueEmpty(state::ProviderContainer& container) {
    const auto* jobs = container.read(tolv::printJobsProvider).value();
    return jobs && jobs->empty();
}

// A suite that drives the real application through its window: the till started and
// shown at a desktop size, paired with a unit, and what its tests look for on screen.
class ShownTillTest : public ::testing::Test {
protected:
    void startShownTill(tolv::StartupOptions options, const tolv::PairedDevice& unit) {
        using namespace std::chrono_literals;
        runtime_ = std::make_unique<tolv::AppRuntime>(std::move(options));
        runtime_->rootWidget()->resize(1280, 800);
        runtime_->rootWidget()->show();
        ASSERT_EQ(testsupport::await(runtime_->start(), 20s), tolv::StartupResult::Shown);
        app_ = runtime_->rootWidget()->findChild<tolv::MyApp*>();
        ASSERT_NE(app_, nullptr);
        testsupport::await(container().notifier(tolv::pairedDeviceProvider).setPaired(unit));
    }
    void stopTill() {
        runtime_.reset();
        app_ = nullptr;
        async::drainPosted();
    }
    bool tillStarted() const { return runtime_ && runtime_->container(); }

    state::ProviderContainer& container() { return *runtime_->container(); }
    router::Router& router() { return *app_->router(); }
    ui::OverlayHost* host() { return app_->overlayHost(); }
    QWidget* root() { return runtime_->rootWidget(); }
    template <class F>
    bool until(F done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return testsupport::waitUntil(done, limit);
    }
    bool at(const QString& location) { return until([&] { return router().location() == location; }); }

    // The first widget of that type (and name, when given) shown anywhere in the window.
    template <class W>
    W* shown(const QString& name = {}) {
        for (W* w : root()->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    template <class W>
    W* waitShown(const QString& name = {}) {
        W* found = nullptr;
        until([&] { return (found = shown<W>(name)) != nullptr; });
        return found;
    }

private:
    std::unique_ptr<tolv::AppRuntime> runtime_;
    tolv::MyApp* app_ = nullptr;
};

}  // namespace e2e

// The application's entry point, loaded by tolv_pos from data/libapp.so. The host calls
// these in order (see platform/desktop/app_entry.h); the start-up itself runs on the event
// loop once the host has placed the root widget.
#include "platform/desktop/app_entry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>

#include "app/startup/app_runtime.h"
#include "core/errors/failure_text.h"
#include "features/desktop_update/data/update_files.h"
#include "platform/net/http_client.h"
#include "platform/async/future.h"

struct TolvAppHandle {
    const TolvHostContext* host = nullptr;
    std::unique_ptr<tolv::AppRuntime> runtime;
    std::set<TolvServiceKind> services;
    bool started = false;
};

namespace {

tolv::StartupOptions startupOptions(const TolvHostContext* ctx) {
    tolv::StartupOptions o;
    o.programDir = QString::fromUtf8(ctx->programDir ? ctx->programDir : "");
    o.dataDir = QString::fromUtf8(ctx->dataDir ? ctx->dataDir : "");
    o.installPendingUpdateIfAny = [programDir = o.programDir, dataDir = o.dataDir] {
        const tolv::DeploymentSettings settings = tolv::loadDeploymentSettings(programDir);
        return tolv::installPendingUpdate(std::make_shared<tolv::UpdateFiles>(
            tolv::updateSettingsFor(settings, programDir, dataDir), std::make_shared<net::HttpClient>(),
            tolv::UpdateHooks{}));
    };
    o.exit = [](int code) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    };
    o.firstFrame = [ctx] {
        if (ctx->firstFrame) ctx->firstFrame(ctx->hostData);
    };
    return o;
}


// Every entry point keeps exceptions inside the library: the host is C and shows what
// reportError hands it.
void report(const TolvHostContext* ctx, const QString& message) {
    qWarning().noquote() << "Application:" << message;
    if (ctx && ctx->reportError) ctx->reportError(ctx->hostData, message.toUtf8().constData());
}

void reportException(const TolvHostContext* ctx, const char* entry) {
    report(ctx, QStringLiteral("%1 failed: %2").arg(QLatin1String(entry), tolv::failureText(std::current_exception())));
}

bool knownService(std::underlying_type_t<TolvServiceKind> kind) {
    switch (kind) {
    case TOLV_SERVICE_STORE:
    case TOLV_SERVICE_FILE_SELECTOR:
    case TOLV_SERVICE_AUTH:
    case TOLV_SERVICE_CORE: return true;
    }
    return false;
}

}  // namespace

extern "C" {

TOLV_EXPORT int tolv_app_create(const TolvHostContext* ctx, TolvAppHandle** out) {
    if (!ctx || !out) return 1;
    if (ctx->abiVersion != TOLV_APP_ABI_VERSION) {
        report(ctx, QStringLiteral("the host speaks another entry interface version"));
        return 2;
    }
    if (!QCoreApplication::instance()) {
        report(ctx, QStringLiteral("no application object"));
        return 3;
    }
    try {
        auto app = std::make_unique<TolvAppHandle>();
        app->host = ctx;
        app->runtime = std::make_unique<tolv::AppRuntime>(startupOptions(ctx));
        *out = app.release();
        return 0;
    } catch (...) {
        reportException(ctx, TOLV_APP_CREATE_SYMBOL);
        return 4;
    }
}

TOLV_EXPORT int tolv_app_create_service(TolvAppHandle* app, TolvServiceKind kind) {
    if (!app) return 1;
    // The host may pass any number: its bytes are checked before they are read as a kind.
    std::underlying_type_t<TolvServiceKind> raw;
    std::memcpy(&raw, &kind, sizeof raw);
    if (!knownService(raw)) {
        report(app->host, QStringLiteral("unknown service kind %1").arg(raw));
        return 2;
    }
    try {
        // The services run inside this library; the cloud app opens them during start-up.
        app->services.insert(kind);
        return 0;
    } catch (...) {
        reportException(app->host, TOLV_APP_CREATE_SERVICE_SYMBOL);
        return 3;
    }
}

TOLV_EXPORT QWidget* tolv_app_root_widget(TolvAppHandle* app) {
    if (!app || !app->runtime) return nullptr;
    try {
        QWidget* root = app->runtime->rootWidget();
        if (!app->started) {
            app->started = true;
            // On the first loop turn the host has placed the root; start-up runs from there
            // and shows its own failures as the error page.
            QTimer::singleShot(0, root, [runtime = app->runtime.get()] { runtime->start().ignore(); });
        }
        return root;
    } catch (...) {
        reportException(app->host, TOLV_APP_ROOT_WIDGET_SYMBOL);
        return nullptr;
    }
}

TOLV_EXPORT void tolv_app_dispose(TolvAppHandle* app) {
    if (!app) return;
    delete app;
    // Work still waiting on the loop ends with the application, not after it.
    async::discardPosted();
}

}  // extern "C"

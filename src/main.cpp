// The application's entry point, loaded by tolv_pos from data/libapp.so. The host calls
// these in order (see platform/desktop/app_entry.h); the start-up itself runs on the event
// loop once the host has placed the root widget.
#include "platform/desktop/app_entry.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <set>

#include "app/startup/app_runtime.h"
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
    // The self-update's installPendingUpdateIfAny goes here when it lands; until then
    // there is never a pending installer to start.
    o.installPendingUpdateIfAny = [] { return async::makeReady(false); };
    o.exit = [](int code) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    };
    o.firstFrame = [ctx] {
        if (ctx->firstFrame) ctx->firstFrame(ctx->hostData);
    };
    return o;
}

}  // namespace

extern "C" {

TOLV_EXPORT int tolv_app_create(const TolvHostContext* ctx, TolvAppHandle** out) {
    if (!ctx || !out) return 1;
    if (ctx->abiVersion != TOLV_APP_ABI_VERSION) {
        if (ctx->reportError) ctx->reportError(ctx->hostData, "the host speaks another entry interface version");
        return 2;
    }
    if (!QCoreApplication::instance()) {
        if (ctx->reportError) ctx->reportError(ctx->hostData, "no application object");
        return 3;
    }
    auto* app = new TolvAppHandle;
    app->host = ctx;
    app->runtime = std::make_unique<tolv::AppRuntime>(startupOptions(ctx));
    *out = app;
    return 0;
}

TOLV_EXPORT int tolv_app_create_service(TolvAppHandle* app, TolvServiceKind kind) {
    if (!app) return 1;
    // The services run inside this library; the cloud app opens them during start-up.
    app->services.insert(kind);
    return 0;
}

TOLV_EXPORT QWidget* tolv_app_root_widget(TolvAppHandle* app) {
    if (!app || !app->runtime) return nullptr;
    QWidget* root = app->runtime->rootWidget();
    if (!app->started) {
        app->started = true;
        // On the first loop turn the host has placed the root; start-up runs from there.
        QTimer::singleShot(0, root, [runtime = app->runtime.get()] { runtime->start().ignore(); });
    }
    return root;
}

TOLV_EXPORT void tolv_app_dispose(TolvAppHandle* app) {
    if (!app) return;
    app->runtime.reset();
    delete app;
}

}  // extern "C"

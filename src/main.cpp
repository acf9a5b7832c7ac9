// The application's entry point, loaded by tolv_pos from data/libapp.so. Until the
// application shell lands it shows a start page and reports its first frame.
#include "platform/desktop/app_entry.h"

#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

struct TolvAppHandle {
    const TolvHostContext* host = nullptr;
    QPointer<QWidget> root;
};

namespace {

QWidget* makeStartPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("startPage"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(0x20, 0x24, 0x2c));
    pal.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    page->setPalette(pal);

    auto* title = new QLabel(QStringLiteral("TOLV POS"), page);
    QFont titleFont = title->font();
    titleFont.setPointSize(36);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    auto* status = new QLabel(QStringLiteral("Starting…"), page);
    QFont statusFont = status->font();
    statusFont.setPointSize(16);
    status->setFont(statusFont);
    status->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(status);
    layout->addStretch(1);
    return page;
}

}  // namespace

extern "C" {

TOLV_EXPORT int tolv_app_create(const TolvHostContext* ctx, TolvAppHandle** out) {
    if (!ctx || !out) return 1;
    if (ctx->abiVersion != TOLV_APP_ABI_VERSION) {
        if (ctx->reportError) ctx->reportError(ctx->hostData, "the host speaks another entry interface version");
        return 2;
    }
    auto* app = new TolvAppHandle;
    app->host = ctx;
    *out = app;
    return 0;
}

TOLV_EXPORT int tolv_app_create_service(TolvAppHandle*, TolvServiceKind) {
    // The start page uses none of the platform services.
    return 0;
}

TOLV_EXPORT QWidget* tolv_app_root_widget(TolvAppHandle* app) {
    if (!app) return nullptr;
    if (app->root) return app->root;
    app->root = makeStartPage();
    // On the first loop turn the host has placed the page; lay it out, then report.
    QTimer::singleShot(0, app->root, [app] {
        if (!app->root) return;
        app->root->ensurePolished();
        if (app->root->layout()) app->root->layout()->activate();
        app->host->firstFrame(app->host->hostData);
    });
    return app->root;
}

TOLV_EXPORT void tolv_app_dispose(TolvAppHandle* app) {
    if (!app) return;
    delete app->root.data();
    delete app;
}

}  // extern "C"

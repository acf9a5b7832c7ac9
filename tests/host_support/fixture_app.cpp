// A stand-in application library for the host's process tests. TOLV_FIXTURE_MODE picks a
// behaviour; each step is written to standard output as "fixture: ..." for the test to read.
#include "platform/desktop/app_entry.h"

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

// Allocated by tolv_app_create and freed by tolv_app_dispose. The QPointer turns null if the
// widget is deleted elsewhere, for example by a parent, so dispose neither reads nor deletes a
// dead widget.
struct TolvAppHandle {
    const TolvHostContext* host = nullptr;
    QPointer<QWidget> root;
};

namespace {

QByteArray mode() { return qgetenv("TOLV_FIXTURE_MODE"); }

void say(const QByteArray& line) {
    std::fprintf(stdout, "fixture: %s\n", line.constData());
    // Standard output is usually buffered in blocks when it goes to a pipe; without the flush a
    // step could arrive late, or not at all if the process is killed.
    std::fflush(stdout);
}

const char* kindName(TolvServiceKind kind) {
    switch (kind) {
    case TOLV_SERVICE_STORE: return "store";
    case TOLV_SERVICE_FILE_SELECTOR: return "file-selector";
    case TOLV_SERVICE_AUTH: return "auth";
    case TOLV_SERVICE_CORE: return "core";
    }
    return "unknown";
}

}  // namespace

extern "C" {

TOLV_EXPORT int tolv_app_create(const TolvHostContext* ctx, TolvAppHandle** out) {
    QByteArray args = "args " + QByteArray::number(ctx->argc);
    // Hex keeps spaces, brackets and non-ASCII bytes unambiguous on one line: the argument "a b"
    // is printed as [612062].
    for (int i = 0; i < ctx->argc; ++i) args += " [" + QByteArray(ctx->argv[i]).toHex() + "]";
    say(args);
    if (mode() == "fail-create") {
        ctx->reportError(ctx->hostData, "fixture refuses to start");
        return 7;
    }
    auto* app = new TolvAppHandle;
    app->host = ctx;
    *out = app;
    return 0;
}

TOLV_EXPORT int tolv_app_create_service(TolvAppHandle*, TolvServiceKind kind) {
    say(QByteArray("service ") + kindName(kind));
    return mode() == "fail-service" && kind == TOLV_SERVICE_AUTH ? 3 : 0;
}

TOLV_EXPORT QWidget* tolv_app_root_widget(TolvAppHandle* app) {
    if (mode() == "no-root") return nullptr;
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->addWidget(new QLabel(QStringLiteral("fixture page"), root));
    app->root = root;
    if (mode() != "no-first-frame") {
        // A zero timer fires only once control is back in the event loop, which gives the caller
        // time to put the root into its window. With root as context, the timer is dropped if the
        // widget goes first.
        QTimer::singleShot(0, root, [app] {
            app->root->layout()->activate();
            // window() returns the widget itself while it has no parent window, so in-window=1
            // means that it was embedded. Visibility is read before firstFrame is called, so it
            // shows the state the host chose on its own.
            say("first frame visible-before=" + QByteArray::number(app->root->window()->isVisible() ? 1 : 0) +
                " in-window=" + QByteArray::number(app->root->window() != app->root.data() ? 1 : 0));
            app->host->firstFrame(app->host->hostData);
        });
    }
    return root;
}

TOLV_EXPORT void tolv_app_dispose(TolvAppHandle* app) {
    // Reported before the deletes, while the parent can still be read. A root that is null or
    // already deleted gives 0, as does one still inside a parent.
    say("dispose root-detached=" + QByteArray::number(app->root && !app->root->parent() ? 1 : 0));
    delete app->root.data();
    delete app;
}

}  // extern "C"

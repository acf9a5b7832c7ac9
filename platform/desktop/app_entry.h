#pragma once
// The C entry interface between the host program (tolv_pos) and the application library
// (data/libapp.so). The host loads the library, calls these functions in the order below
// and never touches the application's code otherwise.
//
// Lifecycle, all on the main (GUI) thread, with the QApplication already constructed:
//   1. tolv_app_create(ctx, &app): the application builds its state; 0 = success.
//   2. tolv_app_create_service(app, kind) for TOLV_SERVICE_STORE, TOLV_SERVICE_FILE_SELECTOR,
//      TOLV_SERVICE_AUTH, TOLV_SERVICE_CORE, in that order; 0 = success.
//   3. tolv_app_root_widget(app): the root widget, which the host places in its main window.
//      The application keeps owning it; the host detaches it again before step 5.
//   4. The event loop runs. When the first page is built and laid out, the application
//      calls ctx->firstFrame(ctx->hostData) once; only then does the host show its window
//      (maximised). Later calls are ignored.
//   5. After the window is closed and the loop has ended: tolv_app_dispose(app). The
//      application disposes of its providers, timers and subscriptions and deletes its root.
// Any failure in steps 1 to 3 ends the host with exit code 1 and nothing shown; the host
// still calls tolv_app_dispose for a handle that step 1 returned.
#include <stdint.h>

#if defined(_WIN32)
#define TOLV_EXPORT __declspec(dllexport)
#else
#define TOLV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
class QWidget;
extern "C" {
#else
typedef struct QWidget QWidget;
#endif

#define TOLV_APP_ABI_VERSION 1

// Exported symbol names, as the host resolves them.
#define TOLV_APP_CREATE_SYMBOL "tolv_app_create"
#define TOLV_APP_CREATE_SERVICE_SYMBOL "tolv_app_create_service"
#define TOLV_APP_ROOT_WIDGET_SYMBOL "tolv_app_root_widget"
#define TOLV_APP_DISPOSE_SYMBOL "tolv_app_dispose"

typedef struct TolvAppHandle TolvAppHandle;  // opaque, the application's own

// The platform services, in the order in which the host asks the application to create them.
typedef enum TolvServiceKind {
    TOLV_SERVICE_STORE = 0,
    TOLV_SERVICE_FILE_SELECTOR = 1,
    TOLV_SERVICE_AUTH = 2,
    TOLV_SERVICE_CORE = 3
} TolvServiceKind;

// Everything here, strings included, is owned by the host and stays valid until
// tolv_app_dispose returns. All texts are UTF-8.
typedef struct TolvHostContext {
    uint32_t abiVersion;      // TOLV_APP_ABI_VERSION of the host
    int argc;                 // forwarded arguments: the program path and Qt's own options excluded
    const char* const* argv;  // argc entries, each UTF-8 (an invalid argument is "")
    const char* programDir;   // absolute folder of the host program
    const char* dataDir;      // absolute folder the application library was loaded from
    void* hostData;           // pass back to the callbacks below
    // The first page is built and laid out: the host shows its window maximised.
    void (*firstFrame)(void* hostData);
    // A readable reason for a failure the application is about to return; written to stderr.
    void (*reportError)(void* hostData, const char* message);
} TolvHostContext;

typedef int (*TolvAppCreateFn)(const TolvHostContext* ctx, TolvAppHandle** out);
typedef int (*TolvAppCreateServiceFn)(TolvAppHandle* app, TolvServiceKind kind);
typedef QWidget* (*TolvAppRootWidgetFn)(TolvAppHandle* app);
typedef void (*TolvAppDisposeFn)(TolvAppHandle* app);

TOLV_EXPORT int tolv_app_create(const TolvHostContext* ctx, TolvAppHandle** out);
TOLV_EXPORT int tolv_app_create_service(TolvAppHandle* app, TolvServiceKind kind);
TOLV_EXPORT QWidget* tolv_app_root_widget(TolvAppHandle* app);
TOLV_EXPORT void tolv_app_dispose(TolvAppHandle* app);

#ifdef __cplusplus
}
#endif

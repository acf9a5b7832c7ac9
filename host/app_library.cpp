/*
 * Finds the application library under the program's folder, loads it and drives the application
 * through four resolved entry points. The calls build on each other: load fills the function
 * pointers, create obtains the handle, and createServices and rootWidget pass that handle on
 * without checking it, so they come only after a successful create. A failure returns false or
 * null with the reason in *error.
 */
#include "host/app_library.h"

#include <QDir>
#include <QFileInfo>

namespace host {

QString appLibraryFileName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("app.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libapp.dylib");
#else
    return QStringLiteral("libapp.so");
#endif
}

QString appLibraryPath(const QString& programDir) {
    return QDir(programDir).absoluteFilePath(QStringLiteral("data/") + appLibraryFileName());
}

// There is no default case: a kind outside the four falls out of the switch and reads as
// "unknown".
const char* serviceName(TolvServiceKind kind) {
    switch (kind) {
    case TOLV_SERVICE_STORE: return "store";
    case TOLV_SERVICE_FILE_SELECTOR: return "file selector";
    case TOLV_SERVICE_AUTH: return "auth";
    case TOLV_SERVICE_CORE: return "core";
    }
    return "unknown";
}

AppLibrary::~AppLibrary() {
    dispose();
    // The library stays loaded: Qt may still hold metadata of the classes it defined.
}

bool AppLibrary::load(const QString& path, QString* error) {
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("the application library %1 does not exist").arg(QDir::toNativeSeparators(path));
        return false;
    }
    library_.setFileName(path);
    if (!library_.load()) {
        *error = QStringLiteral("cannot load the application library: %1").arg(library_.errorString());
        return false;
    }
    // resolve gives null for a symbol the library does not export; all four are looked up before
    // judging, so the message can name every absent one together.
    create_ = reinterpret_cast<TolvAppCreateFn>(library_.resolve(TOLV_APP_CREATE_SYMBOL));
    createService_ = reinterpret_cast<TolvAppCreateServiceFn>(library_.resolve(TOLV_APP_CREATE_SERVICE_SYMBOL));
    rootWidget_ = reinterpret_cast<TolvAppRootWidgetFn>(library_.resolve(TOLV_APP_ROOT_WIDGET_SYMBOL));
    dispose_ = reinterpret_cast<TolvAppDisposeFn>(library_.resolve(TOLV_APP_DISPOSE_SYMBOL));
    QStringList missing;
    if (!create_) missing << QStringLiteral(TOLV_APP_CREATE_SYMBOL);
    if (!createService_) missing << QStringLiteral(TOLV_APP_CREATE_SERVICE_SYMBOL);
    if (!rootWidget_) missing << QStringLiteral(TOLV_APP_ROOT_WIDGET_SYMBOL);
    if (!dispose_) missing << QStringLiteral(TOLV_APP_DISPOSE_SYMBOL);
    if (!missing.isEmpty()) {
        *error = QStringLiteral("the application library %1 lacks the entry point %2")
                     .arg(QDir::toNativeSeparators(path), missing.join(QStringLiteral(", ")));
        // create() tests this pointer, so clearing it keeps a library with missing entry points
        // from being started.
        create_ = nullptr;
        return false;
    }
    return true;
}

bool AppLibrary::create(const TolvHostContext* ctx, QString* error) {
    if (!create_) {
        *error = QStringLiteral("the application library is not loaded");
        return false;
    }
    TolvAppHandle* handle = nullptr;
    const int rc = create_(ctx, &handle);
    // Kept before the result is judged: if a failing call still handed out a handle, dispose()
    // passes it back to the library.
    handle_ = handle;
    if (rc != 0 || !handle) {
        *error = rc != 0 ? QStringLiteral("the application could not be created (code %1)").arg(rc)
                         : QStringLiteral("the application returned no handle");
        return false;
    }
    return true;
}

bool AppLibrary::createServices(QString* error) {
    for (TolvServiceKind kind : kServiceOrder) {
        const int rc = createService_(handle_, kind);
        if (rc != 0) {
            *error = QStringLiteral("the application could not create its %1 service (code %2)")
                         .arg(QLatin1String(serviceName(kind)))
                         .arg(rc);
            return false;
        }
    }
    return true;
}

QWidget* AppLibrary::rootWidget(QString* error) {
    QWidget* root = rootWidget_(handle_);
    if (!root) *error = QStringLiteral("the application could not create its root widget");
    return root;
}

void AppLibrary::dispose() {
    if (!handle_) return;
    TolvAppHandle* handle = handle_;
    // Cleared before the call, so a second dispose(), such as the destructor's after an explicit
    // one, returns at once.
    handle_ = nullptr;
    dispose_(handle);
}

}  // namespace host

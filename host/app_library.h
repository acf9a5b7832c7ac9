#pragma once
// The application library (data/libapp.so beside the program) and its entry interface.
#include "platform/desktop/app_entry.h"

#include <QLibrary>
#include <QString>
#include <array>

namespace host {

// The library's file name on this system.
QString appLibraryFileName();
// <programDir>/data/<file name>. Always built from the program's own folder, never from the
// working directory, so starting the till elsewhere cannot make it load someone else's code.
QString appLibraryPath(const QString& programDir);

// The order in which the host asks the application for its platform services.
inline constexpr std::array<TolvServiceKind, 4> kServiceOrder = {TOLV_SERVICE_STORE, TOLV_SERVICE_FILE_SELECTOR,
                                                                 TOLV_SERVICE_AUTH, TOLV_SERVICE_CORE};
const char* serviceName(TolvServiceKind kind);

class AppLibrary {
public:
    AppLibrary() = default;
    ~AppLibrary();
    AppLibrary(const AppLibrary&) = delete;
    AppLibrary& operator=(const AppLibrary&) = delete;

    // Loads the library and resolves every entry function; *error says what is missing.
    bool load(const QString& path, QString* error);
    // tolv_app_create; ctx must outlive dispose().
    bool create(const TolvHostContext* ctx, QString* error);
    // tolv_app_create_service for every kind of kServiceOrder, stopping at the first failure.
    bool createServices(QString* error);
    QWidget* rootWidget(QString* error);
    // tolv_app_dispose, once, for a created application.
    void dispose();

    bool isCreated() const { return handle_ != nullptr; }

private:
    QLibrary library_;
    TolvAppCreateFn create_ = nullptr;
    TolvAppCreateServiceFn createService_ = nullptr;
    TolvAppRootWidgetFn rootWidget_ = nullptr;
    TolvAppDisposeFn dispose_ = nullptr;
    TolvAppHandle* handle_ = nullptr;
};

}  // namespace host

// The application library's C entry points, called as the host calls them.
#include <QLibrary>
#include <QStringList>
#include <gtest/gtest.h>

#include "platform/desktop/app_entry.h"
#include "tests/host/host_process.h"

namespace {

struct Host {
    QStringList errors;
    static void reportError(void* self, const char* message) {
        static_cast<Host*>(self)->errors << QString::fromUtf8(message);
    }
};

TEST(AppEntry, CreateServiceRefusesAnUnknownKindAndSaysWhy) {
    QLibrary library(hosttest::buildDir() + QStringLiteral("/data/libapp.so"));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    auto create = reinterpret_cast<TolvAppCreateFn>(library.resolve(TOLV_APP_CREATE_SYMBOL));
    auto createService = reinterpret_cast<TolvAppCreateServiceFn>(library.resolve(TOLV_APP_CREATE_SERVICE_SYMBOL));
    auto dispose = reinterpret_cast<TolvAppDisposeFn>(library.resolve(TOLV_APP_DISPOSE_SYMBOL));
    ASSERT_TRUE(create && createService && dispose);

    Host host;
    const QByteArray dir = hosttest::buildDir().toUtf8();
    TolvHostContext ctx{};
    ctx.abiVersion = TOLV_APP_ABI_VERSION;
    ctx.programDir = dir.constData();
    ctx.dataDir = dir.constData();
    ctx.hostData = &host;
    ctx.reportError = &Host::reportError;
    TolvAppHandle* app = nullptr;
    ASSERT_EQ(create(&ctx, &app), 0);
    ASSERT_NE(app, nullptr);

    for (TolvServiceKind kind : {TOLV_SERVICE_STORE, TOLV_SERVICE_FILE_SELECTOR, TOLV_SERVICE_AUTH, TOLV_SERVICE_CORE})
        EXPECT_EQ(createService(app, kind), 0) << kind;
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_NE(createService(app, static_cast<TolvServiceKind>(7)), 0);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains("unknown service kind 7")) << host.errors[0].toStdString();
    EXPECT_NE(createService(nullptr, TOLV_SERVICE_CORE), 0);
    dispose(app);
}

}  // namespace

#include "host/app_library.h"
#include "tests/host/host_process.h"

#include <gtest/gtest.h>


TEST(AppLibrary, LoadNamesWhatIsMissing) {
    struct Case {
        const char* name;
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {"no file", QStringLiteral("/nonexistent/data/libapp.so"), QStringLiteral("does not exist")},
        {"not a library", QStringLiteral(TOLV_SOURCE_DIR "/tests/host/app_library_test.cpp"), QStringLiteral("cannot load the application library")},
        {"no entry point", hosttest::fixtureLibrary(QStringLiteral("no_entry")),
         QStringLiteral("lacks the entry point tolv_app_create, tolv_app_create_service, tolv_app_root_widget, "
                        "tolv_app_dispose")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::AppLibrary library;
        QString error;
        EXPECT_FALSE(library.load(c.path, &error));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        TolvHostContext ctx{};
        EXPECT_FALSE(library.create(&ctx, &error)) << "a library that failed to load must not be called";
    }
}

// One main for every test binary: a QApplication on the offscreen platform so that
// widget, network and timer code runs as it does in the till.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/async/event_loop.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    async::discardPosted();  // while the application object still exists
    return rc;
}

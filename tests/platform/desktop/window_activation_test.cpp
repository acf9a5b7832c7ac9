/*
 * Checks that restoreAndRaise brings a minimised or hidden window back into view without losing
 * whether it was maximised.
 */
#include "platform/desktop/window_activation.h"

#include <gtest/gtest.h>

#include <QWidget>

TEST(RestoreAndRaise, LeavesMinimisedAndReturnsToThePreviousState) {
    struct Case {
        const char* name;
        bool maximised;
    };
    for (const Case& c : {Case{"was maximised", true}, Case{"was normal", false}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        if (c.maximised)
            window.showMaximized();
        else
            window.show();
        // Minimising comes after maximising, so the window has an earlier state to return to;
        // restoring must drop only the minimised part.
        window.showMinimized();
        ASSERT_TRUE(window.isMinimized());
        desktop::restoreAndRaise(&window);
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.isMaximized(), c.maximised);
        EXPECT_TRUE(window.isVisible());
    }
    // A hidden window is shown.
    QWidget hidden;
    desktop::restoreAndRaise(&hidden);
    EXPECT_TRUE(hidden.isVisible());
}

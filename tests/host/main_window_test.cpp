#include "host/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using host::MainWindow;

TEST(InitialWindowGeometry, ScalesOriginAndSizeByDpiTruncating) {
    struct Case {
        double dpi;
        QRect expected;
    };
    const Case cases[] = {
        {96, QRect(10, 10, 1280, 720)},
        {120, QRect(12, 12, 1600, 900)},
        {144, QRect(15, 15, 1920, 1080)},
        {168, QRect(17, 17, 2240, 1260)},  // 17.5 truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(host::initialWindowGeometry(c.dpi), c.expected);
    }
}

TEST(MainWindow, StaysHiddenUntilTheFirstFrameThenShowsMaximisedOnce) {
    int quits = 0;
    MainWindow window([&] { ++quits; });
    window.prepare();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("TOLV POS"));
    EXPECT_EQ(window.createdGeometry(), QRect(10, 10, 1280, 720));  // offscreen: 96 DPI
    auto* root = new QWidget;
    window.setContent(root);
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.activateFromOtherInstance()) << "nothing to activate before the first frame";
    EXPECT_FALSE(window.isVisible());

    window.showOnFirstFrame();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(window.normalGeometry().size(), QSize(1280, 720));
    window.showNormal();
    window.showOnFirstFrame();  // a repeated report changes nothing
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(quits, 0);
    delete window.takeContent();
}

TEST(MainWindow, ActivationRestoresAMinimisedWindowToItsMaximisedState) {
    MainWindow window([] {});
    window.prepare();
    window.setContent(new QWidget);
    window.showOnFirstFrame();
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    EXPECT_TRUE(window.activateFromOtherInstance());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());
    delete window.takeContent();
}

TEST(MainWindow, ClosingEndsTheLoopExactlyOnceAndOnlyWhenAsked) {
    int quits = 0;
    {
        MainWindow window([&] { ++quits; });
        window.setQuitOnClose(true);
        window.showOnFirstFrame();
        window.close();
        window.show();
        window.close();
    }
    EXPECT_EQ(quits, 1);

    quits = 0;
    {
        MainWindow window([&] { ++quits; });
        window.showOnFirstFrame();
        window.close();  // quitOnClose is off
    }
    {
        MainWindow window([&] { ++quits; });
        window.setQuitOnClose(true);
        window.showOnFirstFrame();
    }  // destroyed without being closed
    EXPECT_EQ(quits, 0);
}

TEST(MainWindow, TheApplicationKeepsItsRootWidget) {
    QPointer<QWidget> root = new QWidget;
    {
        MainWindow window([] {});
        window.setContent(root);
        EXPECT_EQ(root->window(), &window);
        EXPECT_EQ(window.takeContent(), root.data());
        EXPECT_EQ(root->parent(), nullptr);
        window.setContent(root);
    }  // the window goes while still holding it
    ASSERT_FALSE(root.isNull()) << "the window deleted the application's root";
    EXPECT_EQ(root->parent(), nullptr);
    delete root.data();
}

TEST(MainWindow, ActivationGivesTheKeyboardToTheApplication) {
    MainWindow window([] {});
    window.prepare();
    auto* root = new QWidget;
    auto* field = new QLineEdit(root);
    (new QVBoxLayout(root))->addWidget(field);
    root->setFocusProxy(field);
    window.setContent(root);
    window.showOnFirstFrame();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    delete window.takeContent();
}

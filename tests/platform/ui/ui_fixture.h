#pragma once
// A window with a page and an overlay host, themed, shown offscreen; clicks and keys
// go through the window so that they are dispatched as real input is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "platform/ui/overlay_host.h"
#include "platform/ui/theme.h"
#include "tests/platform/ui/sample_palettes.h"
#include "tests/support/async_helpers.h"

namespace uitest {

// Waits until no slide or fade below root is running (spinners do not count); false
// when one still runs at the limit.
inline bool waitForAnimations(const QObject* root) {
    return testsupport::waitUntil([root] {
        for (const QPropertyAnimation* a : root->findChildren<QPropertyAnimation*>())
            if (a->state() == QAbstractAnimation::Running) return false;
        return true;
    });
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::applyTheme(*qApp, darkPalette());
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto* layout = new QVBoxLayout(window.get());
        pageButton = new QPushButton("Page");
        pageButton->setObjectName("pageButton");
        pageButton->setMinimumSize(200, 60);
        QObject::connect(pageButton, &QPushButton::clicked, [this] { ++pageClicks; });
        layout->addWidget(pageButton, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        host = ui::OverlayHost::install(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        pageButton->setFocus();
    }

    void TearDown() override {
        window.reset();
        async::drainPosted();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A click where the pointer would land in the window, hit-tested like real input.
    void clickAt(QPoint windowPos) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, windowPos);
        settle();
    }
    void clickOn(QWidget* w) { clickAt(w->mapTo(window.get(), w->rect().center())); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(window->windowHandle(), k, mods);
        settle();
    }
    static void settle() {
        async::drainPosted();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        async::drainPosted();
    }

    std::unique_ptr<QWidget> window;
    QPushButton* pageButton = nullptr;
    ui::OverlayHost* host = nullptr;
    int pageClicks = 0;
};

}  // namespace uitest

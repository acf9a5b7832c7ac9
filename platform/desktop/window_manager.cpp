#include "platform/desktop/window_manager.h"

#include <QScreen>
#include <QWindow>
#include <QWidget>

namespace desktop {

#ifndef TOLV_DESKTOP_HAS_XCB
bool windowManagerRunning() { return true; }
#endif

void showMaximized(QWidget* window) {
    if (!window) return;
    window->showMaximized();
    // Through the native window: QWidget::setGeometry would drop the maximised state.
    if (!windowManagerRunning() && window->screen() && window->windowHandle())
        window->windowHandle()->setGeometry(window->screen()->availableGeometry());
}

}  // namespace desktop

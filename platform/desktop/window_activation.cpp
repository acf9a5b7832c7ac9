/*
 * Clears only the minimised bit, so a window that was maximised before comes back maximised, then
 * shows, raises and activates it; null does nothing.
 */
#include "platform/desktop/window_activation.h"

#include <QWidget>

namespace desktop {

void restoreAndRaise(QWidget* window) {
    if (!window) return;
    const Qt::WindowStates state = window->windowState();
    if (state & Qt::WindowMinimized) window->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace desktop

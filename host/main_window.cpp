/*
 * Holds the application's root widget in a window that is shown maximised, once, when the first
 * frame is reported. The root is only borrowed: setContent() puts it in, and takeContent()
 * detaches it so that it outlives the window. Closing the window runs the quit callback at most
 * once.
 */
#include "host/main_window.h"

#include "platform/desktop/title_bar.h"
#include "platform/desktop/window_activation.h"
#include "platform/desktop/window_geometry.h"
#include "platform/desktop/window_manager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>

#ifdef Q_OS_WIN
#include <string_view>
#include <windows.h>
#endif

namespace host {

QRect initialWindowGeometry(double dpi) { return desktop::scaleForDpi(QRect(kInitialOrigin, kInitialSize), dpi); }

MainWindow::MainWindow(std::function<void()> quit)
    : quit_(quit ? std::move(quit) : std::function<void()>([] { QCoreApplication::quit(); })) {}

MainWindow::~MainWindow() {
    // The root belongs to the application; never delete it with the window.
    takeContent();
}

void MainWindow::prepare() {
    setWindowTitle(kWindowTitle);
    if (QFile::exists(QStringLiteral(":/host/tolv_pos.ico"))) setWindowIcon(QIcon(QStringLiteral(":/host/tolv_pos.ico")));
    createdGeometry_ = desktop::placeWindow(this, QRect(kInitialOrigin, kInitialSize));
    desktop::applyTitleBarTheme(this);
}

void MainWindow::setContent(QWidget* root) {
    // setCentralWidget() deletes the widget it replaces, so the old root is detached first.
    takeContent();
    content_ = root;
    if (root) {
        setCentralWidget(root);
    }
}

QWidget* MainWindow::takeContent() {
    QWidget* root = content_;
    content_ = nullptr;
    if (root && centralWidget() == root) {
        takeCentralWidget();
        root->hide();
        // Without a parent the root is no longer deleted with the window. A second takeContent()
        // finds content_ empty and returns null.
        root->setParent(nullptr);
    }
    return root;
}

void MainWindow::showOnFirstFrame() {
    if (firstFrameShown_) return;
    // Set before showing, so a call that arrives while the window is being shown returns early.
    firstFrameShown_ = true;
    desktop::showMaximized(this);
    emit shownOnFirstFrame();
}

bool MainWindow::activateFromOtherInstance() {
    if (!firstFrameShown_) return false;
    desktop::restoreAndRaise(this);
    emit activated();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
    // Each close is accepted and announced, but quitSent_ lets only the first one with
    // quitOnClose_ set reach the callback.
    if (quitOnClose_ && !quitSent_) {
        quitSent_ = true;
        quit_();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    // An activated window hands the keyboard to the application unless it already has it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && content_) {
        QWidget* focus = focusWidget();
        // Focus on the root or inside it stays where it is, so switching back to the window keeps
        // the user's place.
        if (!focus || (focus != content_ && !content_->isAncestorOf(focus))) content_->setFocus(Qt::ActiveWindowFocusReason);
    }
    QMainWindow::changeEvent(event);
}

#ifdef Q_OS_WIN
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // The user switched the Windows colour setting: follow it at once.
    const MSG* msg = static_cast<const MSG*>(message);
    // For a settings change lParam can be null, so it is tested before the text is read. Handled
    // or not, the message still goes on to QMainWindow.
    if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED ||
        (msg->message == WM_SETTINGCHANGE && msg->lParam &&
         std::wstring_view(reinterpret_cast<const wchar_t*>(msg->lParam)) == L"ImmersiveColorSet"))
        desktop::applyTitleBarTheme(this);
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif

}  // namespace host

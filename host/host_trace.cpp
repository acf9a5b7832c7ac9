/*
 * Writes trace lines to standard output and lets standard input steer the window. Input bytes
 * gather in pending_ until a newline completes a command, which handle() applies to the window.
 * The screenshot runs apart from this, on the window's first-appearance signal and a timer, and
 * reports its outcome through trace().
 */
#include "host/host_trace.h"

#include "host/main_window.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace host {

bool traceEnabled() {
    // Read once, at the first call; a later change of the variable has no effect.
    static const bool enabled = qEnvironmentVariable("TOLV_HOST_TRACE") == QLatin1String("1");
    return enabled;
}

void trace(const QString& line) {
    if (!traceEnabled()) return;
    std::fprintf(stdout, "tolv_pos: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void armScreenshot(MainWindow* window) {
    const QString path = qEnvironmentVariable("TOLV_SCREENSHOT");
    if (path.isEmpty()) return;
    // The window is the context of both the connection and the timer, so neither lambda runs once
    // it is destroyed.
    QObject::connect(window, &MainWindow::shownOnFirstFrame, window, [window, path] {
        // Give the window system a moment to map and paint the maximised window.
        QTimer::singleShot(700, window, [window, path] {
            QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
            const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
            const bool saved = !shot.isNull() && shot.save(path, "PNG");
            trace(saved ? QStringLiteral("screenshot %1 %2x%3").arg(path).arg(shot.width()).arg(shot.height())
                        : QStringLiteral("screenshot failed %1").arg(path));
        });
    });
}

TraceControl::TraceControl(MainWindow* window) : QObject(window), window_(window) {
#ifndef Q_OS_WIN
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TraceControl::readInput);
#endif
}

void TraceControl::readInput() {
#ifndef Q_OS_WIN
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        notifier_->setEnabled(false);  // end of input: stop polling it
        return;
    }
    pending_.append(buf, int(n));
    // One read may end in mid-command or hold several: "clo" waits in pending_ until "se" and a
    // newline arrive.
    for (int nl = pending_.indexOf('\n'); nl >= 0; nl = pending_.indexOf('\n')) {
        const QByteArray command = pending_.left(nl).trimmed();
        pending_.remove(0, nl + 1);
        handle(command);
    }
    // What is left has no newline; past 1024 bytes it is dropped, so input without one cannot grow
    // the buffer without end.
    if (pending_.size() > 1024) pending_.clear();
#endif
}

void TraceControl::handle(const QByteArray& command) {
    if (command == "close") {
        window_->close();
    } else if (command == "minimize") {
        window_->showMinimized();
        trace(QStringLiteral("minimized"));
    }
}

}  // namespace host

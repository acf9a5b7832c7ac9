#pragma once
// Diagnostics of the host's start-up and hand-over, for developers and the process tests.
// With TOLV_HOST_TRACE=1 the host writes one line per event to standard output, and (on
// Unix) takes "close" and "minimize" lines on standard input as if the user did them.
// With TOLV_SCREENSHOT=<file.png> it saves a picture of the window's screen shortly after
// the window first appears.
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace host {

bool traceEnabled();
// Writes "tolv_pos: <line>" to standard output and flushes it, when tracing is on.
void trace(const QString& line);

class MainWindow;

// Arms the TOLV_SCREENSHOT picture for the window's first appearance, when it is set.
void armScreenshot(MainWindow* window);

class TraceControl : public QObject {
    Q_OBJECT
public:
    explicit TraceControl(MainWindow* window);

private:
    void readInput();
    void handle(const QByteArray& command);

    MainWindow* window_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
};

}  // namespace host

/*
 * Runs the tolv_printer program as a child process and reads back what it printed. The constructor
 * starts it and polls a port file until the program has written its port, so a set port_ means it
 * got that far; otherwise error_ says why. Printed documents are read from text files in the
 * output folder, and stop() ends the process.
 */
#include "tests/support/printer_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "platform/async/event_loop.h"

namespace testsupport {

QString PrinterProcess::programPath() {
    const QString build = qEnvironmentVariable("TOLV_BUILD_DIR");
    // Without the variable, the build folder is taken to be the parent of the folder holding the
    // test program.
    return (build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : build) +
           QStringLiteral("/tolv_printer");
}

PrinterProcess::PrinterProcess(Options options) {
    dir_ = std::make_unique<QTemporaryDir>();
    outDir_ = options.outDir.isEmpty() ? dir_->filePath(QStringLiteral("printed")) : options.outDir;
    const QString portFile = dir_->filePath(QStringLiteral("printer.port"));
    const QString program = programPath();
    if (!QFile::exists(program)) {
        error_ = QStringLiteral("%1 is missing: build the target tolv_printer").arg(program);
        return;
    }
    process_ = std::make_unique<QProcess>();
    process_->start(program, {QStringLiteral("--port"), QString::number(options.port), QStringLiteral("--port-file"),
                              portFile, QStringLiteral("--out"), outDir_, QStringLiteral("--code-page"),
                              options.codePage, QStringLiteral("--mode"), options.mode});
    if (!process_->waitForStarted(10'000)) {
        error_ = QStringLiteral("tolv_printer did not start: %1").arg(process_->errorString());
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Stops early when the program exits, so a crash at start does not cost the full 10 s.
    while (clock.elapsed() < 10'000 && process_->state() == QProcess::Running) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            // An empty file parses as 0, which is out of range, so the polling goes on.
            const uint port = file.readAll().trimmed().toUInt();
            if (port > 0 && port <= 65535) {
                port_ = quint16(port);
                // stop() does not take the port out again, so startedHere() keeps answering true
                // for it.
                startedPorts().insert(port_);
                return;
            }
        }
        QThread::msleep(10);
    }
    error_ = QStringLiteral("tolv_printer wrote no port: %1").arg(log());
}

PrinterProcess::~PrinterProcess() { stop(); }

QSet<quint16>& PrinterProcess::startedPorts() {
    static QSet<quint16> ports;
    return ports;
}

bool PrinterProcess::startedHere(const QString& host, int port) {
    const QString h = host.trimmed();
    // The range check must precede the cast: 74636 would wrap to 9100 and could match a port that
    // was really started.
    return (h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost")) && port > 0 && port <= 65535 &&
           startedPorts().contains(quint16(port));
}

QStringList PrinterProcess::documents() const {
    QStringList out;
    const QDir dir(outDir_);
    // Sorted by file name, so the documents come back in the order of their names.
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) out << QString::fromUtf8(f.readAll());
    }
    return out;
}

bool PrinterProcess::waitForDocuments(int count, std::chrono::milliseconds limit) const {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limit.count()) {
        if (documents().size() >= count) return true;
        // Work queued in this process, such as the code that prints, can only advance if the async
        // queue and Qt's events run between checks.
        async::drainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A last look after the deadline; with a limit of zero it is the only one.
    return documents().size() >= count;
}

QString PrinterProcess::log() {
    // Reading takes the bytes out of the process, so they are gathered in log_ and each call
    // returns the whole text so far.
    if (process_) log_ += process_->readAllStandardError();
    return QString::fromUtf8(log_);
}

void PrinterProcess::stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        // Asks politely first, which lets the program finish its work, and kills it only after 10
        // s.
        process_->terminate();
        if (!process_->waitForFinished(10'000)) {
            process_->kill();
            process_->waitForFinished(5'000);
        }
    }
    // Collects the remaining stderr before the process object goes, so log() still works after
    // stop().
    log();
    process_.reset();
    port_ = 0;
}

}  // namespace testsupport

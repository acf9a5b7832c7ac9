#pragma once
// Starting and stopping the real tolv_cloud program from a benchmark.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace bench {

// <TOLV_BUILD_DIR>/tolv_cloud, or the one beside bench/.
inline QString cloudProgram() {
    const QString build = qEnvironmentVariable("TOLV_BUILD_DIR");
    return (build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : build) +
           QStringLiteral("/tolv_cloud");
}

// Starts `tolv_cloud serve <arguments> --port 0 --port-file <portFile>` with its log in
// logFile; the port it took, or 0 when it did not come up within ten seconds.
inline quint16 startCloud(QProcess& server, const QStringList& arguments, const QString& portFile,
                          const QString& logFile) {
    server.setStandardErrorFile(logFile);
    server.start(cloudProgram(), QStringList{"serve"} + arguments +
                                     QStringList{"--port", "0", "--port-file", portFile});
    quint16 port = 0;
    for (int i = 0; i < 500 && port == 0 && server.state() != QProcess::NotRunning; ++i) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) port = static_cast<quint16>(file.readAll().trimmed().toUInt());
        if (port == 0) QThread::msleep(20);
    }
    return port;
}

// SIGTERM, then SIGKILL if it does not end.
inline void stopCloud(QProcess& server) {
    server.terminate();
    if (!server.waitForFinished(10'000)) server.kill();
    server.waitForFinished(5'000);
}

}  // namespace bench

/*
 * Routes Qt's messages into a rotating file while still passing each one to the handler installed
 * before. The message handler and writeTillLog meet in writeStamped, which adds the time under one
 * mutex, so lines from several threads don't mix. Starting opens the file before installing the
 * handler; stopping puts the old handler back before the file closes. With no file open, a line is
 * left out of the log without an error.
 */
#include "host/till_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <cstdio>
#include <memory>

#include "platform/logging/rotating_log.h"

namespace host {
namespace {

// Messages come from pool threads too.
QMutex& logMutex() {
    static QMutex mutex;
    return mutex;
}
std::unique_ptr<logging::RotatingLog>& logFile() {
    static std::unique_ptr<logging::RotatingLog> file;
    return file;
}
QtMessageHandler previousHandler = nullptr;

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "";
}

void writeStamped(const QString& line) {
    const QMutexLocker lock(&logMutex());
    if (logFile()) logFile()->write(QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line);
}

// The lock is released when writeStamped returns, so the previous handler runs outside it.
void tillMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    writeStamped(QStringLiteral("%1: %2").arg(QLatin1String(levelName(type)), message));
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

}  // namespace

QString tillDataFolder(const QString& programDir) {
    const QString fromEnvironment = qEnvironmentVariable("TOLV_DATA_FOLDER");
    // A relative path from the environment counts from the working directory, whereas one in
    // deployment.json counts from the program's folder: "data" with the program in C:/till gives
    // C:/till/data.
    if (!fromEnvironment.isEmpty()) return QDir::current().absoluteFilePath(fromEnvironment);
    QFile settings(QDir(programDir).absoluteFilePath(QStringLiteral("deployment.json")));
    if (settings.open(QIODevice::ReadOnly)) {
        // Broken JSON, including a file cut off mid-object by the 1 MiB limit, yields no string
        // here, so the lookup falls through to the standard location.
        const QJsonValue folder = QJsonDocument::fromJson(settings.read(1024 * 1024)).object().value(QLatin1String("dataFolder"));
        if (folder.isString() && !folder.toString().isEmpty()) return QDir(programDir).absoluteFilePath(folder.toString());
    }
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return standard.isEmpty() ? QDir::home().absoluteFilePath(QStringLiteral(".tolv_pos")) : standard;
}

bool startTillLog(const QString& dataFolder, QString* error) {
    if (!QDir().mkpath(dataFolder)) {
        *error = QStringLiteral("cannot create %1").arg(dataFolder);
        return false;
    }
    auto file = std::make_unique<logging::RotatingLog>(QDir(dataFolder).filePath(QStringLiteral("tolv_pos.log")),
                                                       kTillLogBytes, kTillLogsKept);
    // Until open succeeds nothing shared has changed, so a failure leaves the message handling as
    // it was.
    if (!file->open()) {
        *error = file->errorString();
        return false;
    }
    {
        const QMutexLocker lock(&logMutex());
        logFile() = std::move(file);
    }
    previousHandler = qInstallMessageHandler(tillMessageHandler);
    return true;
}

void stopTillLog() {
    if (!logFile()) return;
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    const QMutexLocker lock(&logMutex());
    logFile().reset();
}

void writeTillLog(const QString& line) { writeStamped(line); }

}  // namespace host

/*
 * Runs the tolv_cloud program as a child process for tests and sends it HTTP requests. The
 * CloudProcess constructor does the whole start: it seeds the database if asked, launches the
 * server and polls a file for the port, leaving the reason in error_ when a step fails.
 * callFunction wraps its data as JSON and hands it to sendRaw, which spins Qt's loop until the
 * reply is finished or time runs out. stop() and kill() both end the server and clear the port.
 */
#include "tests/support/cloud_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QNetworkRequest>
#include <QThread>

#include "platform/async/event_loop.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace testsupport {
namespace {

// Limits both one HTTP exchange and the wait for the server's port.
constexpr int kWaitMs = 10'000;

}  // namespace

// A missing or mistyped "error" or "status" turns into an empty object or string along the chain,
// so a successful reply gives an empty text.
QString CallableReply::errorStatus() const {
    return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("status")).toString();
}

QString CallableReply::errorMessage() const {
    return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

CallableReply sendRaw(const QUrl& url, const QByteArray& method, const QByteArray& body, const RawHeaders& headers) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QElapsedTimer clock;
    clock.start();
    while (!reply->isFinished() && clock.elapsed() < kWaitMs) {
        async::drainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    CallableReply out;
    if (!reply->isFinished()) {
        // On a timeout the caller gets the CallableReply as it was default-built.
        reply->abort();
    } else {
        // An error status such as 404 still comes with its body. If no HTTP response arrived at
        // all, the attribute is invalid and converts to 0.
        out.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.contentType = reply->rawHeader("Content-Type");
        out.raw = reply->readAll();
        // Text that is not a JSON object leaves body empty; raw still holds the bytes.
        out.body = QJsonDocument::fromJson(out.raw).object();
    }
    reply->deleteLater();
    return out;
}

CallableReply callFunction(const QString& baseUrl, const QString& name, const QJsonValue& data,
                           const QString& idToken) {
    RawHeaders headers{{"Content-Type", "application/json"}};
    if (!idToken.isEmpty()) headers.append({"Authorization", "Bearer " + idToken.toLatin1()});
    // The wrapper is needed because data may be a bare value: 5 is sent as {"data":5}.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
    return sendRaw(QUrl(baseUrl + QLatin1Char('/') + name), "POST", body, headers);
}

// Without TOLV_BUILD_DIR the program is looked for one folder above the test binary: a test in
// /b/tests looks for /b/tests/../tolv_cloud.
QString CloudProcess::programPath() {
    const QString build = qEnvironmentVariable("TOLV_BUILD_DIR");
    return (build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : build) +
           QStringLiteral("/tolv_cloud");
}

CloudProcess::CloudProcess(Options options) : options_(std::move(options)) {
    dir_ = std::make_unique<QTemporaryDir>();
    // The default database lies in the temporary folder and goes with it; a path given in the
    // options lies where the caller chose and can be opened by another CloudProcess.
    databasePath_ = options_.databasePath.isEmpty() ? dir_->filePath(QStringLiteral("cloud.db")) : options_.databasePath;
    portFile_ = dir_->filePath(QStringLiteral("cloud.port"));
    modeFile_ = dir_->filePath(QStringLiteral("einvoice.mode"));
    const QString program = programPath();
    if (!QFile::exists(program)) {
        error_ = QStringLiteral("%1 is missing: build the target tolv_cloud").arg(program);
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A suffix inherited from the surrounding shell is dropped, so the one passed as an argument
    // is the one in play.
    env.remove(QStringLiteral("TOLV_PIN_SUFFIX"));
    env.insert(QStringLiteral("TOLV_EINVOICE_KEY"), QString::fromUtf8(options_.einvoiceKey));

    if (options_.seedDemo) {
        QProcess seed;
        seed.setProcessEnvironment(env);
        QStringList seedArgs{QStringLiteral("seed-demo"), QStringLiteral("--db"), databasePath_,
                             QStringLiteral("--pin-suffix"), options_.pinSuffix};
        if (!options_.postgres.isEmpty()) seedArgs << QStringLiteral("--pg") << options_.postgres;
        seed.start(program, seedArgs);
        // The seeding must be over before the server opens the same database. The exit status is
        // tested before the code, since a crashed process has no meaningful exit code.
        if (!seed.waitForFinished(60'000) || seed.exitStatus() != QProcess::NormalExit || seed.exitCode() != 0) {
            error_ = QStringLiteral("seed-demo failed: %1").arg(QString::fromUtf8(seed.readAllStandardError()));
            return;
        }
        seedOutput_ = QString::fromUtf8(seed.readAllStandardOutput());
    }

    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    // Written before the launch, so that the file named in the server's arguments already exists.
    if (!setEinvoiceMode(options_.einvoiceMode)) {
        error_ = QStringLiteral("cannot write the e-invoicing mode file %1").arg(modeFile_);
        return;
    }
    // A file, not a pipe: an undrained pipe would stall the server once it is full.
    logPath_ = dir_->filePath(QStringLiteral("cloud.err"));
    process_->setStandardErrorFile(logPath_);
#ifdef Q_OS_UNIX
    if (const int limit = options_.descriptorLimit; limit > 0)
        process_->setChildProcessModifier([limit] {
            // Runs in the child before the program is loaded, so the test's own limit stays as it
            // is. The soft and hard limits are set alike, which keeps an ordinary process from
            // raising its own again.
            const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
#endif
    QStringList args{QStringLiteral("serve"), QStringLiteral("--db"), databasePath_, QStringLiteral("--port"),
                     QString::number(options_.port), QStringLiteral("--port-file"), portFile_,
                     QStringLiteral("--pin-suffix"), options_.pinSuffix,
                     QStringLiteral("--einvoice-mode-file"), modeFile_};
    // An optional, so an explicit 0 is passed on while an unset value leaves the argument out.
    if (options_.einvoiceSlowMs)
        args << QStringLiteral("--einvoice-slow-ms") << QString::number(*options_.einvoiceSlowMs);
    if (!options_.postgres.isEmpty()) args << QStringLiteral("--pg") << options_.postgres;
    process_->start(program, args + options_.serveArguments);
    if (!process_->waitForStarted(10'000)) {
        error_ = QStringLiteral("tolv_cloud did not start: %1").arg(process_->errorString());
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWaitMs && process_->state() == QProcess::Running) {
        QFile file(portFile_);
        if (file.open(QIODevice::ReadOnly)) {
            const uint port = file.readAll().trimmed().toUInt();
            // An empty or non-numeric file converts to 0 and is read again 20 ms later. The upper
            // bound keeps the cast to quint16 from cutting digits off.
            if (port > 0 && port <= 65535) {
                port_ = static_cast<quint16>(port);
                return;
            }
        }
        QThread::msleep(20);
    }
    error_ = QStringLiteral("tolv_cloud wrote no port: %1").arg(log());
}

CloudProcess::~CloudProcess() { stop(); }

qint64 CloudProcess::pid() const { return process_ ? process_->processId() : 0; }

bool CloudProcess::running() const { return process_ && process_->state() == QProcess::Running; }

bool CloudProcess::setEinvoiceMode(const QString& mode) {
    // QSaveFile writes to a temporary file and renames it on commit, so a reader finds the old
    // mode or the new one, never half a line.
    QSaveFile file(modeFile_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(mode.toUtf8() + '\n');
    return file.commit();
}

QString CloudProcess::log() {
    QFile file(logPath_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool CloudProcess::waitForLog(const QString& text, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The log is looked at before the process state and the deadline, so text that is already
    // there counts even if the server has ended.
    while (!log().contains(text)) {
        if (!running() || deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

// Returns the exit code, or -1 if there is no process, it crashed or it had to be killed. The
// process object is dropped, so a second call, such as the destructor's, returns -1 and does
// nothing.
int CloudProcess::stop() {
    if (!process_) return -1;
    int code = -1;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();  // SIGTERM
        if (!process_->waitForFinished(10'000)) {
            process_->kill();
            process_->waitForFinished(5'000);
        }
    }
    if (process_->exitStatus() == QProcess::NormalExit) code = process_->exitCode();
    process_.reset();
    port_ = 0;
    return code;
}

// Ends the server without the chance to shut down that stop() gives it. The process object is
// kept, so a later stop() still finds it and clears it away.
void CloudProcess::kill() {
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->kill();
    process_->waitForFinished(5'000);
    port_ = 0;
}

}  // namespace testsupport

#pragma once
// Runs tolv_pos as a real process on the offscreen platform, with its trace on, from a
// private install: a copy of the program with a chosen application library in data/, and a
// private runtime folder so that parallel tests never share a single-instance guard.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

namespace hosttest {

// TOLV_BUILD_DIR, else the folder above the test binary (<build>/tests).
inline QString buildDir() {
    const QString dir = qEnvironmentVariable("TOLV_BUILD_DIR");
    if (!dir.isEmpty()) return dir;
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
}

inline QString fixtureLibrary(const QString& name) {
    return buildDir() + QStringLiteral("/tests/host_support/libtolv_%1.so").arg(name);
}

// Waits until the file exists; false when it does not by the deadline.
inline bool waitForFile(const QString& path, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(path)) {
        if (clock.elapsed() >= timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

class HostProcess {
public:
    explicit HostProcess(QProcess* p) : process(p) {}

    // Reads output until `needle` appears in standard output or the time is up.
    bool waitForOutput(const QByteArray& needle, int timeoutMs = 15000) {
        QElapsedTimer clock;
        clock.start();
        while (!out().contains(needle) && clock.elapsed() < timeoutMs) {
            if (process->state() == QProcess::NotRunning) {
                collect();
                return out().contains(needle);
            }
            process->waitForReadyRead(50);
            collect();
        }
        return out().contains(needle);
    }
    bool finish(int timeoutMs = 15000) {
        const bool done = process->state() == QProcess::NotRunning || process->waitForFinished(timeoutMs);
        collect();
        return done;
    }
    void send(const QByteArray& command) {
        process->write(command + '\n');
        process->waitForBytesWritten(1000);
    }
    const QByteArray& out() const { return stdout_; }
    const QByteArray& err() const { return stderr_; }
    int exitCode() const { return process->exitCode(); }
    bool exitedNormally() const { return process->exitStatus() == QProcess::NormalExit; }
    bool running() const { return process->state() != QProcess::NotRunning; }

    QProcess* process;

private:
    void collect() {
        stdout_ += process->readAllStandardOutput();
        stderr_ += process->readAllStandardError();
    }
    QByteArray stdout_;
    QByteArray stderr_;
};

class HostInstall {
public:
    // library: the file copied to data/libapp.so; empty leaves data/ out.
    explicit HostInstall(const QString& library) {
        QDir(dir_.path()).mkpath(QStringLiteral("data"));
        QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
        // A runtime folder must be private, or Qt picks another one.
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(buildDir() + QStringLiteral("/tolv_pos"), program());
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!library.isEmpty()) QFile::copy(library, dir_.filePath(QStringLiteral("data/libapp.so")));
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env_.insert(QStringLiteral("TOLV_HOST_TRACE"), QStringLiteral("1"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env_.insert(QStringLiteral("TMPDIR"), runtimeDir());
        env_.insert(QStringLiteral("TOLV_DATA_FOLDER"), dir_.filePath(QStringLiteral("appdata")));
        env_.remove(QStringLiteral("TOLV_FIXTURE_MODE"));
    }

    QString program() const { return dir_.filePath(QStringLiteral("tolv_pos")); }
    QString runtimeDir() const { return dir_.filePath(QStringLiteral("runtime")); }
    QString path() const { return dir_.path(); }
    bool ready() const { return dir_.isValid() && QFile::exists(program()); }
    QProcessEnvironment& env() { return env_; }

    HostProcess& start(const QStringList& args = {}, const QString& program = {}, const QString& workingDir = {}) {
        auto* p = new QProcess;
        owned_.emplace_back(p);
        p->setProcessEnvironment(env_);
        if (!workingDir.isEmpty()) p->setWorkingDirectory(workingDir);
        p->start(program.isEmpty() ? this->program() : program, args);
        p->waitForStarted(5000);
        hosts_.push_back(std::make_unique<HostProcess>(p));
        return *hosts_.back();
    }

    ~HostInstall() {
        for (auto& p : owned_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

private:
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> owned_;
    std::vector<std::unique_ptr<HostProcess>> hosts_;
};

}  // namespace hosttest

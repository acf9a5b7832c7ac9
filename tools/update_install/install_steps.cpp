#include "tools/update_install/install_steps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/types.h>
#include <unistd.h>
#endif

namespace updateinstall {
namespace {

const QString kProgram = QStringLiteral("tolv_pos");
const QString kData = QStringLiteral("data");
const QString kInstaller = QStringLiteral("tolv_update_install");

bool alive(qint64 pid) {
#ifdef Q_OS_UNIX
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return false;
#endif
}

bool waitGone(qint64 pid, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (alive(pid)) {
        if (clock.elapsed() >= ms) return false;
        QThread::msleep(50);
    }
    return true;
}

QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

// rename(2): replaces a file in one step.
bool renameOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

std::optional<Options> parseArguments(const QStringList& args, QString* error) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString* out) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--archive")) {
            if (!value(&o.archive)) return std::nullopt;
        } else if (a == QLatin1String("--sha256")) {
            if (!value(&v)) return std::nullopt;
            o.sha256 = v.toLower();
        } else if (a == QLatin1String("--install-dir")) {
            if (!value(&o.installDir)) return std::nullopt;
        } else if (a == QLatin1String("--log")) {
            if (!value(&o.log)) return std::nullopt;
        } else if (a == QLatin1String("--close-pid")) {
            if (!value(&v)) return std::nullopt;
            bool ok = false;
            o.closePid = v.toLongLong(&ok);
            if (!ok || o.closePid <= 0) {
                *error = QStringLiteral("--close-pid needs a process id");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--silent")) {
            o.silent = true;
        } else if (a == QLatin1String("--force-close")) {
            o.forceClose = true;
        } else if (a == QLatin1String("--restart")) {
            o.restart = true;
        } else {
            *error = QStringLiteral("unknown argument %1").arg(a);
            return std::nullopt;
        }
    }
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (o.archive.isEmpty() || o.installDir.isEmpty()) {
        *error = QStringLiteral("--archive and --install-dir are required");
        return std::nullopt;
    }
    if (!hex.match(o.sha256).hasMatch()) {
        *error = QStringLiteral("--sha256 needs the archive's SHA-256 in hexadecimal");
        return std::nullopt;
    }
    return o;
}

bool waitForClose(const Options& o, const Log& log) {
    if (o.closePid <= 0 || !alive(o.closePid)) return true;
    log(QStringLiteral("waiting for the till (pid %1) to close").arg(o.closePid));
    if (waitGone(o.closePid, o.closeWaitMs)) return true;
    if (!o.forceClose) return false;
#ifdef Q_OS_UNIX
    log(QStringLiteral("the till did not close; ending it"));
    ::kill(pid_t(o.closePid), SIGTERM);
    if (waitGone(o.closePid, 5'000)) return true;
    ::kill(pid_t(o.closePid), SIGKILL);
    return waitGone(o.closePid, 5'000);
#else
    return false;
#endif
}

QString installArchive(const Options& o, const Log& log) {
    if (sha256Of(o.archive) != o.sha256) return QStringLiteral("the archive does not match its SHA-256");
    const QDir install(o.installDir);
    const QString staging = install.filePath(QStringLiteral(".update-staging"));
    const QString old = install.filePath(QStringLiteral(".update-old"));
    QDir(staging).removeRecursively();
    QDir(old).removeRecursively();
    if (!QDir().mkpath(staging) || !QDir().mkpath(old)) return QStringLiteral("cannot create folders in %1").arg(o.installDir);

    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments({QStringLiteral("-xf"), o.archive, QStringLiteral("-C"), staging, QStringLiteral("--no-same-owner"),
                      QStringLiteral("--no-same-permissions")});
    tar.start();
    if (!tar.waitForFinished(300'000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
        QDir(staging).removeRecursively();
        return QStringLiteral("the archive could not be unpacked: %1").arg(why.isEmpty() ? tar.errorString() : why);
    }
    const QString newProgram = QDir(staging).filePath(kProgram);
    const QString newData = QDir(staging).filePath(kData);
    if (!QFileInfo(newProgram).isFile() || !QFileInfo(newData).isDir()) {
        QDir(staging).removeRecursively();
        return QStringLiteral("the archive holds no %1 and %2/").arg(kProgram, kData);
    }

    // data/ moves aside, the new one takes its place, then the program is renamed over
    // the old one; each step undoes the ones before when it fails.
    const QString data = install.filePath(kData);
    const QString oldData = QDir(old).filePath(kData);
    const bool hadData = QFileInfo(data).isDir();
    if (hadData && !renameOver(data, oldData)) return QStringLiteral("cannot move %1 aside").arg(data);
    if (!renameOver(newData, data)) {
        if (hadData) renameOver(oldData, data);
        return QStringLiteral("cannot move the new %1 into place").arg(kData);
    }
    QFile::setPermissions(newProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (!renameOver(newProgram, install.filePath(kProgram))) {
        QDir(data).removeRecursively();
        if (hadData) renameOver(oldData, data);
        return QStringLiteral("cannot move the new %1 into place").arg(kProgram);
    }
    const QString newInstaller = QDir(staging).filePath(kInstaller);
    if (QFileInfo(newInstaller).isFile()) renameOver(newInstaller, install.filePath(kInstaller));
    QDir(staging).removeRecursively();
    QDir(old).removeRecursively();
    log(QStringLiteral("installed %1 and %2/ into %3").arg(kProgram, kData, o.installDir));
    return {};
}

qint64 restartTill(const Options& o) {
    QProcess till;
    till.setProgram(QDir(o.installDir).filePath(kProgram));
    till.setWorkingDirectory(o.installDir);
    till.setStandardInputFile(QProcess::nullDevice());
    if (!o.log.isEmpty()) {
        till.setStandardOutputFile(o.log, QIODevice::Append);
        till.setStandardErrorFile(o.log, QIODevice::Append);
    }
    qint64 pid = 0;
    return till.startDetached(&pid) ? pid : 0;
}

}  // namespace updateinstall

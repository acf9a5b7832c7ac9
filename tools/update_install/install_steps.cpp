/*
 * Checks an update archive, swaps its build into the install folder and can swap the previous
 * build back. runInstall is the driver: installArchive verifies, unpacks and renames, restartTill
 * and waitForFirstPage try the new build, and then confirmInstall deletes the previous one or
 * rollBack restores it. These steps share no variables; what links them is the state on disk,
 * namely .update-old and the first-page file. waitForClose has to run before runInstall, which
 * does not itself check that the till has ended.
 */
#include "tools/update_install/install_steps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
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
// Both working folders lie inside the install folder, so the moves are renames within one
// directory tree and need no copying; a rename across file systems would fail.
const QString kStaging = QStringLiteral(".update-staging");
const QString kOld = QStringLiteral(".update-old");

QString appLibraryName() {
#ifdef Q_OS_WIN
    return QStringLiteral("app.dll");
#else
    return QStringLiteral("libapp.so");
#endif
}

bool alive(qint64 pid) {
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means it exists
    // but belongs to another user, so it counts as alive. The pid > 0 guard matters because kill
    // treats 0 and negative numbers as process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return false;
#endif
}

// Polls every 50 ms. The process is looked at before the clock, so one that has already ended
// gives true even with a limit of 0.
bool waitGone(qint64 pid, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (alive(pid)) {
        if (clock.elapsed() >= ms) return false;
        QThread::msleep(50);
    }
    return true;
}

// Feeds the file to the hash as a stream, so a large archive is not loaded whole. A file that
// cannot be opened or read gives an empty string, which never equals the 64 digits parseArguments
// insists on. toHex writes lower case, the form Options holds.
QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

// rename(2): replaces a file in one step.
bool renameOver(const QString& from, const QString& to) {
    // A directory can only be renamed onto a free name or an empty directory. This is why data/ is
    // always moved out of the way before another data/ takes its place.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// What keeps a folder from being a whole build of the one asked for; empty when it is.
QString incompleteBuild(const QString& folder, const Options& o) {
    const QDir dir(folder);
    if (!QFileInfo(dir.filePath(kProgram)).isFile()) return QStringLiteral("the archive holds no %1").arg(kProgram);
    if (!QFileInfo(dir.filePath(kData)).isDir()) return QStringLiteral("the archive holds no %1/").arg(kData);
    const QString library = kData + QLatin1Char('/') + appLibraryName();
    if (!QFileInfo(dir.filePath(library)).isFile())
        return QStringLiteral("the archive holds no application library %1").arg(library);
    QFile marker(dir.filePath(kData + QStringLiteral("/build.json")));
    if (!marker.open(QIODevice::ReadOnly)) return QStringLiteral("the archive holds no %1/build.json").arg(kData);
    // Reads at most 64 KiB. Text that is cut off or is not JSON parses to an empty object, so
    // build is not a number and the check below refuses the folder, reporting the build as "?".
    const QJsonObject info = QJsonDocument::fromJson(marker.read(64 * 1024)).object();
    const QJsonValue build = info.value(QLatin1String("build"));
    const QJsonValue version = info.value(QLatin1String("version"));
    // toInteger gives 0 for a number with a fraction, such as 12.5, and that can't match because
    // an accepted o.build is above 0.
    if (!build.isDouble() || build.toInteger() != o.build || version.toString() != o.version)
        return QStringLiteral("the archive holds build %1 (version %2), not the announced build %3 (version %4)")
            .arg(build.isDouble() ? QString::number(build.toInteger()) : QStringLiteral("?"),
                 version.isString() ? version.toString().left(40) : QStringLiteral("?"))
            .arg(o.build)
            .arg(o.version);
    return {};
}

// Removes a folder when the scope ends, whatever happened in it.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit() {
        if (!path.isEmpty()) QDir(path).removeRecursively();
    }
};

}  // namespace

std::optional<Options> parseArguments(const QStringList& args, QString* error) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after the current option and moves i onto it, so the loop does not
        // read it again as an option. It is taken as it stands, even if it begins with dashes:
        // "--log --silent" logs to a file named --silent.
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
            // Lowered here because the pattern below and the comparison in installArchive both
            // expect lower case.
            o.sha256 = v.toLower();
        } else if (a == QLatin1String("--build")) {
            if (!value(&v)) return std::nullopt;
            bool ok = false;
            o.build = v.toLongLong(&ok);
            if (!ok || o.build <= 0) {
                *error = QStringLiteral("--build needs a build number");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--version")) {
            if (!value(&o.version)) return std::nullopt;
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
    // An option that was never given still has its default here: an empty string, or 0 for the
    // build.
    if (o.archive.isEmpty() || o.installDir.isEmpty() || o.build <= 0 || o.version.isEmpty()) {
        *error = QStringLiteral("--archive, --build, --version and --install-dir are required");
        return std::nullopt;
    }
    if (!hex.match(o.sha256).hasMatch()) {
        *error = QStringLiteral("--sha256 needs the archive's SHA-256 in hexadecimal");
        return std::nullopt;
    }
    return o;
}

// With the default limits this can take about 40 s when forceClose is set: 30 s for the till to
// close by itself, 5 s after SIGTERM and 5 s after SIGKILL. No pid, or one that has already ended,
// returns true at once.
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
    const QString staging = install.filePath(kStaging);
    const QString old = install.filePath(kOld);
    // Leftovers of an interrupted run would mix with the new files, since mkpath accepts a folder
    // that exists. From here on an earlier .update-old is gone too.
    QDir(staging).removeRecursively();
    QDir(old).removeRecursively();
    // Declared before tar, so it is destroyed after it: on a timeout the QProcess destructor first
    // kills tar, and only then is the folder it was writing to removed.
    const RemoveOnExit unpacked{staging};
    if (!QDir().mkpath(staging) || !QDir().mkpath(old)) {
        QDir(old).removeRecursively();
        return QStringLiteral("cannot create folders in %1").arg(o.installDir);
    }

    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    // The unpacked files belong to the user running this, and their modes are subject to the umask
    // instead of being taken exactly from the archive.
    tar.setArguments({QStringLiteral("-xf"), o.archive, QStringLiteral("-C"), staging, QStringLiteral("--no-same-owner"),
                      QStringLiteral("--no-same-permissions")});
    tar.start();
    if (!tar.waitForFinished(300'000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
        QDir(old).removeRecursively();
        // tar's own message is empty when it could not be started, for instance; errorString then
        // gives the reason.
        return QStringLiteral("the archive could not be unpacked: %1").arg(why.isEmpty() ? tar.errorString() : why);
    }
    if (const QString missing = incompleteBuild(staging, o); !missing.isEmpty()) {
        QDir(old).removeRecursively();
        return missing;
    }

    // The previous tolv_pos, data/ and install program move aside into .update-old, the
    // new ones take their places; a step that fails puts back what moved before it.
    const QString newProgram = QDir(staging).filePath(kProgram);
    // Sets mode 0755, so the program can be executed whatever mode unpacking left it with.
    QFile::setPermissions(newProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QStringList names{kData, kProgram};
    // The install program is optional in an archive. Without it the installed one stays where it
    // is.
    if (QFileInfo(QDir(staging).filePath(kInstaller)).isFile()) names << kInstaller;
    QStringList movedAside;
    QStringList movedIn;
    // New entries go back to staging first, which frees their names for the previous ones. If
    // tolv_pos cannot be moved in, movedIn holds data and movedAside holds data and tolv_pos: the
    // new data/ leaves, then both previous entries return. Staging is deleted when installArchive
    // returns.
    const auto undo = [&] {
        for (const QString& name : movedIn) renameOver(install.filePath(name), QDir(staging).filePath(name));
        for (const QString& name : movedAside) renameOver(QDir(old).filePath(name), install.filePath(name));
        QDir(old).removeRecursively();
    };
    for (const QString& name : names) {
        const QString current = install.filePath(name);
        // On a first install there is nothing to move aside, so a name can end up in movedIn
        // without being in movedAside.
        if (QFileInfo::exists(current)) {
            if (!renameOver(current, QDir(old).filePath(name))) {
                undo();
                return QStringLiteral("cannot move %1 aside").arg(current);
            }
            movedAside << name;
        }
        if (!renameOver(QDir(staging).filePath(name), current)) {
            undo();
            return QStringLiteral("cannot move the new %1 into place").arg(name);
        }
        movedIn << name;
    }
    log(QStringLiteral("installed build %1 (version %2): %3 and %4/ into %5; the previous build waits in %6")
            .arg(o.build)
            .arg(o.version, kProgram, kData, o.installDir, kOld));
    return {};
}

void confirmInstall(const Options& o) { QDir(QDir(o.installDir).filePath(kOld)).removeRecursively(); }

bool rollBack(const Options& o, const Log& log) {
    const QDir install(o.installDir);
    const QString old = install.filePath(kOld);
    // Checked before anything moves, so a missing previous build leaves the new one untouched.
    if (!QFileInfo(QDir(old).filePath(kProgram)).isFile() || !QFileInfo(QDir(old).filePath(kData)).isDir()) {
        log(QStringLiteral("cannot roll back: %1 holds no previous build").arg(old));
        return false;
    }
    // The new build goes into a folder of its own first, so that it can be removed whole.
    const QString discarded = install.filePath(kStaging);
    QDir(discarded).removeRecursively();
    QDir().mkpath(discarded);
    const RemoveOnExit removeNew{discarded};
    bool ok = true;
    for (const QString& name : {kData, kProgram, kInstaller}) {
        const QString previous = QDir(old).filePath(name);
        // Only the install program can be absent here, as the other two were checked above.
        if (!QFileInfo::exists(previous)) continue;
        const QString current = install.filePath(name);
        if (QFileInfo::exists(current) && !renameOver(current, QDir(discarded).filePath(name))) ok = false;
        if (!renameOver(previous, current)) {
            log(QStringLiteral("cannot put the previous %1 back from %2").arg(name, old));
            ok = false;
        }
    }
    // After a failed rename .update-old is kept, because it may hold the only copy of a previous
    // entry.
    if (ok) QDir(old).removeRecursively();
    return ok;
}

QString firstPageFile(const Options& o) { return QDir(o.installDir).filePath(QStringLiteral(".update-first-page")); }

qint64 restartTill(const Options& o, bool firstPage) {
    QProcess till;
    till.setProgram(QDir(o.installDir).filePath(kProgram));
    till.setWorkingDirectory(o.installDir);
    till.setStandardInputFile(QProcess::nullDevice());
    till.setStandardOutputFile(QProcess::nullDevice());
    till.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value inherited from this process would make the till write a first-page file nobody asked
    // for.
    env.remove(QString::fromLatin1(kFirstPageFileVariable));
    if (firstPage) {
        // A file left from an earlier start would make waitForFirstPage report success at once.
        QFile::remove(firstPageFile(o));
        env.insert(QString::fromLatin1(kFirstPageFileVariable), firstPageFile(o));
    }
    till.setProcessEnvironment(env);
    qint64 pid = 0;
    // Detached, so the till keeps running after this program exits.
    return till.startDetached(&pid) ? pid : 0;
}

StartOutcome waitForFirstPage(const Options& o, qint64 pid) {
    QElapsedTimer clock;
    clock.start();
    const QString marker = firstPageFile(o);
    for (;;) {
        // Looked for before the process is, so a till that showed its page and then ended still
        // counts as having shown it. The file is removed once seen.
        if (QFileInfo::exists(marker)) {
            QFile::remove(marker);
            return StartOutcome::ShowedFirstPage;
        }
        if (!alive(pid)) {
            // It may have written the file just before it ended.
            if (QFile::remove(marker)) return StartOutcome::ShowedFirstPage;
            return StartOutcome::Ended;
        }
        if (clock.elapsed() >= o.startWaitMs) return StartOutcome::TimedOut;
        QThread::msleep(100);
    }
}

bool endProcess(qint64 pid) {
#ifdef Q_OS_UNIX
    // Each signal is followed by a wait of up to 5 s, so SIGKILL is sent only to a process that
    // outlasted SIGTERM.
    if (!alive(pid)) return true;
    ::kill(pid_t(pid), SIGTERM);
    if (waitGone(pid, 5'000)) return true;
    ::kill(pid_t(pid), SIGKILL);
    return waitGone(pid, 5'000);
#else
    Q_UNUSED(pid);
    return false;
#endif
}

int runInstall(const Options& o, const Log& log) {
    const QString failure = installArchive(o, log);
    if (!failure.isEmpty()) log(QStringLiteral("install failed: %1").arg(failure));
    if (!o.restart) {
        // Without a restart no start can prove the new build, so the previous one is deleted
        // straight away.
        if (failure.isEmpty()) confirmInstall(o);
        return failure.isEmpty() ? 0 : 1;
    }
    if (failure.isEmpty()) {
        const qint64 pid = restartTill(o, true);
        // A pid of 0 means the start failed; there is nothing to wait for, and the message below
        // tells this case apart by the pid.
        const StartOutcome outcome = pid ? waitForFirstPage(o, pid) : StartOutcome::Ended;
        if (outcome == StartOutcome::ShowedFirstPage) {
            confirmInstall(o);
            log(QStringLiteral("started the till again (pid %1): build %2 showed its first page").arg(pid).arg(o.build));
            return 0;
        }
        // The new build is still running after a timeout. It has to end before its files are
        // swapped out and the previous till is started.
        if (outcome == StartOutcome::TimedOut) endProcess(pid);
        log(QStringLiteral("install failed: the new build %1 %2; the previous build is put back")
                .arg(o.build)
                .arg(!pid                                 ? QStringLiteral("could not be started")
                     : outcome == StartOutcome::TimedOut ? QStringLiteral("showed no page within %1 s").arg(o.startWaitMs / 1000)
                                                         : QStringLiteral("ended before it showed its first page")));
        if (!rollBack(o, log)) log(QStringLiteral("the previous build could not be put back completely"));
    }
    // Reached after a failed install as well as after a rollback, so the till is opened again in
    // both cases. No first page is asked for this time, and the result stays 1 even when this
    // start succeeds.
    const qint64 pid = restartTill(o);
    log(pid ? QStringLiteral("started the till again (pid %1)").arg(pid) : QStringLiteral("could not start the till"));
    return 1;
}

}  // namespace updateinstall

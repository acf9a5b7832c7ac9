/*
 * Runs a private PostgreSQL server by driving its command-line programs. The constructor checks
 * the programs, makes the folder, picks a port, runs initdb, appends the settings and calls
 * start(); that order matters, since each step uses what the one before left. The outcome is kept
 * in running_ and problem_, which the later calls read or update. The server is not a child of
 * this process, so its pid is read from its lock file whenever it must be signalled or waited for.
 */
#include "tests/support/pg_cluster.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <chrono>
#include <thread>

namespace testsupport {
namespace {

const char* const kDefaultBinDir = "/usr/lib/postgresql/15/bin";

// The postmaster's pid from its lock file; 0 when there is none.
pid_t postmasterPid(const QString& dataDir) {
    QFile f(dataDir + QStringLiteral("/postmaster.pid"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The first line of the lock file holds the pid; text that is not a number also gives 0.
    return static_cast<pid_t>(f.readLine().trimmed().toLongLong());
}

// A process that has exited but was not reaped yet (it is not our child).
bool isZombie(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the program name, which stands in parentheses and may itself
    // contain spaces or parentheses, so the search runs from the end. In "123 (postgres) Z 1" the
    // last parenthesis is at 13 and the state at 15.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) == 'Z';
}

// Waits (bounded) for a process that is not our child to be gone.
bool waitGone(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Signal 0 delivers nothing and only tests that the pid exists. It succeeds for a zombie too,
    // so without the second check an exited server could hold the wait until the limit.
    while (::kill(pid, 0) == 0 && !isZombie(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Asks the system for a free port by listening on port 0. The probe closes on return, which leaves
// the port for the server to bind; 0 means that listening failed.
int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

}  // namespace

// Each early return leaves running_ false and a reason in problem_, so a failed construction
// throws nothing and the caller has to ask.
PgCluster::PgCluster(bool durable) {
    binDir_ = qEnvironmentVariable("TOLV_PG_BIN", QString::fromLatin1(kDefaultBinDir));
    if (!QFileInfo(binary("initdb")).isExecutable() || !QFileInfo(binary("pg_ctl")).isExecutable() ||
        !QFileInfo(binary("psql")).isExecutable()) {
        problem_ = QStringLiteral("PostgreSQL's initdb, pg_ctl and psql were not found in %1 (scripts/install-deps "
                                  "installs them; TOLV_PG_BIN names another folder)")
                       .arg(binDir_);
        return;
    }
    // A short path: the socket's name must fit in a unix socket address.
    dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tolv-pg-XXXXXX"));
    if (!dir_->isValid()) {
        problem_ = QStringLiteral("No temporary folder for the cluster");
        return;
    }
    socketDir_ = dir_->path();
    // A subfolder that does not exist yet: initdb creates it, while the socket and the server's
    // log stay beside it.
    dataDir_ = socketDir_ + QStringLiteral("/data");
    asPostgresUser_ = ::geteuid() == 0;
    if (asPostgresUser_) {
        // initdb refuses root: the server runs as postgres, in a folder that is its own.
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || ::chown(QFile::encodeName(socketDir_).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            problem_ = QStringLiteral("Running as root, the cluster needs the postgres user to own its folder");
            return;
        }
    }
    port_ = freePort();
    if (!port_) {
        problem_ = QStringLiteral("No free port for the cluster");
        return;
    }
    // Trust authentication is what lets conninfo() go without a password, and -U creates the
    // superuser it names. -N skips syncing the new files to disk, which saves time. On failure
    // runTool() has already set problem_.
    if (!runTool(binary("initdb"), {QStringLiteral("-D"), dataDir_, QStringLiteral("-A"), QStringLiteral("trust"),
                                    QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                                    QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("-N")},
                 60000))
        return;
    QFile conf(dataDir_ + QStringLiteral("/postgresql.conf"));
    // Appending keeps initdb's settings, and where a name occurs twice PostgreSQL takes the last
    // one, so these lines win.
    if (!conf.open(QIODevice::Append | QIODevice::Text)) {
        problem_ = QStringLiteral("Cannot write the cluster's configuration");
        return;
    }
    conf.write(QStringLiteral("listen_addresses = '127.0.0.1'\nport = %1\nunix_socket_directories = '%2'\n"
                              "max_connections = 200\n")
                   .arg(port_)
                   .arg(socketDir_)
                   .toUtf8());
    if (!durable) conf.write("fsync = off\nfull_page_writes = off\n");
    conf.close();
    start();
}

PgCluster::~PgCluster() {
    // Without a subprocess: this may run after the application object is gone.
    if (running_) {
        if (const pid_t pid = postmasterPid(dataDir_)) {
            ::kill(pid, SIGQUIT);  // immediate shutdown
            // The folder is removed when dir_ is destroyed, after this body, so the server must
            // have stopped writing there by then.
            waitGone(pid, std::chrono::seconds(10));
        }
    }
}

PgCluster* PgCluster::shared() {
    // Built once, even when the start fails: later callers get the same object with the same
    // problem() rather than another slow attempt.
    static PgCluster cluster;
    return &cluster;
}

QString PgCluster::binary(const char* name) const { return binDir_ + QLatin1Char('/') + QString::fromLatin1(name); }

// Runs one program to its end, within timeoutMs. Failing to start, running too long, crashing and
// a non-zero exit code all count as failure; the merged output then goes into problem_, replacing
// any earlier text.
bool PgCluster::runTool(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (asPostgresUser_)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                       QStringLiteral("--"), program} + args);
    else
        p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        problem_ = QStringLiteral("%1 failed: %2").arg(QFileInfo(program).fileName(),
                                                       QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

QString PgCluster::conninfo() const {
    return QStringLiteral("host=%1 port=%2 user=postgres dbname=postgres").arg(socketDir_).arg(port_);
}

QString PgCluster::freshConninfo() {
    if (!running_) return QString();
    // The counter moves before the schema is created, so a name is not tried twice, even after a
    // failure. The first call gives t1 and a string ending in options='-csearch_path=t1', which
    // makes unqualified table names resolve there.
    const QString schema = QStringLiteral("t%1").arg(++schemas_);
    if (!exec(conninfo(), QStringLiteral("CREATE SCHEMA %1").arg(schema))) return QString();
    return conninfo() + QStringLiteral(" options='-csearch_path=%1'").arg(schema);
}

QString PgCluster::serverLog() const {
    QFile log(socketDir_ + QStringLiteral("/server.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool PgCluster::exec(const QString& conninfo, const QString& sql) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Runs as the current user even under root, since trust authentication accepts the user named
    // in conninfo. -X ignores a personal psqlrc, and ON_ERROR_STOP turns an SQL error into a
    // non-zero exit code.
    p.start(binary("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                             QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), conninfo, QStringLiteral("-c"),
                             sql});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        problem_ = QStringLiteral("psql failed: %1").arg(QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

bool PgCluster::start() {
    if (running_) return true;
    // After kill() its backends may still be leaving; the start waits for them.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // pg_ctl gives up after 60 s, before the 90 s limit here, so its own message is normally
        // what reaches problem_.
        if (runTool(binary("pg_ctl"), {QStringLiteral("-D"), dataDir_, QStringLiteral("-l"),
                                       socketDir_ + QStringLiteral("/server.log"), QStringLiteral("-w"),
                                       QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-s"),
                                       QStringLiteral("start")},
                    90000)) {
            running_ = true;
            // Drops the message of an earlier failed attempt, which would otherwise outlive the
            // success.
            problem_.clear();
            startWatchdog();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    problem_ += QStringLiteral("\nThe server's log ends: ") + serverLog().right(2000);
    return false;
}

// A test process that dies without its destructor (killed at a time-out) would leave
// the server running: a small shell waits for it and then stops and removes the cluster.
void PgCluster::startWatchdog() {
    // One watcher serves every restart: it reads the lock file only after this process has died,
    // and so finds the pid of the server running then.
    if (watchdogStarted_) return;
    // $1 is this process and $2 the cluster's folder. After a normal exit the folder is already
    // gone, so pid stays empty, the second loop ends at once and rm has nothing to remove.
    const QString script = QStringLiteral(
        "while kill -0 \"$1\" 2>/dev/null; do sleep 1; done; "
        "pid=$(head -n 1 \"$2/data/postmaster.pid\" 2>/dev/null) && kill -QUIT \"$pid\" 2>/dev/null; "
        "while [ -n \"$pid\" ] && kill -0 \"$pid\" 2>/dev/null; do sleep 1; done; rm -rf \"$2\"");
    // A failed launch leaves the flag false, so the next start() tries again.
    watchdogStarted_ = QProcess::startDetached(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("pg-watchdog"),
                                    QString::number(::getpid()), socketDir_});
}

void PgCluster::stop() {
    if (!running_) return;
    // Fast mode disconnects the clients and rolls back their open transactions instead of waiting
    // for them to leave.
    runTool(binary("pg_ctl"), {QStringLiteral("-D"), dataDir_, QStringLiteral("-m"), QStringLiteral("fast"),
                               QStringLiteral("-w"), QStringLiteral("-s"), QStringLiteral("stop")},
            60000);
    running_ = false;
}

void PgCluster::kill() {
    if (!running_) return;
    // Only the postmaster is signalled. Its backends notice its death and leave by themselves, a
    // little later, which is why start() may need several attempts.
    if (const pid_t pid = postmasterPid(dataDir_)) {
        ::kill(pid, SIGKILL);
        waitGone(pid, std::chrono::seconds(10));
    }
    running_ = false;
}

}  // namespace testsupport

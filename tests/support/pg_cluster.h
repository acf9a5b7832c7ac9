#pragma once
// A throwaway PostgreSQL cluster for tests: initdb and pg_ctl from Debian's package in
// a temporary folder, on a free port, its unix socket in that folder; removed when the
// object goes. Run as root, the server runs as the postgres user, which owns the folder.
// Tuned for tests unless asked to be durable (no fsync: a killed server loses nothing,
// only a machine crash would).
//
// A test that needs one and finds none skips with the reason:
//     auto* pg = testsupport::PgCluster::shared();
//     if (!pg->isRunning()) GTEST_SKIP() << pg->problem().toStdString();
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class PgCluster {
public:
    // Starts the cluster; on failure isRunning() is false and problem() says why.
    // durable: fsync on, as a deployment runs it (benchmarks).
    explicit PgCluster(bool durable = false);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // One per test process, started on first use, stopped at exit.
    static PgCluster* shared();

    bool isRunning() const { return running_; }
    const QString& problem() const { return problem_; }
    int port() const { return port_; }
    const QString& socketDir() const { return socketDir_; }
    const QString& dataDir() const { return dataDir_; }
    // The folder of initdb, pg_ctl and psql.
    const QString& binDir() const { return binDir_; }

    // libpq's connection string for the cluster's superuser and database.
    QString conninfo() const;
    // A connection string whose tables live in a fresh, empty schema of their own: one
    // per test, far cheaper than a database each. Empty on failure (problem() says why).
    QString freshConninfo();

    // What the server logged so far (for a failing test's message).
    QString serverLog() const;

    // Runs SQL as the superuser (psql); false and problem() on failure.
    bool exec(const QString& conninfo, const QString& sql);

    // stop(): a clean shutdown; kill(): the server killed as by a crash, recovered
    // from its log on the next start().
    void stop();
    void kill();
    bool start();

private:
    QString binary(const char* name) const;
    // Runs a PostgreSQL program (as the postgres user when we are root).
    bool runTool(const QString& program, const QStringList& args, int timeoutMs);
    void startWatchdog();

    QString binDir_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString dataDir_;
    QString socketDir_;
    int port_ = 0;
    bool running_ = false;
    bool asPostgresUser_ = false;
    bool watchdogStarted_ = false;
    int schemas_ = 0;
    QString problem_;
};

}  // namespace testsupport

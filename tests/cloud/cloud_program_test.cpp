// The tolv_cloud program itself: its command line, seed-demo's output, serving on a
// free port named in the port file, and a clean stop on SIGTERM.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "cloud/server/command_line.h"
#include "platform/auth/auth.h"
#include "platform/store/database.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/pg_cluster.h"

namespace {

using cloud::CommandLine;
using cloud::parseCommandLine;

// parseCommandLine takes the arguments after the program name and the environment's PIN suffix as
// an optional. Its result holds either a commandLine or an error text, so each case asserts
// commandLine before reading through it and prints the error where one could explain a failure.
TEST(CloudCommandLine, ParsesServeAndSeedDemo) {
    // Port 0 has to pass the range check, because it is how a caller asks the system for any free
    // port; the port file then tells which one was taken.
    const auto serve = parseCommandLine({"serve", "--db", "/tmp/x.db", "--port", "0", "--port-file", "/tmp/p",
                                         "--host", "0.0.0.0", "--pin-suffix", "#ABCD-EFG"},
                                        QStringLiteral("#ENVV-ENV"));
    ASSERT_TRUE(serve.commandLine) << serve.error.toStdString();
    EXPECT_EQ(serve.commandLine->command, CommandLine::Command::Serve);
    EXPECT_EQ(serve.commandLine->databasePath, QStringLiteral("/tmp/x.db"));
    EXPECT_EQ(serve.commandLine->port, 0);
    EXPECT_EQ(serve.commandLine->portFile, QStringLiteral("/tmp/p"));
    EXPECT_EQ(serve.commandLine->host, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(serve.commandLine->pinSuffix, QStringLiteral("#ABCD-EFG"));  // the option wins over the environment

    // Without --pin-suffix the environment's value is used, so it is a fallback for the option,
    // and it applies to seed-demo as well as to serve.
    const auto seed = parseCommandLine({"seed-demo", "--db", "d.db"}, QStringLiteral("#ENVV-ENV"));
    ASSERT_TRUE(seed.commandLine);
    EXPECT_EQ(seed.commandLine->command, CommandLine::Command::SeedDemo);
    EXPECT_EQ(seed.commandLine->pinSuffix, QStringLiteral("#ENVV-ENV"));

    // 5000000000 is more than a 32-bit integer can hold (4294967295 at most, unsigned), so the log
    // limit must be parsed and stored in a wider type than the other limits need.
    const auto limits = parseCommandLine({"serve", "--db", "d.db", "--log-file", "/tmp/c.log", "--log-max-bytes", "5000000000",
                                          "--idle-timeout-ms", "250", "--request-timeout-ms", "900", "--max-connections",
                                          "40", "--max-connections-per-peer", "4"},
                                         std::nullopt);
    ASSERT_TRUE(limits.commandLine) << limits.error.toStdString();
    EXPECT_EQ(limits.commandLine->logFile, QStringLiteral("/tmp/c.log"));
    EXPECT_EQ(limits.commandLine->logMaxBytes, 5'000'000'000);
    EXPECT_EQ(limits.commandLine->idleTimeoutMs, 250);
    EXPECT_EQ(limits.commandLine->requestTimeoutMs, 900);
    EXPECT_EQ(limits.commandLine->maxConnections, 40);
    EXPECT_EQ(limits.commandLine->maxConnectionsPerPeer, 4);

    // Both commands take --pg, and it does not replace --db: the two values are kept side by side.
    // The connection string contains a space and must arrive whole, as one argument.
    for (const char* command : {"serve", "seed-demo"}) {
        const auto pg = parseCommandLine({command, "--db", "d.db", "--pg", "host=/run/postgresql dbname=tolv"}, std::nullopt);
        ASSERT_TRUE(pg.commandLine) << pg.error.toStdString();
        EXPECT_EQ(pg.commandLine->postgres, QStringLiteral("host=/run/postgresql dbname=tolv"));
        EXPECT_EQ(pg.commandLine->databasePath, QStringLiteral("d.db"));
    }

    // --printer may be repeated and the order is kept. Each value is split at the equals sign into
    // a printer id and an address, and the address may end in a colon and a port: the first one
    // here has none and gets 9100, the second gives 9101.
    const auto printers = parseCommandLine({"seed-demo", "--db", "d.db", "--printer", "receipt=192.168.1.21", "--printer",
                                            "kitchen=kuzhina.local:9101"},
                                           std::nullopt);
    ASSERT_TRUE(printers.commandLine) << printers.error.toStdString();
    // The count is asserted, not just expected, because the lines below index elements 0 and 1,
    // and reading past the end of the list would be undefined.
    ASSERT_EQ(printers.commandLine->printers.size(), 2u);
    EXPECT_EQ(printers.commandLine->printers[0].printerId, QStringLiteral("receipt"));
    EXPECT_EQ(printers.commandLine->printers[0].host, QStringLiteral("192.168.1.21"));
    EXPECT_EQ(printers.commandLine->printers[0].port, 9100);
    EXPECT_EQ(printers.commandLine->printers[1].host, QStringLiteral("kuzhina.local"));
    EXPECT_EQ(printers.commandLine->printers[1].port, 9101);

    // Only the required option is given here. With no suffix from the environment either,
    // pinSuffix stays an empty optional, so the program can tell a suffix that was not given from
    // one that was.
    const auto defaults = parseCommandLine({"serve", "--db", "d.db"}, std::nullopt);
    ASSERT_TRUE(defaults.commandLine);
    EXPECT_TRUE(defaults.commandLine->postgres.isEmpty());
    EXPECT_EQ(defaults.commandLine->host, QStringLiteral("127.0.0.1"));  // loopback unless widened
    EXPECT_FALSE(defaults.commandLine->pinSuffix);
}

// A refused command line yields no commandLine and a non-empty error, so the caller always has
// something to print for these rows.
TEST(CloudCommandLine, RefusesWhatItCannotUse) {
    // Most rows add one unusable thing to an otherwise accepted line. Port 70000 is above the
    // highest TCP port, 65535, and the ten-digit timeout is all digits yet refused, so numbers
    // have an upper bound as well as a format. Options belong to their command: seed-demo refuses
    // --port and --log-file, and serve refuses --printer.
    const QStringList bad[] = {
        {},
        {"launch"},
        {"serve"},
        {"serve", "--db"},
        {"serve", "--db", "d.db", "--port", "70000"},
        {"serve", "--db", "d.db", "--port", "http"},
        {"serve", "--db", "d.db", "--verbose"},
        {"seed-demo", "--db", "d.db", "--port", "1"},
        {"serve", "--db", "d.db", "--pin-suffix", ""},
        {"serve", "--db", "d.db", "--idle-timeout-ms", "0"},
        {"serve", "--db", "d.db", "--max-connections", "-3"},
        {"serve", "--db", "d.db", "--max-connections-per-peer", "many"},
        {"serve", "--db", "d.db", "--request-timeout-ms", "9999999999"},
        {"seed-demo", "--db", "d.db", "--log-file", "x.log"},
        {"serve", "--db", "d.db", "--pg", " "},
        {"serve", "--pg", "dbname=tolv"},  // the accounts still need their file
        {"seed-demo", "--db", "d.db", "--printer", "receipt"},
        {"seed-demo", "--db", "d.db", "--printer", "receipt="},
        {"seed-demo", "--db", "d.db", "--printer", "receipt=192.168.1.21:0"},
        {"seed-demo", "--db", "d.db", "--printer", "receipt=192.168.1.21:70000"},
        {"seed-demo", "--db", "d.db", "--printer", "receipt=host name"},
        {"serve", "--db", "d.db", "--printer", "receipt=192.168.1.21"},
    };
    // The joined arguments are attached to any failure, because all rows share the same two checks
    // and the line number alone would not tell which one failed.
    for (const auto& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto parsed = parseCommandLine(args, std::nullopt);
        EXPECT_FALSE(parsed.commandLine);
        EXPECT_FALSE(parsed.error.isEmpty());
    }
}

// One CloudProcess covers the whole run: seed-demo's text is in seedOutput, the server answers at
// baseUrl, stop returns the exit code and log gives what was written.
TEST(CloudProgram, SeedsServesAndStopsCleanly) {
    testsupport::CloudProcess cloud;
    ASSERT_TRUE(cloud.started()) << cloud.error().toStdString();
    // The line breaks inside the searched text require the suffix to stand on a line of its own,
    // with nothing before or after it.
    EXPECT_TRUE(cloud.seedOutput().contains(QStringLiteral("\nPIN suffix: #TEST-PIN\n"))) << cloud.seedOutput().toStdString();
    EXPECT_TRUE(cloud.seedOutput().contains(QStringLiteral("pairing password: DETI-4821")));

    // Neither call here passes an ID token, unlike changeOwnPin in the next test: both functions
    // are reached by a till on which nobody has signed in.
    const auto reply = testsupport::callFunction(cloud.baseUrl(), QStringLiteral("listCompaniesForSetup"), QJsonValue());
    EXPECT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    // The password differs from the pairing password printed by seed-demo, so the call must be
    // refused. Its unusual text is searched for in the log further down.
    const auto wrong = testsupport::callFunction(
        cloud.baseUrl(), QStringLiteral("verifyPosPairing"),
        QJsonObject{{"companyId", "demo-bregdeti"}, {"businessUnitId", "restaurant"}, {"password", "Zz-secret-77"}});
    EXPECT_EQ(wrong.errorStatus(), QStringLiteral("PERMISSION_DENIED"));

    const QString portFile = cloud.portFile();
    // Checking that the file exists before the stop gives the later check its meaning: its absence
    // then shows that it was removed, not that it was never written.
    EXPECT_TRUE(QFile::exists(portFile));
    EXPECT_EQ(cloud.stop(), 0);
    EXPECT_FALSE(QFile::exists(portFile));
    // The log is read after the stop, so it covers the shutdown too. The refused call must have
    // its line, which shows that the missing password is not just the result of an unlogged call.
    const QString log = cloud.log();
    EXPECT_TRUE(log.contains(QStringLiteral("listCompaniesForSetup OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("verifyPosPairing PERMISSION_DENIED")));
    EXPECT_FALSE(log.contains(QStringLiteral("Zz-secret-77")));
}

TEST(CloudProgram, TillsSignInAtTheProgramByItsAddress) {
    testsupport::CloudProcess cloud;
    ASSERT_TRUE(cloud.started()) << cloud.error().toStdString();
    // The directory is declared before the Auth object that uses it. Locals are destroyed in
    // reverse order, so Auth is gone before its directory is deleted.
    QTemporaryDir till;
    auth::Auth auth(QUrl(cloud.baseUrl()), till.path());
    // The account's password is the four-digit PIN followed directly by the suffix. The suffix is
    // taken from the process, so it matches the one the accounts were seeded with.
    const auth::User user =
        testsupport::await(auth.signInWithEmailAndPassword("arta.hoxha@bregdeti.example", "1234" + cloud.pinSuffix()));
    EXPECT_EQ(user.displayName, "Arta Hoxha");
    // The functions take the token the sign-in gave.
    const auto reply = testsupport::callFunction(cloud.baseUrl(), QStringLiteral("changeOwnPin"), QJsonObject{},
                                                 testsupport::await(auth.idToken()));
    // The call sends an empty object, so success is not asked for: any answer other than
    // UNAUTHENTICATED shows that the token was recognised.
    EXPECT_NE(reply.errorStatus(), QStringLiteral("UNAUTHENTICATED")) << reply.raw.toStdString();
    // The log is written by another process, so the line may appear a little after the reply has
    // arrived; hence a wait instead of a single look.
    EXPECT_TRUE(cloud.waitForLog(QStringLiteral("auth/signIn ok"))) << cloud.log().toStdString();
}

// The store in PostgreSQL: seeded and served from there, the accounts in the file, and
// the connection string's password in no log line.
TEST(CloudProgram, SeedsAndServesTheStoreFromPostgres) {
    auto* pg = testsupport::PgCluster::shared();
    // A machine without PostgreSQL skips the test. Once the cluster runs, failing to get a fresh
    // database is a real failure, which the assertion below reports.
    if (!pg->isRunning()) GTEST_SKIP() << "No PostgreSQL: " << pg->problem().toStdString();
    const QString conninfo = pg->freshConninfo();
    ASSERT_FALSE(conninfo.isEmpty()) << pg->problem().toStdString();
    // The cluster trusts its socket, so the password is carried but never needed.
    const QString withPassword = conninfo + QStringLiteral(" password=Pg-secret-41");

    testsupport::CloudProcess::Options options;
    options.postgres = withPassword;
    testsupport::CloudProcess cloud(options);
    ASSERT_TRUE(cloud.started()) << cloud.error().toStdString();
    EXPECT_TRUE(cloud.seedOutput().contains(QStringLiteral("pairing password: DETI-4821")));
    const auto reply = testsupport::callFunction(cloud.baseUrl(), QStringLiteral("listCompaniesForSetup"), QJsonValue());
    EXPECT_EQ(reply.httpStatus, 200) << reply.raw.toStdString();
    // The company id in the reply shows that the server reads the same store that seed-demo
    // filled; status 200 alone would also fit an empty list.
    EXPECT_TRUE(reply.raw.contains("demo-bregdeti")) << reply.raw.toStdString();
    // The server is stopped before the test opens both stores itself, so the reads below find what
    // was left behind and not what a running server holds.
    EXPECT_EQ(cloud.stop(), 0);
    const QString log = cloud.log();
    EXPECT_TRUE(log.contains(QStringLiteral("PostgreSQL database postgres"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Pg-secret-41"))) << log.toStdString();

    // The documents are in PostgreSQL, not in the server's own file.
    const auto inPostgres = store::Database::onPostgres(conninfo, {});
    // The same path is looked up in both stores. Finding it in PostgreSQL is what makes its
    // absence from the file meaningful, since a seed that wrote nothing would also leave the file
    // without it.
    EXPECT_TRUE(testsupport::await(inPostgres.doc(QStringLiteral("companies/demo-bregdeti")).get()).exists());
    store::Database file(cloud.databasePath());
    EXPECT_FALSE(testsupport::await(file.doc(QStringLiteral("companies/demo-bregdeti")).get()).exists());

    // A second seed-demo on the same database finds everything in place.
    options.databasePath = cloud.databasePath();
    // This run gets the first run's accounts file as well as its PostgreSQL database. Both halves
    // must be the seeded ones for seed-demo to report that nothing is left to do.
    testsupport::CloudProcess again(options);
    ASSERT_TRUE(again.started()) << again.error().toStdString();
    EXPECT_TRUE(again.seedOutput().contains(QStringLiteral("already up to date"))) << again.seedOutput().toStdString();
}

// seed-demo needs the database and fails; serve starts before it (a machine that boots
// before its database), says so once, and never shows the password.
TEST(CloudProgram, AnUnreachablePostgresFailsTheSeedAndNotTheServerWithoutShowingThePassword) {
    // Declared before the processes, so that it is destroyed after them and the database file's
    // directory stays in place while they run.
    QTemporaryDir dir;
    // For PostgreSQL's client library a host that begins with a slash is a socket directory. This
    // one does not exist, so connecting fails at once without waiting on a network.
    const QStringList common = {QStringLiteral("--db"), dir.filePath(QStringLiteral("cloud.db")), QStringLiteral("--pg"),
                                QStringLiteral("host=/nonexistent-tolv port=1 password=Pg-secret-52")};
    {
        QProcess seed;
        seed.start(testsupport::CloudProcess::programPath(), QStringList{QStringLiteral("seed-demo")} + common);
        ASSERT_TRUE(seed.waitForFinished(30'000));
        // Exit code 1 stands for a failure while working; a command line or setting that is
        // refused gives 2, as the tests below check.
        EXPECT_EQ(seed.exitCode(), 1);
        // Both streams are joined because the password must appear in neither of them.
        const QByteArray output = seed.readAllStandardError() + seed.readAllStandardOutput();
        EXPECT_TRUE(output.contains("unavailable")) << output.toStdString();
        EXPECT_FALSE(output.contains("Pg-secret-52")) << output.toStdString();
    }
    QProcess serve;
    // With the channels merged, one readAll returns standard error and standard output together,
    // so the checks do not depend on which stream a message uses.
    serve.setProcessChannelMode(QProcess::MergedChannels);
    serve.start(testsupport::CloudProcess::programPath(),
                QStringList{QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0")} + common);
    QByteArray output;
    // readAll removes what it returns, so the text is collected across polls. The two phrases may
    // arrive in separate reads and in either order, and both must be in the collected text.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        output += serve.readAll();
        return output.contains("listening") && output.contains("database is unavailable");
    })) << output.toStdString();
    // The complaint about the database has already been printed at this point, so this shows that
    // the server carries on after it.
    EXPECT_EQ(serve.state(), QProcess::Running);
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10'000));
    // Picks up what was written during the shutdown. The count and the password check below then
    // apply to the whole run, and a repeated message is caught whenever it came.
    output += serve.readAll();
    EXPECT_EQ(serve.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count("database is unavailable"), 1) << output.toStdString();
    EXPECT_FALSE(output.contains("Pg-secret-52")) << output.toStdString();
}

// A server given another suffix than its accounts were seeded with would refuse every
// correct PIN as "Incorrect PIN": it does not start, and says which settings differ
// without showing either suffix.
TEST(CloudProgram, ServeRefusesAPinSuffixOtherThanTheSeededOne) {
    testsupport::CloudProcess seeded;  // seeded and served with #TEST-PIN
    ASSERT_TRUE(seeded.started()) << seeded.error().toStdString();
    // The process is stopped before the file is read and before other processes are started on the
    // same database.
    ASSERT_EQ(seeded.stop(), 0);
    QFile file(seeded.databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("#TEST-PIN")) << "the suffix is kept hashed";

    // The mistaken suffix reaches serve by one way per case. An empty environment means that the
    // variable stays unset, and named is the setting the error has to mention, so the reader is
    // sent to the place where the value came from.
    struct Case {
        const char* name;
        QStringList suffixOption;
        QString environment;
        const char* named;
    };
    const Case cases[] = {
        {"option", {QStringLiteral("--pin-suffix"), QStringLiteral("#OTHE-RPN")}, {}, "--pin-suffix"},
        {"environment", {}, QStringLiteral("#OTHE-RPN"), "TOLV_PIN_SUFFIX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A value inherited from the machine running the tests would otherwise reach the option
        // case too, so the variable is dropped first and set only where the case asks for it.
        env.remove(QStringLiteral("TOLV_PIN_SUFFIX"));
        if (!c.environment.isEmpty()) env.insert(QStringLiteral("TOLV_PIN_SUFFIX"), c.environment);
        process.setProcessEnvironment(env);
        process.start(testsupport::CloudProcess::programPath(),
                      QStringList{QStringLiteral("serve"), QStringLiteral("--db"), seeded.databasePath(),
                                  QStringLiteral("--port"), QStringLiteral("0")} +
                          c.suffixOption);
        // Refusing means that the process ends by itself. A server that did start would still be
        // running after 30 seconds and fail here.
        ASSERT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 2);
        const QString output = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(output.contains(QLatin1String(c.named))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("seed-demo --pin-suffix"))) << output.toStdString();
        EXPECT_TRUE(output.contains(seeded.databasePath())) << output.toStdString();
        // The error may show neither the suffix that was given nor the seeded one; the condition
        // is true, and the test fails, as soon as either is found.
        EXPECT_FALSE(output.contains(QStringLiteral("#OTHE-RPN")) || output.contains(QStringLiteral("#TEST-PIN")))
            << output.toStdString();
    }

    // The seeded suffix, and after seeding again with another one that one, are served.
    testsupport::CloudProcess::Options same;
    same.databasePath = seeded.databasePath();
    same.seedDemo = false;
    // Only serve runs here, on the existing file and with the default suffix the accounts were
    // seeded with, so a start proves that the refusals above came from the suffix and not from the
    // file.
    testsupport::CloudProcess again(same);
    EXPECT_TRUE(again.started()) << again.error().toStdString();
    // Releases the database before the next process seeds and serves it again.
    again.stop();
    testsupport::CloudProcess::Options reseeded = same;
    reseeded.seedDemo = true;
    // This is the suffix refused in both cases above. Seeding with it first replaces the recorded
    // one, so serve now accepts it.
    reseeded.pinSuffix = QStringLiteral("#OTHE-RPN");
    testsupport::CloudProcess other(reseeded);
    EXPECT_TRUE(other.started()) << other.error().toStdString();
}

// serve without --db goes through the real program here, which shows that a parse error becomes
// exit code 2 and the usage text on standard error.
TEST(CloudProgram, ABadCommandLineExitsWithUsage) {
    QProcess process;
    process.start(testsupport::CloudProcess::programPath(), {QStringLiteral("serve")});
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("Usage"));
}

}  // namespace

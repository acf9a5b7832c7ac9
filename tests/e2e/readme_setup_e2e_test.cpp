// README.md's "Tills on several machines", followed as a technician would: its server
// commands run as written on a throwaway PostgreSQL cluster, the service started from
// the unit file they install, and two tills started from its deployment.json that pair
// and sign in. Only what a test must not touch is swapped: the machine's folders for a
// temporary one, the port, and the commands only root may run (runuser, useradd, the
// owner options of install, pg_ctlcluster and systemctl) for stand-ins that check their
// arguments and act as the current user.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "app/my_app.h"
#include "app/startup/app_runtime.h"
#include "features/auth/application/auth_providers.h"
#include "features/operator/domain/pos_operator.h"
#include "features/operator/presentation/operator_picker_screen.h"
#include "features/operator/presentation/operator_tile.h"
#include "features/operator/presentation/pin_pad.h"
#include "features/pairing/presentation/setup_screen.h"
#include "features/printing/application/printers_provider.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/router/router.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/async_helpers.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/pg_cluster.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;

// Takes the server and till instructions out of README.md and carries them out, so a step that no
// longer works fails a test. The text is cut into code blocks and commands, and each command runs
// in bash behind a prelude of shell functions that replace what needs root. What the commands
// leave behind feeds the next stage: the installed unit starts the service, and the printed
// pairing password and PINs are typed into two tills. The fixture maps system folders to a
// temporary root and the ports to its own. A separate test checks the unit file by itself and with
// systemd-analyze.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The indented blocks of one section of a markdown text, each as its lines (indent off).
QList<QStringList> codeBlocks(const QString& markdown, const QString& heading) {
    // An empty result means that the heading is missing or its section has no indented lines; the
    // caller asserts on what it makes of the blocks.
    QList<QStringList> blocks;
    const qsizetype start = markdown.indexOf(QStringLiteral("\n## ") + heading + QLatin1Char('\n'));
    if (start < 0) return blocks;
    // The search starts 4 characters on, past this heading's own newline, hashes and blank, or it
    // would find itself and cut an empty section. The last section runs to the end of the text.
    qsizetype end = markdown.indexOf(QStringLiteral("\n## "), start + 4);
    if (end < 0) end = markdown.size();
    QStringList current;
    for (const QString& line : markdown.mid(start, end - start).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("    "))) {
            current << line.mid(4);
        } else if (!current.isEmpty()) {
            // The first line without the indent closes a block. That includes an empty line, so
            // commands set apart by one end up in separate blocks.
            blocks << current;
            current.clear();
        }
    }
    // A block that reaches the end of the section has no line after it to close it.
    if (!current.isEmpty()) blocks << current;
    return blocks;
}

// A shell block's commands, a line ending in a backslash joined with the next.
QStringList commandsOf(const QStringList& block) {
    QStringList commands;
    QString pending;
    for (const QString& line : block) {
        pending += line;
        if (pending.endsWith(QLatin1Char('\\'))) {
            // Only the backslash goes; the blank before it stays and keeps the words apart. The
            // lines "a \" and "b" become "a b".
            pending.chop(1);
            continue;
        }
        commands << pending.trimmed();
        pending.clear();
    }
    return commands;
}

int freePort() {
    // Port 0 lets the system choose. The probe lets go of the port on return, so it is free but
    // not reserved; 0 is returned when listening fails, which SetUp asserts on.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A unit file's keys of one section; a key given twice keeps its last value.
std::map<QString, QString> unitSection(const QString& unit, const QString& section) {
    std::map<QString, QString> keys;
    QString current;
    for (const QString& raw : unit.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Drops the brackets: [Service] becomes Service.
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Splits at the first equals sign only, so a value may hold more of them, as in a command
        // line with key=value options. A line with nothing before the sign is passed over.
        if (current == section && eq > 0) keys[line.left(eq)] = line.mid(eq + 1);
    }
    return keys;
}

// ExecStart's words as systemd splits them: blanks separate, double quotes group.
QStringList execWords(const QString& line) {
    QStringList words;
    QString word;
    // inWord is kept apart from the word's text so that a pair of quotes with nothing inside still
    // counts as a word.
    bool quoted = false, inWord = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            // The quotes are dropped and only switch the grouping, also in the middle of a word:
            // --db "a b" gives the two words --db and a b.
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it, so it is added here.
    if (inWord) words << word;
    return words;
}

// An environment file as systemd reads it: KEY=VALUE lines, the value's quotes taken off.
std::map<QString, QString> environmentFile(const QString& text) {
    std::map<QString, QString> vars;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || eq <= 0) continue;
        QString value = line.mid(eq + 1);
        // Quotes come off only as a pair: the value needs two characters or more and the same
        // quote at both ends. 'abc' becomes abc, while 'abc stays as it is.
        if (value.size() >= 2 && (value.front() == QLatin1Char('\'') || value.front() == QLatin1Char('"')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        vars[line.left(eq)] = value;
    }
    return vars;
}

bool ownerOnly(const QString& path) {
    // The owner's rights are left out of the mask, so 0600 and 0700 pass while 0640 fails on the
    // group's read right. A path that does not exist fails as well.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFileInfo::exists(path) && !(QFile::permissions(path) & others);
}

// The stand-ins for what needs root, defined before each command. They append what
// they were asked to shims.log, which the test reads back.
QString prelude(const QString& root, const testsupport::PgCluster& pg) {
    QString text = QStringLiteral(R"sh(set -e -o pipefail
shims='@ROOT@/shims.log'
runuser() {
  if [ "$1" != -u ] || [ "$3" != -- ]; then echo "runuser: want -u USER -- COMMAND, got: $*" >&2; return 90; fi
  local user=$2; shift 3
  echo "runuser $user" >> "$shims"
  # As that user libpq would default to that user's name.
  PGUSER=$user "$@"
}
useradd() { echo "useradd $*" >> "$shims"; }
install() {
  local args=()
  while [ $# -gt 0 ]; do
    case $1 in -o|-g) echo "install $1 $2" >> "$shims"; shift 2 ;; *) args+=("$1"); shift ;; esac
  done
  command install "${args[@]}"
}
pgctl() (
  cd /
  if [ "$(id -u)" = 0 ]; then command runuser -u postgres -- '@BIN@/pg_ctl' -D '@DATA@' "$@"
  else '@BIN@/pg_ctl' -D '@DATA@' "$@"; fi
)
pg_ctlcluster() {
  if [ "$1 $2" != "15 main" ]; then echo "pg_ctlcluster: not Debian 12's cluster: $*" >&2; return 92; fi
  echo "pg_ctlcluster $3" >> "$shims"
  case $3 in
    status) pgctl status ;;
    start) pgctl -w -t 60 -l '@SOCKET@/server.log' start ;;
    *) return 93 ;;
  esac
}
systemctl() { echo "systemctl $*" >> "$shims"; }
# A minimal Debian 12 has no sudo; and neither may reach this machine's own cluster.
sudo() { echo "sudo: not on a minimal Debian 12" >&2; return 127; }
su() { echo "su: this test runs root's steps through runuser -u USER -- only" >&2; return 94; }
)sh");
    text.replace(QStringLiteral("@ROOT@"), root);
    // PostgreSQL's server refuses to run as root, so pgctl goes through the postgres user when the
    // test itself runs as root. Its body is a subshell, so its cd does not move the command that
    // called it.
    text.replace(QStringLiteral("@BIN@"), pg.binDir());
    text.replace(QStringLiteral("@DATA@"), pg.dataDir());
    text.replace(QStringLiteral("@SOCKET@"), pg.socketDir());
    return text;
}

// SetUp lays out a pretend machine under a temporary root; run(), startService() and startTill()
// then act on it in that order. All three go through substituted(), which dereferences pg_, so the
// test has to create the cluster before it calls any of them.
class ReadmeSetup : public ::testing::Test {
protected:
    void SetUp() override {
        // The service and the commands inherit this process's environment, and the tills run
        // inside it. Values left over from the caller's shell could hide a setting that the
        // README's steps fail to make.
        for (const char* name : {"TOLV_PIN_SUFFIX", "TOLV_STORE_URL", "TOLV_FUNCTIONS_BASE_URL", "TOLV_DATABASE_FILE",
                                 "TOLV_DATA_FOLDER", "TOLV_EINVOICE_KEY"})
            qunsetenv(name);
        root_ = dir_.path();
        // The repository's folder, where the README's commands run.
        checkout_ = root_ + QStringLiteral("/checkout");
        QDir().mkpath(checkout_);
        // Links instead of copies: the README's relative paths lead to the programs just built and
        // to the deploy files of the source tree.
        QFile::link(e2e::buildDir(), checkout_ + QStringLiteral("/build"));
        QFile::link(QStringLiteral(TOLV_SOURCE_DIR "/deploy"), checkout_ + QStringLiteral("/deploy"));
        port_ = freePort();
        ASSERT_NE(port_, 0);
    }
    void TearDown() override {
        // Clients go before what they depend on: first the tills, then the service, then the
        // cluster.
        tills_.clear();
        async::drainPosted();
        if (server_.state() != QProcess::NotRunning) {
            // Asks first and kills only after 10 s, so the service normally gets to close its
            // database connections.
            server_.terminate();
            if (!server_.waitForFinished(10'000)) server_.kill();
        }
        // The README started the cluster, so its object does not know to stop it.
        if (pg_) {
            QProcess stop;
            // The closing "|| true" is for a test that ended before the cluster was started: under
            // set -e, pg_ctl having nothing to stop would otherwise count as an error.
            stop.start(QStringLiteral("bash"), {QStringLiteral("-c"), prelude(root_, *pg_) +
                                                                          QStringLiteral("pgctl -m fast -w stop || true")});
            stop.waitForFinished(60'000);
        }
    }

    // The machine's folders and address, swapped for the test's.
    QString substituted(QString text) const {
        // Applied to README commands, to values of the unit and to deployment.json alike, so that
        // they all agree on one set of folders and one port. The pairs run one after the other on
        // the same text, so a new pair must not match what an earlier one put in.
        const std::pair<QString, QString> swaps[] = {
            {QStringLiteral("host=/var/run/postgresql"), QStringLiteral("host=") + pg_->socketDir()},
            {QStringLiteral("/var/lib/tolv"), root_ + QStringLiteral("/var/lib/tolv")},
            {QStringLiteral("/var/log/tolv"), root_ + QStringLiteral("/var/log/tolv")},
            {QStringLiteral("/etc/tolv"), root_ + QStringLiteral("/etc/tolv")},
            {QStringLiteral("/etc/systemd/system"), root_ + QStringLiteral("/etc/systemd/system")},
            {QStringLiteral("/usr/local/bin"), root_ + QStringLiteral("/usr/local/bin")},
            {QStringLiteral("http://192.168.1.10:5001"), QStringLiteral("http://127.0.0.1:%1").arg(port_)},
            {QStringLiteral("--port 5001"), QStringLiteral("--port %1").arg(port_)},
        };
        for (const auto& [from, to] : swaps) text.replace(from, to);
        return text;
    }

    // Runs one README command as bash runs it; its standard output, or a failure.
    void run(const QString& command, QString* output) {
        // These two folders exist on a real machine and no step makes them, while the service's
        // own folders are left for the README to create.
        QDir().mkpath(root_ + QStringLiteral("/etc/systemd/system"));
        QDir().mkpath(root_ + QStringLiteral("/usr/local/bin"));
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The cluster's programs come first, so that the client tools match its server and not
        // another installed version.
        env.insert(QStringLiteral("PATH"), pg_->binDir() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        // The machine's own cluster would be found at its default socket and port.
        env.insert(QStringLiteral("PGHOST"), pg_->socketDir());
        env.insert(QStringLiteral("PGPORT"), QString::number(pg_->port()));
        env.remove(QStringLiteral("PGUSER"));
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(checkout_);
        // Only the command is substituted, as the prelude already has its real paths. Each command
        // gets a shell of its own, so a variable or a cd in one does not reach the next, unlike in
        // a technician's terminal.
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), prelude(root_, *pg_) + substituted(command)});
        ASSERT_TRUE(shell.waitForFinished(120'000)) << command.toStdString();
        const QString out = QString::fromUtf8(shell.readAllStandardOutput());
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        ASSERT_EQ(shell.exitCode(), 0) << "README step failed: " << command.toStdString() << "\n"
                                       << out.toStdString() << err.toStdString();
        // Appends, so that one string gathers what all the commands printed; the password and PINs
        // are searched for in it later.
        if (output) *output += out;
    }

    // Starts the service as systemd would start the unit that the README installed.
    void startService(const QString& unitPath, const QString& user) {
        const QString unit = readFile(unitPath);
        ASSERT_FALSE(unit.isEmpty()) << "the README's steps installed no unit at " << unitPath.toStdString();
        // Not const, because it is read with operator[], which gives an empty string for a missing
        // key. The checks below rely on that.
        auto service = unitSection(unit, QStringLiteral("Service"));
        EXPECT_EQ(service[QStringLiteral("User")], user) << "the service runs as the user the README made";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test's cluster has a port of its own. A real service would find its server at the
        // default one, so the unit does not name it.
        env.insert(QStringLiteral("PGPORT"), QString::number(pg_->port()));
        const QString envFile = substituted(service[QStringLiteral("EnvironmentFile")]);
        // An absent EnvironmentFile is skipped here; the check of the service's log shows later
        // whether the PIN suffix arrived.
        if (!envFile.isEmpty()) {
            EXPECT_TRUE(ownerOnly(envFile)) << envFile.toStdString() << " holds the PIN suffix";
            for (const auto& [key, value] : environmentFile(readFile(envFile))) env.insert(key, value);
        }
        // Substituted before splitting, so that an option and its value such as --port are still
        // next to each other in one text.
        const QStringList words = execWords(substituted(service[QStringLiteral("ExecStart")]));
        ASSERT_FALSE(words.isEmpty()) << "the unit has no ExecStart";
        server_.setProcessEnvironment(env);
        // The root folder is where systemd starts a system service by default, so a relative path
        // in the unit would fail here too.
        server_.setWorkingDirectory(QStringLiteral("/"));
        // Both outputs are merged so that the failure message below can show whatever the service
        // said.
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(words.first(), words.mid(1));
        ASSERT_TRUE(server_.waitForStarted(10'000)) << words.join(' ').toStdString();
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port_);
        bool answered = false;
        testsupport::waitUntil(
            [&] {
                answered = testsupport::callFunction(base, QStringLiteral("listCompaniesForSetup"), QJsonValue())
                               .httpStatus == 200;
                // Also stops once the process has ended, so a service that exits at once fails
                // right away instead of after 30 s. answered tells the two endings apart.
                return answered || server_.state() != QProcess::Running;
            },
            30s);
        ASSERT_TRUE(answered) << "the service did not answer: " << server_.readAll().toStdString();
    }

    // A till started from the README's deployment.json, paired with the restaurant and
    // signed in with the operator's PIN, as seed-demo printed them.
    void startTill(const QString& deploymentJson, int n, const QString& pairingPassword, const QString& operatorName,
                   const QString& pin) {
        // Each till has its own program and data folders, so the second starts unpaired although
        // the first is still running.
        const QString folder = root_ + QStringLiteral("/till%1").arg(n);
        const QString program = folder + QStringLiteral("/program");
        QDir().mkpath(program);
        QString json = substituted(deploymentJson);
        // The README's example data folder sits in a user's home and is not among the general
        // swaps, because it differs from till to till.
        json.replace(QStringLiteral("/home/kassa/tolv-till"), folder + QStringLiteral("/data"));
        QFile file(program + QStringLiteral("/deployment.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json.toUtf8());
        // Closed before the runtime starts, since the text may still be in the file's buffer until
        // then.
        file.close();

        StartupOptions o;
        o.programDir = program;
        o.dataDir = e2e::buildDir() + QStringLiteral("/data");
        // The hooks of a real program start are emptied: no update is looked for, and a request to
        // exit must not end the test process.
        o.installPendingUpdateIfAny = [] { return async::makeReady(false); };
        o.exit = [](int) {};
        o.firstFrame = [] {};
        // Kept in tills_ so that the runtime lives on after this method returns; both tills are up
        // together by the end.
        auto& runtime = *tills_.emplace_back(std::make_unique<AppRuntime>(o));
        runtime.rootWidget()->resize(1280, 800);
        runtime.rootWidget()->show();
        ASSERT_EQ(testsupport::await(runtime.start(), 30s), StartupResult::Shown) << runtime.failure().toStdString();
        ASSERT_TRUE(runtime.settings().has_value());
        // The file has to be read without complaints, and the two checks after this show that its
        // values were used and not a default.
        EXPECT_TRUE(runtime.settings()->problems.isEmpty()) << runtime.settings()->problems.join('\n').toStdString();
        EXPECT_EQ(runtime.settings()->storeUrl, QStringLiteral("http://127.0.0.1:%1").arg(port_));
        EXPECT_EQ(runtime.settings()->dataFolder, folder + QStringLiteral("/data"));

        auto* app = runtime.rootWidget()->findChild<MyApp*>();
        ASSERT_NE(app, nullptr);
        router::Router& router = *app->router();
        const auto at = [&](const QString& location) {
            return testsupport::waitUntil([&] { return router.location() == location; }, 20s);
        };
        ASSERT_TRUE(at(QStringLiteral("/setup")));
        auto* setup = qobject_cast<SetupScreen*>(router.currentPage());
        ASSERT_NE(setup, nullptr);
        // Waits for the entry itself and not for a loading flag, so the lookup in the next line
        // cannot come back with -1.
        ASSERT_TRUE(testsupport::waitUntil([&] { return setup->companyField()->findText(kCompany) >= 0; }, 20s));
        setup->companyField()->setCurrentIndex(setup->companyField()->findText(kCompany));
        ASSERT_TRUE(testsupport::waitUntil([&] { return setup->businessUnitField()->findText(kRestaurant) >= 0; }, 20s));
        setup->businessUnitField()->setCurrentIndex(setup->businessUnitField()->findText(kRestaurant));
        QTest::keyClicks(setup->passwordField(), pairingPassword);
        QTest::mouseClick(setup->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(at(QStringLiteral("/operators")));

        auto* picker = qobject_cast<OperatorPickerScreen*>(router.currentPage());
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->isLoading(); }, 20s));
        QString uid;
        // Tiles are found by uid while the README's output gives names, so the name is turned into
        // a uid first. It stays empty when the operator is not on the list.
        for (const PosOperator& op : picker->operators())
            if (op.displayName == operatorName) uid = op.uid;
        ASSERT_FALSE(uid.isEmpty()) << operatorName.toStdString() << " is not offered";
        QTest::mouseClick(picker->tileFor(uid), Qt::LeftButton);
        // The last digit starts the sign-in by itself, so the wait for the home page follows
        // directly.
        for (const QChar d : pin) QTest::mouseClick(picker->pad()->digitKey(d), Qt::LeftButton);
        ASSERT_TRUE(at(QStringLiteral("/home"))) << "PIN refused: " << picker->pad()->message()->text().toStdString();
        const auto user = runtime.container()->read(firebaseAuthProvider)->currentUser();
        ASSERT_TRUE(user.has_value());
        EXPECT_EQ(user->displayName, operatorName);
    }

    const QString kCompany = QStringLiteral("Bregdeti Hospitality sh.p.k.");
    const QString kRestaurant = QStringLiteral("Restorant Bregdeti");
    std::unique_ptr<testsupport::PgCluster> pg_;
    // Declared ahead of the service process and the tills, so the folder they work in is removed
    // after they are gone.
    QTemporaryDir dir_;
    QString root_;
    QString checkout_;
    int port_ = 0;
    QProcess server_;
    std::vector<std::unique_ptr<AppRuntime>> tills_;
};

TEST_F(ReadmeSetup, ServerAndTwoTillsFollowTheStepsAsWritten) {
    pg_ = std::make_unique<testsupport::PgCluster>();
    // Checked before anything of the README runs: a machine without PostgreSQL skips the test and
    // does not fail it.
    if (!pg_->isRunning()) GTEST_SKIP() << "No PostgreSQL: " << pg_->problem().toStdString();
    // A machine whose cluster did not start: the README starts it.
    pg_->stop();

    const QList<QStringList> blocks =
        codeBlocks(readFile(QStringLiteral(TOLV_SOURCE_DIR "/README.md")), QStringLiteral("Tills on several machines"));
    QStringList commands;
    QString deploymentJson;
    for (const QStringList& block : blocks) {
        // A block that opens with a brace is the till's deployment.json and the others are shell
        // commands. If there were several such blocks, the last one would be used.
        if (block.first().startsWith(QLatin1Char('{')))
            deploymentJson = block.join(QLatin1Char('\n'));
        else
            commands << commandsOf(block);
    }
    ASSERT_FALSE(deploymentJson.isEmpty()) << "the README shows no deployment.json";
    ASSERT_FALSE(commands.isEmpty()) << "the README shows no server commands";

    QString output;
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        // Only commands that begin with apt-get are left out; the rest must succeed in the
        // README's order.
        if (command.startsWith(QLatin1String("apt-get "))) continue;  // the cluster is the test's own
        // run() uses ASSERT, which leaves only run() itself. The wrapper stops the loop, so later
        // steps do not run on a half-made machine.
        ASSERT_NO_FATAL_FAILURE(run(command, &output));
    }
    const QString shims = readFile(root_ + QStringLiteral("/shims.log"));
    EXPECT_TRUE(shims.contains(QStringLiteral("pg_ctlcluster start"))) << "the stopped cluster was not started\n"
                                                                        << shims.toStdString();
    EXPECT_TRUE(shims.contains(QStringLiteral("systemctl enable --now tolv-cloud"))) << shims.toStdString();
    const QRegularExpressionMatch made =
        QRegularExpression(QStringLiteral("^useradd (--system .* )(\\S+)$"), QRegularExpression::MultilineOption)
            .match(shims);
    ASSERT_TRUE(made.hasMatch()) << "no system user is made\n" << shims.toStdString();
    // The last word of the useradd line is the name of the new user. Taking it from the log keeps
    // the test right if the README picks another one.
    const QString user = made.captured(2);
    EXPECT_TRUE(shims.contains(QStringLiteral("install -o ") + user)) << "its folders are not given to it";
    EXPECT_TRUE(shims.contains(QStringLiteral("runuser ") + user)) << "nothing runs as it";

    // The server's secrets and folders are its own.
    for (const QString& path : {QStringLiteral("/var/lib/tolv"), QStringLiteral("/var/log/tolv"),
                               QStringLiteral("/var/lib/tolv/einvoice.key"), QStringLiteral("/var/lib/tolv/server.db")})
        EXPECT_TRUE(ownerOnly(root_ + path)) << path.toStdString();
    EXPECT_GE(readFile(root_ + QStringLiteral("/var/lib/tolv/einvoice.key")).size(), 16);

    ASSERT_NO_FATAL_FAILURE(
        startService(root_ + QStringLiteral("/etc/systemd/system/tolv-cloud.service"), user));
    // The service answered before startService() returned, so its start messages can be looked for
    // now. The two warnings must be absent, which shows that the key file and the PIN suffix
    // reached it.
    const QString log = readFile(root_ + QStringLiteral("/var/log/tolv/cloud.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("listening"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("No e-invoicing signing key"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("No PIN suffix"))) << log.toStdString();

    // What seed-demo printed is what the technician types in.
    const QRegularExpressionMatch password =
        QRegularExpression(QStringLiteral("Business unit: Restorant Bregdeti .*pairing password: (\\S+)")).match(output);
    ASSERT_TRUE(password.hasMatch()) << output.toStdString();
    // Returns the four digits, or an empty string when the operator's line is missing or has
    // another form.
    const auto pinOf = [&](const QString& name) {
        return QRegularExpression(QStringLiteral("  %1  \\S+  PIN (\\d{4})").arg(name)).match(output).captured(1);
    };
    ASSERT_FALSE(pinOf(QStringLiteral("Arta Hoxha")).isEmpty()) << output.toStdString();

    ASSERT_NO_FATAL_FAILURE(
        startTill(deploymentJson, 1, password.captured(1), QStringLiteral("Arta Hoxha"), pinOf(QStringLiteral("Arta Hoxha"))));
    ASSERT_NO_FATAL_FAILURE(startTill(deploymentJson, 2, password.captured(1), QStringLiteral("Besnik Krasniqi"),
                                      pinOf(QStringLiteral("Besnik Krasniqi"))));

    // The printers are where the README's seed put them, not at each till's loopback.
    const QString receiptHost =
        QRegularExpression(QStringLiteral("--printer receipt=([^\\s:]+)")).match(commands.join(' ')).captured(1);
    ASSERT_FALSE(receiptHost.isEmpty());
    // Asked of the second till, which reads the list from the server as any later till would.
    const auto printers = testsupport::await(tills_.back()->container()->future(printersProvider), 20s);
    const auto receipt = receiptPrinterOf(printers);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->host, receiptHost);
}

// The unit passes systemd's own check, with its program where the README installs it
// (here the build's), and its folders are the ones its command line uses.
TEST(SystemdUnit, PassesSystemdAnalyzeVerify) {
    const QString unit = readFile(QStringLiteral(TOLV_SOURCE_DIR "/deploy/systemd/tolv-cloud.service"));
    ASSERT_FALSE(unit.isEmpty());
    auto service = unitSection(unit, QStringLiteral("Service"));
    const QStringList words = execWords(service[QStringLiteral("ExecStart")]);
    ASSERT_GE(words.size(), 2);
    // The closing slash matters: without it a neighbouring folder whose name merely starts the
    // same way would pass as the service's own.
    const QString state = QStringLiteral("/var/lib/") + service[QStringLiteral("StateDirectory")] + QLatin1Char('/');
    const QString logs = QStringLiteral("/var/log/") + service[QStringLiteral("LogsDirectory")] + QLatin1Char('/');
    for (const char* option : {"--db", "--einvoice-key-file", "--log-file"}) {
        // An option's value is the word after it, so the option must be there and must not be the
        // last word.
        const qsizetype at = words.indexOf(QLatin1String(option));
        ASSERT_GE(at, 0) << option;
        ASSERT_LT(at + 1, words.size());
        // The log belongs in the logs folder, the database and the signing key in the state
        // folder.
        EXPECT_TRUE(words[at + 1].startsWith(QLatin1String(option) == QLatin1String("--log-file") ? logs : state))
            << option << " " << words[at + 1].toStdString() << " is outside the service's own folders";
    }
    EXPECT_EQ(service[QStringLiteral("StateDirectoryMode")], QStringLiteral("0700"));
    EXPECT_EQ(service[QStringLiteral("LogsDirectoryMode")], QStringLiteral("0700"));
    EXPECT_EQ(service[QStringLiteral("Restart")], QStringLiteral("on-failure"));
    EXPECT_TRUE(unitSection(unit, QStringLiteral("Unit"))[QStringLiteral("After")].contains(
        QStringLiteral("postgresql.service")));

    // The checks above need no systemd and have already run at this point, so a machine without
    // the tool still gets them.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
    QTemporaryDir dir;
    // The copy keeps the unit's file name, because systemd takes the unit's name and type from it.
    const QString copy = dir.filePath(QStringLiteral("tolv-cloud.service"));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QString text = unit;
    // The verify command also checks that the program in ExecStart exists and can be run, so the
    // installed path is replaced with that of the built program.
    text.replace(words.first(), testsupport::CloudProcess::programPath());
    file.write(text.toUtf8());
    file.close();
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(analyze, {QStringLiteral("verify"), copy});
    ASSERT_TRUE(verify.waitForFinished(60'000));
    const QByteArray said = verify.readAll();
    EXPECT_EQ(verify.exitCode(), 0) << said.toStdString();
    // Warnings can come with exit code 0, so the output has to be empty too.
    EXPECT_TRUE(said.trimmed().isEmpty()) << "systemd-analyze warns: " << said.toStdString();
}

}  // namespace
}  // namespace tolv

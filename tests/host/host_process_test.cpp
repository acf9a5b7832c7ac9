// tolv_pos as the user meets it: real processes on the offscreen platform.
#include "tests/host/host_process.h"

#include <gtest/gtest.h>

#include "platform/desktop/single_instance.h"

#include <QFileInfo>

using hosttest::HostInstall;
using hosttest::HostProcess;

namespace {

const QByteArray kShown = "tolv_pos: shown maximized=1";

int countOf(const QByteArray& text, const QByteArray& needle) { return int(text.count(needle)); }

}  // namespace

TEST(HostProcess, SecondStartRestoresMinimisedFirstAndExitsZero) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    HostProcess& first = install.start();
    ASSERT_TRUE(first.waitForOutput(kShown)) << first.out().constData() << first.err().constData();
    first.send("minimize");
    ASSERT_TRUE(first.waitForOutput("tolv_pos: minimized"));

    HostProcess& second = install.start({QStringLiteral("ignored-argument")});
    ASSERT_TRUE(second.finish());
    EXPECT_TRUE(second.exitedNormally());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.out().contains("tolv_pos: handed over\n")) << second.out().constData();
    EXPECT_FALSE(second.out().contains("fixture:")) << "the second start must not load the application";

    // Restored from minimised into the maximised state it had.
    EXPECT_TRUE(first.waitForOutput("tolv_pos: activated state=maximized")) << first.out().constData();
    EXPECT_TRUE(first.running());
    first.send("close");
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(HostProcess, TwoQuickStartsLeaveExactlyOneRunning) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    HostProcess& a = install.start();
    HostProcess& b = install.start();

    // One of them hands over and ends with 0; the other runs on and shows its window.
    QElapsedTimer clock;
    clock.start();
    while (a.running() && b.running() && clock.elapsed() < 15000) {
        a.process->waitForFinished(20);
        b.process->waitForFinished(20);
    }
    ASSERT_NE(a.running(), b.running()) << "exactly one instance must remain";
    HostProcess& ended = a.running() ? b : a;
    HostProcess& remaining = a.running() ? a : b;
    ended.finish();
    EXPECT_EQ(ended.exitCode(), 0);
    EXPECT_TRUE(ended.out().contains("tolv_pos: handed over")) << ended.out().constData();
    EXPECT_FALSE(ended.out().contains(kShown));
    ASSERT_TRUE(remaining.waitForOutput(kShown)) << remaining.err().constData();
    EXPECT_TRUE(remaining.running());
    remaining.send("close");
    ASSERT_TRUE(remaining.finish());
    EXPECT_EQ(remaining.exitCode(), 0);
}

TEST(HostProcess, KilledFirstInstanceDoesNotBlockRestart) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    HostProcess& first = install.start();
    ASSERT_TRUE(first.waitForOutput(kShown));
    first.process->kill();  // SIGKILL: no clean-up runs
    ASSERT_TRUE(first.finish());
    // The killed instance left its socket behind.
    const QStringList leftovers = QDir(install.runtimeDir()).entryList(QStringList{QStringLiteral("TolvPosSingleInstance*")},
                                                                      QDir::System | QDir::Files);
    EXPECT_EQ(leftovers.size(), 2) << leftovers.join(QLatin1Char(' ')).toStdString();

    HostProcess& restart = install.start();
    ASSERT_TRUE(restart.waitForOutput(kShown)) << restart.out().constData() << restart.err().constData();
    EXPECT_TRUE(restart.out().contains("tolv_pos: guard acquired"));

    // And the restarted instance is found by a further start.
    HostProcess& third = install.start();
    ASSERT_TRUE(third.finish());
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(restart.waitForOutput("tolv_pos: activated"));
    restart.send("close");
    ASSERT_TRUE(restart.finish());
    EXPECT_EQ(restart.exitCode(), 0);
}

TEST(HostProcess, ClosingEndsOnceDisposesTheApplicationAndReleasesTheGuard) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    HostProcess& host = install.start();
    ASSERT_TRUE(host.waitForOutput(kShown));
    host.send("close");
    host.send("close");
    ASSERT_TRUE(host.finish());
    EXPECT_TRUE(host.exitedNormally());
    EXPECT_EQ(host.exitCode(), 0);
    const QByteArray& out = host.out();
    EXPECT_EQ(countOf(out, "tolv_pos: closed"), 1) << out.constData();
    EXPECT_EQ(countOf(out, "fixture: dispose root-detached=1"), 1) << out.constData();
    EXPECT_LT(out.indexOf("fixture: dispose"), out.indexOf("tolv_pos: exit 0"));

    // The guard is gone with the process: the next start is a first instance again.
    HostProcess& again = install.start();
    ASSERT_TRUE(again.waitForOutput(kShown));
    EXPECT_TRUE(again.out().contains("tolv_pos: guard acquired"));
    again.send("close");
    ASSERT_TRUE(again.finish());
    EXPECT_EQ(again.exitCode(), 0);
}

TEST(HostProcess, WindowAppearsOnlyAtTheFirstFrameAndServicesComeInOrder) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    HostProcess& host = install.start();
    ASSERT_TRUE(host.waitForOutput(kShown));
    const QByteArray& out = host.out();
    // The root already sits in the hidden window when the application reports its frame.
    const int frame = out.indexOf("fixture: first frame visible-before=0 in-window=1");
    ASSERT_GE(frame, 0) << out.constData();
    EXPECT_LT(frame, out.indexOf(kShown));
    EXPECT_TRUE(out.contains("created=10,10 1280x720")) << out.constData();
    const int store = out.indexOf("fixture: service store");
    const int files = out.indexOf("fixture: service file-selector");
    const int auth = out.indexOf("fixture: service auth");
    const int core = out.indexOf("fixture: service core");
    ASSERT_GE(store, 0) << out.constData();
    EXPECT_LT(store, files);
    EXPECT_LT(files, auth);
    EXPECT_LT(auth, core);
    EXPECT_LT(core, frame);
    host.send("close");
    ASSERT_TRUE(host.finish());
}

TEST(HostProcess, SecondStartBeforeTheFirstFrameActivatesNothing) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    install.env().insert(QStringLiteral("TOLV_FIXTURE_MODE"), QStringLiteral("no-first-frame"));
    HostProcess& first = install.start();
    ASSERT_TRUE(first.waitForOutput("fixture: service core"));
    HostProcess& second = install.start();
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.waitForOutput("tolv_pos: activation ignored: not shown yet")) << first.out().constData();
    EXPECT_FALSE(first.out().contains(kShown));
    first.send("close");
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(HostProcess, ForwardsArgumentsAsUtf8WithoutQtOptions) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    // Through the shell so that one argument can hold bytes that are not UTF-8.
    const QString script = QStringLiteral(
        "exec \"$0\" -platform offscreen alpha -style fusion \"$(printf '\\303\\274\\342\\202\\254')\" "
        "\"$(printf 'x\\377y')\" '' omega");
    HostProcess& host = install.start({QStringLiteral("-c"), script, install.program()}, QStringLiteral("/bin/sh"));
    ASSERT_TRUE(host.waitForOutput(kShown)) << host.err().constData();
    // alpha, "ü€", the invalid one as "", the empty one, omega: positions kept.
    EXPECT_TRUE(host.out().contains("fixture: args 5 [616c706861] [c3bce282ac] [] [] [6f6d656761]\n"))
        << host.out().constData();
    host.send("close");
    ASSERT_TRUE(host.finish());
}

TEST(HostProcess, WritesTheFirstPageFileItIsGivenOnceItShowsAndKeepsItsOwnLog) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    const QString marker = QDir(install.path()).filePath(QStringLiteral(".update-first-page"));
    install.env().insert(QStringLiteral("TOLV_FIRST_PAGE_FILE"), marker);
    HostProcess& host = install.start();
    ASSERT_TRUE(host.waitForOutput(kShown));
    ASSERT_TRUE(hosttest::waitForFile(marker));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed().toLongLong(), host.process->processId());
    host.send("close");
    ASSERT_TRUE(host.finish());

    // Without a library the reason is in the log, not only on a console nobody reads.
    HostInstall broken({});
    ASSERT_TRUE(broken.ready());
    HostProcess& failing = broken.start();
    ASSERT_TRUE(failing.finish());
    EXPECT_EQ(failing.exitCode(), 1);
    QFile log(QDir(broken.path()).filePath(QStringLiteral("appdata/tolv_pos.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("data/libapp.so does not exist"));
    EXPECT_FALSE(QFile::exists(QDir(broken.path()).filePath(QStringLiteral(".update-first-page"))));
}

TEST(HostProcess, FailuresExitOneWithAReasonAndShowNothing) {
    struct Case {
        const char* name;
        QString library;      // copied to data/libapp.so; empty: none
        const char* mode;     // TOLV_FIXTURE_MODE
        const char* platform; // QT_QPA_PLATFORM
        QByteArray reason;    // expected on stderr
        bool disposed;        // the application was created and must be disposed of
    };
    const QString fixture = hosttest::fixtureLibrary(QStringLiteral("fixture_app"));
    const Case cases[] = {
        {"missing library", {}, "", "offscreen", "data/libapp.so does not exist", false},
        {"no entry point", hosttest::fixtureLibrary(QStringLiteral("no_entry")), "", "offscreen",
         "lacks the entry point tolv_app_create", false},
        {"factory fails", fixture, "fail-create", "offscreen", "could not be created (code 7)", false},
        {"service fails", fixture, "fail-service", "offscreen", "could not create its auth service (code 3)", true},
        {"no root widget", fixture, "no-root", "offscreen", "could not create its root widget", true},
        {"no display", fixture, "", "xcb", "cannot open the display", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostInstall install(c.library);
        ASSERT_TRUE(install.ready());
        install.env().insert(QStringLiteral("TOLV_FIXTURE_MODE"), QString::fromLatin1(c.mode));
        install.env().insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        install.env().remove(QStringLiteral("DISPLAY"));
        install.env().remove(QStringLiteral("WAYLAND_DISPLAY"));
        HostProcess& host = install.start();
        ASSERT_TRUE(host.finish());
        EXPECT_TRUE(host.exitedNormally()) << "a crash is not a clean failure";
        EXPECT_EQ(host.exitCode(), 1);
        EXPECT_TRUE(host.err().contains(c.reason)) << host.err().constData();
        EXPECT_FALSE(host.out().contains("tolv_pos: shown")) << host.out().constData();
        EXPECT_EQ(host.out().contains("fixture: dispose"), c.disposed) << host.out().constData();
        if (c.mode == QByteArrayLiteral("fail-create")) {
            EXPECT_TRUE(host.err().contains("tolv_pos: application: fixture refuses to start"));
        }
    }
}

TEST(HostProcess, AGuardThatCannotBeMadeLeavesTheTillRunningUnguarded) {
    HostInstall install(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    ASSERT_TRUE(install.ready());
    // A folder where the lock file belongs: it cannot be opened as a file.
    const QString name = desktop::instanceName(QStringLiteral("TolvPosSingleInstance"), desktop::currentUserName());
    ASSERT_TRUE(QDir(install.runtimeDir()).mkdir(name + QStringLiteral(".lock")));
    HostProcess& host = install.start();
    ASSERT_TRUE(host.waitForOutput(kShown)) << host.err().constData();
    EXPECT_TRUE(host.err().contains("running without the single-instance guard")) << host.err().constData();
    host.send("close");
    ASSERT_TRUE(host.finish());
    EXPECT_EQ(host.exitCode(), 0);
}

TEST(HostProcess, LoadsTheApplicationBesideTheProgramNotFromTheWorkingDirectory) {
    // An install without data/, started from a folder that has a data/libapp.so of its own.
    HostInstall install({});
    ASSERT_TRUE(install.ready());
    HostInstall elsewhere(hosttest::fixtureLibrary(QStringLiteral("fixture_app")));
    HostProcess& host = install.start({}, {}, elsewhere.path());
    ASSERT_TRUE(host.finish());
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_FALSE(host.out().contains("fixture:")) << "code from the working directory ran";
    EXPECT_TRUE(host.err().contains(QDir::toNativeSeparators(install.path()).toUtf8())) << host.err().constData();
}

TEST(HostProcess, TheBuiltTillStartsShowsItsFirstPageAndCloses) {
    // The real program with the real application library of this build.
    HostInstall sandbox({});
    ASSERT_TRUE(sandbox.ready());
    HostProcess& host = sandbox.start({}, hosttest::buildDir() + QStringLiteral("/tolv_pos"));
    ASSERT_TRUE(host.waitForOutput(kShown, 30000)) << host.out().constData() << host.err().constData();
    host.send("close");
    ASSERT_TRUE(host.finish(30000));
    EXPECT_EQ(host.exitCode(), 0) << host.err().constData();
}

TEST(HostProcess, TheTillKeepsItsDataInTheFolderNamedByTheVersionBlock) {
    // No data folder set: the default must be the user's data folder for "TOLV" / "TOLV POS".
    HostInstall sandbox({});
    ASSERT_TRUE(sandbox.ready());
    const QString dataHome = QDir(sandbox.path()).filePath(QStringLiteral("xdg-data"));
    sandbox.env().remove(QStringLiteral("TOLV_DATA_FOLDER"));
    sandbox.env().remove(QStringLiteral("TOLV_DATABASE_FILE"));
    sandbox.env().insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    HostProcess& host = sandbox.start({}, hosttest::buildDir() + QStringLiteral("/tolv_pos"));
    ASSERT_TRUE(host.waitForOutput(kShown, 30000)) << host.out().constData() << host.err().constData();
    host.send("close");
    ASSERT_TRUE(host.finish(30000));
    EXPECT_TRUE(QFileInfo::exists(dataHome + QStringLiteral("/TOLV/TOLV POS/tolv.db")))
        << QDir(dataHome).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(dataHome + QStringLiteral("/tolv_pos")));
}

// The self-update against the real tolv_cloud serving an update folder: a newer build is
// found, downloaded and verified; a corrupted one is refused with nothing replaced; a
// stalled download times out; the till, started from a copy of the install folder,
// installs the verified build at start-up and comes back on it; an install that fails
// every time is tried twice and given up; a new build that does not start is rolled back.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

#include "features/desktop_update/data/update_files.h"
#include "platform/net/http_client.h"
#include "tests/support/async_helpers.h"
#include "tests/e2e/e2e_till.h"
#include "tests/support/cloud_fixture.h"
#include "tests/support/failures.h"
#include "tests/support/http_responder.h"

#ifdef Q_OS_UNIX
#include <sys/types.h>
#include <unistd.h>
#endif

namespace tolv {
namespace {


// A missing or unreadable file reads as empty bytes, so the tests can poll a log before its writer
// has created it. Empty and absent look the same here, which is why SetUp asserts that the packed
// installer is not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates, so publishing again replaces the old manifest. True means the
// whole of the bytes was accepted, not just that the file opened.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The target should be a fresh folder: QFile::copy refuses to overwrite, and the first file that
// cannot be copied ends the walk with a partial tree left behind. Hidden entries are not in the
// filter and are not copied.
bool copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    // Folders are listed along with files because QFile::copy makes no parent folder: each one has
    // to exist in the target before its files arrive.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// An install folder: tolv_pos, its install program and data/, with the build marker.
bool makeInstall(const QString& folder, int build) {
    const QString b = e2e::buildDir();
    if (!copyTree(b + "/data", folder + "/data")) return false;
    for (const char* program : {"tolv_pos", "tolv_update_install"}) {
        if (!QFile::copy(b + "/" + program, folder + "/" + program)) return false;
        QFile::setPermissions(folder + "/" + program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The marker goes in last, over one that the copied data/ may hold. One argument fills both
    // places: build 39 gives build 39 and version 1.0.39. The space after the colon matters, since
    // the tests search the marker for the text "build": 38.
    return writeAll(folder + "/data/build.json",
                    QStringLiteral("{\"build\": %1, \"version\": \"1.0.%1\"}\n").arg(build).toUtf8());
}

// With -C and "." the entries are relative to the install folder, so tolv_pos and data/ sit at the
// top of the archive. A tar that cannot start, runs over a minute or exits with an error gives
// false.
bool pack(const QString& folder, const QString& archive) {
    QProcess tar;
    tar.start("tar", {"-cf", archive, "-C", folder, "."});
    return tar.waitForFinished(60'000) && tar.exitCode() == 0;
}

// The pids of the tills the install program started, as its log names them.
QList<qint64> startedTills(const QByteArray& log) {
    QList<qint64> pids;
    // The phrase is tied to the install program's log wording. If that changes, the list comes
    // back empty and the clean-up built on it ends no till.
    static const QRegularExpression started(QStringLiteral("started the till again \\(pid (\\d+)\\)"));
    for (auto it = started.globalMatch(QString::fromUtf8(log)); it.hasNext();) pids << it.next().captured(1).toLongLong();
    return pids;
}

// The guard matters: kill() with 0 signals the caller's own process group and with -1 almost every
// process of the user, and 0 is what a pid still holds when no restart was seen. The signal is
// sent without waiting for the process to end.
void endProcess(qint64 pid) {
#ifdef Q_OS_UNIX
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
#endif
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    // One above the 38 that files() reports as running. Several expectations and command lines
    // spell out 39 or 1.0.39, so they change together with this number.
    static constexpr int kNewBuild = 39;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        served_ = dir_.filePath("served");
        QDir().mkpath(served_);
        // The new build: this build with another number in its marker, packed as the
        // Linux installer.
        const QString staged = dir_.filePath("newbuild");
        ASSERT_TRUE(makeInstall(staged, kNewBuild));
        // The number fills both places, giving TolvPOS-Setup-1.0.39+39.tar. The same name is used
        // in the manifest and to count downloads in the cloud's log.
        installerName_ = QStringLiteral("TolvPOS-Setup-1.0.%1+%1.tar").arg(kNewBuild);
        QProcess tar;
        tar.start("tar", {"-cf", QDir(served_).filePath(installerName_), "-C", staged, "."});
        ASSERT_TRUE(tar.waitForFinished(60'000) && tar.exitCode() == 0) << tar.readAllStandardError().toStdString();
        installer_ = readAll(QDir(served_).filePath(installerName_));
        ASSERT_FALSE(installer_.isEmpty());
        // The digest is taken from the archive as read back from disk, and the manifest is in
        // place before the cloud starts serving the folder.
        publish(installerName_, sha256Hex(installer_));

        testsupport::CloudProcess::Options o;
        o.serveArguments = {"--update-dir", served_};
        cloud_ = std::make_unique<testsupport::CloudProcess>(o);
        ASSERT_TRUE(cloud_->started()) << cloud_->error().toStdString();
        local_ = dir_.filePath("localappdata");
    }

    // The digest is written in upper case while sha256Hex gives lower case, so a download passes
    // its check only if the comparison ignores case. The installer may be a bare file name,
    // resolved beside the manifest, or a full URL on another server, as in the stalled download.
    void publish(const QString& installer, const QString& sha256, int build = kNewBuild) {
        QJsonObject manifest{{"version", QStringLiteral("1.0.%1").arg(build)},
                             {"build", build},
                             {"installer", installer},
                             {"sha256", sha256.toUpper()},
                             {"notes", "End-to-end build"}};
        ASSERT_TRUE(writeAll(QDir(served_).filePath("version.json"), QJsonDocument(manifest).toJson()));
    }

    QString manifestUrl() const { return cloud_->baseUrl() + "/desktop/version.json"; }

    // The updater as the test process drives it, posing as build 38 so that 39 counts as newer.
    // The idle limit is a parameter so that the stall test can wait half a second instead of
    // thirty.
    UpdateFiles files(const QString& installDir, async::Duration idle = async::Duration(30'000)) {
        UpdateSettings s;
        s.manifestUrl = QUrl(manifestUrl());
        s.running = {38, "1.0.38"};
        // A started till reaches this same folder through LOCALAPPDATA, so a build downloaded here
        // is the one that till finds pending.
        s.updatesDir = updatesDir();
        s.installDir = installDir;
        s.downloadIdleTimeout = idle;
        UpdateHooks hooks;
        // These tests use the updater for the manifest and the download alone; a launch from
        // within it would throw instead of starting an installer.
        hooks.launch = [](const InstallerCommand&) { throw std::logic_error("not in this test"); };
        return UpdateFiles(s, std::make_shared<net::HttpClient>(), hooks);
    }
    QString updatesDir() const { return QDir(local_).filePath("TolvPOS/updates"); }
    // The log lies beside the updates folder, not in it, so it outlives the clearing of that
    // folder. cleanPath takes out the ".." because on Unix a path through updates/.. stops
    // resolving once updates is gone.
    QString installLog() const { return QDir::cleanPath(updatesDir() + "/../install.log"); }
    // The log keeps growing over several starts with the same data folder, so the tests count how
    // often a line occurs and not just whether it is there.
    QByteArray tillLog() const { return readAll(dir_.filePath("appdata/tolv_pos.log")); }

    // The inherited environment keeps what programs need to run, while the data, update and
    // runtime folders are pointed into the temporary folder. The cloud must be running first, as
    // its address, database and PIN suffix are read here. The install program and the tills it
    // starts inherit these values too.
    QProcessEnvironment tillEnvironment() const {
        const QString runtime = dir_.filePath("runtime");
        QDir().mkpath(runtime);
        // The runtime folder is expected to be accessible to its owner alone, and Qt warns about
        // wider permissions.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("TMPDIR", runtime);
        env.insert("LOCALAPPDATA", local_);
        env.insert("TOLV_DATA_FOLDER", dir_.filePath("appdata"));
        env.insert("TOLV_DATABASE_FILE", cloud_->databasePath());
        env.insert("TOLV_FUNCTIONS_BASE_URL", cloud_->baseUrl());
        env.insert("TOLV_PIN_SUFFIX", cloud_->pinSuffix());
        env.insert("TOLV_UPDATE_MANIFEST_URL", manifestUrl());
        return env;
    }

    // Starts the till of the install folder and waits for it to end, as it does when it
    // hands over to its install program.
    void runTillUntilItHandsOver(const QString& install) {
        QProcess till;
        till.setProcessEnvironment(tillEnvironment());
        till.setWorkingDirectory(install);
        till.start(install + "/tolv_pos", {});
        ASSERT_TRUE(till.waitForStarted(10'000));
        // The till's end is not the end of the install: the install program goes on by itself, so
        // callers wait on its log before they look at the folder.
        ASSERT_TRUE(till.waitForFinished(30'000)) << "the till ends so that its installer can run";
        EXPECT_EQ(till.exitCode(), 0) << till.readAllStandardError().toStdString();
    }

    // Downloads the published build into the update folder, as the till's check does.
    void downloadPublished(const QString& install) {
        // The updater object ends with this method. What the till later picks up is what lies on
        // disk: the installer and the pending file.
        UpdateFiles f = files(install);
        const auto manifest = testsupport::await(f.fetchUpdateManifest());
        ASSERT_TRUE(manifest);
        testsupport::await(f.downloadUpdate(*manifest), std::chrono::seconds(60));
    }

    // Counts over the cloud's whole log, so the fetch made by downloadPublished is included: the
    // count is 1 after it and must stay 1 if the till does not download again.
    int installerFetches() {
        return int(cloud_->log().count(QStringLiteral("Update file GET %1 to").arg(installerName_)));
    }

    // Ends every till the install program started when the test ends.
    struct EndTills {
        // The log is read when the struct is destroyed, so tills restarted late in the test are
        // found as well. As a local of the test it also runs after a failed ASSERT, and before the
        // fixture removes the folder that holds the log.
        const UpdateEndToEnd* test;
        ~EndTills() {
            for (qint64 pid : startedTills(readAll(test->installLog()))) endProcess(pid);
        }
    };

    QTemporaryDir dir_;
    QString served_;
    QString local_;
    QString installerName_;
    QByteArray installer_;
    // Declared last so that it is destroyed first: the cloud stops before dir_ deletes the folder
    // it serves from.
    std::unique_ptr<testsupport::CloudProcess> cloud_;
};

TEST_F(UpdateEndToEnd, FindsDownloadsAndVerifiesTheNewerBuildAndRefusesACorruptedOne) {
    UpdateFiles f = files(dir_.filePath("install"));
    const auto manifest = testsupport::await(f.fetchUpdateManifest());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->build, kNewBuild);
    EXPECT_EQ(manifest->installerUrl.toString(), cloud_->baseUrl() + "/desktop/" + installerName_);
    testsupport::await(f.downloadUpdate(*manifest), std::chrono::seconds(60));
    EXPECT_EQ(readAll(f.installerFile(*manifest)), installer_);
    // The bytes are kept to compare after the refused download. This file is compact JSON, without
    // the space after the colon that the build marker has.
    const QByteArray pending = readAll(f.pendingFile());
    EXPECT_TRUE(pending.contains("\"build\":39")) << pending.toStdString();

    // A build 40 whose published file is not what the manifest's digest says.
    const QString corruptName = "TolvPOS-Setup-1.0.40+40.tar";
    QByteArray corrupt = installer_;
    // One changed byte in the middle keeps the name and the length plausible, so the digest is
    // what gives the file away.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5a);
    ASSERT_TRUE(writeAll(QDir(served_).filePath(corruptName), corrupt));
    // The digest is that of the intact installer, so build 40 is announced properly and the
    // refusal comes after the download, not from the manifest.
    publish(corruptName, sha256Hex(installer_), 40);
    const auto newer = testsupport::await(f.fetchUpdateManifest());
    ASSERT_TRUE(newer);
    EXPECT_STREQ(testsupport::failureOf<UpdateFormatError>(f.downloadUpdate(*newer), std::chrono::seconds(60)).what(),
                 "Downloaded update failed its checksum");
    EXPECT_EQ(readAll(f.pendingFile()), pending) << "the verified build stays pending";
    EXPECT_EQ(readAll(f.installerFile(*manifest)), installer_);
    EXPECT_FALSE(QFile::exists(f.installerFile(*newer)));
    // The partial file must be gone too, not just the one under the final name.
    EXPECT_FALSE(QFile::exists(f.installerFile(*newer) + ".part"));

    // The cloud serves the manifest and the file it names, nothing else of the folder.
    for (const char* path : {"/desktop/TolvPOS-Setup-1.0.39+39.tar", "/desktop/", "/desktop/../version.json",
                             "/desktop/.hidden"}) {
        // The manifest now names build 40, so the installer of build 39 gets a 404 although it
        // still lies in the served folder. Before the second publish that first path would have
        // been served.
        const auto reply = testsupport::sendRaw(QUrl(cloud_->baseUrl() + path), "GET", {}, {});
        EXPECT_EQ(reply.httpStatus, 404) << path;
    }
}

TEST_F(UpdateEndToEnd, AStalledDownloadTimesOut) {
    testsupport::HttpResponder stalling([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        r.never = true;
        return r;
    });
    // The manifest still comes from the cloud; its full URL sends just the download to the server
    // that never answers. The digest plays no part, as no byte arrives to be checked.
    publish(stalling.baseUrl() + "/setup.tar", sha256Hex(installer_));
    UpdateFiles f = files(dir_.filePath("install"), async::Duration(500));
    const auto manifest = testsupport::await(f.fetchUpdateManifest());
    ASSERT_TRUE(manifest);
    const net::NetException e = testsupport::failureOf<net::NetException>(f.downloadUpdate(*manifest));
    EXPECT_TRUE(e.timedOut()) << e.text().toStdString();
    // A pending file left here would make the next start try to install something that was never
    // received.
    EXPECT_FALSE(QFile::exists(f.pendingFile()));
}

TEST_F(UpdateEndToEnd, TheInstallProgramReplacesNothingForAnArchiveThatIsAlteredOrIncomplete) {
    const QString install = dir_.filePath("install");
    ASSERT_TRUE(makeInstall(install, 38));
    const QByteArray tillProgram = readAll(install + "/tolv_pos");
    const QString incomplete = dir_.filePath("incomplete.tar");
    {
        QProcess tar;
        // Just the program is packed, so the archive unpacks without error yet has no data/
        // folder.
        tar.start("tar", {"-cf", incomplete, "-C", install, "tolv_pos"});
        ASSERT_TRUE(tar.waitForFinished(60'000) && tar.exitCode() == 0);
    }
    // A build whose data/ lacks the application library, and one that is another build.
    const QString noLibrary = dir_.filePath("nolib");
    ASSERT_TRUE(makeInstall(noLibrary, kNewBuild));
    ASSERT_TRUE(QFile::remove(noLibrary + "/data/libapp.so"));
    ASSERT_TRUE(pack(noLibrary, dir_.filePath("nolib.tar")));
    const QString otherBuild = dir_.filePath("other");
    // The archive is complete but its marker says 40, while the command line below announces 39.
    ASSERT_TRUE(makeInstall(otherBuild, kNewBuild + 1));
    ASSERT_TRUE(pack(otherBuild, dir_.filePath("other.tar")));
    struct Case {
        const char* what;
        QString archive;
        QString sha256;
    };
    // The first case pairs a good archive with a wrong digest. The others carry the true digest of
    // their own archive, so they get past the checksum and have to be refused for what they
    // contain.
    const Case cases[] = {
        {"another digest", QDir(served_).filePath(installerName_), sha256Hex("something else")},
        {"no data folder in it", incomplete, sha256Hex(readAll(incomplete))},
        {"no application library in data/", dir_.filePath("nolib.tar"), sha256Hex(readAll(dir_.filePath("nolib.tar")))},
        {"another build than announced", dir_.filePath("other.tar"), sha256Hex(readAll(dir_.filePath("other.tar")))},
    };
    for (const Case& c : cases) {
        QProcess program;
        // The install program runs from the very folder it would replace, without --restart, so no
        // till is started and the folder can be compared as soon as it exits.
        program.start(install + "/tolv_update_install",
                      {"--archive", c.archive, "--sha256", c.sha256, "--build", "39", "--version", "1.0.39",
                       "--install-dir", install, "--silent"});
        ASSERT_TRUE(program.waitForFinished(60'000)) << c.what;
        EXPECT_EQ(program.exitCode(), 1) << c.what;
        // The builds made by makeInstall share the same program bytes, so the marker is what tells
        // 38 from 39. All cases use this one folder, so each refusal must leave it whole for the
        // next.
        EXPECT_TRUE(readAll(install + "/data/build.json").contains("\"build\": 38")) << c.what;
        EXPECT_TRUE(QFile::exists(install + "/data/libapp.so")) << c.what;
        EXPECT_EQ(readAll(install + "/tolv_pos"), tillProgram) << c.what;
        EXPECT_FALSE(QDir(install + "/.update-staging").exists()) << c.what;
        EXPECT_FALSE(QDir(install + "/.update-old").exists()) << c.what;
    }
}

TEST_F(UpdateEndToEnd, AnInstallThatFailsEveryTimeIsTriedTwiceNotFetchedAgainAndToldOnce) {
    const QString install = dir_.filePath("install");
    ASSERT_TRUE(makeInstall(install, 38));
    // Build 39 as published lacks its application library: every install refuses it.
    const QString broken = dir_.filePath("nolib");
    ASSERT_TRUE(makeInstall(broken, kNewBuild));
    ASSERT_TRUE(QFile::remove(broken + "/data/libapp.so"));
    ASSERT_TRUE(pack(broken, QDir(served_).filePath(installerName_)));
    // The altered archive keeps the installer's name, so its digest has to be published anew. With
    // the old one the download would fail its checksum and no install would be tried.
    publish(installerName_, sha256Hex(readAll(QDir(served_).filePath(installerName_))));
    downloadPublished(install);
    ASSERT_EQ(installerFetches(), 1);

    EndTills endTills{this};
    runTillUntilItHandsOver(install);
    // Two installs fail; the till then starts on its own build, tells, and checks again.
    const char* given = "Desktop update: version 1.0.39 (build 39) is not offered again";
    // The long limit covers two full rounds of hand-over, refused install and restart before the
    // till settles on build 38.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tillLog().contains(given); }, std::chrono::seconds(120)))
        << readAll(installLog()).toStdString() << tillLog().toStdString();
    const QString log = QString::fromUtf8(readAll(installLog()));
    EXPECT_EQ(log.count("install failed: the archive holds no application library data/libapp.so"), 2) << log.toStdString();
    // The manifest still offers build 39, so the count shows that the till remembers the failed
    // build and does not fetch it again.
    EXPECT_EQ(installerFetches(), 1) << "not downloaded again";
    EXPECT_EQ(QString::fromUtf8(tillLog()).count("could not be installed; the till keeps version 1.0.38"), 1);
    EXPECT_TRUE(readAll(install + "/data/build.json").contains("\"build\": 38"));
    EXPECT_TRUE(QFile::exists(install + "/data/libapp.so")) << "the running build starts as before";
    EXPECT_FALSE(QDir(install + "/.update-staging").exists());
    EXPECT_FALSE(QDir(updatesDir()).exists()) << "the refused installer is not kept";

    // The next start neither tries it nor tells again.
    const QList<qint64> tills = startedTills(readAll(installLog()));
    for (qint64 pid : tills) endProcess(pid);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Signal 0 delivers nothing and just asks whether the process exists. The earlier tills
        // must be gone before the next start, or two tills would share one data folder and write
        // to the same log.
        return std::all_of(tills.begin(), tills.end(), [](qint64 pid) { return ::kill(pid_t(pid), 0) != 0; });
    })) << "the till before ends";
    QProcess till;
    till.setProcessEnvironment(tillEnvironment());
    till.start(install + "/tolv_pos", {});
    ASSERT_TRUE(till.waitForStarted(10'000));
    // The earlier run wrote this line once and the log is kept, so a count of 2 means that the new
    // start has reached the same decision. The message about the failed install must still stand
    // at 1 after it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return QString::fromUtf8(tillLog()).count(given) == 2; },
                                       std::chrono::seconds(30)))
        << tillLog().toStdString();
    till.terminate();
    till.waitForFinished(10'000);
    EXPECT_EQ(QString::fromUtf8(tillLog()).count("could not be installed; the till keeps version 1.0.38"), 1);
    EXPECT_EQ(installerFetches(), 1);
}

TEST_F(UpdateEndToEnd, ANewBuildThatDoesNotStartIsRolledBackAndThePreviousBuildRuns) {
    const QString install = dir_.filePath("install");
    ASSERT_TRUE(makeInstall(install, 38));
    const QByteArray oldProgram = readAll(install + "/tolv_pos");
    // Build 39 is complete, but its till ends at once.
    const QString broken = dir_.filePath("nostart");
    ASSERT_TRUE(makeInstall(broken, kNewBuild));
    // The script takes the program's place before packing, so the archive passes the digest,
    // content and build checks and the failure shows only when the new till is started.
    ASSERT_TRUE(writeAll(broken + "/tolv_pos", "#!/bin/sh\nexit 3\n"));
    QFile::setPermissions(broken + "/tolv_pos", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString archive = dir_.filePath("nostart.tar");
    ASSERT_TRUE(pack(broken, archive));

    EndTills endTills{this};
    // No download came before this, so the folder for the log does not exist yet.
    QDir().mkpath(QFileInfo(installLog()).absolutePath());
    QProcess program;
    // The restarted till inherits this environment; without it, it would not use the test's cloud
    // and folders.
    program.setProcessEnvironment(tillEnvironment());
    program.start(install + "/tolv_update_install",
                  {"--archive", archive, "--sha256", sha256Hex(readAll(archive)), "--build", "39", "--version", "1.0.39",
                   "--install-dir", install, "--silent", "--restart", "--log", installLog()});
    ASSERT_TRUE(program.waitForFinished(60'000));
    // A rollback counts as a failed install even though a till is running again afterwards.
    EXPECT_EQ(program.exitCode(), 1);
    const QByteArray log = readAll(installLog());
    EXPECT_TRUE(log.contains("the new build 39 ended before it showed its first page; the previous build is put back"))
        << log.toStdString();
    // Unlike in the other tests the two programs differ here, so equal bytes prove that the old
    // one was put back.
    EXPECT_EQ(readAll(install + "/tolv_pos"), oldProgram);
    EXPECT_TRUE(readAll(install + "/data/build.json").contains("\"build\": 38"));
    EXPECT_FALSE(QDir(install + "/.update-old").exists());
    EXPECT_FALSE(QDir(install + "/.update-staging").exists());
    // The phrase must occur once, although both the broken build and the previous one are started.
    ASSERT_EQ(startedTills(log).size(), 1) << log.toStdString();
    // The broken build is a bare script that writes no till log, so this line can only come from
    // the previous build.
    EXPECT_TRUE(testsupport::waitUntil([&] { return tillLog().contains("TOLV POS build 38 (version 1.0.38) starting"); },
                                       std::chrono::seconds(30)))
        << tillLog().toStdString();
}

TEST_F(UpdateEndToEnd, TheTillInstallsTheVerifiedBuildAtStartUpAndComesBackOnIt) {
    const QString install = dir_.filePath("install");
    ASSERT_TRUE(makeInstall(install, 38));
    const QByteArray oldProgram = readAll(install + "/tolv_pos");
    {
        UpdateFiles f = files(install);
        const auto manifest = testsupport::await(f.fetchUpdateManifest());
        ASSERT_TRUE(manifest);
        testsupport::await(f.downloadUpdate(*manifest), std::chrono::seconds(60));
    }

    runTillUntilItHandsOver(install);

    const QString log = QDir::cleanPath(updatesDir() + "/../install.log");
    // Stays 0 until the log names a pid, which both keeps the wait going and makes endProcess do
    // nothing if no till came back.
    qint64 newPid = 0;
    const QRegularExpression started(QStringLiteral("started the till again \\(pid (\\d+)\\)"));
    const bool restarted = testsupport::waitUntil(
        [&] {
            const auto m = started.match(QString::fromUtf8(readAll(log)));
            if (m.hasMatch()) newPid = m.captured(1).toLongLong();
            return newPid > 0;
        },
        std::chrono::seconds(60));
    // Declared ahead of the assertions so that the restarted till is ended even when one of them
    // fails. It holds a reference and reads the pid at the end of the test.
    struct EndTill {
        qint64& pid;
        ~EndTill() { endProcess(pid); }
    } endTill{newPid};
    ASSERT_TRUE(restarted) << readAll(log).toStdString();

    EXPECT_TRUE(readAll(install + "/data/build.json").contains("\"build\": 39"));
    EXPECT_EQ(readAll(install + "/tolv_pos"), oldProgram) << "the same program, installed anew";
    EXPECT_FALSE(QDir(install + "/.update-staging").exists());
    EXPECT_FALSE(QDir(install + "/.update-old").exists());
    EXPECT_TRUE(readAll(log).contains("build 39 showed its first page")) << readAll(log).toStdString();
    // The new build starts, sees its own build pending and clears the update folder.
    EXPECT_TRUE(testsupport::waitUntil([&] { return tillLog().contains("TOLV POS build 39 (version 1.0.39) starting"); },
                                       std::chrono::seconds(30)))
        << tillLog().toStdString();
    // Clearing happens some time after the start is logged, so it gets a wait of its own. A folder
    // left in place would have the build found pending again at the next start.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QDir(updatesDir()).exists(); }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace tolv

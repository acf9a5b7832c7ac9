/*
 * Runs the real update file handling against a local HTTP responder and a temporary folder, with
 * launching, exiting, quiescing and logging replaced by hooks that only record. The tests follow
 * an update from the manifest through a verified download and its pending record to the start of
 * the installer, now or at the next start of the till. Building a second UpdateFiles over the same
 * folders plays a restart, which shows what survives on disk. Failures are checked for what they
 * leave behind as much as for the error they give.
 */
#include "features/desktop_update/data/update_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "platform/net/http_client.h"
#include "tests/support/async_helpers.h"
#include "tests/support/failures.h"
#include "tests/support/http_responder.h"

namespace tolv {
namespace {

using testsupport::HttpReply;
using testsupport::HttpRequest;

// Gives the SHA-256 in lower-case hex, the form in which these tests put digests into manifests
// and pending records.
QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Creates the parent folders first, because the update folder does not exist at the start and
    // some tests see it deleted.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed assertion leaves only this helper: the test is marked as failed but its caller goes
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that is missing or cannot be opened reads as empty bytes, so compare against content that
// is not empty or check for existence separately.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdateFilesTest : public ::testing::Test {
protected:
    // 16 bytes repeated 4,000 times, 64,000 bytes in all.
    const QByteArray installer_ = QByteArray("installer bytes ").repeated(4000);

    // Each call replaces the previous object, so a reference from an earlier call is dead after
    // the next one. The folders stay the same, which makes a second call act like a restart of the
    // till.
    UpdateFiles& files(async::Duration idle = async::Duration(30'000)) {
        UpdateSettings s;
        s.manifestUrl = QUrl(responder_.baseUrl() + "/desktop/version.json");
        s.running = {38, "1.0.38"};
        s.updatesDir = dir_.filePath("TolvPOS/updates");
        s.installDir = dir_.filePath("install");
        s.downloadIdleTimeout = idle;
        UpdateHooks hooks;
        hooks.launch = [this](const InstallerCommand& c) {
            // Noted before the possible throw, so a start that fails still shows up among the
            // events.
            events_ << "launch";
            launched_.push_back(c);
            if (launchFails_) throw std::runtime_error("cannot start");
        };
        // Only records the code. The process lives on, so a test can go on after an installation
        // that would have ended the till.
        hooks.exit = [this](int code) { events_ << QStringLiteral("exit %1").arg(code); };
        hooks.quiesce = [this] {
            events_ << "quiesce";
            return async::makeReady();
        };
        hooks.log = [this](const QString& line) { log_ << line; };
        files_ = std::make_unique<UpdateFiles>(s, std::make_shared<net::HttpClient>(), hooks);
        return *files_;
    }

    // Passing no bytes means the standard installer. The digest is taken from the bytes given
    // here, not from what the responder serves, so the two can be made to disagree.
    UpdateManifest manifest(qint64 build = 39, const QByteArray& bytes = {}) {
        UpdateManifest m;
        m.version = QStringLiteral("1.0.%1").arg(build);
        m.build = build;
        m.installerUrl = QUrl(responder_.baseUrl() + "/desktop/setup");
        m.sha256 = hex(bytes.isEmpty() ? installer_ : bytes);
        return m;
    }

    void serveInstaller(const QByteArray& bytes) {
        // The bytes are captured by value because the handler goes on answering after this
        // function has returned.
        responder_.setHandler([bytes](const HttpRequest& r) {
            if (r.path.startsWith("/desktop/setup")) return HttpReply{200, bytes, "application/octet-stream"};
            return HttpReply{404, "{}"};
        });
    }

    int installerRequests() const {
        int n = 0;
        // Each comparison adds 0 or 1. Requests answered by any handler count, whatever the reply
        // was.
        for (const auto& r : responder_.requests()) n += r.path.startsWith("/desktop/setup");
        return n;
    }

    // Needs a files() call beforehand, as files_ is null until then; the same goes for
    // updatesDir().
    void writePending(const QString& body) { writeFile(files_->pendingFile(), body.toUtf8()); }
    QString updatesDir() const { return files_->settings().updatesDir; }

    // The folder and the responder are declared before files_, so the object that uses them is
    // destroyed first.
    QTemporaryDir dir_;
    testsupport::HttpResponder responder_;
    std::unique_ptr<UpdateFiles> files_;
    QStringList events_;
    QStringList log_;
    std::vector<InstallerCommand> launched_;
    bool launchFails_ = false;
};

TEST_F(UpdateFilesTest, ManifestIsAskedWithoutCacheAndReadByStatusAndKind) {
    struct Case {
        int status;
        QByteArray body;
        bool manifest;  // else none
    };
    // Only a 200 with a complete object gives a manifest. A 404 gives none even with a valid body,
    // and so do a JSON array and an object that lacks required members.
    const Case cases[] = {
        {200, R"({"version":"1.0.39","build":39,"installer":"setup","sha256":"AA"})", true},
        {404, R"({"version":"1.0.39","build":39,"installer":"setup","sha256":"AA"})", false},
        {200, "[1,2]", false},
        {200, R"({"version":"1.0.39"})", false},
    };
    for (const Case& c : cases) {
        // The handler refers to the loop's case, which works because the fetch is awaited within
        // the same pass.
        responder_.setHandler([&](const HttpRequest&) { return HttpReply{c.status, c.body}; });
        const auto m = testsupport::await(files().fetchUpdateManifest());
        EXPECT_EQ(m.has_value(), c.manifest) << c.body.toStdString();
        if (m) {
            // The relative name "setup" is resolved against the manifest's own address,
            // /desktop/version.json, which gives /desktop/setup.
            EXPECT_EQ(m->installerUrl.toString(), responder_.baseUrl() + "/desktop/setup");
        }
    }
    const HttpRequest& last = responder_.requests().back();
    EXPECT_EQ(last.headers.value("cache-control"), "no-cache");
    // The recorded path still carries its query, so a host is put in front to let QUrl split the
    // two. Of the parameter t only the presence is tested, not its value.
    const QUrl asked(QStringLiteral("http://x") + QString::fromUtf8(last.path));
    EXPECT_EQ(asked.path(), "/desktop/version.json");
    EXPECT_FALSE(QUrlQuery(asked).queryItemValue("t").isEmpty());

    // JSON of the wrong kind means no manifest, but a body that cannot be parsed at all is an
    // error.
    responder_.setHandler([](const HttpRequest&) { return HttpReply{200, "<html>"}; });
    EXPECT_THROW(testsupport::await(files().fetchUpdateManifest()), UpdateFormatError) << "a body that is not JSON";
}

TEST_F(UpdateFilesTest, DownloadVerifiesRecordsThePendingUpdateAndRemovesOtherInstallers) {
    serveInstaller(installer_);
    UpdateFiles& f = files();
    const UpdateManifest m = manifest();
    // This name follows the installer pattern of version, plus sign and build, so the download
    // clears it away. A file with another kind of name must survive.
    const QString older = QDir(updatesDir()).filePath("TolvPOS-Setup-1.0.37+37" + installerSuffix());
    writeFile(older, "old");
    writeFile(QDir(updatesDir()).filePath("notes.txt"), "kept");
    testsupport::await(f.downloadUpdate(m));

    EXPECT_EQ(readFile(f.installerFile(m)), installer_);
    EXPECT_TRUE(f.installerFile(m).endsWith("TolvPOS-Setup-1.0.39+39" + installerSuffix()));
    // The .part file holds the bytes while they arrive; after a good download only the final name
    // is left.
    EXPECT_FALSE(QFile::exists(f.installerFile(m) + ".part"));
    // Pins the member order and the compact form of the record. The two arguments are filled in
    // together, so a percent sign in the path would not be taken for a place marker.
    EXPECT_EQ(QString::fromUtf8(readFile(f.pendingFile())).trimmed(),
              QStringLiteral("{\"build\":39,\"version\":\"1.0.39\",\"path\":\"%1\",\"sha256\":\"%2\"}")
                  .arg(f.installerFile(m), m.sha256));
    EXPECT_FALSE(QFile::exists(older));
    EXPECT_TRUE(QFile::exists(QDir(updatesDir()).filePath("notes.txt")));
    EXPECT_TRUE(testsupport::await(f.hasVerifiedDownload(m)));

    // Present and verified: nothing is fetched again, the record is rewritten.
    QFile::remove(f.pendingFile());
    testsupport::await(f.downloadUpdate(m));
    EXPECT_EQ(installerRequests(), 1);
    EXPECT_TRUE(QFile::exists(f.pendingFile()));
}

TEST_F(UpdateFilesTest, CorruptOrRefusedDownloadsLeaveTheEarlierUpdateUntouched) {
    serveInstaller(installer_);
    UpdateFiles& f = files();
    const UpdateManifest good = manifest(39);
    testsupport::await(f.downloadUpdate(good));
    // The exact bytes are kept to show at the end that neither failure below rewrote the record.
    const QByteArray record = readFile(f.pendingFile());

    UpdateManifest corrupt = manifest(40);
    // The responder still sends the standard installer, so the bytes arrive whole but do not match
    // this digest.
    corrupt.sha256 = hex("something else");
    EXPECT_STREQ(testsupport::failureOf<UpdateFormatError>(f.downloadUpdate(corrupt)).what(),
                 "Downloaded update failed its checksum");
    EXPECT_FALSE(QFile::exists(f.installerFile(corrupt) + ".part"));
    EXPECT_FALSE(QFile::exists(f.installerFile(corrupt)));

    responder_.setHandler([](const HttpRequest&) { return HttpReply{403, "no"}; });
    // A refusal by status has its own error type, which carries the address asked as well as the
    // status.
    const UpdateHttpError refused = testsupport::failureOf<UpdateHttpError>(f.downloadUpdate(manifest(41)));
    EXPECT_STREQ(refused.what(), "HTTP 403");
    EXPECT_EQ(refused.url(), manifest(41).installerUrl);

    EXPECT_EQ(readFile(f.pendingFile()), record);
    EXPECT_EQ(readFile(f.installerFile(good)), installer_);
}

TEST_F(UpdateFilesTest, AStalledDownloadFailsAfterTheIdleTimeOut) {
    responder_.setHandler([](const HttpRequest&) {
        HttpReply r;
        // The responder accepts the request and never answers, so only the idle limit can end the
        // download.
        r.never = true;
        return r;
    });
    // 300 ms keeps the test short, and it appears in the message as 0.3 s.
    UpdateFiles& f = files(async::Duration(300));
    const net::NetException e = testsupport::failureOf<net::NetException>(f.downloadUpdate(manifest()));
    EXPECT_TRUE(e.timedOut());
    EXPECT_TRUE(e.text().contains("no data for 0.3 s")) << e.text().toStdString();
    EXPECT_FALSE(QFile::exists(f.pendingFile()));
}

TEST_F(UpdateFilesTest, InstallNowQuiescesCountsTheStartLaunchesSilentlyAndExits) {
    serveInstaller(installer_);
    UpdateFiles& f = files();
    const UpdateManifest m = manifest();
    // No download was made before, so this one call fetches and verifies the installer first and
    // then installs it.
    testsupport::await(f.installDownloadedUpdateAndExit(m));
    EXPECT_EQ(events_, (QStringList{"quiesce", "launch", "exit 0"})) << "downloaded first, since nothing was there";
    ASSERT_EQ(launched_.size(), 1u);
#ifdef Q_OS_WIN
    EXPECT_EQ(launched_[0].program, f.installerFile(m));
    EXPECT_EQ(launched_[0].arguments, windowsSilentSwitches());
#else
    EXPECT_TRUE(launched_[0].program.endsWith("/install/tolv_update_install"));
    const QStringList& a = launched_[0].arguments;
    // The first eight arguments are pinned in order; the later options are tested only for being
    // there.
    EXPECT_EQ(a.mid(0, 8), (QStringList{"--archive", f.installerFile(m), "--sha256", m.sha256, "--build", "39",
                                        "--version", "1.0.39"}));
    for (const char* option : {"--silent", "--force-close", "--restart", "--close-pid"})
        EXPECT_TRUE(a.contains(option)) << option;
#endif
    // The start is counted in a file of its own, from which a later start of the till can tell
    // that an installer ran without success.
    EXPECT_TRUE(readFile(f.attemptsFile()).contains("\"starts\":1")) << readFile(f.attemptsFile()).toStdString();

    events_.clear();
    // The installer is already on disk, so the second call goes straight to quiescing. When the
    // launch throws, the error reaches the caller and the exit hook is not called.
    launchFails_ = true;
    EXPECT_THROW(testsupport::await(f.installDownloadedUpdateAndExit(m)), std::runtime_error);
    EXPECT_EQ(events_, (QStringList{"quiesce", "launch"})) << "no exit when the installer did not start";
}

TEST_F(UpdateFilesTest, PendingUpdateAtStartUp) {
    UpdateFiles& f = files();
    EXPECT_FALSE(testsupport::await(f.installPendingUpdateIfAny())) << "no record";
    EXPECT_TRUE(launched_.empty());

    const QString installer = QDir(updatesDir()).filePath("TolvPOS-Setup-1.0.39+39" + installerSuffix());
    // The build fills %1 first; the two-argument call then fills %2 and %3 in one pass.
    const auto record = [&](qint64 build, const QString& path, const QString& sha) {
        return QStringLiteral("{\"build\":%1,\"version\":\"1.0.39\",\"path\":\"%2\",\"sha256\":\"%3\"}")
            .arg(build)
            .arg(path, sha);
    };
    struct Case {
        const char* what;
        qint64 build;
        QString path;
        QString sha;
        bool starts;
    };
    const QString outside = dir_.filePath("elsewhere/TolvPOS-Setup-1.0.39+39" + installerSuffix());
    // This copy has the right bytes and digest, so only its place can be the reason for refusing
    // it.
    writeFile(outside, installer_);
    // Build 39 is above the running 38 and may start, while 38 is not newer. The dot-dot path
    // leads from TolvPOS/updates two levels up to the same outside file. It still begins with the
    // update folder's text, so comparing the unresolved path by its beginning would let it
    // through.
    const Case cases[] = {
        {"verified newer build", 39, installer, hex(installer_), true},
        {"digest does not match", 39, installer, hex("other"), false},
        {"same build as running", 38, installer, hex(installer_), false},
        {"installer outside the update folder", 39, outside, hex(installer_), false},
        {"dot-dot out of the folder", 39, updatesDir() + "/../../elsewhere/TolvPOS-Setup-1.0.39+39" + installerSuffix(),
         hex(installer_), false},
    };
    for (const Case& c : cases) {
        launched_.clear();
        // Written afresh in each pass, because the folder is removed at the end of the one before.
        writeFile(installer, installer_);
        writePending(record(c.build, c.path, c.sha));
        EXPECT_EQ(testsupport::await(f.installPendingUpdateIfAny()), c.starts) << c.what;
        EXPECT_EQ(launched_.size(), c.starts ? 1u : 0u) << c.what;
        EXPECT_EQ(QDir(updatesDir()).exists(), c.starts) << c.what << ": a discarded record takes the folder along";
        QDir(updatesDir()).removeRecursively();
    }
    EXPECT_TRUE(QFile::exists(outside)) << "nothing outside the folder is touched";
    // One line for each of the two cases whose path leads outside.
    EXPECT_EQ(log_.filter("lies outside the update folder").size(), 2);
    log_.clear();

    // A record cut off in the middle is treated differently from one that was read and refused: it
    // is logged and left on disk, and the till starts normally.
    writePending("{\"build\":39,");
    EXPECT_FALSE(testsupport::await(f.installPendingUpdateIfAny()));
    EXPECT_TRUE(QFile::exists(f.pendingFile())) << "an unreadable record stays";
    ASSERT_EQ(log_.size(), 1);
    EXPECT_TRUE(log_[0].startsWith("installPendingUpdateIfAny failed: ")) << log_[0].toStdString();

    // This is valid JSON, but the build is a string instead of a number, which also counts as
    // unreadable.
    writePending(R"({"build":"39","path":"x","sha256":"y"})");
    EXPECT_FALSE(testsupport::await(f.installPendingUpdateIfAny()));
    EXPECT_TRUE(QFile::exists(f.pendingFile()));
    EXPECT_EQ(log_.size(), 2);
}

TEST_F(UpdateFilesTest, ABuildWhoseInstallerNeverInstallsIsRetriedOnceThenGivenUpUntilAnotherBuildComes) {
    serveInstaller(installer_);
    UpdateFiles& f = files();
    const UpdateManifest m = manifest();
    // The reason is the text after "install failed: ". The later line about the restart must not
    // be taken for it.
    writeFile(f.installLogFile(), "2026-12-31T10:00:00 tolv_update_install: install failed: cannot move data aside\n"
                                  "2026-12-31T10:00:01 tolv_update_install: started the till again (pid 7)\n");
    testsupport::await(f.installDownloadedUpdateAndExit(m));  // the first start
    launched_.clear();
    // This is the second start. Nothing is given up yet: that is decided when the next call finds
    // two starts on record and the same build still pending.
    EXPECT_TRUE(testsupport::await(f.installPendingUpdateIfAny())) << "one retry at the next start";
    EXPECT_FALSE(f.gaveUpOn(m));
    EXPECT_FALSE(testsupport::await(f.installPendingUpdateIfAny())) << "then the till starts normally";
    EXPECT_EQ(launched_.size(), 1u);
    EXPECT_FALSE(QDir(updatesDir()).exists()) << "the installer is not kept";
    ASSERT_FALSE(log_.isEmpty());
    EXPECT_TRUE(log_.back().startsWith("installPendingUpdateIfAny failed: the installer of build 39 was started 2 times"))
        << log_.back().toStdString();
    EXPECT_TRUE(log_.back().contains("the install program said: cannot move data aside")) << log_.back().toStdString();
    EXPECT_TRUE(f.gaveUpOn(m));

    // Downloaded again (as the old count reset allowed), it is still given up.
    testsupport::await(f.downloadUpdate(m));
    // The download is allowed and writes a new pending record, but the count belongs to this build
    // and still stands. launched_ was cleared after the first start, so it stays at 1.
    EXPECT_FALSE(testsupport::await(f.installPendingUpdateIfAny()));
    EXPECT_EQ(launched_.size(), 1u);

    // The operator is told once, with the reason.
    const std::optional<FailedUpdate> told = f.takeUntoldFailure();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->version, "1.0.39");
    EXPECT_EQ(told->reason, "cannot move data aside");
    EXPECT_FALSE(f.takeUntoldFailure());
    // files() puts a new object in place of the one f refers to, so f must not be used from here
    // on; the lines below go through files_.
    EXPECT_FALSE(files().takeUntoldFailure()) << "nor by the next run";

    // The same number built anew is another build, with its own count.
    const QByteArray rebuilt = installer_ + "rebuilt";
    serveInstaller(rebuilt);
    // Version and build number are unchanged; only the digest differs, and that is enough for a
    // fresh count.
    const UpdateManifest again = manifest(39, rebuilt);
    EXPECT_FALSE(files().gaveUpOn(again));
    testsupport::await(files_->downloadUpdate(again));
    EXPECT_TRUE(testsupport::await(files_->installPendingUpdateIfAny()));
}

TEST(UpdateSettings, TheFolderFollowsLocalAppDataElseTheDataFolderAndTheBuildMarkerOverridesTheBuild) {
    DeploymentSettings d;
    d.dataFolder = "/srv/till";
    // Under the local application data folder the path gets a TolvPOS level of its own; under the
    // till's data folder it is just "updates".
    EXPECT_EQ(updatesDirFor(d, "/home/u/AppData"), "/home/u/AppData/TolvPOS/updates");
    EXPECT_EQ(updatesDirFor(d, ""), "/srv/till/updates");

    QTemporaryDir dir;
    EXPECT_GT(runningBuild(dir.path()).build, 0) << "the build's own number without a marker";
    // With this marker in the folder, its build and version are used instead of the ones built in.
    writeFile(dir.filePath("build.json"), R"({"build": 39, "version": "1.0.39"})");
    EXPECT_EQ(runningBuild(dir.path()).build, 39);
    EXPECT_EQ(runningBuild(dir.path()).version, "1.0.39");
}

}  // namespace
}  // namespace tolv

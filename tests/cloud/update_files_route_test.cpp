/*
 * Checks which update files tolv_cloud offers under /desktop/ and how it sends them, from a bare
 * function up to the running program. Manifests written to a temporary folder are first passed
 * straight to manifestInstallerName. The program tests then start the real process on a folder
 * with a manifest and a large installer, and talk to it over raw connections, which lets a client
 * stop reading or send two requests in a row. One of them swaps the manifest while the process
 * runs, so its later requests depend on the files as they are at that moment. The routing rules
 * are tested on an HttpRouter alone, without a process.
 */
#include "cloud/server/update_files_route.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "tests/cloud/raw_http_client.h"
#include "tests/support/cloud_fixture.h"

namespace cloud {
namespace {

TEST(UpdateFilesRoute, OnlyAPlainFileNameUnderTheManifestsFolderIsServed) {
    QTemporaryDir dir;
    // The installer is pasted into the JSON as it stands, so each case brings its own quotes and
    // can also be a bare number. Opening with WriteOnly empties the file, so a case replaces the
    // one before it, and closing it flushes the text before it is read back.
    const auto named = [&](const char* installer) {
        QFile f(QDir(dir.path()).filePath("version.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(R"({"version":"1","build":39,"sha256":"aa","installer":)") + installer + "}");
        f.close();
        return manifestInstallerName(dir.path());
    };
    struct Case {
        const char* installer;
        QString name;
    };
    // An empty name means that nothing is served. The /desktop/ prefix is dropped, so
    // "/desktop/setup.exe" gives "setup.exe", while a parent folder, a subfolder, percent-escaped
    // dots, a leading dot, a full URL and a value that is not a string all give "".
    const Case cases[] = {
        {R"("TolvPOS-Setup-1.0.39+39.tar")", "TolvPOS-Setup-1.0.39+39.tar"},
        {R"("/desktop/setup.exe")", "setup.exe"},
        {R"("../setup.exe")", ""},
        {R"("sub/setup.exe")", ""},
        {R"("%2e%2e/secret")", ""},
        {R"(".pending")", ""},
        {R"("http://elsewhere.example/desktop/setup.exe")", ""},
        {R"(7)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(named(c.installer), c.name) << c.installer;
    // A folder that does not exist gives the empty name too.
    EXPECT_EQ(manifestInstallerName(dir.filePath("missing")), "");
}

// tolv_cloud serving an update folder whose manifest names a 50 MB installer.
class UpdateFilesProgram : public ::testing::Test {
protected:
    static constexpr qint64 kInstallerBytes = 50 * 1024 * 1024;
    const QString installer_ = QStringLiteral("TolvPOS-Setup-1.0.39+39.tar");

    // Both files are written before the process starts, so it finds a complete folder.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile file(dir_.filePath(installer_));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 16 bytes x 65,536 make 1,048,576, so 50 blocks give exactly kInstallerBytes. The file
        // also ends on a whole "0123456789abcdef", which the download test looks for in the last
        // 16 bytes.
        const QByteArray block = QByteArray("0123456789abcdef").repeated(64 * 1024);  // 1 MiB
        for (qint64 written = 0; written < kInstallerBytes; written += block.size()) file.write(block);
        file.close();
        name(installer_);
        testsupport::CloudProcess::Options o;
        o.seedDemo = false;
        o.serveArguments = {"--update-dir", dir_.path()};
        cloud_ = std::make_unique<testsupport::CloudProcess>(o);
        ASSERT_TRUE(cloud_->started()) << cloud_->error().toStdString();
    }

    // Replaces the whole manifest; the text is complete on disk once the QFile is destroyed on
    // return. Quotes are added here but nothing is escaped, so the name must not contain a quote
    // or a backslash.
    void name(const QString& installer) {
        QFile manifest(dir_.filePath("version.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write(R"({"version":"1.0.39","build":39,"sha256":"aa","installer":")" + installer.toUtf8() + "\"}");
    }

    // The empty line ends the request. There is no Connection header, and HTTP/1.1 then keeps the
    // connection open, which is what lets the HEAD test send a second request on it.
    static QByteArray request(const char* method, const QString& name) {
        return QByteArray(method) + " /desktop/" + name.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }

    QTemporaryDir dir_;
    std::unique_ptr<testsupport::CloudProcess> cloud_;
};

TEST_F(UpdateFilesProgram, TenClientsThatNeverReadTheInstallerDoNotGrowTheServersMemory) {
#ifdef TOLV_SANITIZED
    GTEST_SKIP() << "it measures the server's resident memory, which the sanitizers' overhead distorts";
#endif
    const qint64 before = cloudtest::residentKb(cloud_->pid());
    ASSERT_GT(before, 0);
    // Holds the connections open until the test ends. Dropped inside the loop, each download would
    // be over before the memory is measured.
    std::vector<std::unique_ptr<cloudtest::RawHttpConnection>> stalled;
    for (int i = 0; i < 10; ++i) {
        auto c = std::make_unique<cloudtest::RawHttpConnection>();
        ASSERT_TRUE(c->open(cloud_->port()));
        // Qt stops reading from the socket once its buffer holds 4096 bytes. The rest backs up in
        // the system's socket buffers until the server can send no more, and that is the state to
        // be measured.
        c->socket().setReadBufferSize(4096);  // takes (almost) nothing off the wire
        c->send(request("GET", installer_));
        stalled.push_back(std::move(c));
    }
    // Once each has its first bytes, the server has set out to send each the whole file.
    for (const auto& c : stalled)
        ASSERT_TRUE(c->socket().bytesAvailable() > 0 || c->socket().waitForReadyRead(10'000));
    const qint64 after = cloudtest::residentKb(cloud_->pid());
    std::printf("tolv_cloud resident memory: %lld kB before, %lld kB with ten non-reading downloads of 50 MB\n",
                static_cast<long long>(before), static_cast<long long>(after));
    // The limit is 40 MB for all ten clients together, about 4 MB each, so even one full copy of
    // the installer held in memory would exceed it.
    EXPECT_LT(after - before, 40 * 1024) << "a whole copy per client would be 500 MB";

    // Another till still gets the whole file, and its fetch is logged.
    cloudtest::RawHttpConnection reader;
    // This connection is given a loopback address of its own, which the log line below must name.
    // The ten stalled downloads of the same file thus cannot be mistaken for it.
    ASSERT_TRUE(reader.open(cloud_->port(), QHostAddress(QStringLiteral("127.0.0.2"))));
    reader.send(request("GET", installer_));
    const cloudtest::RawResponse whole = reader.readResponse(60'000);
    EXPECT_EQ(whole.status, 200);
    // Compared before the content, because the check of the last 16 bytes starts at an offset
    // taken from the full size.
    ASSERT_EQ(whole.body.size(), kInstallerBytes);
    EXPECT_EQ(whole.body.mid(kInstallerBytes - 16), "0123456789abcdef");
    EXPECT_TRUE(cloud_->waitForLog(QStringLiteral("Update file GET %1 to 127.0.0.2: %2 bytes").arg(installer_).arg(kInstallerBytes)))
        << cloud_->log().toStdString();
}

TEST_F(UpdateFilesProgram, HeadAnswersTheRealLengthAndASymbolicLinkIsNotFollowed) {
    struct Case {
        const char* what;
        QString name;
        qint64 length;
    };
    // A HEAD reply has no body whatever its Content-Length: its head is all there is to
    // read, so the reply to a second request on the connection comes right after it.
    const auto headOf = [&](const QString& name) {
        // A connection that cannot be opened gives an empty reply, which then fails the callers'
        // startsWith checks.
        cloudtest::RawHttpConnection head;
        if (!head.open(cloud_->port())) return QByteArray();
        QByteArray reply;
        // The second request goes out only when the first head is complete, that is after one
        // blank line, and the loop ends at two. If nothing arrives for 5 seconds the wait gives up
        // and the reply stays short.
        for (int heads = 1; heads <= 2; ++heads) {
            head.send(request("HEAD", name));
            while (reply.count("\r\n\r\n") < heads && head.socket().waitForReadyRead(5'000))
                reply += head.socket().readAll();
        }
        return reply;
    };
    const Case heads[] = {{"installer", installer_, kInstallerBytes},
                          {"manifest", "version.json", QFileInfo(dir_.filePath("version.json")).size()}};
    for (const Case& c : heads) {
        // Right after the first blank line the second status line must follow. Had the installer's
        // body been sent, "0123456789abcdef" would stand there instead. That the reply ends in a
        // blank line shows that nothing follows the second head either.
        const QByteArray reply = headOf(c.name);
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << c.what << reply.toStdString();
        EXPECT_TRUE(reply.contains("Content-Length: " + QByteArray::number(c.length) + "\r\n")) << c.what << reply.toStdString();
        EXPECT_TRUE(reply.mid(reply.indexOf("\r\n\r\n") + 4).startsWith("HTTP/1.1 200")) << c.what << ": no body";
        EXPECT_TRUE(reply.endsWith("\r\n\r\n")) << c.what;
    }

    // The manifest names a link inside the folder that leads out of it.
    QTemporaryDir outside;
    QFile secret(outside.filePath("secret"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not for the tills\n");
    secret.close();
    ASSERT_TRUE(QFile::link(secret.fileName(), dir_.filePath("linked.tar")));
    // The link has a plain file name like the accepted ones in the first test, so the refusal has
    // to come from what the file is and not from how it is called.
    name("linked.tar");
    {
        cloudtest::RawHttpConnection c;
        ASSERT_TRUE(c.open(cloud_->port()));
        c.send(request("GET", "linked.tar"));
        const cloudtest::RawResponse r = c.readResponse();
        EXPECT_EQ(r.status, 404);
        EXPECT_FALSE(r.body.contains("not for the tills"));
    }
    EXPECT_TRUE(headOf("linked.tar").startsWith("HTTP/1.1 404"));
    // Nor a manifest that is itself a link.
    QFile::remove(dir_.filePath("version.json"));
    // QFile::link does not overwrite an existing file, so the real manifest had to be removed
    // first.
    ASSERT_TRUE(QFile::link(secret.fileName(), dir_.filePath("version.json")));
    cloudtest::RawHttpConnection c;
    ASSERT_TRUE(c.open(cloud_->port()));
    c.send(request("GET", "version.json"));
    EXPECT_EQ(c.readResponse().status, 404);
}

// The statuses 1 to 4 are mere marks that tell which handler was chosen.
TEST(HttpRouter, ExactPathsComeFirstThenTheLongestPrefixThenTheFallback) {
    HttpRouter router;
    const auto answering = [](int status) {
        return [status](HttpRequest) { return async::makeReady(HttpResponse{status, {}, {}}); };
    };
    // Registered from the most general to the most exact, so a router that took the first match in
    // order of registration would fail: /desktop/beta/x would give 2 instead of 3.
    router.setFallback(answering(1));
    router.addPrefixRoute("/desktop/", answering(2));
    router.addPrefixRoute("/desktop/beta/", answering(3));
    router.addRoute("/desktop/beta/exact", answering(4));
    const auto statusFor = [&](const QString& path) {
        const HttpHandler* h = router.find(path);
        // 0 stands for no handler at all, a value that none of the handlers returns. The futures
        // are made ready, so value() needs no wait.
        return h ? (*h)(HttpRequest{}).value().status : 0;
    };
    EXPECT_EQ(statusFor("/pairDevice"), 1);
    EXPECT_EQ(statusFor("/desktop/version.json"), 2);
    EXPECT_EQ(statusFor("/desktop/beta/x"), 3);
    EXPECT_EQ(statusFor("/desktop/beta/exact"), 4);
    // Without its last slash the path does not start with "/desktop/", so it falls through to the
    // fallback.
    EXPECT_EQ(statusFor("/desktop"), 1);
}

}  // namespace
}  // namespace cloud

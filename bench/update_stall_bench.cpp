// The till's event loop while it downloads and verifies a 200 MB update from the real
// tolv_cloud: the longest gap between two turns of a 1 ms timer, which is how long the
// screen could not answer. "DigestOnTheLoop" is the earlier way (the SHA-256 computed on
// the event loop at the end of the download and again when the install starts);
// "DigestOffTheLoop" is UpdateFiles as it is. TOLV_BUILD_DIR names the folder of
// tolv_cloud (default the parent of bench/).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench/bench_cloud.h"
#include "features/desktop_update/data/update_files.h"
#include "platform/net/http_client.h"

namespace {

// A whole number of the 1 MiB blocks written below, so the loop ends exactly at this size: 200
// writes, 209,715,200 bytes. The LL keeps the product in 64 bits.
constexpr qint64 kInstallerBytes = 200LL * 1024 * 1024;

// tolv_cloud serving an update folder with a 200 MB installer.
class UpdateServer {
public:
    // The installer and its manifest are complete before the server starts. An early return on a
    // file that does not open leaves port_ at 0, which both benchmarks read as "the server did not
    // start".
    UpdateServer() {
        const QString folder = dir_.filePath(QStringLiteral("served"));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("setup.tar")));
        if (!file.open(QIODevice::WriteOnly)) return;
        QByteArray block(1024 * 1024, '\0');
        // 131 is odd, so the bytes run through all 256 values before they repeat: 0, 131, 6 (262 &
        // 0xff), 137 and so on.
        for (int i = 0; i < block.size(); ++i) block[i] = char((i * 131) & 0xff);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The digest is fed the same blocks as the file, which saves reading 200 MB back to
        // compute it.
        for (qint64 written = 0; written < kInstallerBytes; written += block.size()) {
            file.write(block);
            hash.addData(block);
        }
        file.close();
        sha256_ = QString::fromLatin1(hash.result().toHex());
        QFile manifest(QDir(folder).filePath(QStringLiteral("version.json")));
        if (!manifest.open(QIODevice::WriteOnly)) return;
        manifest.write(QStringLiteral(R"({"version":"1.0.39","build":39,"installer":"setup.tar","sha256":"%1"})")
                           .arg(sha256_)
                           .toUtf8());
        manifest.close();
        const QString portFile = dir_.filePath(QStringLiteral("cloud.port"));
        // Stays 0 when the cloud gives no port.
        port_ = bench::startCloud(server_, {"--db", dir_.filePath(QStringLiteral("cloud.db")), "--update-dir", folder},
                                  portFile, dir_.filePath(QStringLiteral("cloud.log")));
    }
    ~UpdateServer() {
        bench::stopCloud(server_);
    }
    quint16 port() const { return port_; }
    // Built by hand with the values written to version.json, so a benchmark iteration times the
    // download and the check without a manifest request.
    tolv::UpdateManifest manifest() const {
        tolv::UpdateManifest m;
        m.version = QStringLiteral("1.0.39");
        m.build = 39;
        m.installerUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/desktop/setup.tar").arg(port_));
        m.sha256 = sha256_;
        return m;
    }
    QString tillFolder(const QString& name) const { return dir_.filePath(name); }

private:
    // Declared before server_ and therefore destroyed after it: the folder with the database and
    // the log goes away when the process object is already gone.
    QTemporaryDir dir_;
    QProcess server_;
    QString sha256_;
    quint16 port_ = 0;
};

// The longest time between two turns of the event loop, seen by a 1 ms timer.
class StallWatch {
public:
    // Each timeout adds one sample: restart() returns the milliseconds since the previous turn and
    // starts counting anew. If the loop is blocked for 400 ms, the next timeout sees about 400,
    // while an idle loop gives about 1.
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
        });
        clock_.start();
        timer_.start(1);
    }
    // A gap that is still open is not included, because longest_ changes in the timeout handler
    // alone. Turn the loop once after the work to be measured, then read this.
    qint64 longestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Turns the event loop until the future is ready, instead of blocking on it, so that the
// StallWatch timer goes on firing during the wait.
template <class T>
void awaitOnLoop(const async::Future<T>& f) {
    while (!f.isReady()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    f.value();
}

// Built at the first call, which comes after main has made the QCoreApplication, and shared by
// both benchmarks: the 200 MB file is written and the cloud started once.
UpdateServer& server() {
    static UpdateServer s;
    return s;
}

void BM_DigestOnTheLoop(benchmark::State& state) {
    if (!server().port()) {
        state.SkipWithError("tolv_cloud did not start (build the target tolv_cloud)");
        return;
    }
    const tolv::UpdateManifest m = server().manifest();
    for (auto _ : state) {
        const QString part = server().tillFolder(QStringLiteral("before.part"));
        // Each iteration starts without the file of the one before.
        QFile::remove(part);
        qint64 longest = 0;
        {
            StallWatch watch;
            net::HttpClient client;
            awaitOnLoop(client.download(m.installerUrl, part));
            // Lets the overdue timer fire here, so that the tail of the download is not added to
            // the gap of the first digest.
            QCoreApplication::processEvents();
            // Download end, then install start: both on the loop.
            const bool ok = tolv::sha256OfFile(part) == m.sha256;
            // Separates the two digests: at 400 ms each the longest gap is 400, where without this
            // turn they would count as one gap of 800.
            QCoreApplication::processEvents();
            const bool again = tolv::sha256OfFile(part) == m.sha256;
            // Closes the gap of the second digest, which would otherwise be missing from
            // longestMs().
            QCoreApplication::processEvents();
            if (!ok || !again) state.SkipWithError("the digest does not match");
            longest = watch.longestMs();
        }
        // The reported time is the longest stall and not the duration of the iteration. The
        // library wants seconds: 400 ms is passed as 0.4.
        state.SetIterationTime(double(longest) / 1000);
        // Overwritten by each iteration, so the counter ends up with the last one's value; the
        // line on stderr keeps them all.
        state.counters["longest_stall_ms"] = double(longest);
        std::fprintf(stderr, "iteration: longest stall %lld ms\n", static_cast<long long>(longest));
    }
}
BENCHMARK(BM_DigestOnTheLoop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DigestOffTheLoop(benchmark::State& state) {
    if (!server().port()) {
        state.SkipWithError("tolv_cloud did not start (build the target tolv_cloud)");
        return;
    }
    const tolv::UpdateManifest m = server().manifest();
    for (auto _ : state) {
        tolv::UpdateSettings settings;
        settings.running = {38, QStringLiteral("1.0.38")};
        settings.updatesDir = server().tillFolder(QStringLiteral("after/updates"));
        settings.installDir = server().tillFolder(QStringLiteral("after/install"));
        // Clears the previous iteration's download, so that it cannot take the place of a new one.
        QDir(settings.updatesDir).removeRecursively();
        tolv::UpdateFiles files(settings, std::make_shared<net::HttpClient>(), {});
        qint64 longest = 0;
        {
            StallWatch watch;
            awaitOnLoop(files.downloadUpdate(m));
            // The install's first step checks the download again.
            const async::Future<bool> verified = files.hasVerifiedDownload(m);
            awaitOnLoop(verified);
            // Lets the timer record the gap that ends with the check, before the watch is read.
            QCoreApplication::processEvents();
            if (!verified.value()) state.SkipWithError("the digest does not match");
            longest = watch.longestMs();
        }
        state.SetIterationTime(double(longest) / 1000);
        state.counters["longest_stall_ms"] = double(longest);
        std::fprintf(stderr, "iteration: longest stall %lld ms\n", static_cast<long long>(longest));
    }
}
BENCHMARK(BM_DigestOffTheLoop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Comes first, since the timers, the process and the event loop of the benchmarks need an
    // application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

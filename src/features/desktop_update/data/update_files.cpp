/*
 * Fetches the update manifest, downloads and verifies the installer it names, and starts that
 * installer, either at the operator's request or at the next start-up. downloadUpdate() leaves a
 * verified installer and a pending.json record in the update folder, and
 * installPendingUpdateIfAny() later works from that record. Both install paths count a start in
 * the attempts file before launching, and the start-up path gives a build up when its starts run
 * out. gaveUpOn() and takeUntoldFailure() read that verdict back from disk. Hashing and the commit
 * of the pending record run on pool threads, with results delivered on the event loop.
 */
#include "features/desktop_update/data/update_files.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrlQuery>
#include <cmath>

#include "core/errors/failure_text.h"
#include "core/json/json_text.h"
#include "platform/async/scheduler.h"
#include "platform/net/http_client.h"

namespace tolv {
namespace {

// Gives the text with its quotes and escapes, ready to be placed in the hand-built pending record;
// a Windows path needs its backslashes escaped.
QString jsonString(const QString& text) {
    return encodeJsonText(store::Value(text));
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a crash midway leaves
// the old content. A failed write is remembered and makes commit() return false, which is why the
// result of write() is not tested here.
bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

// Inside dir itself (not a subfolder, not through "..").
bool liesDirectlyIn(const QString& path, const QString& dir) {
    const QFileInfo info(path);
    // A relative path would be resolved against the current directory, which says nothing about
    // the update folder, so it is refused.
    if (!info.isAbsolute()) return false;
    // Cleaning comes before the comparison: for the folder /data/updates, /data/updates/a.tar
    // passes, while /data/updates/../a.tar has the cleaned parent /data and fails.
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir(dir).absolutePath());
}

// Runs work on a pool thread; its result (or failure) comes back on the event loop. For
// what waits on the disk: hashing a large file, or a commit that waits for the disk to
// take it (which behind a large download can take a good part of a second).
template <class T, class F>
async::Future<T> offTheLoop(F work) {
    async::Promise<T> promise;
    async::Future<T> future = promise.future();
    QThreadPool::globalInstance()->start([promise = std::move(promise), work = std::move(work)]() mutable {
        // An exception must not leave a pool thread, as that would end the process; it is carried
        // over to the promise instead. T needs a default value, because result exists even when
        // work throws.
        std::exception_ptr failure;
        T result{};
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The promise is settled on the application object's thread, so a coroutine waiting on it
        // resumes there and may touch the till's state.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promise = std::move(promise), result = std::move(result), failure]() mutable {
                if (failure)
                    promise.setException(failure);
                else
                    promise.setValue(std::move(result));
            },
            Qt::QueuedConnection);
    });
    return future;
}

// The last line of the install program's log that says why an install failed; the log is
// bounded, so its end is read.
QString lastInstallFailure(const QString& logFile) {
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    constexpr qint64 kTail = 16 * 1024;
    // The cut may fall inside a line; that matters only if the sole failure line is the one cut.
    if (file.size() > kTail) file.seek(file.size() - kTail);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Searches backwards, so the latest failure wins over those of earlier runs.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const qsizetype at = lines[i].indexOf(QLatin1String("install failed: "));
        // 16 is the length of the marker "install failed: ", so a line ending in "install failed:
        // disk full" yields "disk full".
        if (at >= 0) return lines[i].mid(at + 16).trimmed();
    }
    return {};
}

}  // namespace

// The record beside the update folder: one build's starts, and whether it was given up
// and the operator told.
struct UpdateFiles::Attempts {
    QString version;
    qint64 build = 0;
    QString sha256;
    int starts = 0;
    bool gaveUp = false;
    bool told = false;
    QString reason;

    // The digest is part of the identity: an installer republished under the same version with
    // other content starts again with no starts counted.
    bool isFor(const QString& v, const QString& sha) const { return version == v && sha256 == sha; }
};

// Digests are compared as plain text in this unit, so the lower-case form matters.
QString sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdateFormatError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw UpdateFormatError(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromLatin1(hash.result().toHex());
}

// The path is copied into the work, since the caller's string may be gone before the pool thread
// gets to it.
async::Future<QString> sha256OfFileOffThread(const QString& path) {
    return offTheLoop<QString>([path] { return sha256OfFile(path); });
}

// Success means only that the process was started, not that it installed anything; that is why
// starts are counted and judged at a later start-up. The null device keeps the new process off the
// till's standard input.
void launchDetached(const InstallerCommand& command) {
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw std::runtime_error(QStringLiteral("Could not start %1").arg(command.program).toStdString());
}

UpdateFiles::UpdateFiles(UpdateSettings settings, std::shared_ptr<net::HttpClient> http, UpdateHooks hooks)
    : settings_(std::move(settings)), http_(std::move(http)), hooks_(std::move(hooks)) {
    // launch is the one hook called without a test, so it gets a default here; the others may stay
    // empty and are tested where they are used.
    if (!hooks_.launch) hooks_.launch = launchDetached;
}

// Version 1.4.0 with build 42 gives TolvPOS-Setup-1.4.0+42.tar, or .exe on Windows. The path is
// absolute because it goes into pending.json, and the start-up check refuses a relative one.
QString UpdateFiles::installerFile(const UpdateManifest& m) const {
    return QDir(settings_.updatesDir)
        .absoluteFilePath(QStringLiteral("TolvPOS-Setup-%1+%2%3").arg(m.version).arg(m.build).arg(installerSuffix()));
}

QString UpdateFiles::pendingFile() const { return QDir(settings_.updatesDir).absoluteFilePath(QStringLiteral("pending.json")); }

QString UpdateFiles::attemptsFile() const {
    // For the update folder /data/updates this is /data/update-attempts.json, out of reach of
    // cleanUp().
    return QDir::cleanPath(settings_.updatesDir + QStringLiteral("/../update-attempts.json"));
}

QString UpdateFiles::installLogFile() const { return QDir::cleanPath(settings_.updatesDir + QStringLiteral("/../install.log")); }

// A missing or unparsable file gives an empty record: build 0, no starts, not given up. Callers
// therefore need no separate error case.
UpdateFiles::Attempts UpdateFiles::readAttempts() const {
    Attempts a;
    QFile file(attemptsFile());
    if (!file.open(QIODevice::ReadOnly)) return a;
    const QJsonObject o = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    a.version = o.value(QLatin1String("version")).toString();
    a.build = qint64(std::trunc(o.value(QLatin1String("build")).toDouble()));
    a.sha256 = o.value(QLatin1String("sha256")).toString();
    a.starts = o.value(QLatin1String("starts")).toInt();
    a.gaveUp = o.value(QLatin1String("gaveUp")).toBool();
    a.told = o.value(QLatin1String("told")).toBool();
    a.reason = o.value(QLatin1String("reason")).toString();
    return a;
}

bool UpdateFiles::writeAttempts(const Attempts& a) const {
    // The parent folder may not exist yet on a new till.
    QDir().mkpath(QFileInfo(attemptsFile()).absolutePath());
    const QJsonObject o{{QStringLiteral("version"), a.version}, {QStringLiteral("build"), a.build},
                        {QStringLiteral("sha256"), a.sha256},   {QStringLiteral("starts"), a.starts},
                        {QStringLiteral("gaveUp"), a.gaveUp},   {QStringLiteral("told"), a.told},
                        {QStringLiteral("reason"), a.reason}};
    return writeFileAtomically(attemptsFile(), QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
}

// The file holds one build at a time. Another version or digest replaces the whole record,
// including gaveUp and told, and starts at 1; the same build goes from 1 to 2.
bool UpdateFiles::countStart(const QString& version, qint64 build, const QString& sha256) const {
    Attempts a = readAttempts();
    if (!a.isFor(version, sha256)) {
        a = Attempts{};
        a.version = version;
        a.build = build;
        a.sha256 = sha256;
    }
    a.starts += 1;
    return writeAttempts(a);
}

// Read from disk at each call, so a verdict written by installPendingUpdateIfAny() at start-up
// reaches the controller's checks without shared memory.
bool UpdateFiles::gaveUpOn(const UpdateManifest& m) const {
    const Attempts a = readAttempts();
    return a.gaveUp && a.isFor(m.version, m.sha256);
}

std::optional<FailedUpdate> UpdateFiles::takeUntoldFailure() {
    Attempts a = readAttempts();
    // A build at or below the running one is no longer worth a notice: the till has reached or
    // passed it by some other way.
    if (!a.gaveUp || a.told || a.build <= runningBuild()) return std::nullopt;
    a.told = true;
    // If this write fails, the failure is still returned now and will be returned again at the
    // next call.
    writeAttempts(a);
    return FailedUpdate{a.version, a.build, a.reason};
}

void UpdateFiles::log(const QString& line) const {
    if (hooks_.log)
        hooks_.log(line);
    else
        qDebug().noquote() << line;
}

// Removes the installer, any partial download and the pending record together; downloadUpdate()
// creates the folder again when needed.
void UpdateFiles::cleanUp() const {
    QDir dir(settings_.updatesDir);
    if (dir.exists()) dir.removeRecursively();
}

// An empty result means there is nothing to act on: no address configured, a status other than
// 200, or JSON that is not an object. A body that is not JSON at all throws, so that the caller
// can log it.
async::Future<std::optional<UpdateManifest>> UpdateFiles::fetchUpdateManifest() {
    if (settings_.manifestUrl.isEmpty()) co_return std::nullopt;
    QUrl url = settings_.manifestUrl;
    QUrlQuery query;
    // The current time makes each request's address different, which together with the no-cache
    // header keeps a cache from answering with an old manifest. setQuery() replaces a query the
    // configured address may carry.
    query.addQueryItem(QStringLiteral("t"), QString::number(async::Scheduler::instance().nowMs()));
    url.setQuery(query);
    net::Headers headers;
    headers.append({QByteArray("Cache-Control"), QByteArray("no-cache")});
    const net::HttpResponse response = co_await http_->get(url, headers, settings_.manifestTimeout);
    if (response.status != 200) co_return std::nullopt;
    QString error;
    const std::optional<store::Value> body = decodeJsonText(QString::fromUtf8(response.body), &error);
    if (!body) throw UpdateFormatError(QStringLiteral("Update manifest is not JSON: %1").arg(error));
    if (!body->isMap()) co_return std::nullopt;
    co_return UpdateManifest::tryParse(toQJsonObject(body->toMap()), settings_.manifestUrl);
}

// Hashes the whole file at each call, so a file cut short or changed since its download does not
// count. The manifest is held by reference across the wait: the caller must keep it alive until
// the future completes, as the callers here do in their own frames.
async::Future<bool> UpdateFiles::hasVerifiedDownload(const UpdateManifest& m) {
    const QString file = installerFile(m);
    if (!QFileInfo(file).isFile()) co_return false;
    const QString digest = co_await sha256OfFileOffThread(file);
    co_return digest == m.sha256;
}

async::Future<void> UpdateFiles::fetchInstaller(const UpdateManifest& m, const QString& partFile) {
    // A new client for each download, gone when the transfer ends (which aborts a stalled
    // one). No total limit, but a transfer that sends nothing for the idle time-out fails.
    auto client = std::make_unique<net::HttpClient>();
    // Settled either by the end of the transfer or by the idle timer, whichever comes first; the
    // wait below covers both.
    async::Promise<net::HttpResponse> result;
    auto idle = std::make_shared<async::Timer>();
    const auto idleTimeout = settings_.downloadIdleTimeout;
    // The progress callback holds the timer weakly, so once this coroutine ends the timer is gone
    // and a late progress call does nothing.
    std::weak_ptr<async::Timer> weakIdle = idle;
    auto armIdle = [weakIdle, idleTimeout, result]() mutable {
        auto idle = weakIdle.lock();
        if (!idle) return;
        // Each progress call starts the wait anew: with an idle time-out of 30 s, a slow download
        // that delivers something every 20 s can run for an hour.
        idle->start(idleTimeout, [result, idleTimeout]() mutable {
            result.setException(net::NetException(
                net::NetException::Kind::TimedOut,
                QStringLiteral("The update download stalled: no data for %1 s").arg(double(idleTimeout.count()) / 1000)));
        });
    };
    // Armed before the first byte, so a server that never answers also times out.
    armIdle();
    client->download(m.installerUrl, partFile, [armIdle](qint64, qint64) mutable { armIdle(); })
        .onComplete([result](const async::Future<net::HttpResponse>& done) mutable {
            if (done.isFailed())
                result.setError(done.error());
            else
                result.setValue(done.value());
        });
    const net::HttpResponse response = co_await result.future();
    // With another status the part file may hold an error page instead of an installer, so it is
    // removed.
    if (response.status != 200) {
        QFile::remove(partFile);
        throw UpdateHttpError(response.status, m.installerUrl);
    }
}

// Takes the manifest by value, because the coroutine reads it after several waits. Calling it
// again for a build already downloaded skips the transfer but writes the record anew and clears
// out old installers.
async::Future<void> UpdateFiles::downloadUpdate(UpdateManifest m) {
    if (!QDir().mkpath(settings_.updatesDir))
        throw UpdateFormatError(QStringLiteral("Cannot create the update folder %1").arg(settings_.updatesDir));
    // Asks for owner-only access, since what lies in this folder is later run as an installer.
    QFile::setPermissions(settings_.updatesDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString installer = installerFile(m);
    const bool present = co_await hasVerifiedDownload(m);
    if (!present) {
        const QString part = installer + QStringLiteral(".part");
        co_await fetchInstaller(m, part);
        const QString digest = co_await sha256OfFileOffThread(part);
        // The file gets its final name only after its digest has matched, so an interrupted or
        // damaged download stays under .part and is not taken for an installer.
        if (digest != m.sha256) {
            QFile::remove(part);
            throw UpdateFormatError(QStringLiteral("Downloaded update failed its checksum"));
        }
        // QFile::rename() does not overwrite, so an installer of the same name that failed
        // verification has to go first.
        QFile::remove(installer);
        if (!QFile::rename(part, installer))
            throw UpdateFormatError(QStringLiteral("Cannot move the download to %1").arg(installer));
    }
    // Build 42 of version 1.4.0 gives {"build":42,"version":"1.4.0",...}. The three texts are
    // filled in by a single arg() call, so a percent sign inside one of them is not taken for a
    // place marker.
    const QString record = QStringLiteral("{\"build\":%1,\"version\":%2,\"path\":%3,\"sha256\":%4}\n")
                               .arg(m.build)
                               .arg(jsonString(m.version), jsonString(installer), jsonString(m.sha256));
    // Made apart from the co_await: a lambda in the awaited expression is destroyed twice (GCC 12).
    async::Future<bool> writing =
        offTheLoop<bool>([path = pendingFile(), bytes = record.toUtf8()] { return writeFileAtomically(path, bytes); });
    const bool written = co_await writing;
    if (!written) throw UpdateFormatError(QStringLiteral("Cannot write %1").arg(pendingFile()));
    // Old installers go only after the new record is on disk, so pending.json does not name a
    // deleted file if the till stops in between. Neither pending.json nor a .part file matches the
    // endings below.
    const QFileInfoList files = QDir(settings_.updatesDir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : files) {
        const QString path = f.absoluteFilePath();
        const bool installerLike = path.endsWith(QLatin1String(".exe")) || path.endsWith(QLatin1String(".apk")) ||
                                   path.endsWith(installerSuffix());
        if (installerLike && QDir::cleanPath(path) != QDir::cleanPath(installer)) QFile::remove(path);
    }
}

void UpdateFiles::launch(const InstallerTarget& target) {
    // The process id tells the install program which till to close; the Windows command does not
    // use it.
    hooks_.launch(installerCommand(settings_, target, QCoreApplication::applicationPid()));
}

async::Future<void> UpdateFiles::installDownloadedUpdateAndExit(UpdateManifest m) {
    // The installer may have been changed or cleared since it was offered, so it is verified again
    // and, if need be, downloaded again.
    const bool present = co_await hasVerifiedDownload(m);
    if (!present) co_await downloadUpdate(m);
    if (hooks_.quiesce) {
        async::Future<void> quiet = hooks_.quiesce();
        co_await quiet;
    }
    // This start counts: the next start-up may retry it once. The count belongs to the
    // build, so downloading it again does not reset it.
    if (!countStart(m.version, m.build, m.sha256))
        throw UpdateFormatError(QStringLiteral("Cannot write %1").arg(attemptsFile()));
    launch({installerFile(m), m.sha256, m.build, m.version});
    // Reached only after a launch that did not throw; a failure before this leaves the till
    // running and goes to the caller.
    if (hooks_.exit) hooks_.exit(0);
}

// Checks the record step by step and starts the installer only if every step holds. Records that
// are stale or name an unusable installer clear the update folder. Exceptions are logged and
// turned into false, which leaves the folder as it is, so the next start-up tries again.
async::Future<bool> UpdateFiles::installPendingUpdateIfAny() {
    try {
        const QString pending = pendingFile();
        if (!QFileInfo::exists(pending)) co_return false;
        QFile file(pending);
        if (!file.open(QIODevice::ReadOnly))
            throw UpdateFormatError(QStringLiteral("Cannot read %1: %2").arg(pending, file.errorString()));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw UpdateFormatError(QStringLiteral("pending.json is not JSON: %1").arg(parseError.errorString()));
        if (!doc.isObject()) throw UpdateFormatError(QStringLiteral("pending.json is not a JSON object"));
        const QJsonObject record = doc.object();
        const QJsonValue build = record.value(QLatin1String("build"));
        const QJsonValue version = record.value(QLatin1String("version"));
        const QJsonValue path = record.value(QLatin1String("path"));
        const QJsonValue sha = record.value(QLatin1String("sha256"));
        // Missing and null fields pass these type checks on purpose; they are treated as unusable
        // below, where the folder is cleared. A field of another type throws instead.
        if (!(build.isDouble() || build.isNull() || build.isUndefined()))
            throw UpdateFormatError(QStringLiteral("pending.json: \"build\" must be a number"));
        if (!(path.isString() || path.isNull() || path.isUndefined()))
            throw UpdateFormatError(QStringLiteral("pending.json: \"path\" must be a text"));
        if (!(sha.isString() || sha.isNull() || sha.isUndefined()))
            throw UpdateFormatError(QStringLiteral("pending.json: \"sha256\" must be a text"));
        const qint64 pendingBuild = build.isDouble() ? qint64(std::trunc(build.toDouble())) : 0;
        // With build 42 running, a pending record for 42 means the installation worked. The
        // attempts file is removed only if it too is for 42 or lower; a record of a given-up build
        // 43 stays, so that build is still not offered.
        if (pendingBuild <= runningBuild() || !path.isString() || !sha.isString()) {
            // Installed (or unusable): its count goes with it.
            if (readAttempts().build <= runningBuild()) QFile::remove(attemptsFile());
            cleanUp();
            co_return false;
        }
        const QString installer = path.toString();
        // The record decides which file is started, so a path leading out of the update folder is
        // not followed.
        if (!liesDirectlyIn(installer, settings_.updatesDir)) {
            log(QStringLiteral("installPendingUpdateIfAny failed: the pending installer %1 lies outside the update "
                               "folder; the record is discarded")
                    .arg(installer));
            cleanUp();
            co_return false;
        }
        if (!QFileInfo(installer).isFile()) {
            cleanUp();
            co_return false;
        }
        // The file has lain on disk since an earlier run, so it is hashed again just before use.
        const QString digest = co_await sha256OfFileOffThread(installer);
        if (digest != sha.toString()) {
            cleanUp();
            co_return false;
        }
        const QString pendingVersion = version.toString();
        Attempts attempts = readAttempts();
        const int starts = attempts.isFor(pendingVersion, digest) ? attempts.starts : 0;
        // An installation from the screen counts 1, the next start-up retries and counts 2, and
        // the one after that finds 2 and gives up.
        if (starts >= kMaxPendingStarts) {
            // attempts is surely this build's record here, because starts is 0 for any other.
            attempts.gaveUp = true;
            attempts.reason = lastInstallFailure(installLogFile());
            log(QStringLiteral("installPendingUpdateIfAny failed: the installer of build %1 was started %2 times "
                               "and the till still runs build %3 (%4); build %1 is not offered again until "
                               "another build is published")
                    .arg(pendingBuild)
                    .arg(starts)
                    .arg(runningBuild())
                    .arg(attempts.reason.isEmpty() ? QStringLiteral("see %1").arg(installLogFile())
                                                   : QStringLiteral("the install program said: %1").arg(attempts.reason)));
            if (!writeAttempts(attempts))
                log(QStringLiteral("Cannot write %1").arg(attemptsFile()));
            // The folder is cleared even if the verdict could not be saved, so the next start-up
            // finds no pending record to start.
            cleanUp();
            co_return false;
        }
        if (!countStart(pendingVersion, pendingBuild, digest))
            throw UpdateFormatError(QStringLiteral("Cannot write %1").arg(attemptsFile()));
        launch({installer, digest, pendingBuild, pendingVersion});
        co_return true;
    } catch (...) {
        log(QStringLiteral("installPendingUpdateIfAny failed: %1").arg(failureText(std::current_exception())));
        co_return false;
    }
}

// files is taken by value, so the coroutine's frame owns a share of it until the inner call has
// finished.
async::Future<bool> installPendingUpdate(std::shared_ptr<UpdateFiles> files) {
    co_return co_await files->installPendingUpdateIfAny();
}

}  // namespace tolv

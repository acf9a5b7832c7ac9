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
#include <QUrlQuery>

#include "core/errors/failure_text.h"
#include "core/json/json_text.h"
#include "platform/async/scheduler.h"
#include "platform/net/http_client.h"

namespace tolv {
namespace {

QString jsonString(const QString& text) {
    return encodeJsonText(store::Value(text));
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

// Inside dir itself (not a subfolder, not through "..").
bool liesDirectlyIn(const QString& path, const QString& dir) {
    const QFileInfo info(path);
    if (!info.isAbsolute()) return false;
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir(dir).absolutePath());
}

}  // namespace

QString sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdateFormatError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw UpdateFormatError(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromLatin1(hash.result().toHex());
}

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
    if (!hooks_.launch) hooks_.launch = launchDetached;
}

QString UpdateFiles::installerFile(const UpdateManifest& m) const {
    return QDir(settings_.updatesDir)
        .absoluteFilePath(QStringLiteral("TolvPOS-Setup-%1+%2%3").arg(m.version).arg(m.build).arg(installerSuffix()));
}

QString UpdateFiles::pendingFile() const { return QDir(settings_.updatesDir).absoluteFilePath(QStringLiteral("pending.json")); }

QString UpdateFiles::attemptsFile() const { return QDir(settings_.updatesDir).absoluteFilePath(QStringLiteral("attempts")); }

void UpdateFiles::log(const QString& line) const {
    if (hooks_.log)
        hooks_.log(line);
    else
        qDebug().noquote() << line;
}

void UpdateFiles::cleanUp() const {
    QDir dir(settings_.updatesDir);
    if (dir.exists()) dir.removeRecursively();
}

async::Future<std::optional<UpdateManifest>> UpdateFiles::fetchUpdateManifest() {
    if (settings_.manifestUrl.isEmpty()) co_return std::nullopt;
    QUrl url = settings_.manifestUrl;
    QUrlQuery query;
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

async::Future<bool> UpdateFiles::hasVerifiedDownload(const UpdateManifest& m) {
    const QString file = installerFile(m);
    if (!QFileInfo(file).isFile()) co_return false;
    co_return sha256OfFile(file) == m.sha256;
}

async::Future<void> UpdateFiles::fetchInstaller(const UpdateManifest& m, const QString& partFile) {
    // A new client for each download, gone when the transfer ends (which aborts a stalled
    // one). No total limit, but a transfer that sends nothing for the idle time-out fails.
    auto client = std::make_unique<net::HttpClient>();
    async::Promise<net::HttpResponse> result;
    auto idle = std::make_shared<async::Timer>();
    const auto idleTimeout = settings_.downloadIdleTimeout;
    std::weak_ptr<async::Timer> weakIdle = idle;
    auto armIdle = [weakIdle, idleTimeout, result]() mutable {
        auto idle = weakIdle.lock();
        if (!idle) return;
        idle->start(idleTimeout, [result, idleTimeout]() mutable {
            result.setException(net::NetException(
                net::NetException::Kind::TimedOut,
                QStringLiteral("The update download stalled: no data for %1 s").arg(double(idleTimeout.count()) / 1000)));
        });
    };
    armIdle();
    client->download(m.installerUrl, partFile, [armIdle](qint64, qint64) mutable { armIdle(); })
        .onComplete([result](const async::Future<net::HttpResponse>& done) mutable {
            if (done.isFailed())
                result.setError(done.error());
            else
                result.setValue(done.value());
        });
    const net::HttpResponse response = co_await result.future();
    if (response.status != 200) {
        QFile::remove(partFile);
        throw UpdateHttpError(response.status, m.installerUrl);
    }
}

async::Future<void> UpdateFiles::downloadUpdate(UpdateManifest m) {
    if (!QDir().mkpath(settings_.updatesDir))
        throw UpdateFormatError(QStringLiteral("Cannot create the update folder %1").arg(settings_.updatesDir));
    QFile::setPermissions(settings_.updatesDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString installer = installerFile(m);
    const bool present = co_await hasVerifiedDownload(m);
    if (!present) {
        const QString part = installer + QStringLiteral(".part");
        co_await fetchInstaller(m, part);
        if (sha256OfFile(part) != m.sha256) {
            QFile::remove(part);
            throw UpdateFormatError(QStringLiteral("Downloaded update failed its checksum"));
        }
        QFile::remove(installer);
        if (!QFile::rename(part, installer))
            throw UpdateFormatError(QStringLiteral("Cannot move the download to %1").arg(installer));
    }
    const QString record = QStringLiteral("{\"build\":%1,\"version\":%2,\"path\":%3,\"sha256\":%4}\n")
                               .arg(m.build)
                               .arg(jsonString(m.version), jsonString(installer), jsonString(m.sha256));
    if (!writeFileAtomically(pendingFile(), record.toUtf8()))
        throw UpdateFormatError(QStringLiteral("Cannot write %1").arg(pendingFile()));
    // A new download starts its own count of starts.
    QFile::remove(attemptsFile());
    const QFileInfoList files = QDir(settings_.updatesDir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : files) {
        const QString path = f.absoluteFilePath();
        const bool installerLike = path.endsWith(QLatin1String(".exe")) || path.endsWith(QLatin1String(".apk")) ||
                                   path.endsWith(installerSuffix());
        if (installerLike && QDir::cleanPath(path) != QDir::cleanPath(installer)) QFile::remove(path);
    }
}

void UpdateFiles::launch(const QString& installer, const QString& sha256) {
    hooks_.launch(installerCommand(settings_, installer, sha256, QCoreApplication::applicationPid()));
}

async::Future<void> UpdateFiles::installDownloadedUpdateAndExit(UpdateManifest m) {
    const bool present = co_await hasVerifiedDownload(m);
    if (!present) co_await downloadUpdate(m);
    if (hooks_.quiesce) {
        async::Future<void> quiet = hooks_.quiesce();
        co_await quiet;
    }
    // This start counts: the next start-up may retry it once.
    writeFileAtomically(attemptsFile(), "1\n");
    launch(installerFile(m), m.sha256);
    if (hooks_.exit) hooks_.exit(0);
}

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
        const QJsonValue path = record.value(QLatin1String("path"));
        const QJsonValue sha = record.value(QLatin1String("sha256"));
        if (!(build.isDouble() || build.isNull() || build.isUndefined()))
            throw UpdateFormatError(QStringLiteral("pending.json: \"build\" must be a number"));
        if (!(path.isString() || path.isNull() || path.isUndefined()))
            throw UpdateFormatError(QStringLiteral("pending.json: \"path\" must be a text"));
        if (!(sha.isString() || sha.isNull() || sha.isUndefined()))
            throw UpdateFormatError(QStringLiteral("pending.json: \"sha256\" must be a text"));
        const qint64 pendingBuild = build.isDouble() ? qint64(std::trunc(build.toDouble())) : 0;
        if (pendingBuild <= runningBuild() || !path.isString() || !sha.isString()) {
            cleanUp();
            co_return false;
        }
        const QString installer = path.toString();
        if (!liesDirectlyIn(installer, settings_.updatesDir)) {
            log(QStringLiteral("installPendingUpdateIfAny failed: the pending installer %1 lies outside the update "
                               "folder; the record is discarded")
                    .arg(installer));
            cleanUp();
            co_return false;
        }
        if (!QFileInfo(installer).isFile() || sha256OfFile(installer) != sha.toString()) {
            cleanUp();
            co_return false;
        }
        bool counted = false;
        int starts = 0;
        QFile attempts(attemptsFile());
        if (attempts.open(QIODevice::ReadOnly)) starts = QString::fromLatin1(attempts.read(16)).trimmed().toInt(&counted);
        if (starts >= kMaxPendingStarts) {
            log(QStringLiteral("installPendingUpdateIfAny failed: the installer of build %1 was started %2 times "
                               "and the till still runs build %3; it is set aside and fetched again later")
                    .arg(pendingBuild)
                    .arg(starts)
                    .arg(runningBuild()));
            cleanUp();
            co_return false;
        }
        if (!writeFileAtomically(attemptsFile(), QByteArray::number(starts + 1) + '\n'))
            throw UpdateFormatError(QStringLiteral("Cannot write %1").arg(attemptsFile()));
        launch(installer, sha.toString());
        co_return true;
    } catch (...) {
        log(QStringLiteral("installPendingUpdateIfAny failed: %1").arg(failureText(std::current_exception())));
        co_return false;
    }
}

async::Future<bool> installPendingUpdate(std::shared_ptr<UpdateFiles> files) {
    co_return co_await files->installPendingUpdateIfAny();
}

}  // namespace tolv

#include "cloud/server/update_files_route.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QThreadPool>
#include <QUrl>

namespace cloud {
namespace {

const QString kManifest = QStringLiteral("version.json");
constexpr qint64 kMaxManifestBytes = 64 * 1024;
constexpr qint64 kMaxInstallerBytes = qint64(1) << 30;

bool plainName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

HttpResponse plain(int status, const QByteArray& text) { return {status, "text/plain; charset=utf-8", text + '\n'}; }

// Reads the file on a pool thread and answers on the server's thread.
async::Future<HttpResponse> readFile(const QString& path, QByteArray contentType, qint64 maxBytes, bool head) {
    async::Promise<HttpResponse> promise;
    QThreadPool::globalInstance()->start([promise, path, contentType, maxBytes, head]() mutable {
        HttpResponse response;
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            response = plain(404, "Not found");
        else if (file.size() > maxBytes)
            response = plain(500, "File too large to serve");
        else
            response = {200, contentType, head ? QByteArray() : file.readAll()};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [promise, response]() mutable { promise.setValue(std::move(response)); },
            Qt::QueuedConnection);
    });
    return promise.future();
}

}  // namespace

QString manifestInstallerName(const QString& folder) {
    QFile file(QDir(folder).filePath(kManifest));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonValue installer = QJsonDocument::fromJson(file.read(kMaxManifestBytes)).object().value(QLatin1String("installer"));
    if (!installer.isString()) return {};
    const QUrl base(QStringLiteral("http://local") + kUpdateRoutePrefix + kManifest);
    const QUrl resolved = base.resolved(QUrl(installer.toString()));
    if (resolved.host() != base.host() || !resolved.path().startsWith(kUpdateRoutePrefix)) return {};
    const QString name = resolved.path().mid(kUpdateRoutePrefix.size());
    return plainName(name) ? name : QString();
}

void addUpdateFilesRoute(HttpRouter& router, const QString& folder) {
    const QString root = QDir(folder).absolutePath();
    router.addPrefixRoute(kUpdateRoutePrefix, [root](HttpRequest request) -> async::Future<HttpResponse> {
        const bool head = request.method == "HEAD";
        if (request.method != "GET" && !head) return async::makeReady(plain(405, "Method not allowed"));
        const QString name = request.path.mid(kUpdateRoutePrefix.size());
        if (name == kManifest)
            return readFile(QDir(root).filePath(kManifest), "application/json", kMaxManifestBytes, head);
        if (!plainName(name) || name != manifestInstallerName(root)) return async::makeReady(plain(404, "Not found"));
        return readFile(QDir(root).filePath(name), "application/octet-stream", kMaxInstallerBytes, head);
    });
}

}  // namespace cloud

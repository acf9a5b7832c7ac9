/*
 * Serves an update manifest and the one installer it names from a folder, over GET or HEAD. A
 * manifest request goes straight to a pool thread; for another name the manifest is read again,
 * and the request continues only when the name matches the installer found there. The pool thread
 * opens the file and builds the response, then a queued call completes the promise on the
 * application object's thread. Both paths open files through the same regular-file check.
 */
#include "cloud/server/update_files_route.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cloud {
namespace {

const QString kManifest = QStringLiteral("version.json");
constexpr qint64 kMaxManifestBytes = 64 * 1024;

// A name that stays inside the folder once joined to it: "setup.exe" passes, while "../setup.exe",
// "sub/setup.exe", ".hidden" and an empty name are refused.
bool plainName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

HttpResponse plain(int status, const QByteArray& text) { return {status, "text/plain; charset=utf-8", text + '\n', {}}; }

// The file itself when it is a regular file: a symbolic link is never followed (it could
// lead anywhere), and a folder, pipe or device is no file to serve. Checked on the opened
// file, so nothing can be swapped in between.
std::unique_ptr<QFile> openRegularFile(const QString& path) {
    auto file = std::make_unique<QFile>();
#ifdef Q_OS_UNIX
    // O_NOFOLLOW makes the open fail on a link in the last part of the path, and O_NONBLOCK keeps
    // a pipe with no writer from holding the thread until fstat can refuse it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Once open succeeds the QFile owns fd and closes it when destroyed; until then it must be
    // closed here by hand.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || !info.isFile()) return nullptr;
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
#endif
    return file;
}

// Opens the file on a pool thread and answers on the server's thread: the manifest is read
// whole, an installer is handed to the server to stream as the client takes it.
async::Future<HttpResponse> serveFile(const QString& path, QByteArray contentType, bool stream) {
    async::Promise<HttpResponse> promise;
    QThread* serverThread = QCoreApplication::instance()->thread();
    async::Future<HttpResponse> future = promise.future();
    QThreadPool::globalInstance()->start([promise = std::move(promise), path, contentType, stream, serverThread]() mutable {
        HttpResponse response;
        std::unique_ptr<QFile> file = openRegularFile(path);
        if (!file) {
            response = plain(404, "Not found");
        } else if (!stream) {
            // A manifest of exactly 65536 bytes is still served; one byte more gets a 500.
            if (file->size() > kMaxManifestBytes)
                response = plain(500, "File too large to serve");
            else
                response = {200, contentType, file->readAll(), {}};
        } else {
            // An object can only be pushed away from the thread it lives in, so the move must
            // happen here, before the response leaves the pool thread.
            file->moveToThread(serverThread);
            response = {200, contentType, {}, std::shared_ptr<QIODevice>(file.release())};
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promise = std::move(promise), response = std::move(response)]() mutable {
                promise.setValue(std::move(response));
            },
            Qt::QueuedConnection);
    });
    return future;
}

}  // namespace

QString manifestInstallerName(const QString& folder) {
    const std::unique_ptr<QFile> file = openRegularFile(QDir(folder).filePath(kManifest));
    if (!file) return {};
    const QJsonValue installer = QJsonDocument::fromJson(file->read(kMaxManifestBytes)).object().value(QLatin1String("installer"));
    if (!installer.isString()) return {};
    // The host is only a placeholder for resolving. "setup.exe" and "/desktop/setup.exe" both give
    // "setup.exe"; "../setup.exe" leaves the prefix and an absolute URL to another host fails the
    // host test. path() is decoded, so an encoded slash is seen by plainName too.
    const QUrl base(QStringLiteral("http://local") + kUpdateRoutePrefix + kManifest);
    const QUrl resolved = base.resolved(QUrl(installer.toString()));
    if (resolved.host() != base.host() || !resolved.path().startsWith(kUpdateRoutePrefix)) return {};
    const QString name = resolved.path().mid(kUpdateRoutePrefix.size());
    return plainName(name) ? name : QString();
}

void addUpdateFilesRoute(HttpRouter& router, const QString& folder, std::function<void(const QString&)> log) {
    // Made absolute once, so a later change of working directory does not move the route.
    const QString root = QDir(folder).absolutePath();
    router.addPrefixRoute(kUpdateRoutePrefix, [root, log](HttpRequest request) -> async::Future<HttpResponse> {
        const bool head = request.method == "HEAD";
        if (request.method != "GET" && !head) return async::makeReady(plain(405, "Method not allowed"));
        const QString name = request.path.mid(kUpdateRoutePrefix.size());
        if (name == kManifest) return serveFile(QDir(root).filePath(kManifest), "application/json", false);
        // Holds copies because it may run after the handler has returned and the request is gone.
        // The name comes from the client, so the log line takes at most 120 characters of it.
        const auto said = [log, name, peer = request.peerAddress, method = request.method](const HttpResponse& r) {
            if (!log) return;
            log(r.status == 200 ? QStringLiteral("Update file %1 %2 to %3: %4 bytes")
                                      .arg(QString::fromLatin1(method), name.left(120), peer)
                                      .arg(r.bodyDevice ? r.bodyDevice->size() : 0)
                                : QStringLiteral("Update file %1 %2 to %3: %4")
                                      .arg(QString::fromLatin1(method), name.left(120), peer)
                                      .arg(r.status));
        };
        // The name test comes first, so a malformed name costs no disk read. Reading the manifest
        // on each request lets a replaced one count at once; if it names no installer the result
        // is empty, which no plain name equals.
        if (!plainName(name) || name != manifestInstallerName(root)) {
            HttpResponse refused = plain(404, "Not found");
            said(refused);
            return async::makeReady(std::move(refused));
        }
        async::Future<HttpResponse> reply = serveFile(QDir(root).filePath(name), "application/octet-stream", true);
        // A file gone since the check is logged here as a 404. A failed future has no value to
        // report, so it is passed on without a line.
        reply.onComplete([said](const async::Future<HttpResponse>& done) {
            if (!done.isFailed()) said(done.value());
        });
        return reply;
    });
}

}  // namespace cloud

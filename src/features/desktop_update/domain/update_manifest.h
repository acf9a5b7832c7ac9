#pragma once
// The published description of the newest build: what it is called, its number, the
// oldest build that may keep running, and where its installer lies with its digest.
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>

namespace tolv {

// A manifest, pending record or installer that is malformed (a member of the wrong kind,
// an unsafe version text, a digest that does not match).
class UpdateFormatError : public std::runtime_error {
public:
    explicit UpdateFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A refused installer download: "HTTP <status>".
class UpdateHttpError : public std::runtime_error {
public:
    UpdateHttpError(int status, QUrl url)
        : std::runtime_error(QStringLiteral("HTTP %1").arg(status).toStdString()), status_(status), url_(std::move(url)) {}
    int status() const { return status_; }
    const QUrl& url() const { return url_; }

private:
    int status_;
    QUrl url_;
};

struct UpdateManifest {
    QString version;
    qint64 build = 0;
    qint64 minBuild = 0;
    QUrl installerUrl;  // absolute
    QString sha256;     // lower-case hexadecimal

    // None when a required member is missing or of the wrong kind. Throws
    // UpdateFormatError for a "minBuild" or "notes" of the wrong kind and for a version
    // that cannot be part of a file name.
    static std::optional<UpdateManifest> tryParse(const QJsonObject& json, const QUrl& manifestUrl);

    bool operator==(const UpdateManifest&) const = default;
};

// Letters, digits, '.', '+' and '-' only: the version becomes part of the installer's name.
bool isSafeVersionText(const QString& version);

}  // namespace tolv

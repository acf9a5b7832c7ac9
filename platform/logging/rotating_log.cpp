/*
 * Appends lines to one file and flushes each; write() rotates first when a line would not fit, and
 * rotate() ends by reopening the path. If that fails, later lines are dropped.
 */
#include "platform/logging/rotating_log.h"

namespace logging {
namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

}  // namespace

RotatingLog::RotatingLog(QString path, qint64 maxBytes, int keep)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep), file_(path_) {}

bool RotatingLog::open() {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly)) return false;
    // A file left by an older run may be readable by others.
    if (file_.permissions() != kOwnerOnly) file_.setPermissions(kOwnerOnly);
    return true;
}

void RotatingLog::write(const QString& line) {
    if (!file_.isOpen()) return;
    const QByteArray bytes = line.toUtf8() + '\n';
    // A line larger than the limit still goes whole into an empty file. With a limit of 100 and 95
    // bytes used, 5 more fit and 6 rotate.
    if (file_.size() > 0 && file_.size() + bytes.size() > maxBytes_) rotate();
    file_.write(bytes);
    file_.flush();
}

void RotatingLog::rotate() {
    file_.close();
    const auto numbered = [this](int n) { return QStringLiteral("%1.%2").arg(path_).arg(n); };
    QFile::remove(numbered(keep_));
    // Highest number first, since QFile::rename does not overwrite: each name must be free before
    // the next file moves up.
    for (int n = keep_ - 1; n >= 1; --n) QFile::rename(numbered(n), numbered(n + 1));
    if (keep_ > 0)
        QFile::rename(path_, numbered(1));
    else
        QFile::remove(path_);
    open();
}

}  // namespace logging

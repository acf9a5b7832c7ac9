#pragma once
// Preferences: string values by key, kept in one JSON object file in the till's data
// folder. The file is read once, on first use; values then live in memory and every
// change rewrites the whole file atomically, so a crash leaves the old file or the new
// one, never half of either. Failures reach the caller as PrefsException.
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "platform/async/future.h"

namespace prefs {

class PrefsException : public std::runtime_error {
public:
    explicit PrefsException(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

class Preferences {
public:
    explicit Preferences(QString filePath);

    async::Future<std::optional<QString>> get(const QString& key);
    // Completes once the new file is on disk; on failure memory and file keep the old value.
    async::Future<void> set(const QString& key, const QString& value);
    async::Future<void> remove(const QString& key);
    // Several keys in one write, all or none: a value sets its key, none removes it.
    async::Future<void> update(const QMap<QString, std::optional<QString>>& changes);
    async::Future<QStringList> keys();

    const QString& filePath() const { return path_; }
    // Where an unreadable file was moved aside, when that happened during loading.
    const QString& corruptCopyPath() const { return corruptCopy_; }

private:
    void ensureLoaded();                               // throws PrefsException
    void write(const QMap<QString, QString>& values);  // throws PrefsException

    QString path_;
    QString corruptCopy_;
    bool loaded_ = false;
    QMap<QString, QString> values_;
};

}  // namespace prefs

/*
 * Serves string preferences from a map in memory that is filled from a JSON file on first use.
 * Each public operation runs through run, which turns a PrefsException into a failed future, and
 * calls ensureLoaded before touching values_. Changes are made on a copy of the map, which
 * replaces values_ only after write has committed it to disk.
 */
#include "platform/prefs/preferences.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace prefs {
namespace {

// Calls f before returning, so lambdas may capture the caller's arguments by reference and the
// future is already settled. Exceptions other than PrefsException pass through to the caller.
template <class T, class F>
async::Future<T> run(F f) {
    try {
        if constexpr (std::is_void_v<T>) {
            f();
            return async::makeReady();
        } else {
            return async::makeReady(f());
        }
    } catch (const PrefsException& e) {
        return async::makeFailed<T>(e);
    }
}

// Parses the file's text; nullopt when it is not a JSON object of texts.
std::optional<QMap<QString, QString>> parse(const QByteArray& text) {
    if (text.trimmed().isEmpty()) return QMap<QString, QString>{};  // nothing to lose
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    QMap<QString, QString> values;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value of another type rejects the whole file: {"a": "x", "b": 1} gives nullopt, not
        // a map holding just a. Otherwise the next save would drop b.
        if (!it.value().isString()) return std::nullopt;
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

}  // namespace

Preferences::Preferences(QString filePath) : path_(std::move(filePath)) {}

void Preferences::ensureLoaded() {
    if (loaded_) return;
    QFile file(path_);
    if (!file.exists()) {
        // A missing file is a normal empty start; it is created by the first change.
        loaded_ = true;
        return;
    }
    // loaded_ stays false on a read failure, so the next call tries again and no change can
    // overwrite a file that was not read.
    if (!file.open(QIODevice::ReadOnly))
        throw PrefsException(QStringLiteral("Cannot read preferences %1: %2").arg(path_, file.errorString()));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PrefsException(QStringLiteral("Cannot read preferences %1: %2").arg(path_, file.errorString()));
    file.close();

    if (auto values = parse(text)) {
        values_ = std::move(*values);
        loaded_ = true;
        return;
    }
    // Keep the unreadable file before starting afresh, so a later save cannot destroy it.
    const QString copy = path_ + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // QFile::copy does not overwrite an existing file, hence the milliseconds in the name. If
    // copying fails, loaded_ stays false and saving remains blocked.
    if (!QFile::copy(path_, copy))
        throw PrefsException(QStringLiteral("Preferences %1 are unreadable and could not be copied aside").arg(path_));
    corruptCopy_ = copy;
    values_.clear();
    // Set before the throw below: the call that found the damage fails, while later ones work on
    // the empty map. The original stays in place until the next save replaces it.
    loaded_ = true;
    const QString report =
        QStringLiteral("Preferences %1 were unreadable; a copy was kept at %2 and they start empty").arg(path_, copy);
    // Logged as well: callers that fall back to defaults swallow the exception.
    qWarning().noquote() << report;
    throw PrefsException(report);
}

void Preferences::write(const QMap<QString, QString>& values) {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) object.insert(it.key(), it.value());
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);

    // A folder that cannot be created shows up as the open failure below.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // QSaveFile writes to a temporary file and replaces path_ only in commit, so a failure before
    // that leaves the old file intact.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw PrefsException(QStringLiteral("Cannot write preferences %1: %2").arg(path_, file.errorString()));
    if (file.write(text) != text.size()) {
        // Read before cancelWriting, which sets an error text of its own.
        const QString why = file.errorString();
        file.cancelWriting();
        throw PrefsException(QStringLiteral("Cannot write preferences %1: %2").arg(path_, why));
    }
    if (!file.commit())
        throw PrefsException(QStringLiteral("Cannot write preferences %1: %2").arg(path_, file.errorString()));
}

async::Future<std::optional<QString>> Preferences::get(const QString& key) {
    return run<std::optional<QString>>([&]() -> std::optional<QString> {
        ensureLoaded();
        auto it = values_.constFind(key);
        // An absent key gives nullopt, which differs from a stored empty string.
        if (it == values_.constEnd()) return std::nullopt;
        return *it;
    });
}

async::Future<void> Preferences::set(const QString& key, const QString& value) {
    return run<void>([&] {
        ensureLoaded();
        auto it = values_.constFind(key);
        // An unchanged value costs no disk write.
        if (it != values_.constEnd() && *it == value) return;
        auto next = values_;
        next.insert(key, value);
        write(next);
        values_ = std::move(next);
    });
}

async::Future<void> Preferences::remove(const QString& key) {
    return run<void>([&] {
        ensureLoaded();
        if (!values_.contains(key)) return;
        auto next = values_;
        next.remove(key);
        write(next);
        values_ = std::move(next);
    });
}

async::Future<void> Preferences::update(const QMap<QString, std::optional<QString>>& changes) {
    return run<void>([&] {
        ensureLoaded();
        auto next = values_;
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            if (*it)
                next.insert(it.key(), **it);
            else
                next.remove(it.key());
        }
        // Compared after all changes are applied: with {a: 1, b: 2}, setting a to 1 and removing c
        // leaves the map equal and writes nothing, while removing b and setting c to 3 gives {a:
        // 1, c: 3} in one write.
        if (next == values_) return;
        write(next);
        values_ = std::move(next);
    });
}

async::Future<QStringList> Preferences::keys() {
    return run<QStringList>([&] {
        ensureLoaded();
        // QMap returns its keys in ascending order, not in the order they were set.
        return values_.keys();
    });
}

}  // namespace prefs

/*
 * Keeps one process-wide folder and resolves asset paths against it, so paths asked for before it
 * is set use another base.
 */
#include "core/config/asset_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace tolv {
namespace {
// Created on first use, so it is ready even for calls made during static initialisation.
QString& root() {
    static QString r;
    return r;
}
}  // namespace

void setAssetRoot(const QString& folder) { root() = folder; }

QString assetRoot() { return root().isEmpty() ? QCoreApplication::applicationDirPath() : root(); }

QString assetPath(const QString& relative) { return QDir(assetRoot()).filePath(relative); }

}  // namespace tolv

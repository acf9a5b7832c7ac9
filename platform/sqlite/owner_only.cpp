#include "platform/sqlite/owner_only.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace sqlite {
namespace {

constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kFolderMode = S_IRWXU;
constexpr mode_t kGroupOther = S_IRWXG | S_IRWXO;

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Removes group and other access from an existing file; false when that fails.
bool tightenFile(const QByteArray& path, QString* why) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return true;  // not there: nothing to tighten
    if ((st.st_mode & kGroupOther) == 0) return true;
    if (::chmod(path.constData(), st.st_mode & ~kGroupOther & 07777) == 0) return true;
    if (why) *why = QStringLiteral("cannot restrict %1 to its owner: %2").arg(QString::fromLocal8Bit(path), lastError());
    return false;
}

// A folder of this user's other than the home folder loses group and other access.
// Folders of other users (or shared ones such as /tmp) are not ours to change.
void tightenFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || st.st_uid != ::geteuid()) return;
    if ((st.st_mode & kGroupOther) == 0) return;
    if (QFileInfo(folder).canonicalFilePath() == QFileInfo(QDir::homePath()).canonicalFilePath()) return;
    ::chmod(path.constData(), st.st_mode & ~kGroupOther & 07777);
}

}  // namespace

bool prepareOwnerOnly(const QString& path, QString* why) {
    if (path.isEmpty() || path == QLatin1String(":memory:")) return true;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent) ||
            (::mkdir(QFile::encodeName(folder).constData(), kFolderMode) != 0 && errno != EEXIST)) {
            if (why) *why = QStringLiteral("cannot create the folder %1: %2").arg(folder, lastError());
            return false;
        }
    }
    tightenFolder(folder);

    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd >= 0) ::close(fd);
    // Opening may fail for a read-only file; SQLite then reports why.
    return tightenFile(file, why) && tightenFile(file + "-wal", why) && tightenFile(file + "-shm", why);
}

}  // namespace sqlite

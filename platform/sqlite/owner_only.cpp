#include "platform/sqlite/owner_only.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace sqlite {
namespace {

constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kFolderMode = S_IRWXU;
constexpr mode_t kGroupOther = S_IRWXG | S_IRWXO;

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Removes group and other access from an existing file. A file of another user's
// stays as it is (with a warning): refusing it would stop the till, not the exposure.
void tightenFile(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return;  // not there: nothing to tighten
    if ((st.st_mode & kGroupOther) == 0) return;
    if (::chmod(path.constData(), st.st_mode & ~kGroupOther & 07777) != 0)
        qWarning().noquote() << "Cannot restrict" << QFile::decodeName(path) << "to its owner:" << lastError();
}

}  // namespace

void prepareOwnerOnly(const QString& path) {
    if (path.isEmpty() || path == QLatin1String(":memory:")) return;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // A folder that cannot be made leaves SQLite to report why the file cannot open.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), kFolderMode);
    }
    // A folder that was there already keeps its mode: it may be shared (a sticky /tmp) or
    // a system folder, and to root every folder looks like its own. The files are
    // restricted either way.

    // Create only a missing file: closing any descriptor of a file drops every POSIX lock
    // this process holds on it, so an existing file, which another connection of ours may
    // have locked, is never opened here. SQLite gives -wal and -shm the file's mode.
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) ::close(fd);
    for (const QByteArray& p : {file, file + "-wal", file + "-shm"}) tightenFile(p);
}

}  // namespace sqlite

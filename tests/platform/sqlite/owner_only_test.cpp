// Database files and their folder belong to their owner alone: new ones are created so,
// and wider permissions found on an existing file are tightened. A folder that was
// there already keeps its mode (a shared /tmp, or any folder to root).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/sqlite/connection.h"

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
    return st.st_mode & 07777;
}

void writeSomething(sqlite::Connection& db) {
    db.immediate([&] { db.exec("CREATE TABLE IF NOT EXISTS t(x); INSERT INTO t VALUES(1)"); });
}

TEST(OwnerOnlyFiles, NewFilesAndTheirFolderAreTheOwnersOnly) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath(QStringLiteral("data/pos"));
    const QString path = folder + QStringLiteral("/pos.db");
    sqlite::Connection db(path, "test");
    writeSomething(db);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(path + "-wal"), 0600u);
    EXPECT_EQ(modeOf(path + "-shm"), 0600u);
    EXPECT_EQ(modeOf(dir.path()), 0755u) << "only the database's own folder is restricted";
}

TEST(OwnerOnlyFiles, AnExistingWideFileIsTightenedAndAnExistingFolderKeepsItsMode) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/pos.db");
    // The first connection keeps the -wal and -shm on disk (the last close removes them).
    sqlite::Connection first(path, "test");
    writeSomething(first);
    for (const QString& p : {path, path + "-wal", path + "-shm"})
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0644), 0) << p.toStdString();

    for (const mode_t folderMode : {01777u, 0755u}) {  // shared like /tmp; a folder the program did not make
        SCOPED_TRACE(folderMode);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        sqlite::Connection second(path, "test");
        EXPECT_EQ(modeOf(folder), folderMode);
        for (const QString& p : {path, path + "-wal", path + "-shm"}) EXPECT_EQ(modeOf(p), 0600u) << p.toStdString();
        writeSomething(second);
    }
}

}  // namespace

namespace {

// The POSIX locks this process holds on the file, as the kernel lists them.
int locksHeldOn(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pid = QByteArray::number(::getpid());
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino));
    int held = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // "1: POSIX  ADVISORY  READ 25585 fe:00:10961166 1073741826 1073742335"
        if (f.size() >= 6 && f[4] == pid && f[5].endsWith(inode)) ++held;
    }
    return held;
}

// Closing any descriptor of a file drops every POSIX lock the process holds on it. A
// second connection must not do that to the first: another process closing last would
// then take the file for its own and fold and delete the write-ahead log under us.
TEST(OwnerOnlyFiles, OpeningAnotherConnectionKeepsTheLocksOfTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pos.db"));
    sqlite::Connection first(path, "test");
    writeSomething(first);
    ASSERT_GT(locksHeldOn(path), 0) << "an open connection in WAL mode holds a lock on the file";

    sqlite::Connection second(path, "test");
    EXPECT_GT(locksHeldOn(path), 0) << "opening the second connection dropped the first one's lock";
}

}  // namespace

/*
 * Checks how the till's data folder is chosen, that Qt messages and direct writes reach one log
 * file, and how a rotating log bounds the size and number of its files. Each test works in a
 * temporary folder of its own and reads the results back from disk. The log tests look at file
 * permissions as well as text. The folder test changes a process-wide environment variable, so it
 * saves the value first and puts it back at the end.
 */
#include "host/till_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/logging/rotating_log.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Asks for owner read and write and rejects any group or other bit: mode 0600 passes, 0640 does
// not. A missing file has no permissions and fails too, so a true result also proves that the file
// exists.
bool ownerOnly(const QString& path) {
    const QFile::Permissions p = QFile::permissions(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    return (p & QFile::ReadOwner) && (p & QFile::WriteOwner) && !(p & others);
}

TEST(TillLog, TheDataFolderIsTheEnvironmentsElseTheDeploymentFilesElseTheUsers) {
    QTemporaryDir program;
    const QByteArray saved = qgetenv("TOLV_DATA_FOLDER");
    qunsetenv("TOLV_DATA_FOLDER");
    EXPECT_FALSE(host::tillDataFolder(program.path()).isEmpty()) << "the user's folder without settings";
    {
        // The inner scope closes the file, which flushes the buffered JSON before the next lookup
        // reads it.
        QFile settings(program.filePath("deployment.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"dataFolder": "venue-data"})");
    }
    EXPECT_EQ(host::tillDataFolder(program.path()), program.filePath("venue-data")) << "relative to the program";
    // The deployment file is still there, so this shows that the environment wins over it.
    qputenv("TOLV_DATA_FOLDER", "/srv/till");
    EXPECT_EQ(host::tillDataFolder(program.path()), "/srv/till");
    if (saved.isNull())
        qunsetenv("TOLV_DATA_FOLDER");
    else
        qputenv("TOLV_DATA_FOLDER", saved);
}

TEST(TillLog, EveryMessageGoesToAnOwnerOnlyFileInTheDataFolder) {
    QTemporaryDir dir;
    const QString data = dir.filePath("appdata");
    QString error;
    ASSERT_TRUE(host::startTillLog(data, &error)) << error.toStdString();
    qInfo("Desktop update: version %s could not be installed", "1.0.39");
    qWarning("Start-up failed: %s", "no cloud");
    host::writeTillLog(QStringLiteral("tolv_pos: data/libapp.so does not exist"));
    host::stopTillLog();
    // Sent before the file is read, so its absence below shows that stopping ended the capture of
    // Qt messages.
    qWarning("after the log closed");
    const QString file = QDir(data).filePath("tolv_pos.log");
    const QByteArray log = readAll(file);
    EXPECT_TRUE(log.contains(" info: Desktop update: version 1.0.39 could not be installed\n")) << log.constData();
    EXPECT_TRUE(log.contains(" warning: Start-up failed: no cloud\n")) << log.constData();
    EXPECT_TRUE(log.contains(" tolv_pos: data/libapp.so does not exist\n")) << log.constData();
    EXPECT_FALSE(log.contains("after the log closed"));
    EXPECT_TRUE(ownerOnly(file));
}

TEST(RotatingLog, KeepsEachFileBelowItsSizeAndTheNewestOnes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("install.log");
    {
        QFile old(path);  // left by an older run, readable by others
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.setPermissions(old.permissions() | QFile::ReadOther);
    }
    logging::RotatingLog log(path, 100, 2);
    ASSERT_TRUE(log.open());
    // Each line has at least 28 characters (8 of label, 20 of x), so 20 lines need 560 bytes or
    // more. Three files of 100 bytes cannot hold that, which forces rotation past ".2" and the
    // loss of the oldest lines.
    for (int i = 0; i < 20; ++i) log.write(QStringLiteral("line %1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(20, 'x'));
    for (const QString& file : {path, path + ".1", path + ".2"}) {
        EXPECT_LE(QFile(file).size(), 100) << file.toStdString();
        EXPECT_TRUE(ownerOnly(file)) << file.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path + ".3"));
    EXPECT_TRUE(readAll(path).contains("line 19")) << "the newest lines stay in the file itself";
    EXPECT_FALSE(readAll(path + ".2").contains("line 00")) << "the oldest go";
}

}  // namespace

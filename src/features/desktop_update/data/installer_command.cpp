#include "features/desktop_update/data/installer_command.h"

#include <QDir>

namespace tolv {

QStringList windowsSilentSwitches() {
    return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
            QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/FORCECLOSEAPPLICATIONS")};
}

QString installerSuffix() {
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QStringLiteral(".tar");
#endif
}

InstallerCommand installerCommand(const UpdateSettings& settings, const InstallerTarget& target, qint64 tillPid) {
#ifdef Q_OS_WIN
    Q_UNUSED(settings);
    Q_UNUSED(tillPid);
    return {target.file, windowsSilentSwitches()};
#else
    // /VERYSILENT and /SUPPRESSMSGBOXES: --silent; /CLOSEAPPLICATIONS: --close-pid;
    // /FORCECLOSEAPPLICATIONS: --force-close; /NORESTART needs nothing (the install
    // program never restarts the machine). --restart opens the till again afterwards;
    // --build and --version name the build the archive must hold.
    const QDir install(settings.installDir);
    return {install.filePath(QStringLiteral("tolv_update_install")),
            {QStringLiteral("--archive"), target.file, QStringLiteral("--sha256"), target.sha256,
             QStringLiteral("--build"), QString::number(target.build), QStringLiteral("--version"), target.version,
             QStringLiteral("--install-dir"), install.absolutePath(), QStringLiteral("--silent"),
             QStringLiteral("--close-pid"), QString::number(tillPid), QStringLiteral("--force-close"),
             QStringLiteral("--restart"), QStringLiteral("--log"),
             QDir::cleanPath(settings.updatesDir + QStringLiteral("/../install.log"))}};
#endif
}

}  // namespace tolv

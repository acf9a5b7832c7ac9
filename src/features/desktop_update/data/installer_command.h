#pragma once
// How an installer is started silently. On Windows the installer is the program itself,
// with its silent switches. Elsewhere it is an archive of the install folder, unpacked
// by the install program that ships in that folder (tolv_update_install), whose options
// stand for the same switches.
#include <QString>
#include <QStringList>

#include "features/desktop_update/data/update_settings.h"

namespace tolv {

struct InstallerCommand {
    QString program;
    QStringList arguments;
};

// The Windows installer's switches, in their order.
QStringList windowsSilentSwitches();

// The installer file's ending: ".exe" on Windows, ".tar" (an archive) elsewhere.
QString installerSuffix();

// What is installed: the verified file, its digest, and the build it holds.
struct InstallerTarget {
    QString file;
    QString sha256;
    qint64 build = 0;
    QString version;
};

// tillPid: the running till.
InstallerCommand installerCommand(const UpdateSettings& settings, const InstallerTarget& target, qint64 tillPid);

}  // namespace tolv

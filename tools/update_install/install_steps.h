#pragma once
// The steps of tolv_update_install, apart so that tests can run them on a folder.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace updateinstall {

struct Options {
    QString archive;
    QString sha256;      // lower-case hexadecimal; the archive must match it
    QString installDir;  // holds tolv_pos and data/
    bool silent = false;
    qint64 closePid = 0;  // wait for this process to end first
    bool forceClose = false;  // end it when it does not end by itself
    bool restart = false;     // start <installDir>/tolv_pos afterwards
    QString log;              // lines are appended here (and to stderr unless silent)
    int closeWaitMs = 30'000;
};

// None with *error set when the arguments are not understood.
std::optional<Options> parseArguments(const QStringList& args, QString* error);

using Log = std::function<void(const QString&)>;

// Waits for the process to end; ends it when asked. False when it still runs.
bool waitForClose(const Options& options, const Log& log);

// Checks the archive, unpacks it beside the install folder and swaps tolv_pos and data/
// in by renames; the old files come back when a step fails. Nothing is replaced unless
// the archive matches its digest and holds both. Empty on success, else the reason.
QString installArchive(const Options& options, const Log& log);

// Starts <installDir>/tolv_pos detached, its output appended to the log; its pid or 0.
qint64 restartTill(const Options& options);

}  // namespace updateinstall

#pragma once
// The till's own log: every message of the host and of the application, stamped, in
// tolv_pos.log in the till's data folder, as well as on standard error. It rotates
// (tolv_pos.log.1 ... .4, 1 MiB each) and is the owner's only, so the reasons a check,
// a start or an install failed are kept however the till was started.
#include <QString>

namespace host {

inline constexpr qint64 kTillLogBytes = 1024 * 1024;
inline constexpr int kTillLogsKept = 4;

// The data folder as the application resolves it: TOLV_DATA_FOLDER, else "dataFolder" of
// deployment.json beside the program, else the user's application data folder.
QString tillDataFolder(const QString& programDir);

// Opens <dataFolder>/tolv_pos.log and sends every Qt message there from now on; false
// with *error set when it cannot.
bool startTillLog(const QString& dataFolder, QString* error);
// Back to standard error only; the file closes.
void stopTillLog();
// One line, stamped, to the log when it is open.
void writeTillLog(const QString& line);

}  // namespace host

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
    qint64 build = 0;    // the build the archive must hold (its data/build.json)
    QString version;     // and that build's version
    QString installDir;  // holds tolv_pos and data/
    bool silent = false;
    qint64 closePid = 0;  // wait for this process to end first
    bool forceClose = false;  // end it when it does not end by itself
    bool restart = false;     // start <installDir>/tolv_pos afterwards
    QString log;              // lines are appended here (and to stderr unless silent)
    int closeWaitMs = 30'000;
    // How long a new build has to show its first page before the previous one comes back.
    int startWaitMs = 120'000;
};

// The environment variable naming the file a till writes once it has shown its first page.
inline constexpr char kFirstPageFileVariable[] = "TOLV_FIRST_PAGE_FILE";
// The log is kept below this size; the older part moves to <log>.1.
inline constexpr qint64 kMaxLogBytes = 512 * 1024;

// None with *error set when the arguments are not understood.
std::optional<Options> parseArguments(const QStringList& args, QString* error);

using Log = std::function<void(const QString&)>;

// Waits for the process to end; ends it when asked. False when it still runs.
bool waitForClose(const Options& options, const Log& log);

// Checks the archive, unpacks it beside the install folder, checks that it holds a whole
// build (tolv_pos, the application library in data/, data/build.json naming the build
// asked for) and swaps tolv_pos, data/ and the install program in by renames. The
// previous ones wait in <installDir>/.update-old until confirmInstall or rollBack; a step
// that fails undoes the ones before. The unpacked folder never stays behind. Empty on
// success, else the reason.
QString installArchive(const Options& options, const Log& log);

// The new build runs: the previous one goes.
void confirmInstall(const Options& options);
// Puts the previous build back over the new one; false when it cannot.
bool rollBack(const Options& options, const Log& log);

// The file a restarted till writes once it has shown its first page.
QString firstPageFile(const Options& options);

// Starts <installDir>/tolv_pos detached, its output discarded (the till keeps its own log);
// with firstPage set it is told to write firstPageFile. Its pid or 0.
qint64 restartTill(const Options& options, bool firstPage = false);

enum class StartOutcome { ShowedFirstPage, Ended, TimedOut };
// Waits until the till at pid has shown its first page, has ended, or startWaitMs passed.
StartOutcome waitForFirstPage(const Options& options, qint64 pid);

// Ends the process (SIGTERM, then SIGKILL); true when it is gone.
bool endProcess(qint64 pid);

// Installs, then starts the new build and keeps it only once it has shown its first page;
// otherwise the previous build comes back and is started. Exit code: 0 installed and
// running, 1 not installed (or rolled back).
int runInstall(const Options& options, const Log& log);

}  // namespace updateinstall

#pragma once
// Windows-only start-up pieces of the host; compiled only on Windows.
#include <string>
#include <vector>

namespace host {

// GetCommandLineW split with CommandLineToArgvW, the program path included; empty on failure.
std::vector<std::u16string> commandLineUtf16();

// Started from a console: attach to it (the streams are not reopened). Started under a
// debugger without a console: open a new one and send standard output and error there.
void attachConsoleForDebugging();

// The main thread is a single-threaded COM apartment for the whole run.
void initializeCom();
void uninitializeCom();

}  // namespace host

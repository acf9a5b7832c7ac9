#pragma once

namespace host {

// The whole life of the till program: the single-instance guard, the application object,
// the application library, the main window and the event loop. Returns the exit code:
// 0 after a normal end or a hand-over to the running instance, 1 when the application or
// its window cannot be made (with the reason on standard error, nothing shown).
int runHost(int argc, char** argv);

}  // namespace host

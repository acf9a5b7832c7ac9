#pragma once
// The command-line arguments the host forwards to the application, as UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace host {

// At most this many UTF-16 units of one argument are forwarded; the rest is cut.
inline constexpr int kMaxArgumentUnits = 32767;

// UTF-8 of a null-terminated UTF-16 text, taking at most kMaxArgumentUnits units. A missing
// or empty text, or one that is not valid UTF-16 (a lone surrogate, also one that the cut
// leaves behind), gives "".
std::string utf8FromUtf16(const char16_t* text);

// An argument as Unix hands it (bytes, UTF-8 expected): decoded strictly to UTF-16, then
// through utf8FromUtf16, so the same limit holds and an invalid sequence gives "".
std::string utf8ArgumentFromBytes(std::string_view bytes);

// Positions (1-based, the program path excluded) of the original argument vector that are
// still present after QApplication took out the options it consumed (-platform, -style...).
// Qt only compacts the pointer array, so the survivors are found by pointer identity.
std::vector<int> survivingArgumentIndexes(const std::vector<char*>& before, char* const* after, int afterCount);

// The arguments forwarded to the application: the survivors, each converted as above
// (on Windows from the UTF-16 command line, elsewhere from the argument bytes).
std::vector<std::string> forwardedArguments(const std::vector<char*>& before, char* const* after, int afterCount);

}  // namespace host

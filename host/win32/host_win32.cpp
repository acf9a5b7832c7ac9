/*
 * Wraps the Win32 calls the host needs at start-up: the command line as UTF-16, a console for
 * debugging, and COM for the calling thread.
 */
#include "host/win32/host_win32.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

namespace host {
namespace {

void openNewConsole() {
    if (!::AllocConsole()) return;
    FILE* unused = nullptr;
    // A stream that cannot be reopened is left as it is; the other one is still tried.
    freopen_s(&unused, "CONOUT$", "w", stdout);
    // When standard error can't be reopened, descriptor 2 is pointed at standard output's target
    // instead.
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    // Error flags left by writes made before a console existed would make the stream discard later
    // output.
    std::cout.clear();
    std::cerr.clear();
}

}  // namespace

std::vector<std::u16string> commandLineUtf16() {
    std::vector<std::u16string> out;
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!list) return out;
    for (int i = 0; i < count; ++i) out.emplace_back(reinterpret_cast<const char16_t*>(list[i]));
    ::LocalFree(list);
    return out;
}

void attachConsoleForDebugging() {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) openNewConsole();
}

void initializeCom() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void uninitializeCom() { ::CoUninitialize(); }

}  // namespace host

/*
 * Reads the user's theme value and passes the resulting decision to the window's DWM attribute;
 * the decision is returned even when the window is null.
 */
#include "platform/desktop/title_bar.h"

#include <QWidget>
// windows.h first: dwmapi.h relies on its types.
#include <windows.h>
#include <dwmapi.h>

namespace desktop {

std::optional<std::uint32_t> storedAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value and one that is not a DWORD both end here.
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<bool> applyTitleBarTheme(QWidget* window) {
    const std::optional<bool> dark = darkTitleBar(storedAppsUseLightTheme());
    if (dark && window) {
        constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
        // DWM expects a four-byte BOOL, not a C++ bool.
        const BOOL flag = *dark ? TRUE : FALSE;
        ::DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), kUseImmersiveDarkMode, &flag, sizeof(flag));
    }
    return dark;
}

}  // namespace desktop

/*
 * Turns the stored theme number into a dark or light decision; outside Windows there is no number,
 * so nothing is decided and the window stays untouched.
 */
#include "platform/desktop/title_bar.h"

#include <QtGlobal>

namespace desktop {

std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme) return std::nullopt;
    return *appsUseLightTheme == 0;
}

#ifndef Q_OS_WIN
std::optional<std::uint32_t> storedAppsUseLightTheme() { return std::nullopt; }

std::optional<bool> applyTitleBarTheme(QWidget*) { return darkTitleBar(storedAppsUseLightTheme()); }
#endif

}  // namespace desktop

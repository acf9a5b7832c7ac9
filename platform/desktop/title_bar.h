#pragma once
// The title bar's light or dark look, following the user's stored app theme.
#include <cstdint>
#include <optional>

class QWidget;

namespace desktop {

// The decision from the stored "AppsUseLightTheme" value: 0 gives a dark title bar (true),
// any other value a light one (false), and no readable value no decision (the platform's
// default look stays).
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);

// The stored value: on Windows the current user's registry value
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize\AppsUseLightTheme.
// Other systems keep no such value (their window manager draws the title bar): nullopt.
std::optional<std::uint32_t> storedAppsUseLightTheme();

// Applies darkTitleBar(storedAppsUseLightTheme()) to the window where the platform lets an
// application choose (Windows: the DWM dark-mode attribute). Returns the decision made.
std::optional<bool> applyTitleBarTheme(QWidget* window);

}  // namespace desktop

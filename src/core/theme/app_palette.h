#pragma once
// One look's named colours. Two constants exist, one per theme.
#include <QColor>

namespace tolv {

struct AppPalette {
    enum class Brightness { dark, light };

    Brightness brightness = Brightness::dark;
    QColor background;
    QColor surface;
    QColor surfaceHigh;
    QColor surfaceHighest;
    QColor border;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor orange;      // the accent
    QColor orangeOn;    // text and icons on the accent
    QColor secondary;
    QColor orangeSoft;
    QColor cardBorder;
    QColor topBar;      // app bar background
    QColor onTopBar;    // app bar text and icons
    QColor navy;
    QColor error;
    QColor success;
    QColor info;

    static const AppPalette& classic();
    static const AppPalette& smart();

    bool operator==(const AppPalette&) const = default;
};

}  // namespace tolv

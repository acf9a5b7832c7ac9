#pragma once
// The look of every widget: a palette of named colour roles plus the few measures that
// differ between themes, turned into a QPalette and one generated style sheet.
// Widgets opt into a look with dynamic properties:
//   QPushButton  variant = "filled" | "outlined" | "text" | "chip"   (chip: checkable)
//                tone    = "error" | "success" | "info"   (recolours the accent)
//   QLineEdit, QComboBox, QTextEdit, ...   error = true    (error border)
//   QLabel       textStyle = "headlineSmall" | "titleMedium" | "bodyMedium" | "labelLarge" | "muted"
//   QFrame       role = "divider"
// and ui::Card, ui::AppBar, ui::TabStrip, QProgressBar are styled by type.
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <optional>

class QApplication;
class QWidget;

namespace ui {

enum class Brightness { Dark, Light };

// One look's colours, by the purpose each serves; the toolkit and the application share it.
struct Palette {
    Brightness brightness = Brightness::Dark;
    QColor background;      // behind every page
    QColor surface;         // cards and sheets
    QColor surfaceHigh;     // inputs and raised areas
    QColor surfaceHighest;  // the highest raised areas, tool tips
    QColor border;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor accent;          // the brand colour of actions and focus
    QColor onAccent;        // text and icons on the accent
    QColor secondary;       // selected chips
    QColor accentSoft;      // a faint accent wash: selections, highlighted tiles
    QColor cardBorder;
    QColor topBar;          // app bar background
    QColor onTopBar;        // app bar text and icons
    QColor inverseSurface;  // transient bars standing out from the page
    QColor error;
    QColor success;
    QColor info;

    bool operator==(const Palette&) const = default;
    bool isDark() const { return brightness == Brightness::Dark; }
};

// Chip look; every colour left unset falls back to a palette role (see resolve()).
struct ChipStyle {
    QColor background;          // unset: transparent
    QColor selectedBackground;  // unset: secondary
    QColor border;              // unset: border
    QColor label;               // unset: textPrimary
    int labelWeight = 500;
    QColor selectedLabel;       // unset: textPrimary
    int selectedLabelWeight = 600;
    int radius = 8;
};

// Everything besides the colour roles that a theme decides. Unset colours fall back to
// the palette role named in the comment.
struct ThemeMetrics {
    int controlRadius = 10;        // inputs and buttons
    int buttonMinHeight = 46;      // filled and outlined buttons
    int buttonTextSize = 15;
    int filledButtonWeight = 600;
    int textButtonWeight = 500;
    QColor textButtonColour;  // invalid: the accent
    QColor outlinedButtonBackground;  // unset: transparent
    QColor outlinedButtonSide;        // unset: border
    QColor inputFill;                 // unset: surfaceHigh
    QColor inputBorder;               // enabled border; unset: border
    QColor inputHint;                 // unset: textMuted
    QColor inputLabel;                // unset: textSecondary
    int inputPaddingH = 16;
    int inputPaddingV = 14;
    int appBarHeight = 56;
    int appBarTitleSize = 18;
    int appBarTitleWeight = 600;
    QColor dialogBackground;  // unset: surfaceHigh
    int dialogRadius = 28;
    QColor sheetBackground;   // unset: surface
    int sheetRadius = 28;
    QColor menuBackground;    // pop-up menus and drop-down lists; unset: surfaceHigh
    QColor barBackground;     // transient bars; unset: surfaceHigh
    QColor barText;           // unset: textPrimary
    int barRadius = 8;
    ChipStyle chip;
    int cardRadius = 12;
    QColor cardSide;          // unset: border
    QColor progress;          // unset: accent
    QColor divider;           // unset: border
    QColor scrim = QColor(0, 0, 0, 138);  // behind sheets and dialogs (54 %)

    // A copy with every unset colour replaced by its palette role.
    ThemeMetrics resolve(const Palette& p) const;
};

// Pure: the palette's QPalette (active, inactive and disabled groups).
QPalette makeQPalette(const Palette& p);
// Pure: the application style sheet for that palette and metrics. Style sheets draw
// images only from files: dropDownArrow is the path of the drop-down arrow image (none:
// the style's own arrow).
QString makeStyleSheet(const Palette& p, const ThemeMetrics& m, const QString& dropDownArrow = {});

// Applies both to the application (Fusion style), restyling every live widget, and
// makes them the current theme. The root variant limits it to one widget tree
// (tests, previews); the current theme is updated either way.
void applyTheme(QApplication& app, const Palette& p, const ThemeMetrics& m = {});
void applyTheme(QWidget* root, const Palette& p, const ThemeMetrics& m = {});

// The theme applied last (a neutral dark palette before the first apply). Painted
// controls read it when they paint.
const Palette& currentPalette();
const ThemeMetrics& currentMetrics();  // resolved

// Emits changed() after every applyTheme.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier* instance();
signals:
    void changed();
};

// "#AARRGGBB" is not what style sheets read; this gives "rgba(r, g, b, a)".
QString cssColor(const QColor& c);

}  // namespace ui

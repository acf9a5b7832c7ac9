/*
 * Turns a palette and a set of metrics into a QPalette and one long style sheet, then applies both
 * to the whole application or to one widget tree. Colours left unset in the metrics are filled
 * from the palette before any rule is written. The sheet is built by appending rule blocks to one
 * string, and their order matters because a later rule wins over an earlier one of equal weight.
 * The theme applied last is kept in one process-wide record, which is written before widgets are
 * restyled and listeners are told, so that code painting by hand reads the new colours.
 */
#include "platform/ui/theme.h"

#include "platform/ui/icons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace ui {

namespace {

// An invalid QColor means "not set". Qt::transparent is a valid colour, so a caller who asks for
// no fill keeps it and does not get the fallback.
QColor orDefault(const QColor& c, const QColor& fallback) { return c.isValid() ? c : fallback; }

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

// `over` laid on `base` at `amount` opacity: the toolkit's hover and press overlays.
QColor blend(const QColor& base, const QColor& over, double amount) {
    // The channels are mixed, but the alpha stays that of `base`, so a fully transparent base
    // gives a transparent result whatever is laid on it. A channel of 0x90 under 0x10 at 0.08
    // becomes 144 * 0.92 + 16 * 0.08, about 134.
    const double a = amount;
    return QColor::fromRgbF(float(base.redF() * (1 - a) + over.redF() * a),
                            float(base.greenF() * (1 - a) + over.greenF() * a),
                            float(base.blueF() * (1 - a) + over.blueF() * a), base.alphaF());
}

// The palette in force until a theme is applied. The last few roles copy earlier ones, so those
// must be assigned first.
Palette neutralPalette() {
    Palette p;
    p.brightness = Brightness::Dark;
    p.background = QColor(0x12, 0x12, 0x12);
    p.surface = QColor(0x1c, 0x1c, 0x1c);
    p.surfaceHigh = QColor(0x26, 0x26, 0x26);
    p.surfaceHighest = QColor(0x30, 0x30, 0x30);
    p.border = QColor(0x3a, 0x3a, 0x3a);
    p.textPrimary = QColor(0xf0, 0xf0, 0xf0);
    p.textSecondary = QColor(0xa0, 0xa0, 0xa0);
    p.textMuted = QColor(0x70, 0x70, 0x70);
    p.accent = QColor(0x90, 0xa4, 0xc8);
    p.onAccent = QColor(0x10, 0x10, 0x10);
    p.secondary = QColor(0x50, 0x58, 0x68);
    p.accentSoft = QColor(0x90, 0xa4, 0xc8, 0x20);
    p.cardBorder = p.border;
    p.topBar = p.background;
    p.onTopBar = p.textPrimary;
    p.inverseSurface = p.surfaceHighest;
    p.error = QColor(0xe5, 0x48, 0x4d);
    p.success = QColor(0x3d, 0xaa, 0x6e);
    p.info = QColor(0x4c, 0x8d, 0xf6);
    return p;
}

// Both members start from the same neutral palette, so the getters return usable colours even
// before the first applyTheme().
struct Current {
    Palette palette = neutralPalette();
    ThemeMetrics metrics = ThemeMetrics{}.resolve(neutralPalette());
};

// A function-local static is built on first use, so the record is ready even for a caller that
// runs during static initialisation.
Current& current() {
    static Current c;
    return c;
}

// Stores the metrics resolved. Their colours are then all set, so resolving them again with
// another palette changes nothing; to switch palettes, start from metrics whose derived colours
// are still unset.
void remember(const Palette& p, const ThemeMetrics& m) {
    current().palette = p;
    current().metrics = m.resolve(p);
}

QString px(int v) { return QString::number(v) + QStringLiteral("px"); }

// One rule block; values are written in the order given.
QString rule(const QString& selector, std::initializer_list<std::pair<const char*, QString>> decls) {
    // Gives, for example, "QWidget { color: #fff0f0f0; }" and a line break. Both placeholders are
    // filled by one arg() call, so a percent sign inside a value is not taken for a placeholder.
    QString out = selector + QStringLiteral(" {");
    for (const auto& [name, value] : decls) out += QStringLiteral(" %1: %2;").arg(QLatin1String(name), value);
    out += QStringLiteral(" }\n");
    return out;
}

}  // namespace

// Qt style sheets read eight hex digits with the alpha first, unlike CSS on the web: 0x90a4c8 with
// alpha 0x20 is written "#2090a4c8". An invalid colour has no useful name, hence the keyword.
QString cssColor(const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("transparent"); }

// Works on a copy and fills in just the unset colours, so resolving twice with the same palette
// gives the same result. A colour field added to the metrics needs a line here, or its rules will
// write "transparent" when it is unset.
ThemeMetrics ThemeMetrics::resolve(const Palette& p) const {
    ThemeMetrics m = *this;
    m.textButtonColour = orDefault(m.textButtonColour, p.accent);
    // The transparent default has alpha 0, which the hover and press rules test to decide what
    // they blend onto.
    m.outlinedButtonBackground = orDefault(m.outlinedButtonBackground, Qt::transparent);
    m.outlinedButtonSide = orDefault(m.outlinedButtonSide, p.border);
    m.inputFill = orDefault(m.inputFill, p.surfaceHigh);
    m.inputBorder = orDefault(m.inputBorder, p.border);
    m.inputHint = orDefault(m.inputHint, p.textMuted);
    m.inputLabel = orDefault(m.inputLabel, p.textSecondary);
    m.dialogBackground = orDefault(m.dialogBackground, p.surfaceHigh);
    m.sheetBackground = orDefault(m.sheetBackground, p.surface);
    m.menuBackground = orDefault(m.menuBackground, p.surfaceHigh);
    m.barBackground = orDefault(m.barBackground, p.surfaceHigh);
    m.barText = orDefault(m.barText, p.textPrimary);
    m.chip.background = orDefault(m.chip.background, Qt::transparent);
    m.chip.selectedBackground = orDefault(m.chip.selectedBackground, p.secondary);
    m.chip.border = orDefault(m.chip.border, p.border);
    m.chip.label = orDefault(m.chip.label, p.textPrimary);
    m.chip.selectedLabel = orDefault(m.chip.selectedLabel, p.textPrimary);
    m.cardSide = orDefault(m.cardSide, p.border);
    m.progress = orDefault(m.progress, p.accent);
    m.divider = orDefault(m.divider, p.border);
    return m;
}

QPalette makeQPalette(const Palette& p) {
    QPalette q;
    // Each role is written to all three groups, because a QPalette keeps separate colours for
    // active, inactive and disabled widgets.
    const auto setAll = [&q](QPalette::ColorRole role, const QColor& c) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) q.setColor(group, role, c);
    };
    setAll(QPalette::Window, p.background);
    setAll(QPalette::WindowText, p.textPrimary);
    setAll(QPalette::Base, p.surfaceHigh);
    setAll(QPalette::AlternateBase, p.surface);
    setAll(QPalette::ToolTipBase, p.surfaceHighest);
    setAll(QPalette::ToolTipText, p.textPrimary);
    setAll(QPalette::PlaceholderText, p.textMuted);
    setAll(QPalette::Text, p.textPrimary);
    setAll(QPalette::Button, p.surface);
    setAll(QPalette::ButtonText, p.textPrimary);
    setAll(QPalette::BrightText, Qt::white);
    setAll(QPalette::Light, p.surfaceHighest);
    setAll(QPalette::Midlight, p.surfaceHigh);
    setAll(QPalette::Mid, p.border);
    // darker(130) divides the brightness by 1.3, so a border of 0x3a (58) comes out at about 44. A
    // light theme takes the milder 115 and, below, a fainter shadow.
    setAll(QPalette::Dark, p.isDark() ? p.border.darker(130) : p.border.darker(115));
    setAll(QPalette::Shadow, QColor(0, 0, 0, p.isDark() ? 200 : 90));
    setAll(QPalette::Highlight, p.accent);
    setAll(QPalette::HighlightedText, p.onAccent);
    setAll(QPalette::Link, p.accent);
    setAll(QPalette::LinkVisited, p.accent);
    // The disabled overrides must follow the setAll() calls, which would otherwise write the
    // normal colours back over them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) q.setColor(QPalette::Disabled, role, p.textMuted);
    q.setColor(QPalette::Disabled, QPalette::Base, p.surface);
    q.setColor(QPalette::Disabled, QPalette::Highlight, p.surfaceHighest);
    return q;
}

namespace {

// The style sheet's rules, one widget family at a time, in the order they apply.

// Text: the colours and the named text styles.
void addTextRules(QString& s, const Palette& p, const ThemeMetrics& m) {
    const auto c = cssColor;
    // A type selector also matches subclasses, so this sets the text colour of every widget. It
    // has the lowest weight in the sheet, and any rule with an attribute, state or object name
    // overrides it.
    s += rule(QStringLiteral("QWidget"), {{"color", c(p.textPrimary)}});
    s += rule(QStringLiteral("QLabel[textStyle=\"headlineSmall\"]"),
              {{"color", c(p.textPrimary)}, {"font-size", px(24)}, {"font-weight", "700"}});
    s += rule(QStringLiteral("QLabel[textStyle=\"titleMedium\"]"),
              {{"color", c(p.textPrimary)}, {"font-size", px(16)}, {"font-weight", "600"}});
    s += rule(QStringLiteral("QLabel[textStyle=\"bodyMedium\"]"), {{"color", c(p.textSecondary)}, {"font-size", px(14)}});
    // Sets no colour, so the label keeps the one from the QWidget rule or from a tone.
    s += rule(QStringLiteral("QLabel[textStyle=\"labelLarge\"]"), {{"font-size", px(14)}, {"font-weight", "600"}});
    s += rule(QStringLiteral("QLabel[textStyle=\"muted\"]"), {{"color", c(p.textMuted)}, {"font-size", px(12)}});
    s += rule(QStringLiteral("QLabel[textStyle=\"fieldLabel\"]"), {{"color", c(m.inputLabel)}});
    // The tone rules weigh the same as the textStyle rules and come later, so a label with both
    // takes its size from the style and its colour from the tone. Qt evaluates such property
    // selectors when a widget is polished; a property changed afterwards shows once the widget is
    // polished again.
    s += rule(QStringLiteral("QLabel[tone=\"error\"]"), {{"color", c(p.error)}});
    s += rule(QStringLiteral("QLabel[tone=\"success\"]"), {{"color", c(p.success)}});
    s += rule(QStringLiteral("QLabel[tone=\"info\"]"), {{"color", c(p.info)}});
    s += rule(QStringLiteral("QToolTip"), {{"background-color", c(p.surfaceHighest)},
                                           {"color", c(p.textPrimary)},
                                           {"border", "1px solid " + c(p.border)},
                                           {"border-radius", px(4)},
                                           {"padding", "4px 8px"}});
}

// Buttons. Filled and outlined ones share the minimum height and the radius. Each
// variant draws its own focus mark, so the style's dotted rectangle is not wanted.
void addButtonRules(QString& s, const Palette& p, const ThemeMetrics& m) {
    const auto c = cssColor;
    s += rule(QStringLiteral("QPushButton"), {{"outline", "none"}});
    const QString r = px(m.controlRadius);
    // Writes a filled variant with all its states. Hover and press mix the text colour into the
    // fill, at 8 and 12 percent, so the same code lightens a dark button with light text and
    // darkens a light one with dark text.
    const auto filled = [&](const QString& sel, const QColor& bg, const QColor& fg) {
        s += rule(sel, {{"background-color", c(bg)},
                        {"color", c(fg)},
                        {"border", "none"},
                        {"border-radius", r},
                        {"min-height", px(m.buttonMinHeight)},
                        {"padding", "0px 24px"},
                        {"font-size", px(m.buttonTextSize)},
                        {"font-weight", QString::number(m.filledButtonWeight)}});
        s += rule(sel + ":hover", {{"background-color", c(blend(bg, fg, 0.08))}});
        s += rule(sel + ":pressed", {{"background-color", c(blend(bg, fg, 0.12))}});
        s += rule(sel + ":focus", {{"border", "2px solid " + c(withAlpha(fg, 0.6))}});
        // Comes after the other states, which weigh the same, so a disabled button shows this
        // whatever else applies. The greys derive from the text colour and suit both dark and
        // light palettes.
        s += rule(sel + ":disabled", {{"background-color", c(withAlpha(p.textPrimary, 0.12))},
                                      {"color", c(withAlpha(p.textPrimary, 0.38))}});
    };
    // An attribute and a state count alike, so a toned selector weighs as much as the plain one
    // with :hover and, coming later, beats it. That is why each tone gets its own full set of
    // state rules and not just a new background.
    filled(QStringLiteral("QPushButton[variant=\"filled\"]"), p.accent, p.onAccent);
    filled(QStringLiteral("QPushButton[variant=\"filled\"][tone=\"error\"]"), p.error, Qt::white);
    filled(QStringLiteral("QPushButton[variant=\"filled\"][tone=\"success\"]"), p.success, Qt::white);
    filled(QStringLiteral("QPushButton[variant=\"filled\"][tone=\"info\"]"), p.info, Qt::white);

    const QString outlined = QStringLiteral("QPushButton[variant=\"outlined\"]");
    // The 1px border is taken off the height and the padding so that outlined and filled buttons
    // line up: height - 2 plus two border pixels is the full height, and 23 + 1 is the filled
    // button's 24px padding.
    s += rule(outlined, {{"background-color", c(m.outlinedButtonBackground)},
                         {"color", c(p.textPrimary)},
                         {"border", "1px solid " + c(m.outlinedButtonSide)},
                         {"border-radius", r},
                         {"min-height", px(m.buttonMinHeight - 2)},
                         {"padding", "0px 23px"},
                         {"font-size", px(m.buttonTextSize)},
                         {"font-weight", "500"}});
    // Blending onto a transparent base would stay transparent, so such a button is blended onto
    // the window background instead. With background 0x12 and text 0xf0 at 0.06 a channel becomes
    // 18 * 0.94 + 240 * 0.06, about 31.
    s += rule(outlined + ":hover", {{"background-color", c(blend(m.outlinedButtonBackground.alpha() ? m.outlinedButtonBackground : p.background, p.textPrimary, 0.06))}});
    s += rule(outlined + ":pressed", {{"background-color", c(blend(m.outlinedButtonBackground.alpha() ? m.outlinedButtonBackground : p.background, p.textPrimary, 0.10))}});
    // Keeps the width at 1px and changes the colour alone, so the button does not change size when
    // it gains focus.
    s += rule(outlined + ":focus", {{"border", "1px solid " + c(p.accent)}});
    s += rule(outlined + ":disabled", {{"color", c(withAlpha(p.textPrimary, 0.38))},
                                       {"border-color", c(withAlpha(p.textPrimary, 0.12))}});
    s += rule(outlined + "[tone=\"error\"]", {{"color", c(p.error)}});
    // Needed because the tone rule just above weighs the same as the plain :disabled rule and
    // comes after it; without this line a disabled button would keep the error colour.
    s += rule(outlined + "[tone=\"error\"]:disabled", {{"color", c(withAlpha(p.textPrimary, 0.38))}});

    const QString text = QStringLiteral("QPushButton[variant=\"text\"]");
    // The size is fixed here and does not follow the metrics. A radius of 22 is half of the 44px
    // minimum height, which gives fully rounded ends.
    s += rule(text, {{"background-color", "transparent"},
                     {"color", c(m.textButtonColour)},
                     {"border", "none"},
                     {"border-radius", px(22)},
                     {"min-height", px(44)},
                     {"min-width", px(24)},
                     {"padding", "0px 12px"},
                     {"font-size", px(14)},
                     {"font-weight", QString::number(m.textButtonWeight)}});
    // With no fill of its own to mix into, the button uses a translucent accent that lets whatever
    // lies behind it show through.
    s += rule(text + ":hover", {{"background-color", c(withAlpha(p.accent, 0.08))}});
    s += rule(text + ":pressed", {{"background-color", c(withAlpha(p.accent, 0.12))}});
    s += rule(text + ":focus", {{"background-color", c(withAlpha(p.accent, 0.12))}});
    s += rule(text + ":disabled", {{"color", c(withAlpha(p.textPrimary, 0.38))}});
    for (const auto& [tone, colour] : {std::pair{"error", p.error}, {"success", p.success}, {"info", p.info}}) {
        // Each toned selector carries one attribute more than the plain text button, so its state
        // rules outweigh the accent-coloured ones above.
        const QString sel = text + QStringLiteral("[tone=\"%1\"]").arg(QLatin1String(tone));
        s += rule(sel, {{"color", c(colour)}});
        s += rule(sel + ":hover", {{"background-color", c(withAlpha(colour, 0.08))}});
        s += rule(sel + ":focus", {{"background-color", c(withAlpha(colour, 0.12))}});
        // A toned button out of use must not look like one in use.
        s += rule(sel + ":disabled", {{"color", c(withAlpha(p.textPrimary, 0.38))}});
    }
}

void addChipRules(QString& s, const Palette& p, const ThemeMetrics& m) {
    const auto c = cssColor;
    const QString chip = QStringLiteral("QPushButton[variant=\"chip\"]");
    // Chips are push buttons told apart by the variant property; the selected look below depends
    // on :checked, so a chip has to be checkable to show it.
    s += rule(chip, {{"background-color", c(m.chip.background)},
                     {"color", c(m.chip.label)},
                     {"border", "1px solid " + c(m.chip.border)},
                     {"border-radius", px(m.chip.radius)},
                     {"min-height", px(44)},
                     {"padding", "0px 12px"},
                     {"font-size", px(14)},
                     {"font-weight", QString::number(m.chip.labelWeight)}});
    // Same fallback as for outlined buttons: a chip with no fill is blended onto the window
    // background.
    s += rule(chip + ":hover", {{"background-color", c(blend(m.chip.background.alpha() ? m.chip.background : p.background, p.textPrimary, 0.06))}});
    s += rule(chip + ":focus", {{"border", "1px solid " + c(p.accent)}});
    // Follows the hover rule with equal weight, so a selected chip keeps its selected background
    // under the pointer. The border takes the fill's colour and so vanishes into it, while its 1px
    // stays and the size holds.
    s += rule(chip + ":checked", {{"background-color", c(m.chip.selectedBackground)},
                                  {"color", c(m.chip.selectedLabel)},
                                  {"border-color", c(m.chip.selectedBackground)},
                                  {"font-weight", QString::number(m.chip.selectedLabelWeight)}});
    // Changes the label alone, so a disabled chip still shows whether it is selected.
    s += rule(chip + ":disabled", {{"color", c(withAlpha(p.textPrimary, 0.38))}});
}

// Inputs: filled, with the focused border one pixel wider (padding shrinks to match).
void addInputRules(QString& s, const Palette& p, const ThemeMetrics& m, const QString& dropDownArrow) {
    const auto c = cssColor;
    const QString r = px(m.controlRadius);
    const QString inputs = QStringLiteral("QLineEdit, QComboBox, QAbstractSpinBox, QTextEdit, QPlainTextEdit");
    // The metrics give the distance from the outer edge to the text, border included. With
    // inputPaddingV at 12 the padding is 11 plus a border of 1; focused it is 10 plus 2, so the
    // text does not move. Paddings below 2 would turn negative in the focused rule.
    s += rule(inputs, {{"background-color", c(m.inputFill)},
                       {"color", c(p.textPrimary)},
                       {"border", "1px solid " + c(m.inputBorder)},
                       {"border-radius", r},
                       {"padding", QStringLiteral("%1px %2px").arg(m.inputPaddingV - 1).arg(m.inputPaddingH - 1)},
                       {"selection-background-color", c(p.accent)},
                       {"selection-color", c(p.onAccent)}});
    const QString focused = QStringLiteral(
        "QLineEdit:focus, QComboBox:focus, QAbstractSpinBox:focus, QTextEdit:focus, QPlainTextEdit:focus");
    s += rule(focused, {{"border", "2px solid " + c(p.accent)},
                        {"padding", QStringLiteral("%1px %2px").arg(m.inputPaddingV - 2).arg(m.inputPaddingH - 2)}});
    // Sets just the border colour and comes after the focus rule of equal weight, so a focused
    // field in error keeps the 2px width but shows the error colour instead of the accent.
    s += rule(QStringLiteral("QLineEdit[error=\"true\"], QComboBox[error=\"true\"], QAbstractSpinBox[error=\"true\"], "
                             "QTextEdit[error=\"true\"], QPlainTextEdit[error=\"true\"]"),
              {{"border-color", c(p.error)}});
    // Placed last among the states, so a disabled field loses its error border too. The border's
    // existing alpha is halved.
    s += rule(QStringLiteral("QLineEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled, QTextEdit:disabled, "
                             "QPlainTextEdit:disabled"),
              {{"color", c(p.textMuted)}, {"border-color", c(withAlpha(m.inputBorder, 0.5))}});
    // The path is empty when the arrow image could not be written. The rules are then left out, so
    // the sheet does not name an image that is not there.
    if (!dropDownArrow.isEmpty()) {
        s += rule(QStringLiteral("QComboBox::drop-down"),
                  {{"border", "none"}, {"width", px(36)}, {"subcontrol-origin", "padding"}, {"subcontrol-position", "center right"}});
        s += rule(QStringLiteral("QComboBox::down-arrow"),
                  {{"image", QStringLiteral("url(%1)").arg(dropDownArrow)}, {"width", px(24)}, {"height", px(24)}});
    }
    // Drop-down lists open below their field, in the look of the menus.
    s += rule(QStringLiteral("QComboBox"), {{"combobox-popup", "0"}});
    // The list is a separate item view, so the field's own colours and border are not enough and
    // it is styled through a descendant selector.
    s += rule(QStringLiteral("QComboBox QAbstractItemView"), {{"background-color", c(m.menuBackground)},
                                                               {"color", c(p.textPrimary)},
                                                               {"border", "1px solid " + c(p.border)},
                                                               {"padding", "4px 0px"},
                                                               {"selection-background-color", c(p.surfaceHighest)},
                                                               {"selection-color", c(p.textPrimary)},
                                                               {"outline", "0"}});
    s += rule(QStringLiteral("QComboBox QAbstractItemView::item"),
              {{"min-height", px(40)}, {"padding", "0px 16px"}, {"border", "none"}});
    // Selection and hover share one look, so moving by keys and by pointer highlights a row the
    // same way.
    s += rule(QStringLiteral("QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover"),
              {{"background-color", c(p.surfaceHighest)}, {"color", c(p.textPrimary)}});
}

void addMenuRules(QString& s, const Palette& p, const ThemeMetrics& m) {
    const auto c = cssColor;
    s += rule(QStringLiteral("QMenu"), {{"background-color", c(m.menuBackground)},
                                        {"color", c(p.textPrimary)},
                                        {"border", "1px solid " + c(p.border)},
                                        {"padding", "4px 0px"}});
    s += rule(QStringLiteral("QMenu::item"), {{"padding", "8px 24px 8px 16px"}});
    // For a menu, :selected is the item under the pointer or reached with the arrow keys, not a
    // ticked one.
    s += rule(QStringLiteral("QMenu::item:selected"), {{"background-color", c(p.surfaceHighest)}});
    s += rule(QStringLiteral("QMenu::separator"), {{"height", "1px"}, {"background", c(m.divider)}, {"margin", "4px 0px"}});
}

// Containers and decorations.
void addContainerRules(QString& s, const Palette& p, const ThemeMetrics& m) {
    const auto c = cssColor;
    // Style sheets write the namespace separator as two dashes, since "::" introduces a
    // subcontrol. The match is on the class name in the meta-object, so a class named this way
    // needs Q_OBJECT, and renaming it means changing the selector as well.
    s += rule(QStringLiteral("ui--Card"), {{"background-color", c(p.surface)},
                                           {"border", "1px solid " + c(m.cardSide)},
                                           {"border-radius", px(m.cardRadius)}});
    s += rule(QStringLiteral("ui--AppBar"), {{"background-color", c(p.topBar)}, {"border", "none"}});
    // Two type names outweigh the plain QWidget colour, but a label in the bar that has a
    // textStyle with a colour keeps that one, because an attribute weighs more.
    s += rule(QStringLiteral("ui--AppBar QLabel, ui--AppBar ui--IconButton, ui--AppBar ui--Icon"), {{"color", c(p.onTopBar)}});
    // Matches by object name, so the title label must be called exactly "appBarTitle" to get this
    // size and weight.
    s += rule(QStringLiteral("ui--AppBar QLabel#appBarTitle"),
              {{"font-size", px(m.appBarTitleSize)}, {"font-weight", QString::number(m.appBarTitleWeight)}});
    // Equal minimum and maximum hold the line at one pixel whatever the layout offers; the
    // vertical divider does the same with its width.
    s += rule(QStringLiteral("QFrame[role=\"divider\"]"), {{"background-color", c(m.divider)},
                                                           {"border", "none"},
                                                           {"min-height", "1px"},
                                                           {"max-height", "1px"}});
    s += rule(QStringLiteral("QFrame[role=\"vdivider\"]"), {{"background-color", c(m.divider)},
                                                            {"border", "none"},
                                                            {"min-width", "1px"},
                                                            {"max-width", "1px"}});
    // The track is the progress colour at 24 percent, so one metric colours both parts. The
    // transparent text colour hides the percentage, which would not fit in a bar 4px high.
    s += rule(QStringLiteral("QProgressBar"), {{"background-color", c(withAlpha(m.progress, 0.24))},
                                               {"border", "none"},
                                               {"border-radius", px(2)},
                                               {"min-height", px(4)},
                                               {"max-height", px(4)},
                                               {"color", "transparent"}});
    s += rule(QStringLiteral("QProgressBar::chunk"), {{"background-color", c(m.progress)}, {"border-radius", px(2)}});
}

void addTabRules(QString& s, const Palette& p) {
    const auto c = cssColor;
    s += rule(QStringLiteral("ui--TabStrip"), {{"background", "transparent"}, {"border", "none"}});
    // The transparent underline reserves the 2px that the selected tab fills with the accent, so
    // the text does not jump when the selection changes.
    s += rule(QStringLiteral("ui--TabStrip::tab"), {{"background", "transparent"},
                                                    {"color", c(p.textSecondary)},
                                                    {"border", "none"},
                                                    {"border-bottom", "2px solid transparent"},
                                                    {"padding", "10px 16px"},
                                                    {"min-width", px(48)},
                                                    {"font-size", px(14)},
                                                    {"font-weight", "500"}});
    s += rule(QStringLiteral("ui--TabStrip::tab:hover"), {{"background-color", c(withAlpha(p.textPrimary, 0.06))}});
    // Follows the hover rule but sets no background, so a selected tab under the pointer still
    // gets the hover tint.
    s += rule(QStringLiteral("ui--TabStrip::tab:selected"), {{"color", c(p.textPrimary)},
                                                             {"border-bottom", "2px solid " + c(p.accent)},
                                                             {"font-weight", "600"}});
    s += rule(QStringLiteral("ui--TabStrip::tab:focus"), {{"background-color", c(withAlpha(p.accent, 0.12))}});
}

// Scrolling: transparent areas, thin bars.
void addScrollRules(QString& s, const Palette& p) {
    const auto c = cssColor;
    s += rule(QStringLiteral("QScrollArea"), {{"background", "transparent"}, {"border", "none"}});
    for (const char* o : {"vertical", "horizontal"}) {
        // The first letter tells the two directions apart: a vertical bar has its thickness in
        // "width" and its handle length in "min-height", a horizontal one the other way round.
        const bool v = o[0] == 'v';
        const QString bar = QStringLiteral("QScrollBar:%1").arg(QLatin1String(o));
        s += rule(bar, {{"background", "transparent"}, {v ? "width" : "height", px(10)}, {"margin", "0px"}});
        // left(10) cuts "QScrollBar:vertical" back to "QScrollBar", because the subcontrol must
        // come before the state: "QScrollBar::handle:vertical". The 10px bar less a 2px margin on
        // each side leaves a 6px handle, which a radius of 3 rounds fully.
        s += rule(bar.left(10) + QStringLiteral("::handle:%1").arg(QLatin1String(o)),
                  {{"background-color", c(p.border)}, {"border-radius", px(3)}, {v ? "min-height" : "min-width", px(24)},
                   {"margin", "2px"}});
        // arg() replaces both %1 marks at once. Zero length removes the arrow buttons at the ends
        // of the bar.
        s += rule(QStringLiteral("QScrollBar::add-line:%1, QScrollBar::sub-line:%1").arg(QLatin1String(o)),
                  {{v ? "height" : "width", "0px"}, {"border", "none"}, {"background", "none"}});
        s += rule(QStringLiteral("QScrollBar::add-page:%1, QScrollBar::sub-page:%1").arg(QLatin1String(o)),
                  {{"background", "none"}});
    }
}

}  // namespace

QString makeStyleSheet(const Palette& p, const ThemeMetrics& metrics, const QString& dropDownArrow) {
    // Resolved here so that the functions below can use each colour without checking it, and
    // callers may pass metrics with unset colours.
    const ThemeMetrics m = metrics.resolve(p);
    QString s;
    // A starting capacity that saves reallocations while the rules are appended; the text may grow
    // past it.
    s.reserve(12000);
    // General rules go first and widget families after them. Before moving a call, check for
    // selectors of equal weight that match the same widget, as the later one wins.
    addTextRules(s, p, m);
    addButtonRules(s, p, m);
    addChipRules(s, p, m);
    addInputRules(s, p, m, dropDownArrow);
    addMenuRules(s, p, m);
    addContainerRules(s, p, m);
    addTabRules(s, p);
    addScrollRules(s, p);
    return s;
}

namespace {

// The drop-down arrow drawn from the icon font into a file the style sheet can name;
// one file per colour, written atomically so that several tills can share the folder.
QString dropDownArrowFile(const QColor& colour) {
    const QString dir = QDir(QDir::tempPath()).filePath(QStringLiteral("tolv-ui-assets"));
    // The colour in the name includes its alpha, without the leading '#': an opaque 0xa0a0a0 gives
    // "expand_more_ffa0a0a0.png", so themes with different colours do not share a file.
    const QString path =
        QDir(dir).filePath(QStringLiteral("expand_more_%1.png").arg(colour.name(QColor::HexArgb).mid(1)));
    // An existing file is used as it is, so after a change to the size or drawing of the arrow the
    // name has to change too, or old images stay in use.
    if (QFileInfo::exists(path)) return path;
    if (!QDir().mkpath(dir)) return {};
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved, since a painter must not
        // still be active on it by then.
        QPainter painter(&img);
        paintGlyph(painter, img.rect(), QStringLiteral("expand_more"), 48, colour);
    }
    // Set after painting, so the glyph is drawn in the full 48 by 48 pixels; at a ratio of 2 the
    // image then counts as 24 by 24, the size the arrow rule asks for.
    img.setDevicePixelRatio(2);
    QSaveFile file(path);
    // The steps run in order and stop at the first failure. Nothing appears under the final name
    // until commit() succeeds, so a failed write leaves no partial file for the exists() check to
    // find next time.
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, "PNG") || !file.commit()) return {};
    return path;
}

}  // namespace

void applyTheme(QApplication& app, const Palette& p, const ThemeMetrics& m) {
    // The style is replaced just when its name is not already Fusion, in any letter case. The
    // application takes ownership of the new one.
    if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Must come before the palette and the sheet: setting them restyles widgets, and code that
    // runs then may ask for currentPalette().
    remember(p, m);
    app.setPalette(makeQPalette(p));
    // Replacing the application's sheet re-polishes every live widget.
    app.setStyleSheet(makeStyleSheet(p, m, dropDownArrowFile(p.textSecondary)));
    // Asks for a repaint of widgets that draw themselves from currentPalette() as well, which a
    // new sheet alone need not touch.
    for (QWidget* w : QApplication::allWidgets()) w->update();
    emit ThemeNotifier::instance()->changed();
}

// Styles one tree, which must not be null, and leaves the application's style, palette and sheet
// alone. The remembered theme is still the shared one, so currentPalette() changes for widgets
// outside `root` too.
void applyTheme(QWidget* root, const Palette& p, const ThemeMetrics& m) {
    remember(p, m);
    root->setPalette(makeQPalette(p));
    root->setStyleSheet(makeStyleSheet(p, m, dropDownArrowFile(p.textSecondary)));
    root->update();
    // findChildren() searches all levels below `root` but does not return `root` itself, hence the
    // separate update before it.
    for (QWidget* w : root->findChildren<QWidget*>()) w->update();
    emit ThemeNotifier::instance()->changed();
}

// The references stay valid, but the next applyTheme() changes what they refer to; copy the value
// to keep the colours of one moment.
const Palette& currentPalette() { return current().palette; }
const ThemeMetrics& currentMetrics() { return current().metrics; }

// Created on the first call and never deleted, so objects destroyed late in shutdown can still use
// the pointer.
ThemeNotifier* ThemeNotifier::instance() {
    static ThemeNotifier* n = new ThemeNotifier;
    return n;
}

}  // namespace ui

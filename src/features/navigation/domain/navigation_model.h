#pragma once
// What the operator menu and the side navigation show, as plain values: the eight
// operator actions in menu order, the rail's size rules and its sequence of entries,
// and the checks and messages of the PIN change.
#include <QSize>
#include <QString>
#include <array>
#include <exception>
#include <vector>

#include "core/i18n/ui_message.h"

namespace tolv {

enum class OperatorMenuAction { dailyTurnover, shiftSales, closeShift, zReport, changePin, printers, language, theme };

struct OperatorMenuEntry {
    OperatorMenuAction action;
    const char* menuText;  // English, shown through tolv::tr
    const char* railText;  // the side navigation's shorter label
    const char* glyph;     // empty: the drawn receipt glyph
};

// In index order: the index is the dispatch key of OperatorMenuButton::run.
const std::array<OperatorMenuEntry, 8>& operatorMenuEntries();

// "OperatorMenuAction." and the member name.
QString toString(OperatorMenuAction action);

// The rail shows in the smart theme when the window's shorter side is 600 or more.
bool smartNavVisible(bool smartTheme, QSize window);
// Wide (216) from a window width of 1100, else narrow (84).
bool smartNavWide(int windowWidth);
int smartNavWidth(int windowWidth);

// One row of the rail's entry list.
struct RailRow {
    enum class Kind { home, section, billAction, operatorAction } kind;
    QString title;  // the section's title (English)
    int index = 0;  // the bill action's position, or the operator action's index
    bool operator==(const RailRow&) const = default;
};
// The entry list: home; "Invoice" and the bill actions when there are some; unless the
// menu is hidden, "Menu" (only after bill actions) and the eight operator actions.
std::vector<RailRow> railRows(int billActions, bool hideMenu);

// A rail entry's text: the narrow rail shows the value when there is one.
QString navItemText(bool wide, const QString& label, const QString& value);
// The label, or the label, ": " and the value.
QString navItemTooltip(const QString& label, const QString& value);

// The PIN change's form check: "PIN must be 4 digits", "PINs do not match", or empty.
QString pinChangeProblem(const QString& newPin, const QString& confirmation);
// What a failed change shows: "Current PIN is incorrect" only when the sign-in service
// refused the PIN; a connection failure or a lock-out as the sign-in screen words it;
// anything else "Could not change PIN: {0}".
UiMessage pinChangeFailureMessage(std::exception_ptr failure);

}  // namespace tolv

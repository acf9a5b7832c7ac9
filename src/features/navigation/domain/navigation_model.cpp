/*
 * Answers the questions of the operator menu and the side rail as plain functions of their
 * arguments, without touching a widget, a provider or the network. One static table fixes the
 * order of the operator actions; the rail's rows point into it by index instead of copying its
 * texts. Texts come back in English for the caller to translate, the PIN failure with its
 * placeholder still unfilled.
 */
#include "features/navigation/domain/navigation_model.h"

#include <QRegularExpression>

#include "core/errors/failure_text.h"
#include "features/operator/domain/pin_entry.h"
#include "platform/auth/auth_exception.h"

namespace tolv {

const std::array<OperatorMenuEntry, 8>& operatorMenuEntries() {
    static const std::array<OperatorMenuEntry, 8> entries{{
        {OperatorMenuAction::dailyTurnover, "Daily turnover", "Daily turnover", "bar_chart"},
        {OperatorMenuAction::shiftSales, "Shift sales & returns", "Shift sales & returns", ""},
        {OperatorMenuAction::closeShift, "Close shift", "Close shift", "point_of_sale"},
        {OperatorMenuAction::zReport, "Z report (end of day)", "Z report", "summarize"},
        {OperatorMenuAction::changePin, "Change PIN", "Change PIN", "lock"},
        {OperatorMenuAction::printers, "Printers", "Printers", "print"},
        {OperatorMenuAction::language, "Language", "Language", "translate"},
        {OperatorMenuAction::theme, "Theme", "Theme", "palette"},
    }};
    return entries;
}

// The names stand in the order of the enum's declaration and are picked by its numeric value, with
// no range check. A new or moved action must be changed here and in operatorMenuEntries alike.
QString toString(OperatorMenuAction action) {
    static const char* names[] = {"dailyTurnover", "shiftSales", "closeShift", "zReport",
                                  "changePin",     "printers",   "language",   "theme"};
    return QStringLiteral("OperatorMenuAction.") + QLatin1String(names[static_cast<int>(action)]);
}

bool smartNavVisible(bool smartTheme, QSize window) {
    return smartTheme && std::min(window.width(), window.height()) >= 600;
}

bool smartNavWide(int windowWidth) { return windowWidth >= 1100; }

int smartNavWidth(int windowWidth) { return smartNavWide(windowWidth) ? 216 : 84; }

// Two bill actions with the menu shown give 13 rows: home, "Invoice", actions 0 and 1, "Menu" and
// the eight entries. Without bill actions there are 9, with no section titles.
std::vector<RailRow> railRows(int billActions, bool hideMenu) {
    std::vector<RailRow> rows{{RailRow::Kind::home, {}, 0}};
    if (billActions > 0) {
        rows.push_back({RailRow::Kind::section, QStringLiteral("Invoice"), 0});
        for (int i = 0; i < billActions; ++i) rows.push_back({RailRow::Kind::billAction, {}, i});
    }
    if (hideMenu) return rows;
    if (billActions > 0) rows.push_back({RailRow::Kind::section, QStringLiteral("Menu"), 0});
    for (int i = 0; i < static_cast<int>(operatorMenuEntries().size()); ++i)
        rows.push_back({RailRow::Kind::operatorAction, {}, i});
    return rows;
}

QString navItemText(bool wide, const QString& label, const QString& value) {
    return !wide && !value.isEmpty() ? value : label;
}

QString navItemTooltip(const QString& label, const QString& value) {
    return value.isEmpty() ? label : label + QStringLiteral(": ") + value;
}

QString pinChangeProblem(const QString& newPin, const QString& confirmation) {
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    if (!fourDigits.match(newPin).hasMatch()) return QStringLiteral("PIN must be 4 digits");
    if (newPin != confirmation) return QStringLiteral("PINs do not match");
    return {};
}

UiMessage pinChangeFailureMessage(std::exception_ptr failure) {
    // Rethrowing is the way to learn the type behind an exception_ptr. Other types are swallowed
    // here and, like unlisted codes, reach the general message below.
    try {
        std::rethrow_exception(failure);
    } catch (const auth::AuthException& e) {
        const QString code = e.code();
        if (code == QLatin1String("wrong-password") || code == QLatin1String("invalid-credential"))
            return {QStringLiteral("Current PIN is incorrect"), {}};
        if (code == QLatin1String("network-request-failed") || code == QLatin1String("too-many-requests"))
            return signInFailureMessage(failure);
    } catch (...) {
    }
    return {QStringLiteral("Could not change PIN: {0}"), {failureText(failure)}};
}

}  // namespace tolv

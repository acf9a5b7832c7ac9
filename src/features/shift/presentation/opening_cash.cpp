/*
 * Turns typed cash into a store value in two steps: a pattern settles the form, then the
 * conversion settles range and type.
 */
#include "features/shift/presentation/opening_cash.h"

#include <QRegularExpression>
#include <cmath>

namespace tolv {

std::optional<store::Value> parseOpeningCash(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    // The comma is a decimal sign, not a grouping sign: "1,000" becomes "1.000" and means one.
    const QString typed = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    if (!decimal.match(typed).hasMatch()) return std::nullopt;
    bool ok = false;
    const double amount = typed.toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount < 0) return std::nullopt;
    const bool whole = !typed.contains(QLatin1Char('.')) && !typed.contains(QLatin1Char('e'), Qt::CaseInsensitive);
    // "200" is stored as an integer and "2e2" as the real number 200; digits too large for 64 bits
    // fall through to a real number.
    if (whole) {
        const qlonglong n = typed.toLongLong(&ok);
        if (ok) return store::Value(n);
    }
    // Turns the negative zero of "-0.0", which passes the check above, into plain zero.
    return store::Value(amount == 0 ? 0.0 : amount);
}

}  // namespace tolv

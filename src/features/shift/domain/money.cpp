/*
 * Money texts go through centsOf and then centsText, which splits the integer into whole part and
 * cents without further floating-point work.
 */
#include "features/shift/domain/money.h"

#include <QLocale>
#include <cmath>

namespace tolv {

namespace {

QString groupedDigits(std::uint64_t whole) {
    QString digits = QString::number(whole);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567 and
    // then 1,234,567. Three digits or fewer get no comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return digits;
}

QString centsText(std::int64_t cents, Grouping grouping, bool alwaysDecimals) {
    const bool negative = cents < 0;
    // Adding 1 before negating keeps the lowest 64-bit value from overflowing: -5 becomes 4, then
    // 5.
    const std::uint64_t magnitude = negative ? std::uint64_t(-(cents + 1)) + 1 : std::uint64_t(cents);
    const std::uint64_t whole = magnitude / 100;
    const std::uint64_t fraction = magnitude % 100;
    QString text = negative ? QStringLiteral("-") : QString();
    text += grouping == Grouping::thousands ? groupedDigits(whole) : QString::number(whole);
    if (alwaysDecimals || fraction != 0) text += QStringLiteral(".%1").arg(fraction, 2, 10, QLatin1Char('0'));
    return text;
}

}  // namespace

std::int64_t centsOf(double amount) { return std::llround(amount * 100.0); }

double roundToCents(double amount) {
    const double r = std::round(amount * 100.0) / 100.0;
    // -0.001 rounds to -0.0, which compares equal to 0.0 and is replaced here.
    return r == 0.0 ? 0.0 : r;
}

QString moneyText(double amount, Grouping grouping) { return centsText(centsOf(amount), grouping, true); }

QString signedMoneyText(double amount, Grouping grouping) {
    const std::int64_t cents = centsOf(amount);
    const QString text = centsText(cents, grouping, true);
    return cents > 0 ? QStringLiteral("+") + text : text;
}

QString compactMoneyText(double amount) { return centsText(centsOf(amount), Grouping::thousands, false); }

}  // namespace tolv

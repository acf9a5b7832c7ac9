#pragma once
// Rounding to cents and the money texts of the shift screens and print-outs. Every text
// is made from the amount in whole cents, so its sign follows the rounded value: an
// amount that rounds to zero never shows a "-" or a "+".
#include <QString>
#include <cstdint>

#include "core/i18n/quantity_text.h"

namespace tolv {

// The amount in whole cents, halves away from zero.
std::int64_t centsOf(double amount);
// The amount rounded to cents, as a real number; -0.0 becomes 0.0.
double roundToCents(double amount);

enum class Grouping { none, thousands };

// Two decimals after ".", "-" before a negative amount: 1234.5 -> "1234.50", or with
// thousands grouping "1,234.50".
QString moneyText(double amount, Grouping grouping = Grouping::none);
// "0.00" when zero cents, moneyText when negative, "+" and moneyText when positive.
QString signedMoneyText(double amount, Grouping grouping = Grouping::none);
// Whole part grouped by ","; "." and the cents only when they are not zero:
// 1234.5 -> "1,234.50", 1200 -> "1,200", 0 -> "0".
QString compactMoneyText(double amount);

}  // namespace tolv

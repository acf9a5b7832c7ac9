#pragma once
// The opening cash as typed: "," reads as "."; an optional sign, digits, an optional
// decimal point with digits and an optional exponent; surrounding spaces ignored.
#include <QString>
#include <optional>

#include "platform/store/value.h"

namespace tolv {

// An integer value when typed without a decimal point or exponent, else a real number;
// none when it does not read as a finite amount of at least 0.
std::optional<store::Value> parseOpeningCash(const QString& text);

}  // namespace tolv

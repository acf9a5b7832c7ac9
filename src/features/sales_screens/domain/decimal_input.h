#pragma once
// What the operator types into a discount or quantity field.
#include <QString>
#include <optional>

namespace tolv {

struct DecimalInput {
    // The number to use: the parsed value, 0 for text that is not a number.
    double value = 0;
    // True for a non-finite or exponent form ("NaN", "Infinity", "1e9"): the field shows
    // its error and nothing is applied.
    bool refused = false;
};

// Every "," reads as "."; surrounding blanks are ignored; only plain decimals
// ("12", "12.5", ".5", "-3") parse.
DecimalInput parseDecimalInput(const QString& text);

// A discount value shown in its field: empty unless above 0, else its shortest form.
QString discountFieldText(double value);

}  // namespace tolv

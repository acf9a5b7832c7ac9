#pragma once
// VAT codes, one letter per treatment: "A" 0 %, "B" 20 % and every unlisted rate,
// "C" exempt, "D" 10 %, "E" 6 %.
#include <QString>

namespace tolv {

// A non-blank exemption text wins over any percent.
QString resolveVatCode(const QString& exemptionText, double vatPercent);

}  // namespace tolv

#pragma once
// Texts and colours that the close-shift and Z report screens share.
#include <QColor>
#include <QString>

namespace tolv {

// "Matches expected" at zero cents, else "Short by {0}" or "Over by {0}" with the
// amount without its sign.
QString varianceText(double amount);
// Success at zero cents, error when short, info when over.
QColor varianceColor(double amount);
// The translated label of a payment method code; "" and "unspecified" read "Unspecified";
// an unknown code is shown as it is.
QString methodLabel(const QString& code);

}  // namespace tolv

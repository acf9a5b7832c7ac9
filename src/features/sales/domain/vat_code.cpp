/*
 * Maps an exemption text and a percent to one VAT letter; the exemption is tested first, so an
 * exempt item at 0 % gets "C", not "A".
 */
#include "features/sales/domain/vat_code.h"

namespace tolv {

QString resolveVatCode(const QString& exemptionText, double vatPercent) {
    if (!exemptionText.trimmed().isEmpty()) return QStringLiteral("C");
    if (vatPercent == 20) return QStringLiteral("B");
    if (vatPercent == 10) return QStringLiteral("D");
    if (vatPercent == 6) return QStringLiteral("E");
    if (vatPercent == 0) return QStringLiteral("A");
    return QStringLiteral("B");
}

}  // namespace tolv

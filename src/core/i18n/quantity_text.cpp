/*
 * Formats whole quantities without a decimal part and others in the shortest exact form, so 2.0
 * gives "2".
 */
#include "core/i18n/quantity_text.h"

#include <QLocale>
#include <cmath>
#include <cstdint>

namespace tolv {

QString quantityText(double qty) {
    if (qty == std::round(qty)) return QString::number(static_cast<std::int64_t>(std::round(qty)));
    return QString::number(qty, 'g', QLocale::FloatingPointShortest);
}

}  // namespace tolv

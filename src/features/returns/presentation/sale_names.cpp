/*
 * Searches the catalogue from front to back for display texts, and falls back to the code itself
 * so that an entry the catalogue lacks can still be recognised.
 */
#include "features/returns/presentation/sale_names.h"

namespace tolv {

QString customerNameOf(const SalesCatalog& catalog, const QString& customerCode, const std::optional<B2bBuyer>& buyer) {
    // A buyer wins over the code even when its name is empty.
    if (buyer) return buyer->name;
    if (customerCode.isEmpty()) return {};
    for (const PosCustomer& c : catalog.customers)
        if (c.key == customerCode) return c.description;
    return customerCode;
}

QString locationNameOf(const SalesCatalog& catalog, const QString& locationCode) {
    if (locationCode.isEmpty()) return {};
    for (const PosLocation& l : catalog.locations)
        if (l.code == locationCode) return l.description;
    return locationCode;
}

QString saleTimeText(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("HH:mm")); }

}  // namespace tolv

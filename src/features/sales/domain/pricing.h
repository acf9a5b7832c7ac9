#pragma once
// How the sales screens price a line from the catalogue: the customer's price level comes
// from the ticket's (or the screen's) customer, the default level from the business
// unit's default customer.
#include <QString>
#include <optional>

#include "features/sales/domain/pos_item.h"
#include "features/sales/domain/sales_catalog.h"
#include "features/sales/domain/ticket_line.h"

namespace tolv {

// The unit price of an item for a customer code at a quantity; never fails.
double priceForCode(const PosItem& item, const std::optional<QString>& customerCode, const SalesCatalog& catalog,
                    double qty = 1);

// The price function that withQty and repricing take: none for a code the catalogue no
// longer holds. It keeps the catalogue's items alive.
Pricer pricerFor(const std::optional<QString>& customerCode, const SalesCatalog& catalog);

}  // namespace tolv

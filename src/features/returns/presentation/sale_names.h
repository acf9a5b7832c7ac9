#pragma once
// Names and times as the returns screens show them.
#include <QDateTime>
#include <QString>
#include <optional>

#include "features/sales/domain/b2b_buyer.h"
#include "features/sales/domain/sales_catalog.h"

namespace tolv {

// The buyer's name; else empty for no code; else the catalogue customer's description, or the code.
QString customerNameOf(const SalesCatalog& catalog, const QString& customerCode, const std::optional<B2bBuyer>& buyer);
// Empty for no code; else the catalogue location's description, or the code.
QString locationNameOf(const SalesCatalog& catalog, const QString& locationCode);
// 24-hour "HH:mm" in local time.
QString saleTimeText(const QDateTime& time);

}  // namespace tolv

#pragma once
// A catalogue item from the synchronised "ITEM" collection (PascalCase keys), with its
// price list by price level and quantity.
#include <QString>
#include <optional>
#include <vector>

#include "features/sales/domain/price_level.h"
#include "platform/store/value.h"

namespace tolv {

// One price-list row: the price at a level from a least quantity on.
struct SalesPriceEntry {
    QString priceLevel;
    double value = 0;
    double quantity = 0;

    bool operator==(const SalesPriceEntry&) const = default;
};

struct PosItem {
    QString code;
    QString description;  // "Description" unless blank, else the code
    double basePrice = 0;
    QString groupCode = QStringLiteral("PA GRUPIM");
    QString categoryCode = QStringLiteral("PA KATEGORI");
    bool active = false;
    std::vector<SalesPriceEntry> salesPrices;
    double vat = 0;          // percent
    QString exemptFromVAT;   // blank = not exempt

    // The item from its document data; the document id is not used.
    static PosItem fromDoc(const store::Map& data);  // throws RecordFormatError

    // The price at a level for a quantity: the row of that level with the largest least
    // quantity not above qty (the first of equals), when its value is above 0.
    std::optional<double> priceForLevel(const std::optional<QString>& level, double qty) const;
    // The unit price, never none: the customer's level, level "1", the base price when
    // above 0, the default customer's level, else 0.
    double resolvePrice(const CustomerPriceLevel& customer, double qty, const DefaultPriceLevel& fallback) const;

    bool operator==(const PosItem&) const = default;
};

// The "SalesPrices" JSON text; anything unreadable gives no rows at all.
std::vector<SalesPriceEntry> parseSalesPrices(const store::Value* value);

}  // namespace tolv

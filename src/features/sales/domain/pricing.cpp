/*
 * Finds the price levels of two customers, the one named by the caller and the catalogue's default
 * one, and lets the item choose its price from them. One entry point prices a single item at once,
 * while the other returns a function for repeated pricing by item code. Both use the same level
 * lookup, so they agree for the same snapshot.
 */
#include "features/sales/domain/pricing.h"

namespace tolv {

namespace {

struct Levels {
    CustomerPriceLevel customer;
    DefaultPriceLevel fallback;
};

Levels levelsFor(const std::optional<QString>& customerCode, const SalesCatalog& catalog) {
    // An unset or unknown code gives a null customer and therefore an empty level, not an error.
    const PosCustomer* customer = catalog.customerByKey(customerCode);
    const PosCustomer* byDefault = catalog.customerByKey(catalog.defaultCustomerCode);
    return {CustomerPriceLevel(customer ? std::optional(customer->priceLevel) : std::nullopt),
            DefaultPriceLevel(byDefault ? std::optional(byDefault->priceLevel) : std::nullopt)};
}

}  // namespace

double priceForCode(const PosItem& item, const std::optional<QString>& customerCode, const SalesCatalog& catalog,
                    double qty) {
    const Levels levels = levelsFor(customerCode, catalog);
    return item.resolvePrice(levels.customer, qty, levels.fallback);
}

Pricer pricerFor(const std::optional<QString>& customerCode, const SalesCatalog& catalog) {
    // The snapshot is immutable, so the levels are looked up once, not on every price.
    return [items = catalog.items, levels = levelsFor(customerCode, catalog)](
               const QString& itemCode, double qty) -> std::optional<double> {
        // This pointer leads into the captured items, so it stays valid even if the catalogue has
        // since been replaced.
        const PosItem* item = items->findByCode(itemCode);
        if (!item) return std::nullopt;
        return item->resolvePrice(levels.customer, qty, levels.fallback);
    };
}

}  // namespace tolv

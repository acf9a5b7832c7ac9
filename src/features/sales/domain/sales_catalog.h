#pragma once
// An immutable snapshot of everything a till needs to sell. Its items are shared between
// snapshots while they do not change, so screens can compare them by identity.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "features/sales/domain/item_category.h"
#include "features/sales/domain/item_group.h"
#include "features/sales/domain/pos_customer.h"
#include "features/sales/domain/pos_item.h"
#include "features/sales/domain/pos_location.h"
#include "features/sales/domain/zone.h"

namespace tolv {

// The catalogue's items (inactive ones included) with their index by code, built once
// per list.
class CatalogItems {
public:
    CatalogItems() = default;
    explicit CatalogItems(std::vector<PosItem> items);

    static std::shared_ptr<const CatalogItems> empty();

    const std::vector<PosItem>& list() const { return items_; }
    // Of two items with one code the later wins; nullptr when no item has it.
    const PosItem* findByCode(const QString& code) const;

private:
    std::vector<PosItem> items_;
    QHash<QString, int> byCode_;
};

struct SalesCatalog {
    std::shared_ptr<const CatalogItems> items = CatalogItems::empty();  // never null
    std::vector<ItemGroup> groups;
    std::vector<ItemCategory> categories;
    std::vector<PosCustomer> customers;
    std::vector<PosLocation> locations;
    std::optional<QString> defaultCustomerCode;
    std::optional<QString> defaultLocationCode;
    std::optional<QStringList> visibleItemGroupCodes;  // none shows every group
    QString salesMode = QStringLiteral("simple");
    std::vector<Zone> zones;

    // All groups without a visible-group list, else those in it, in catalogue order.
    std::vector<ItemGroup> visibleGroups() const;
    bool isTablesMode() const { return salesMode == QLatin1String("tables"); }
    // The first customer with that key; nullptr without a code or a match.
    const PosCustomer* customerByKey(const std::optional<QString>& key) const;

    bool operator==(const SalesCatalog&) const = default;  // items by identity
};

}  // namespace tolv

#pragma once
// An immutable snapshot of everything a till needs to sell. Its items are shared between
// snapshots while they do not change, so screens can compare them by identity.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <iterator>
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
// per list. The items are held in shared blocks, so a list with a few items replaced
// shares every other block with the list it came from.
class CatalogItems {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PosItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const PosItem*;
        using reference = const PosItem&;
        const_iterator(const CatalogItems* items, std::size_t at) : items_(items), at_(at) {}
        reference operator*() const { return (*items_)[at_]; }
        pointer operator->() const { return &(*items_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }

    private:
        const CatalogItems* items_;
        std::size_t at_;
    };

    CatalogItems() = default;
    explicit CatalogItems(std::vector<PosItem> items);

    static std::shared_ptr<const CatalogItems> none();  // the shared empty list

    // The items in catalogue order (the list itself: index, iterate, size).
    const CatalogItems& list() const { return *this; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const PosItem& operator[](std::size_t i) const { return (*blocks_[i / kBlock])[i % kBlock]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // Of two items with one code the later wins; nullptr when no item has it.
    const PosItem* findByCode(const QString& code) const;

    // A copy with the item at each given position replaced, keeping this list's index: the
    // replacements keep their codes, so a live change costs one block and no new index.
    std::shared_ptr<const CatalogItems> withReplaced(const std::vector<std::pair<int, PosItem>>& changes) const;

private:
    static constexpr std::size_t kBlock = 256;
    std::vector<std::shared_ptr<const std::vector<PosItem>>> blocks_;
    std::size_t size_ = 0;
    QHash<QString, int> byCode_;
};

struct SalesCatalog {
    std::shared_ptr<const CatalogItems> items = CatalogItems::none();  // never null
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

#include "features/sales/domain/sales_catalog.h"

namespace tolv {

CatalogItems::CatalogItems(std::vector<PosItem> items) : items_(std::move(items)) {
    byCode_.reserve(static_cast<qsizetype>(items_.size()));
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) byCode_.insert(items_[i].code, i);
}

std::shared_ptr<const CatalogItems> CatalogItems::empty() {
    static const auto none = std::make_shared<const CatalogItems>();
    return none;
}

const PosItem* CatalogItems::findByCode(const QString& code) const {
    const auto it = byCode_.constFind(code);
    return it == byCode_.constEnd() ? nullptr : &items_[static_cast<size_t>(*it)];
}

std::vector<ItemGroup> SalesCatalog::visibleGroups() const {
    if (!visibleItemGroupCodes) return groups;
    std::vector<ItemGroup> shown;
    for (const ItemGroup& g : groups)
        if (visibleItemGroupCodes->contains(g.code)) shown.push_back(g);
    return shown;
}

const PosCustomer* SalesCatalog::customerByKey(const std::optional<QString>& key) const {
    if (!key) return nullptr;
    for (const PosCustomer& c : customers)
        if (c.key == *key) return &c;
    return nullptr;
}

}  // namespace tolv

/*
 * Holds the catalogue's items in fixed-size blocks with a hash from code to position, and answers
 * lookups on the snapshot. A position splits into a block number and an offset within that block.
 * Updated lists share the untouched blocks with their source, so a block must not change once its
 * list is handed out.
 */
#include "features/sales/domain/sales_catalog.h"

namespace tolv {

CatalogItems::CatalogItems(std::vector<PosItem> items) : size_(items.size()) {
    byCode_.reserve(static_cast<qsizetype>(items.size()));
    // The index is filled before the items are moved into blocks, since a moved-from item no
    // longer has a dependable code. Inserting a repeated code overwrites its earlier position.
    for (int i = 0; i < static_cast<int>(items.size()); ++i) byCode_.insert(items[static_cast<size_t>(i)].code, i);
    for (std::size_t start = 0; start < items.size(); start += kBlock) {
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last = items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), start + kBlock));
        blocks_.push_back(std::make_shared<const std::vector<PosItem>>(std::make_move_iterator(first),
                                                                       std::make_move_iterator(last)));
    }
}

std::shared_ptr<const CatalogItems> CatalogItems::none() {
    static const auto none = std::make_shared<const CatalogItems>();
    return none;
}

// Positions must lie within the list, as they are not checked here. Position 300 falls in block 1
// at offset 44.
std::shared_ptr<const CatalogItems> CatalogItems::withReplaced(const std::vector<std::pair<int, PosItem>>& changes) const {
    auto copy = std::make_shared<CatalogItems>(*this);  // shares every block and the index
    std::vector<std::shared_ptr<std::vector<PosItem>>> copied(blocks_.size());
    for (const auto& [at, item] : changes) {
        const std::size_t b = static_cast<std::size_t>(at) / kBlock;
        // Each touched block is cloned once, so a second change in it lands in the same clone and
        // keeps the first.
        if (!copied[b]) {
            copied[b] = std::make_shared<std::vector<PosItem>>(*blocks_[b]);
            copy->blocks_[b] = copied[b];
        }
        (*copied[b])[static_cast<std::size_t>(at) % kBlock] = item;
    }
    return copy;
}

const PosItem* CatalogItems::findByCode(const QString& code) const {
    const auto it = byCode_.constFind(code);
    return it == byCode_.constEnd() ? nullptr : &(*this)[static_cast<size_t>(*it)];
}

std::vector<ItemGroup> SalesCatalog::visibleGroups() const {
    // An unset list shows every group, whereas a list that is set but empty shows none.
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

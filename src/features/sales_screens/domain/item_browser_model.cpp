/*
 * Keeps a ranked list of sellable items and answers the browser's filters from it. Each public
 * call goes through activeItems, which rebuilds the list and its upper- and lower-case texts only
 * when an input changed; the letters are worked out later, on first request. The items are
 * pointers into the catalogue's list, which items_ holds on to.
 */
#include "features/sales_screens/domain/item_browser_model.h"

#include <QSet>
#include <algorithm>

namespace tolv {

const std::vector<const PosItem*>& ItemBrowserModel::activeItems(const SalesCatalog& catalog,
                                                                 const PopularityCounts* counts) {
    // computed_ keeps a first call from matching the empty initial state. Counts are compared by
    // address, not content, so new counts reach the ranking only as a different object.
    if (computed_ && items_ == catalog.items && counts_ == counts && visible_ == catalog.visibleItemGroupCodes)
        return active_;
    items_ = catalog.items;
    counts_ = counts;
    visible_ = catalog.visibleItemGroupCodes;
    computed_ = true;
    QSet<QString> visible;
    if (visible_) visible = QSet<QString>(visible_->begin(), visible_->end());
    std::vector<const PosItem*> active;
    // No visible list means no restriction, while a present but empty list hides every item.
    for (const PosItem& item : items_->list())
        if (item.active && (!visible_ || visible.contains(item.groupCode))) active.push_back(&item);
    if (counts && !counts->isEmpty() && active.size() > 1) {
        // The stable sort keeps catalogue order among equal counts: A 0, B 3, C 0 becomes B, A, C.
        // Items without a count rank as 0.
        std::stable_sort(active.begin(), active.end(), [counts](const PosItem* a, const PosItem* b) {
            return counts->value(a->code, 0) > counts->value(b->code, 0);
        });
    }
    active_ = std::move(active);
    // The letters and texts belong to the old list and must go with it; the three text vectors
    // share their indexes with active_.
    letters_.reset();
    lowerDescriptions_.clear();
    lowerCodes_.clear();
    upperDescriptions_.clear();
    for (const PosItem* item : active_) {
        lowerDescriptions_.push_back(item->description.toLower());
        lowerCodes_.push_back(item->code.toLower());
        upperDescriptions_.push_back(item->description.toUpper());
    }
    return active_;
}

std::vector<const PosItem*> ItemBrowserModel::visibleItems(const SalesCatalog& catalog, const PopularityCounts* counts,
                                                           const BrowserFilters& f) {
    const auto& active = activeItems(catalog, counts);
    const QString q = f.searchText.trimmed().toLower();
    std::vector<const PosItem*> out;
    out.reserve(active.size());
    for (size_t i = 0; i < active.size(); ++i) {
        const PosItem* item = active[i];
        // All filters must hold together, but the search text may match either the description or
        // the code.
        if (!q.isEmpty() && !lowerDescriptions_[i].contains(q) && !lowerCodes_[i].contains(q)) continue;
        // Compared with upper-case text, so the letter must be upper case, as existingLetters
        // gives it.
        if (f.letter && !upperDescriptions_[i].startsWith(*f.letter)) continue;
        if (f.group && item->groupCode != *f.group) continue;
        if (f.category && item->categoryCode != *f.category) continue;
        out.push_back(item);
    }
    return out;
}

QStringList ItemBrowserModel::existingLetters(const SalesCatalog& catalog, const PopularityCounts* counts) {
    // Must run before letters_ is read, since a rebuild clears it.
    activeItems(catalog, counts);
    if (letters_) return *letters_;
    QSet<QString> seen;
    for (const PosItem* item : active_)
        if (!item->description.isEmpty()) seen.insert(item->description.left(1).toUpper());
    QStringList letters(seen.begin(), seen.end());
    // Plain QString order goes by character code, not by language: "Z" comes before "Ä".
    std::sort(letters.begin(), letters.end());
    letters_ = letters;
    return letters;
}

std::vector<ItemCategory> categoriesOfGroup(const SalesCatalog& catalog, const QString& groupCode) {
    std::vector<ItemCategory> out;
    for (const ItemCategory& c : catalog.categories)
        if (c.groupCodes.contains(groupCode)) out.push_back(c);
    return out;
}

}  // namespace tolv

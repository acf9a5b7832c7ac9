#pragma once
// The item browser's lists: the active, visible items ranked once by popularity, and the
// filters applied to them on every keystroke.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "features/sales/domain/popularity_counts.h"
#include "features/sales/domain/sales_catalog.h"

namespace tolv {

struct BrowserFilters {
    QString searchText;
    std::optional<QString> letter;
    std::optional<QString> group;
    std::optional<QString> category;
};

class ItemBrowserModel {
public:
    // Active items of the visible groups, ranked by counts; recomputed only when the
    // catalogue's item list, the counts or the visible groups change.
    const std::vector<const PosItem*>& activeItems(const SalesCatalog& catalog, const PopularityCounts* counts);
    std::vector<const PosItem*> visibleItems(const SalesCatalog& catalog, const PopularityCounts* counts,
                                             const BrowserFilters& filters);
    QStringList existingLetters(const SalesCatalog& catalog, const PopularityCounts* counts);

private:
    std::shared_ptr<const CatalogItems> items_;
    const PopularityCounts* counts_ = nullptr;
    std::optional<QStringList> visible_;
    bool computed_ = false;
    std::vector<const PosItem*> active_;
    std::vector<QString> lowerDescriptions_;  // of active_, for the search
    std::vector<QString> lowerCodes_;
    std::vector<QString> upperDescriptions_;
    std::optional<QStringList> letters_;
};

// The categories offered for a group: those that list its code, in catalogue order.
std::vector<ItemCategory> categoriesOfGroup(const SalesCatalog& catalog, const QString& groupCode);

}  // namespace tolv

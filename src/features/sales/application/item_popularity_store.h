#pragma once
// How often each item was tapped into a sale on this till, per business unit, so the
// item browser can list the usual items first. Counts age by halving so old habits fade.
// They reach the preferences 2 s after the last tap, and at once when the store is
// disposed with a save pending.
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "features/sales/domain/popularity_counts.h"
#include "features/sales/domain/pos_item.h"
#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include "platform/prefs/preferences.h"

namespace tolv {

class ItemPopularityStore {
public:
    static constexpr async::Duration kSaveDelay{2000};
    static constexpr double kHalvingThreshold = 5000;

    // "item_popularity_{companyId}_{businessUnitId}"
    static QString keyFor(const QString& companyId, const QString& businessUnitId);

    // The store with the counts saved under its key. Unreadable or missing counts start
    // empty; loading never fails. Without a scheduler, the process-wide one.
    static async::Future<std::shared_ptr<ItemPopularityStore>> load(std::shared_ptr<prefs::Preferences> prefs,
                                                                    QString companyId, QString businessUnitId,
                                                                    async::Scheduler* scheduler = nullptr);

    ItemPopularityStore(std::shared_ptr<prefs::Preferences> prefs, QString key, PopularityCounts counts,
                        async::Scheduler& scheduler = async::Scheduler::instance());
    ~ItemPopularityStore();  // disposes
    ItemPopularityStore(const ItemPopularityStore&) = delete;
    ItemPopularityStore& operator=(const ItemPopularityStore&) = delete;

    // One more sale of the item; an empty code is ignored.
    void record(const QString& itemCode);
    const PopularityCounts& counts() const { return counts_; }
    const QString& key() const { return key_; }
    // Saves now when a save is pending.
    void dispose();

private:
    void save();

    std::shared_ptr<prefs::Preferences> prefs_;
    QString key_;
    PopularityCounts counts_;
    async::Debouncer saver_;
};

// The items ordered by count, highest first (no count counts 0), equal counts keeping
// their order. With no counts or at most one item the list comes back as it is.
std::vector<PosItem> rankByPopularity(const std::vector<PosItem>& items, const PopularityCounts& counts);

// The counts in a stored JSON text: members with a number value; anything else is skipped.
PopularityCounts parsePopularityCounts(const QString& json);

}  // namespace tolv

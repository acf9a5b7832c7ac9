/*
 * Counts taps in a hash in memory, writes the whole hash as one JSON object under a key made from
 * company and business unit, and sorts items by it. A tap changes only memory and starts the
 * debounced save; disposal and destruction flush that save. Counts are doubles, so the fractions
 * left by halving survive the round trip.
 */
#include "features/sales/application/item_popularity_store.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace tolv {

QString ItemPopularityStore::keyFor(const QString& companyId, const QString& businessUnitId) {
    return QStringLiteral("item_popularity_") + companyId + QLatin1Char('_') + businessUnitId;
}

PopularityCounts parsePopularityCounts(const QString& json) {
    PopularityCounts counts;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Damaged text, or valid JSON that is not an object, such as an array, gives an empty map
    // rather than an error.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return counts;
    const QJsonObject o = doc.object();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (it.value().isDouble()) counts.insert(it.key(), it.value().toDouble());
    return counts;
}

async::Future<std::shared_ptr<ItemPopularityStore>> ItemPopularityStore::load(std::shared_ptr<prefs::Preferences> prefs,
                                                                              QString companyId, QString businessUnitId,
                                                                              async::Scheduler* scheduler) {
    const QString key = keyFor(companyId, businessUnitId);
    PopularityCounts counts;
    try {
        const std::optional<QString> text = co_await prefs->get(key);
        if (text && !text->isEmpty()) counts = parsePopularityCounts(*text);
    } catch (const std::exception& e) {
        // Popularity only orders the browser; a failing store starts it empty.
        qDebug().noquote() << "Item popularity load failed:" << e.what();
    }
    co_return std::make_shared<ItemPopularityStore>(prefs, key, std::move(counts),
                                                    scheduler ? *scheduler : async::Scheduler::instance());
}

ItemPopularityStore::ItemPopularityStore(std::shared_ptr<prefs::Preferences> prefs, QString key, PopularityCounts counts,
                                         async::Scheduler& scheduler)
    : prefs_(std::move(prefs)), key_(std::move(key)), counts_(std::move(counts)), saver_(kSaveDelay, [this] { save(); }, scheduler) {}

// The flush may run save(), which reads prefs_, key_ and counts_; in the destructor body these
// members are all still alive.
ItemPopularityStore::~ItemPopularityStore() { dispose(); }

void ItemPopularityStore::record(const QString& itemCode) {
    if (itemCode.isEmpty()) return;
    double& count = counts_[itemCode];
    count += 1;
    // When a count goes from 5000 to 5001, every count is halved, this one to 2500.5. A count of 1
    // becomes 0.5 and stays; at the next halving it would be 0.25 and is erased, so items no
    // longer tapped leave the map.
    if (count > kHalvingThreshold) {
        for (auto it = counts_.begin(); it != counts_.end();) {
            it.value() /= 2;
            it = it.value() < 0.5 ? counts_.erase(it) : std::next(it);
        }
    }
    saver_.trigger();
}

void ItemPopularityStore::dispose() { saver_.flush(); }

void ItemPopularityStore::save() {
    QJsonObject o;
    for (auto it = counts_.constBegin(); it != counts_.constEnd(); ++it) o.insert(it.key(), it.value());
    const QString text = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    // A failed save is ignored: the next one writes the whole map again.
    prefs_->set(key_, text).ignore();
}

std::vector<PosItem> rankByPopularity(const std::vector<PosItem>& items, const PopularityCounts& counts) {
    if (counts.isEmpty() || items.size() <= 1) return items;
    std::vector<std::pair<double, const PosItem*>> keyed;
    keyed.reserve(items.size());
    // Pointers avoid copying the items while sorting; they stay valid because items is not changed
    // before the copies below.
    for (const PosItem& i : items) keyed.emplace_back(counts.value(i.code, 0.0), &i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<PosItem> ranked;
    ranked.reserve(items.size());
    for (const auto& k : keyed) ranked.push_back(*k.second);
    return ranked;
}

}  // namespace tolv

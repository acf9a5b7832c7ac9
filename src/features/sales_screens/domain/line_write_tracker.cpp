/*
 * Remembers per sale the lines last written, from started through finished until base sees the
 * live list move. If live holds 2 and a write of 3 is in flight, the next edit builds on 3.
 */
#include "features/sales_screens/domain/line_write_tracker.h"

namespace tolv {

LineWriteTracker::Lines LineWriteTracker::base(const QString& saleId, const Lines& live) {
    auto it = entries_.find(saleId);
    if (it == entries_.end()) return live;
    Entry& e = *it;
    if (e.inFlight > 0) return e.lines;
    // Settled: the live list has caught up, or someone changed the sale since.
    if (live == e.lines || (e.liveAtSettle && live != *e.liveAtSettle)) {
        entries_.erase(it);
        return live;
    }
    return e.lines;
}

void LineWriteTracker::started(const QString& saleId, const Lines& lines) {
    Entry& e = entries_[saleId];
    e.lines = lines;
    e.inFlight += 1;
    // A new write makes the earlier settle snapshot stale.
    e.liveAtSettle.reset();
}

void LineWriteTracker::finished(const QString& saleId, bool succeeded, const Lines& live) {
    auto it = entries_.find(saleId);
    // A failed write drops the entry for overlapping writes too, so their later ends find nothing.
    if (it == entries_.end()) return;
    if (!succeeded) {
        entries_.erase(it);
        return;
    }
    it->inFlight = std::max(0, it->inFlight - 1);
    if (it->inFlight == 0) {
        if (live == it->lines) entries_.erase(it);
        else it->liveAtSettle = live;
    }
}

}  // namespace tolv

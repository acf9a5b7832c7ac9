#pragma once
// The one path for line edits of a sale: each edit is computed from the lines of the
// latest write still in flight (or just settled and not yet delivered back), so that
// two quick edits never undo each other.
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "features/sales/domain/ticket_line.h"

namespace tolv {

class LineWriteTracker {
public:
    using Lines = std::vector<TicketLine>;

    // The lines to build the next edit on: the last written lines while a write is in
    // flight or until the live lines change after it settled; else the live lines.
    Lines base(const QString& saleId, const Lines& live);

    // A write of lines has started (call before writing).
    void started(const QString& saleId, const Lines& lines);
    // It has ended; live: the sale's lines as the live list holds them at that moment.
    // A failed write forgets what it wrote, so the next edit starts from the live lines.
    void finished(const QString& saleId, bool succeeded, const Lines& live);

    bool isTracking(const QString& saleId) const { return entries_.contains(saleId); }

private:
    struct Entry {
        Lines lines;
        int inFlight = 0;
        std::optional<Lines> liveAtSettle;
    };
    QHash<QString, Entry> entries_;
};

}  // namespace tolv

#pragma once
// A recorded return: what was returned from which sale, and the refund.
#include <QString>
#include <vector>

#include "features/sales/domain/ticket_line.h"
#include "platform/store/value.h"

namespace tolv {

struct TicketReturn {
    QString sourceId;  // the invoice or ticket returned
    std::vector<TicketLine> lines;
    double total = 0;  // the refund

    // Every key of a returns document is checked for its kind; three are kept.
    static TicketReturn fromDoc(const store::Map& data);  // throws RecordFormatError

    // The quantity returned of one item code (0 when none).
    double qtyFor(const QString& itemCode) const;

    bool operator==(const TicketReturn&) const = default;
};

}  // namespace tolv

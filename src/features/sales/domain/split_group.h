#pragma once
// One paid part of a split sale, as the split-bill screen makes it.
#include <QString>
#include <vector>

#include "features/sales/domain/ticket_line.h"

namespace tolv {

struct SplitGroup {
    std::vector<TicketLine> lines;
    double discountShare = 0;  // the part's share of the whole-sale discount, as an amount
    QString paymentMethod;     // a PaymentMethod code

    bool operator==(const SplitGroup&) const = default;
};

}  // namespace tolv

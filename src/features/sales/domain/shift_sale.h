#pragma once
// A sale found for a shift, with the collection it came from.
#include <QString>

#include "features/sales/domain/ticket.h"

namespace tolv {

struct ShiftSale {
    Ticket ticket;
    QString collection;  // "invoices" or "tickets"

    bool operator==(const ShiftSale&) const = default;
};

}  // namespace tolv

#pragma once
// What is left to return of one sale, given the shift's earlier returns. Earlier returns
// count per item code; when several lines carry one code (an item ordered in several
// rounds), the code's returned quantity is taken from its lines in order, so the lines'
// remaining quantities never add up to more than was sold of the code less what was
// returned of it.
#include <QString>
#include <vector>

#include "features/sales/domain/ticket.h"
#include "features/sales/domain/ticket_return.h"

namespace tolv {

class SaleReturnState {
public:
    // shiftReturns: all returns of the shift; those of this sale are kept, in order.
    SaleReturnState(Ticket ticket, const std::vector<TicketReturn>& shiftReturns);

    const Ticket& ticket() const { return ticket_; }
    const std::vector<TicketReturn>& returns() const { return returns_; }
    double returnedTotal() const { return returnedTotal_; }

    double soldQty(const QString& itemCode) const;
    double alreadyReturnedQty(const QString& itemCode) const;
    // Of the line at index, between 0 and its quantity.
    double remainingQty(std::size_t line) const;

    // At least one line and nothing left on any.
    bool isFullyReturned() const;
    bool isPartiallyReturned() const { return returnedTotal_ > 0 && !isFullyReturned(); }

private:
    Ticket ticket_;
    std::vector<TicketReturn> returns_;
    double returnedTotal_ = 0;
    std::vector<double> remaining_;
};

// The price of one unit after the line's discount; the unit price for a quantity of 0 or less.
double effectiveUnitPrice(const TicketLine& line);
// The share of the ticket's discount the customer keeps: total over subtotal, 1 without a subtotal.
double invoiceDiscountRate(const Ticket& ticket);

}  // namespace tolv

/*
 * Works out, once at construction, how much of each line of a sale can still be returned. The
 * constructor keeps this sale's returns, sums them per item code and spreads each sum over the
 * lines, so later calls to remainingQty() are plain lookups. Nothing updates the result
 * afterwards; a new return needs a new object.
 */
#include "features/returns/domain/sale_return_state.h"

#include <QHash>
#include <algorithm>

namespace tolv {

SaleReturnState::SaleReturnState(Ticket ticket, const std::vector<TicketReturn>& shiftReturns)
    : ticket_(std::move(ticket)) {
    for (const TicketReturn& r : shiftReturns) {
        if (r.sourceId != ticket_.id) continue;
        returns_.push_back(r);
        returnedTotal_ += r.total;
    }
    QHash<QString, double> toTake;
    for (const TicketLine& line : ticket_.lines)
        if (!toTake.contains(line.itemCode)) toTake.insert(line.itemCode, alreadyReturnedQty(line.itemCode));
    remaining_.reserve(ticket_.lines.size());
    for (const TicketLine& line : ticket_.lines) {
        const double sold = std::max(line.qty, 0.0);
        // A reference, so what this line takes is gone for the next line of the same code. With
        // lines of 2 and 3 and 4 returned, the first takes 2 and keeps 0, the second takes the
        // other 2 and keeps 1.
        double& left = toTake[line.itemCode];
        const double taken = std::clamp(left, 0.0, sold);
        left -= taken;
        remaining_.push_back(sold - taken);
    }
}

// Negative quantities count as 0, as in the constructor, so the sold and remaining figures agree.
double SaleReturnState::soldQty(const QString& itemCode) const {
    double sum = 0;
    for (const TicketLine& line : ticket_.lines)
        if (line.itemCode == itemCode) sum += std::max(line.qty, 0.0);
    return sum;
}

double SaleReturnState::alreadyReturnedQty(const QString& itemCode) const {
    double sum = 0;
    for (const TicketReturn& r : returns_) sum += r.qtyFor(itemCode);
    return sum;
}

double SaleReturnState::remainingQty(std::size_t line) const {
    return line < remaining_.size() ? remaining_[line] : 0.0;
}

bool SaleReturnState::isFullyReturned() const {
    if (remaining_.empty()) return false;
    return std::all_of(remaining_.begin(), remaining_.end(), [](double r) { return r <= 0; });
}

double effectiveUnitPrice(const TicketLine& line) {
    if (line.qty <= 0) return line.unitPrice;
    // Three units at 10.00 with a line discount of 6.00 give (30 - 6) / 3 = 8.00.
    return (line.unitPrice * line.qty - line.discountAmount()) / line.qty;
}

double invoiceDiscountRate(const Ticket& ticket) {
    const double subtotal = ticket.subtotal();
    return subtotal > 0 ? ticket.total() / subtotal : 1.0;
}

}  // namespace tolv

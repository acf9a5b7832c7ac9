/*
 * Shares a ticket's discount among split groups and decides when they can be charged, taking the
 * payment rule from the cart so both screens refuse the same methods.
 */
#include "features/sales_screens/domain/split_plan.h"

#include <QString>

#include "features/sales_screens/domain/cart_rules.h"

namespace tolv {

std::vector<double> discountShares(double d, double s, const std::vector<double>& groupSubtotals) {
    std::vector<double> shares(groupSubtotals.size(), 0.0);
    if (d <= 0 || s <= 0 || shares.empty()) return shares;
    double given = 0;
    for (size_t i = 0; i + 1 < shares.size(); ++i) {
        // Rounded through text to two decimals: 10 over three groups of 10 out of 30 gives 3.33
        // and 3.33.
        shares[i] = QString::number(d * (groupSubtotals[i] / s), 'f', 2).toDouble();
        given += shares[i];
    }
    // The rest goes to the last group, here 3.34, so the shares add up to the whole discount.
    shares.back() = d - given;
    return shares;
}

std::vector<SplitGroup> splitGroupsFor(const Ticket& ticket, const Split& groups,
                                       const std::vector<QString>& paymentMethods) {
    std::vector<double> subtotals;
    for (const auto& g : groups) subtotals.push_back(groupSubtotal(g));
    const auto shares = discountShares(ticket.discountAmount(), ticket.subtotal(), subtotals);
    std::vector<SplitGroup> out;
    for (size_t i = 0; i < groups.size(); ++i)
        out.push_back({groups[i], shares[i], i < paymentMethods.size() ? paymentMethods[i] : QString()});
    return out;
}

bool canChargeSplit(const Ticket& ticket, const Split& groups, const std::vector<QString>& paymentMethods) {
    if (!isFullyAssigned(ticket.lines, groups) || paymentMethods.size() != groups.size()) return false;
    for (const QString& m : paymentMethods)
        if (!chosenPaymentMethod(m, ticket.buyer.has_value())) return false;
    return true;
}

QtyStep qtyStep(double amount, double lineQty) {
    // At least one unit stays on each side: a line of 3 allows 1 to 2, and a line of 2.5 also
    // stops at 2, since 2 is not below 1.5.
    return {amount, amount >= 2, amount < lineQty - 1};
}

bool sameSplitLines(const std::vector<TicketLine>& a, const std::vector<TicketLine>& b) { return a == b; }

}  // namespace tolv

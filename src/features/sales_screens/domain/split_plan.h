#pragma once
// The split-bill screen's rules: group counts, the share of the whole-ticket discount per
// group, the quantity dialog's bounds and when the groups may be charged.
#include <vector>

#include "features/sales/domain/bill_split.h"
#include "features/sales/domain/split_group.h"
#include "features/sales/domain/ticket.h"

namespace tolv {

inline constexpr int kMinSplitGroups = 2;
inline constexpr int kMaxSplitGroups = 6;

// The discount amount d shared by the groups' subtotals out of s: every group but the
// last in whole cents, the last takes the rest; all 0 when d or s is 0 or less.
std::vector<double> discountShares(double d, double s, const std::vector<double>& groupSubtotals);

// The groups handed to the screen's callback, in group order.
std::vector<SplitGroup> splitGroupsFor(const Ticket& ticket, const Split& groups,
                                       const std::vector<QString>& paymentMethods);

// Every group holds lines, the groups hold the ticket's quantities, and each group has a
// payment method (cash counting as none while the ticket has a B2B buyer).
bool canChargeSplit(const Ticket& ticket, const Split& groups, const std::vector<QString>& paymentMethods);

// The quantity dialog moves a whole amount from 1 up to the largest whole number below
// the line's quantity.
struct QtyStep {
    double amount = 1;
    bool canDecrease = false;
    bool canIncrease = false;
};
QtyStep qtyStep(double amount, double lineQty);

// "Split quantity…" is offered for a line of more than one unit.
inline bool offersQtySplit(const TicketLine& line) { return line.qty > 1; }

// The group preselected as the target: the one after `from`, wrapping round.
inline int defaultTargetGroup(int from, int groupCount) { return (from + 1) % groupCount; }

// The ticket's lines as split was based on them still stand.
bool sameSplitLines(const std::vector<TicketLine>& a, const std::vector<TicketLine>& b);

}  // namespace tolv

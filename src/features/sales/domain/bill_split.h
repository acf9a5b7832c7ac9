#pragma once
// The pure functions behind the split-bill screen. A split is a list of groups, one per
// payer, numbered from 0; a group is a list of lines. Inputs are never changed.
//
// A "value" line discount is an amount for the whole line, so it is shared among the
// pieces of a line in whole cents, in proportion to their quantity and never above a
// piece's gross: the groups' discounts add up to the line's. A "percent" discount stays as
// it is. Every move keeps each line's units: none is lost or counted twice.
#include <vector>

#include "features/sales/domain/ticket_line.h"

namespace tolv {

using SplitLines = std::vector<TicketLine>;
using Split = std::vector<SplitLines>;

// n groups sharing the lines' units as evenly by gross amount as a greedy rule gets:
// whole units and a fractional rest, largest first, each to the group with the smallest
// running total (the lowest index on ties). No groups for n below 1.
Split evenSplit(const SplitLines& lines, int n);

// The group with the piece merged into its first line of the same item, round, note, unit
// price and discount (quantities, and "value" shares of one sale line, added), or appended
// at its end.
SplitLines addPiece(const SplitLines& group, const TicketLine& piece);

// The sum of the lines' gross less their line discounts.
double groupSubtotal(const SplitLines& group);

// True when no group is empty and the groups hold exactly the sale's quantities per item,
// round and note (within 0.0001).
bool isFullyAssigned(const SplitLines& saleLines, const Split& split);

// Moves qty of a line of the source group to another group; a whole line goes through
// moveLine. Nothing changes when the source group does not hold the line.
Split splitLineQty(const Split& split, int from, int to, const TicketLine& line, double qty);

// Moves a whole line of the source group to another group.
Split moveLine(const Split& split, int from, int to, const TicketLine& line);

}  // namespace tolv

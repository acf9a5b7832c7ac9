/*
 * Applies an added item or a new quantity to a list of sale lines and returns the changed list.
 * Both functions choose lines through matches() and change an existing one by replacing it with
 * the result of withQty.
 */
#include "features/sales/domain/line_edits.h"

#include <algorithm>

namespace tolv {

namespace {

// With pendingOnly, an item found only in round 2 counts as unmatched, so adding it appends a new
// line.
bool matches(const TicketLine& l, const QString& itemCode, LineMatch match) {
    return l.itemCode == itemCode && (match == LineMatch::anyRound || l.roundNumber == 0);
}

}  // namespace

std::vector<TicketLine> addOrIncrementLine(std::vector<TicketLine> lines, const ItemToAdd& item,
                                           const Pricer& priceFor, LineMatch match) {
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const TicketLine& l) { return matches(l, item.itemCode, match); });
    if (it != lines.end()) {
        *it = it->withQty(it->qty + 1, priceFor);
        return lines;
    }
    TicketLine l;
    l.itemCode = item.itemCode;
    l.description = item.description;
    // The given price is used as it is; priceFor is not asked for a new line.
    l.unitPrice = item.unitPrice;
    l.qty = 1;
    l.vatCode = item.vatCode;
    l.vatPercent = item.vatPercent;
    lines.push_back(std::move(l));
    return lines;
}

std::vector<TicketLine> setLineQty(std::vector<TicketLine> lines, const QString& itemCode, double qty,
                                   const Pricer& priceFor, LineMatch match) {
    // Removal takes all matching lines, but the update below only the first: with two matches, qty
    // 3 leaves the second unchanged.
    if (qty <= 0) {
        std::erase_if(lines, [&](const TicketLine& l) { return matches(l, itemCode, match); });
        return lines;
    }
    const auto it =
        std::find_if(lines.begin(), lines.end(), [&](const TicketLine& l) { return matches(l, itemCode, match); });
    if (it != lines.end()) *it = it->withQty(qty, priceFor);
    return lines;
}

}  // namespace tolv

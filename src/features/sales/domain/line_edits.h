#pragma once
// How adding an item and setting an item's quantity change a sale's lines. Counter
// tickets match an item's lines by code alone; table orders only touch the item's pending
// line (round 0), never a line already sent to the kitchen and bar.
#include <QString>
#include <optional>
#include <vector>

#include "features/sales/domain/ticket_line.h"

namespace tolv {

// The item a new line is made of (the screens price it and resolve its VAT code).
struct ItemToAdd {
    QString itemCode;
    QString description;
    double unitPrice = 0;
    QString vatCode;
    std::optional<double> vatPercent;
};

enum class LineMatch { anyRound, pendingOnly };

// The first matching line of the item raised by 1 (through withQty, so repriced when it
// has no line discount), else a new line of quantity 1 appended.
std::vector<TicketLine> addOrIncrementLine(std::vector<TicketLine> lines, const ItemToAdd& item,
                                           const Pricer& priceFor, LineMatch match);

// qty 0 or less removes every matching line of the item; otherwise the first matching
// line takes qty (through withQty). Without a match the lines stay as they are.
std::vector<TicketLine> setLineQty(std::vector<TicketLine> lines, const QString& itemCode, double qty,
                                   const Pricer& priceFor, LineMatch match);

}  // namespace tolv

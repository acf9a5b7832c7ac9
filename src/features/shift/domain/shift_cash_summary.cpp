/*
 * Computes what a shift took by payment method and what it sold by item description. The
 * constructor feeds two MethodTotals, which round to cents; summarizeShiftSales works separately
 * and leaves its values unrounded.
 */
#include "features/shift/domain/shift_cash_summary.h"

#include <QHash>
#include <algorithm>

namespace tolv {

ShiftCashSummary::ShiftCashSummary(double openingCash, const std::vector<TicketReturn>& returns,
                                   const std::vector<Ticket>& sales)
    : openingCash_(openingCash) {
    for (const Ticket& sale : sales) salesByMethod_.add(sale.paymentMethod, sale.total());
    for (const TicketReturn& r : returns) {
        const auto sale = std::find_if(sales.begin(), sales.end(), [&](const Ticket& t) { return t.id == r.sourceId; });
        // A return whose sale is not in the list lowers net sales but not expected cash, which
        // counts only the cash method.
        returnsByMethod_.add(sale == sales.end() ? QString() : sale->paymentMethod, r.total);
    }
}

std::vector<ShiftLineSummary> summarizeShiftSales(const std::vector<Ticket>& sales) {
    std::vector<ShiftLineSummary> rows;
    QHash<QString, std::size_t> rowOf;
    for (const Ticket& sale : sales) {
        const double subtotal = sale.subtotal();
        // A subtotal of 100 with a ticket discount of 10 gives 0.9, so a line worth 60 after its
        // own discount adds 54. A subtotal of 0 must not be divided by.
        const double factor = subtotal > 0 ? (subtotal - sale.discountAmount()) / subtotal : 1.0;
        for (const TicketLine& line : sale.lines) {
            auto at = rowOf.constFind(line.description);
            if (at == rowOf.cend()) {
                // The map holds indexes, not pointers, because push_back may move the rows.
                at = rowOf.insert(line.description, rows.size());
                rows.push_back({line.description, 0, 0});
            }
            ShiftLineSummary& row = rows[*at];
            row.qty += line.qty;
            row.value += (line.lineTotal() - line.discountAmount()) * factor;
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ShiftLineSummary& a, const ShiftLineSummary& b) { return a.value > b.value; });
    return rows;
}

}  // namespace tolv

#pragma once
// A shift's money: its sales and returns by payment method and the cash the drawer
// should hold, and its sold lines condensed by item description. Nothing is rounded.
#include <QString>
#include <vector>

#include "features/sales/domain/ticket.h"
#include "features/sales/domain/ticket_return.h"
#include "features/shift/domain/method_totals.h"

namespace tolv {

inline const QString kCashMethod = QStringLiteral("cash");

class ShiftCashSummary {
public:
    // sales in the sales repository's order (invoices before tickets). A return counts
    // under the method of the first of these sales with its source id, else under "".
    ShiftCashSummary(double openingCash, const std::vector<TicketReturn>& returns, const std::vector<Ticket>& sales);

    double openingCash() const { return openingCash_; }
    const MethodTotals& salesByMethod() const { return salesByMethod_; }
    const MethodTotals& returnsByMethod() const { return returnsByMethod_; }

    double cashSales() const { return salesByMethod_.value(kCashMethod); }
    double cashReturns() const { return returnsByMethod_.value(kCashMethod); }
    double expectedCash() const { return openingCash_ + cashSales() - cashReturns(); }
    double grossSales() const { return salesByMethod_.sum(); }
    double totalReturns() const { return returnsByMethod_.sum(); }
    double netSales() const { return grossSales() - totalReturns(); }

    bool operator==(const ShiftCashSummary&) const = default;

private:
    double openingCash_;
    MethodTotals salesByMethod_;
    MethodTotals returnsByMethod_;
};

struct ShiftLineSummary {
    QString description;
    double qty = 0;
    double value = 0;  // after line and ticket discounts

    bool operator==(const ShiftLineSummary&) const = default;
};

// One row per exact description, the ticket discount shared out over the lines in
// proportion to their value; largest value first. Returns are not taken into account.
std::vector<ShiftLineSummary> summarizeShiftSales(const std::vector<Ticket>& sales);

}  // namespace tolv

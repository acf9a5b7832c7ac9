#pragma once
// The quantities chosen for a return, one per line of the sale. Each line's choice stays
// within what remains of that line, so no item code is returned beyond what was sold of
// it less what was already returned.
#include <QString>
#include <vector>

#include "features/returns/domain/sale_return_state.h"
#include "features/sales/domain/ticket_line.h"

namespace tolv {

class ReturnSelection {
public:
    // A sale with a fiscal invoice is returned whole: every line starts at what remains.
    explicit ReturnSelection(const SaleReturnState& state);

    const SaleReturnState& state() const { return state_; }
    bool isFiscalized() const;

    double selected(std::size_t line) const;
    // Clamped to 0 .. the line's remaining quantity.
    void set(std::size_t line, double qty);
    void increment(std::size_t line) { set(line, selected(line) + 1); }
    void decrement(std::size_t line) { set(line, selected(line) - 1); }
    void setMax(std::size_t line) { set(line, state_.remainingQty(line)); }
    void selectAllRemaining();

    bool anySelected() const;
    // The returned lines, in the sale's order: code, description, list price, VAT, the chosen
    // quantity, round 0, no note, no discount.
    std::vector<TicketLine> returnedLines() const;
    // The chosen quantities at their prices after the line and ticket discounts, in whole
    // cents; the returns of a line add up to exactly what was paid for it.
    double refundTotal() const;
    // Every item code returned in full, counting the earlier returns.
    bool isFullReturn() const;

private:
    const SaleReturnState& state_;
    std::vector<double> selected_;
};

// The quantity dialog's text as a number: anything that is not a plain number (a decimal
// comma included) reads as 0; then clamped to 0 .. remaining.
double parseReturnQuantity(const QString& text, double remaining);

}  // namespace tolv

#include "features/returns/domain/return_selection.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tolv {

ReturnSelection::ReturnSelection(const SaleReturnState& state)
    : state_(state), selected_(state.ticket().lines.size(), 0.0) {
    if (isFiscalized()) selectAllRemaining();
}

bool ReturnSelection::isFiscalized() const { return state_.ticket().invoiceNumber.has_value(); }

double ReturnSelection::selected(std::size_t line) const { return line < selected_.size() ? selected_[line] : 0.0; }

void ReturnSelection::set(std::size_t line, double qty) {
    if (line >= selected_.size()) return;
    selected_[line] = std::clamp(qty, 0.0, state_.remainingQty(line));
}

void ReturnSelection::selectAllRemaining() {
    for (std::size_t i = 0; i < selected_.size(); ++i) selected_[i] = state_.remainingQty(i);
}

bool ReturnSelection::anySelected() const {
    return std::any_of(selected_.begin(), selected_.end(), [](double q) { return q > 0; });
}

std::vector<TicketLine> ReturnSelection::returnedLines() const {
    std::vector<TicketLine> out;
    const auto& lines = state_.ticket().lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (selected_[i] <= 0) continue;
        TicketLine l;
        l.itemCode = lines[i].itemCode;
        l.description = lines[i].description;
        l.unitPrice = lines[i].unitPrice;
        l.vatCode = lines[i].vatCode;
        l.vatPercent = lines[i].vatPercent;
        l.qty = selected_[i];
        l.roundNumber = 0;
        out.push_back(l);
    }
    return out;
}

namespace {

// What was paid for each line in whole cents: the sale's total, rounded once, shared over
// the lines by their amounts after discounts; the cents left over go to the largest line,
// so that the lines add up to the total.
std::vector<qint64> paidCents(const Ticket& ticket) {
    const auto& lines = ticket.lines;
    std::vector<qint64> paid(lines.size(), 0);
    const double subtotal = ticket.subtotal();
    if (lines.empty() || subtotal <= 0 || !std::isfinite(subtotal)) return paid;
    const qint64 total = std::llround(ticket.total() * 100.0);
    qint64 given = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double net = lines[i].lineTotal() - lines[i].discountAmount();
        paid[i] = std::llround(static_cast<double>(total) * net / subtotal);
        given += paid[i];
        if (net > lines[largest].lineTotal() - lines[largest].discountAmount()) largest = i;
    }
    paid[largest] += total - given;
    return paid;
}

}  // namespace

double ReturnSelection::refundTotal() const {
    // Each unit refunds its share of what the line was paid, counted from the units
    // returned before, so that the refunds of a line never add up to more than was paid.
    const auto& lines = state_.ticket().lines;
    const std::vector<qint64> paid = paidCents(state_.ticket());
    qint64 cents = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (selected_[i] <= 0 || lines[i].qty <= 0) continue;
        const double before = lines[i].qty - state_.remainingQty(i);
        const auto upTo = [&](double qty) { return std::llround(static_cast<double>(paid[i]) * qty / lines[i].qty); };
        cents += upTo(before + selected_[i]) - upTo(before);
    }
    return static_cast<double>(cents) / 100.0;
}

bool ReturnSelection::isFullReturn() const {
    QHash<QString, double> chosen;
    const auto& lines = state_.ticket().lines;
    for (std::size_t i = 0; i < lines.size(); ++i) chosen[lines[i].itemCode] += selected_[i];
    for (const TicketLine& line : lines) {
        const QString& code = line.itemCode;
        if (state_.alreadyReturnedQty(code) + chosen.value(code) < state_.soldQty(code)) return false;
    }
    return !lines.empty();
}

double parseReturnQuantity(const QString& text, double remaining) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return std::clamp(ok && std::isfinite(v) ? v : 0.0, 0.0, std::max(remaining, 0.0));
}

}  // namespace tolv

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

double ReturnSelection::refundTotal() const {
    double raw = 0;
    const auto& lines = state_.ticket().lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (selected_[i] > 0) raw += effectiveUnitPrice(lines[i]) * selected_[i];
    return raw * invoiceDiscountRate(state_.ticket());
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

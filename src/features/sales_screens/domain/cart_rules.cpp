/*
 * Derives from a ticket, the operator's rights and the lock what the cart shows and lets the
 * operator do. The functions keep no state, so callers ask again after a change. The cash rule for
 * B2B buyers stands in both payment functions, and cartControls uses the two together so that the
 * offered methods and the invoice button agree.
 */
#include "features/sales_screens/domain/cart_rules.h"

#include <map>

namespace tolv {

std::optional<PaymentMethod> chosenPaymentMethod(const QString& code, bool hasBuyer) {
    const auto method = PaymentMethod::fromCode(code);
    if (method && hasBuyer && *method == PaymentMethod::cash) return std::nullopt;
    return method;
}

std::vector<PaymentMethod> offeredPaymentMethods(bool hasBuyer) {
    std::vector<PaymentMethod> out;
    for (const PaymentMethod& m : PaymentMethod::values())
        if (!(hasBuyer && m == PaymentMethod::cash)) out.push_back(m);
    return out;
}

CartControls cartControls(const CartInputs& in) {
    CartControls c;
    // Without a ticket every control keeps its default, which is off.
    if (!in.ticket) return c;
    const Ticket& t = *in.ticket;
    const bool hasLines = !t.lines.empty();
    const bool open = !in.locked;
    const OperatorPermissions& p = in.permissions;
    int pending = 0;
    // Round 0 marks a line not yet sent; reordering needs at least two of these, as sent lines
    // keep their place.
    for (const TicketLine& l : t.lines) pending += l.roundNumber == 0 ? 1 : 0;
    c.tableMode = t.tableId.has_value();
    c.steppers = open;
    c.lineDiscount = open && p.canApplyDiscounts;
    c.more = open && (p.canApplyDiscounts || p.canVoidInvoices) && !in.sideNavActions;
    c.customerChoice = open && !hasLines;
    c.reorder = open && pending >= 2;
    c.paymentShown = hasLines;
    c.paymentEnabled = open;
    // Set before the next lines, which pass it on as hasBuyer.
    c.cashRefused = t.buyer.has_value();
    c.paymentMethods = offeredPaymentMethods(c.cashRefused);
    c.sendShown = c.tableMode;
    c.sendEnabled = open && t.hasPendingLines();
    c.createInvoice = open && hasLines && chosenPaymentMethod(t.paymentMethod, c.cashRefused).has_value();
    c.offlineHint = c.tableMode && !in.online;
    // An empty ticket can be cancelled without the right; the right counts once there are lines.
    c.cancelRefused = !p.canCancelOrders && hasLines;
    c.cancelEnabled = !c.cancelRefused && open && !in.preOrder;
    return c;
}

std::vector<BillAction> billActionsFor(const BillActionInputs& in) {
    std::vector<BillAction> out;
    const OperatorPermissions& p = in.permissions;
    // Either right opens the menu, so an operator who may only void still gets the invoice note
    // but no discount.
    if (!in.ticket || in.locked || !(p.canApplyDiscounts || p.canVoidInvoices)) return out;
    if (p.canApplyDiscounts && !in.preOrder) out.push_back(BillAction::applyDiscount);
    out.push_back(BillAction::invoiceNote);
    if (in.canSplit && !in.ticket->lines.empty()) out.push_back(BillAction::splitBill);
    if (in.canTransfer && in.ticket->tableId) out.push_back(BillAction::transferTable);
    if (in.canMerge && in.ticket->tableId) out.push_back(BillAction::mergeTable);
    return out;
}

std::vector<LineSection> lineSections(const Ticket& ticket) {
    std::vector<LineSection> out;
    const auto& lines = ticket.lines;
    if (!ticket.tableId) {
        LineSection all;
        for (int i = 0; i < int(lines.size()); ++i) all.lineIndexes.push_back(i);
        if (!all.lineIndexes.empty()) out.push_back(std::move(all));
        return out;
    }
    // The ordered map sorts the rounds by number. Lines with rounds 2, 0, 1, 2 give round 1 with
    // index 2, round 2 with indexes 0 and 3, then pending with index 1.
    std::map<int, LineSection> sent;
    LineSection pending{LineSection::Heading::pending, 0, {}, true};
    for (int i = 0; i < int(lines.size()); ++i) {
        const int round = lines[size_t(i)].roundNumber;
        if (round == 0) {
            pending.lineIndexes.push_back(i);
            continue;
        }
        auto& s = sent[round];
        s.heading = LineSection::Heading::sentRound;
        s.round = round;
        s.editable = false;
        s.lineIndexes.push_back(i);
    }
    for (auto& [round, s] : sent) out.push_back(std::move(s));
    if (!pending.lineIndexes.empty()) out.push_back(std::move(pending));
    return out;
}

}  // namespace tolv

#pragma once
// Which controls of the cart a sale offers, and whether they react: one place for the
// rights, the lock, the lines and the B2B buyer.
#include <QString>
#include <vector>

#include "features/operator/domain/operator_permissions.h"
#include "features/sales/domain/payment_method.h"
#include "features/sales/domain/ticket.h"

namespace tolv {

struct CartInputs {
    const Ticket* ticket = nullptr;
    OperatorPermissions permissions;
    bool locked = false;
    bool online = true;
    bool sideNavActions = false;
    // A table without an order yet: nothing can be cancelled, discounted or sent.
    bool preOrder = false;
};

struct CartControls {
    bool tableMode = false;
    bool steppers = false;        // quantity steppers and the line note button
    bool lineDiscount = false;    // line discount buttons and "Apply discount"
    bool more = false;            // the "More" button
    bool customerChoice = false;  // customer drop-down, buyer picker, buyer clear
    bool reorder = false;
    bool paymentShown = false;
    bool paymentEnabled = false;
    std::vector<PaymentMethod> paymentMethods;
    bool cashRefused = false;     // a B2B buyer: an electronic invoice is never paid in cash
    bool sendShown = false;
    bool sendEnabled = false;
    bool createInvoice = false;
    bool offlineHint = false;     // "Create Invoice" carries the offline tooltip
    bool cancelRefused = false;   // shown disabled with the missing right's tooltip
    bool cancelEnabled = false;
};

CartControls cartControls(const CartInputs& in);

// The payment method counted as chosen: none for an empty or unknown code, and none for
// cash while the sale has a B2B buyer.
std::optional<PaymentMethod> chosenPaymentMethod(const QString& code, bool hasBuyer);

// The payment methods a sale may be charged with.
std::vector<PaymentMethod> offeredPaymentMethods(bool hasBuyer);

enum class BillAction { applyDiscount, invoiceNote, splitBill, transferTable, mergeTable };

struct BillActionInputs {
    const Ticket* ticket = nullptr;
    OperatorPermissions permissions;
    bool locked = false;
    bool canSplit = false;     // the screen gave a split callback
    bool canTransfer = false;
    bool canMerge = false;
    bool preOrder = false;     // a table without an order yet
};

std::vector<BillAction> billActionsFor(const BillActionInputs& in);

// The line list: sent rounds in ascending order, then the pending lines; a counter
// ticket is one section without a heading.
struct LineSection {
    enum class Heading { none, sentRound, pending } heading = Heading::none;
    int round = 0;
    std::vector<int> lineIndexes;  // into the ticket's lines, in stored order
    bool editable = true;          // quantity and note may change (not for sent lines)
};

std::vector<LineSection> lineSections(const Ticket& ticket);

}  // namespace tolv

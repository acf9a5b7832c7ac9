#pragma once
// What the cart hands to its selling screen. The cart never writes and never waits: the
// screen's live data rebuilds it.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "features/sales/domain/b2b_buyer.h"
#include "features/sales/domain/ticket_line.h"

namespace tolv {

struct CartCallbacks {
    std::function<void(const TicketLine&, double)> onChangeQty;
    std::function<void(const TicketLine&, const QString&)> onSetLineNote;
    std::function<void(const TicketLine&, const QString&, double)> onChangeLineDiscount;
    std::function<void(const QString&, double)> onChangeInvoiceDiscount;
    std::function<void(const QString&)> onChangeInvoiceNote;
    std::function<void(const QString&)> onChangeCustomer;
    std::function<void(const std::optional<B2bBuyer>&)> onChangeBuyer;
    std::function<void(const QString&)> onChangePaymentMethod;
    std::function<void(const std::vector<TicketLine>&)> onReorderPending;
    std::function<void()> onSendOrder;
    std::function<void()> onCreateInvoice;
    std::function<void()> onCancel;
    std::function<void()> onSplit;  // optional
};

}  // namespace tolv

#pragma once
// The cart's small dialogs: line note, line discount, the bill actions' discount dialog
// and the invoice note. None writes: each completes with what the operator chose.
#include <QString>
#include <optional>
#include <vector>

#include "features/sales/domain/ticket.h"
#include "platform/async/future.h"

namespace ui {
class OverlayHost;
}

namespace tolv {

struct DiscountChoice {
    QString type;  // "value", "percent", or "" to remove
    double value = 0;
};

// One entry of "Applies to": the whole invoice (no line) or one line.
struct DiscountTarget {
    QString label;
    QString type;
    double value = 0;
    std::optional<int> lineIndex;
};

// The entries of "Applies to": "Whole invoice", then every line in stored order.
std::vector<DiscountTarget> discountTargets(const Ticket& ticket);

struct TargetedDiscount {
    DiscountTarget target;
    DiscountChoice choice;
};

// Completes with the trimmed note on "Save", none when dismissed.
async::Future<std::optional<QString>> editLineNote(ui::OverlayHost* host, const TicketLine& line);
async::Future<std::optional<DiscountChoice>> editLineDiscount(ui::OverlayHost* host, const TicketLine& line);
async::Future<std::optional<TargetedDiscount>> openDiscountDialog(ui::OverlayHost* host, const Ticket& ticket);
async::Future<std::optional<QString>> openInvoiceNoteDialog(ui::OverlayHost* host, const Ticket& ticket);

}  // namespace tolv

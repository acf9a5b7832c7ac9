#pragma once
// Which open ticket the counter screen works on, and how its chips read.
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "features/sales/domain/ticket.h"

namespace tolv {

// A ticket whose completion or split waits in the fiscal queue can no longer change, so it
// is never the current ticket: the selected one when it is open and not queued, else the
// oldest open ticket that is not queued, else none.
const Ticket* currentTicket(const std::vector<Ticket>& tickets, const std::optional<QString>& selectedId,
                            const QSet<QString>& queuedIds);

// True when no open ticket can be worked on: then a new one is opened.
bool needsNewTicket(const std::vector<Ticket>& tickets, const QSet<QString>& queuedIds);

// "Ticket " and the count of open tickets plus 1, or the next number above it that no
// open ticket carries (not translated).
QString nextTicketLabel(const std::vector<Ticket>& tickets);

// A whole number, halves away from zero: 12.5 -> "13", 12.49 -> "12", -0.4 -> "0".
QString wholeAmountText(double amount);

// "{label} · {whole total}".
QString ticketChipText(const Ticket& ticket);

}  // namespace tolv

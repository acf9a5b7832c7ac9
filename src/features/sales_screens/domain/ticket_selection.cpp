/*
 * Pure functions that pick the ticket to work on, number new ones and write chip text.
 */
#include "features/sales_screens/domain/ticket_selection.h"

#include <cmath>

namespace tolv {

const Ticket* currentTicket(const std::vector<Ticket>& tickets, const std::optional<QString>& selectedId,
                            const QSet<QString>& queuedIds) {
    if (selectedId)
        for (const Ticket& t : tickets)
            if (t.id == *selectedId && !queuedIds.contains(t.id)) return &t;
    // Also reached when the selected id is missing or queued. The pointer aims into the caller's
    // vector and lasts only while that is unchanged.
    for (const Ticket& t : tickets)
        if (!queuedIds.contains(t.id)) return &t;
    return nullptr;
}

bool needsNewTicket(const std::vector<Ticket>& tickets, const QSet<QString>& queuedIds) {
    return currentTicket(tickets, std::nullopt, queuedIds) == nullptr;
}

QString nextTicketLabel(const std::vector<Ticket>& tickets) {
    QSet<QString> taken;
    for (const Ticket& t : tickets) taken.insert(t.label);
    // The count plus 1 as long as it is free; past the labels in use otherwise.
    for (std::size_t n = tickets.size() + 1;; ++n) {
        // With "Ticket 1" and "Ticket 3" open, n starts at 3, which is taken, so the label is
        // "Ticket 4".
        const QString label = QStringLiteral("Ticket ") + QString::number(n);
        if (!taken.contains(label)) return label;
    }
}

QString wholeAmountText(double amount) {
    const double r = std::round(amount);  // halves away from zero
    // round(-0.4) is -0.0, which would print as "-0"; it equals 0, so plain 0.0 replaces it.
    return QString::number(r == 0 ? 0.0 : r, 'f', 0);
}

QString ticketChipText(const Ticket& ticket) {
    return ticket.label + QStringLiteral(" · ") + wholeAmountText(ticket.total());
}

}  // namespace tolv

/*
 * Reads a sale document into a ticket and works out its amounts from the lines. Fields go through
 * a reader that is given the record's name, nested maps get their own readers, and the lines are
 * parsed one by one. The amounts build on each other: line discounts come off first, then the
 * ticket's discount is taken from what remains.
 */
#include "features/sales/domain/ticket.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

std::vector<TicketLine> readLines(const store::List* list) {
    std::vector<TicketLine> lines;
    if (!list) return lines;
    lines.reserve(list->size());
    for (const store::Value& v : *list) {
        if (v.isMap()) lines.push_back(TicketLine::fromMap(v.toMap()));
    }
    return lines;
}

Ticket Ticket::fromDoc(const QString& id, const store::Map& data) {
    const FieldReader r(data, QStringLiteral("Ticket"));
    Ticket t;
    t.id = id;
    t.label = r.text(QStringLiteral("label"), id);
    t.customerCode = r.text(QStringLiteral("customerCode"));
    // Without a buyer map the buyer stays unset, which differs from a buyer with blank fields.
    if (const store::Map* b = r.map(QStringLiteral("buyer"))) t.buyer = B2bBuyer::fromMap(*b);
    t.locationCode = r.text(QStringLiteral("locationCode"));
    t.lines = readLines(r.list(QStringLiteral("lines")));
    t.operatorUid = r.text(QStringLiteral("operatorUid"));
    t.operatorName = r.text(QStringLiteral("operatorName"));
    t.paymentMethod = r.text(QStringLiteral("paymentMethod"));
    t.discountType = r.text(QStringLiteral("discountType"));
    t.discountValue = r.number(QStringLiteral("discountValue"));
    t.note = r.text(QStringLiteral("note"));
    t.completedAt = r.dateTime(QStringLiteral("completedAt"));
    // The invoice time is only a fallback and never replaces a completion time that was read.
    if (!t.completedAt) t.completedAt = r.dateTime(QStringLiteral("invoicedAt"));
    t.createdAt = r.dateTime(QStringLiteral("createdAt"));
    t.tableId = r.optionalText(QStringLiteral("tableId"));
    t.currentRound = r.integer(QStringLiteral("currentRound"));
    if (const store::Map* f = r.map(QStringLiteral("fiscal"))) {
        const FieldReader fr(*f, QStringLiteral("Ticket.fiscal"));
        t.invoiceNumber = fr.optionalText(QStringLiteral("invoiceNumber"));
        t.iic = fr.optionalText(QStringLiteral("iic"));
        t.fiscalLink = fr.optionalText(QStringLiteral("link"));
    }
    const store::Value* nf = r.present(QStringLiteral("nonFiscal"));
    // Only a stored boolean true counts; a missing value or one of another kind gives false.
    t.nonFiscal = nf && nf->isBool() && nf->toBool();
    const QString status = r.text(QStringLiteral("status"));
    // The match is exact, so a missing or unfamiliar status leaves the ticket open.
    t.status = status == QLatin1String("completed")   ? TicketStatus::completed
               : status == QLatin1String("cancelled") ? TicketStatus::cancelled
                                                      : TicketStatus::open;
    t.zoneId = r.optionalText(QStringLiteral("zoneId"));
    return t;
}

double Ticket::subtotal() const {
    double sum = 0;
    // Two pieces at 10 with a 10 percent line discount add 20 - 2 = 18.
    for (const TicketLine& l : lines) sum += l.lineTotal() - l.discountAmount();
    return sum;
}

double Ticket::discountAmount() const {
    // The base is already net of line discounts: 50 percent on a subtotal of 18 gives 9, not 10.
    return discountOf(subtotal(), discountType, discountValue);
}

bool Ticket::hasPendingLines() const {
    // One unsent line is enough; a ticket without lines has nothing pending.
    for (const TicketLine& l : lines)
        if (l.roundNumber == 0) return true;
    return false;
}

}  // namespace tolv
